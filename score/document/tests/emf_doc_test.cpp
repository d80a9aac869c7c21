// The score document: transactions with Undo and Redo, documents by header, opening, the roads of
// a new score, saving in the seven formats, and a whole session end to end.
#include <QStandardPaths>
#include <QFileInfo>
#include <cstdio>
#include <cstring>

#include "platform/testing/save_file_doubles.h"
#include "score/document/auto_save.h"
#include "score/engine/current_store.h"
#include "settings/resource_data.h"
#include "score/document/engine_score_setup.h"
#include "score/document/palette_manager.h"
#include "score/engine/score_setup.h"
#include "score/model/barline_cleanup.h"
#include "score/model/block_cursor.h"
#include "score/model/record_fields.h"
#include "score/model/record_kinds.h"
#include "score/model/score_removal.h"
#include "score/model/selection_marks.h"
#include "score/model/staff_stream.h"
#include "score/model/undo_journal.h"
#include "score_doc_fixture.h"

namespace {

// One whole-score edit: the title, and with `dropSystem` the second system of the first page.
int DocEdit(CEMFDoc* doc, const char* title, bool dropSystem = false) {
  // Begin gives the working score its own header, the changes go into that copy, and the commit
  // makes it the new version. The result is -1 if the edit could not begin, otherwise that of the
  // commit, which is 1 even for an edit the user refused.
  CScore work(doc->GetStore(), nullptr);
  if (!doc->BeginScoreEdit(work)) return -1;
  ScoreHeader* copy = work.GetScoreHeader();
  std::snprintf(copy->title, sizeof copy->title, "%s", title);
  // The delete takes no index and works on the system row 0 stands in, so it runs only if the seek
  // to the second system succeeded.
  if (dropSystem && CursorSeekStaff(copy, 0, 0, 0, 1, 0, 0, false)) ScoreDeleteSystem(doc->GetStore(), copy);
  return doc->CommitScoreEdit(work, 1, nullptr);
}

QString DocTitle(CEMFDoc* doc) { return QString::fromLatin1(doc->GetScore()->GetHeader()->title); }

// The page layout asks message 119 and answers as the user does.
class AskingSetup : public PlainScoreSetup {
 public:
  // The plain layout runs first and the question comes after it. Any answer but OK turns the
  // result into 0, which makes the commit roll the edit back.
  int ReflowPages(CScore& score, CScore& source, PositionHint* hint) override {
    const int placed = PlainScoreSetup::ReflowPages(score, source, hint);
    return ShowMessageBoxCaption(57344, "Page number 1:", 0, MB_OKCANCEL, nullptr) == IDOK ? placed : 0;
  }
};

// A layout that takes nothing over: the new version is left without parts.
class EmptySetup : public PlainScoreSetup {
 public:
  // Reports success without copying anything, so the commit gets past the layout and fails only
  // when it sets the cursor rows.
  int ReflowPages(CScore&, CScore&, PositionHint*) override { return 1; }
};

using DocTransaction = ScoreDocTest;
using DocLookup = ScoreDocTest;
using DocOpen = ScoreDocTest;
using DocRoads = ScoreDocTest;
using DocSave = ScoreDocTest;
using DocSession = ScoreDocTest;

TEST_F(DocTransaction, CommitAddsOneVersionThatUndoAndRedoSwitch) {
  CEMFDoc* doc = Open(WriteFixture());
  ASSERT_NE(doc, nullptr);
  const QByteArray before = Bytes(doc);
  // Only the growth by one entry is checked, whatever number opening the document has left.
  const int entries = UndoEntryCount(doc->GetStore());
  EXPECT_FALSE(UpdateCommand(*doc, kCmdEditUndo).Enabled());

  ASSERT_EQ(DocEdit(doc, "Edited", true), 1);
  EXPECT_EQ(UndoEntryCount(doc->GetStore()), entries + 1);
  EXPECT_EQ(DocTitle(doc), "Edited");
  EXPECT_TRUE(doc->IsModified());
  EXPECT_EQ(doc->m_bEditRolledBack, 0);
  // A redone version has its close barlines merged; merged now, the edit is what Redo gives back.
  ScoreMergeCloseBarlines(doc->GetScore()->GetHeader(), 64, 1);
  // Taken after the merge above, otherwise the comparison after Redo could fail on the barlines
  // alone.
  const QByteArray edited = Bytes(doc);
  EXPECT_NE(edited, before);
  EXPECT_TRUE(UpdateCommand(*doc, kCmdEditUndo).Enabled());
  EXPECT_FALSE(UpdateCommand(*doc, kCmdEditRedo).Enabled());

  ASSERT_TRUE(DispatchCommand(*doc, kCmdEditUndo));
  EXPECT_EQ(Bytes(doc), before) << "undo gives the previous version byte for byte";
  EXPECT_TRUE(UpdateCommand(*doc, kCmdEditRedo).Enabled());
  ASSERT_TRUE(DispatchCommand(*doc, kCmdEditRedo));
  EXPECT_EQ(Bytes(doc), edited);
  EXPECT_FALSE(UpdateCommand(*doc, kCmdEditRedo).Enabled());
}

// Undo and Redo lay the arpeggios out again. A laid-out score comes back byte for byte; an
// arpeggio of the treble that claims the bass staff as well is a single-staff one again.
TEST_F(DocTransaction, UndoAndRedoLayTheArpeggiosOutAgain) {
  const QString path = dir.file("Symbols.enf");
  {
    // The file is built in a store of its own. The inner block ends the score object before its
    // store is destroyed, and the result is asserted only after that, since a failed ASSERT would
    // leave the test and skip the clean-up.
    ScoreStore* store = ScoreStoreCreate();
    bool written = false;
    {
      CEMFScore score(store);
      score.SetScoreHeader(ScoreStoreInit(store));
      written = BuildSymbolsScore(score) && score.WriteEnf(path) == 1;
    }
    ScoreStoreDestroy(store);
    ASSERT_TRUE(written);
  }
  // Moves row 0 to the first staff and returns a pointer into the live stream, or null if there is
  // no arpeggio. It has to be called again after each edit or Undo, because another version is
  // current then.
  const auto firstArpeggio = [](CEMFDoc* doc) -> uint8_t* {
    ScoreHeader* h = doc->GetScore()->GetHeader();
    if (!CursorSeekStaff(h, 0, 0, 0, 0, 0, 0, false)) return nullptr;
    uint8_t* s = CursorStream(h, 0);
    for (int at = 0; at < StreamRecordsEnd(s); at += StreamRecordAt(s, at)[record::kLength])
      if (std::memcmp(StreamRecordAt(s, at), "arpg", 4) == 0) return StreamRecordAt(s, at);
    return nullptr;
  };
  CEMFDoc* doc = Open(path);
  ASSERT_NE(doc, nullptr);
  const QByteArray before = Bytes(doc);
  ASSERT_EQ(DocEdit(doc, "Edited"), 1);
  ASSERT_TRUE(DispatchCommand(*doc, kCmdEditUndo));
  EXPECT_EQ(Bytes(doc), before);
  ASSERT_TRUE(DispatchCommand(*doc, kCmdEditRedo));
  EXPECT_EQ(DocTitle(doc), "Edited");

  uint8_t* arpeggio = firstArpeggio(doc);
  ASSERT_NE(arpeggio, nullptr);
  ASSERT_EQ(arpeggio[arpeggio::kLastStaff], 0);
  // Written straight into the current version, so the claim on staff 1 is part of the state that
  // Undo returns to. After the next edit and its Undo the value must be 0 again, which only a new
  // layout can bring about.
  arpeggio[arpeggio::kLastStaff] = 1;
  ASSERT_EQ(DocEdit(doc, "Edited again"), 1);
  ASSERT_TRUE(DispatchCommand(*doc, kCmdEditUndo));
  arpeggio = firstArpeggio(doc);
  ASSERT_NE(arpeggio, nullptr);
  EXPECT_EQ(arpeggio[arpeggio::kFirstStaff], 0);
  EXPECT_EQ(arpeggio[arpeggio::kLastStaff], 0);
}

TEST_F(DocTransaction, UndoReseatsRowZero) {
  CEMFDoc* doc = Open(WriteFixture());
  ASSERT_NE(doc, nullptr);
  ASSERT_EQ(DocEdit(doc, "Edited", true), 1);
  // Takes row 0 out of its part in the edited version, so the indexes checked below cannot simply
  // be left over from it.
  CursorLeavePart(doc->GetScore()->GetHeader(), 0);
  doc->OnEditUndo();
  ScoreHeader* h = doc->GetScore()->GetHeader();
  EXPECT_EQ(h, StoreGetCurrentHeader(doc->GetStore()));
  EXPECT_EQ(CursorGetPartIndex(h, 0), 0);
  EXPECT_EQ(CursorGetPageIndex(h, 0), 0);
  EXPECT_EQ(CursorGetSystemIndex(h, 0), 0);
  EXPECT_EQ(CursorGetStaffIndex(h, 0), 0);
}

TEST_F(DocTransaction, UndoAndRedoClearTheSelectionMarks) {
  CEMFDoc* doc = Open(WriteFixture());
  ASSERT_NE(doc, nullptr);
  ScoreHeader* h = doc->GetScore()->GetHeader();
  ASSERT_TRUE(CursorSeekStaff(h, 0, 0, 0, 0, 0, 0, false));
  // The marks are set before the edit, so the version Undo switches back to is the one that
  // carried them.
  ScoreSetSelection(h, kDepthSystem, 1);
  ASSERT_EQ(DocEdit(doc, "Edited"), 1);
  doc->OnEditUndo();
  h = doc->GetScore()->GetHeader();
  ASSERT_TRUE(CursorSeekStaff(h, 0, 0, 0, 0, 0, 0, false));
  // The top bit of the first byte is the mark, both in the system block and in the staff stream;
  // the other bits are not looked at.
  EXPECT_EQ(CursorRow(h, 0)->systemBlock[0] & 0x80, 0);
  EXPECT_EQ(CursorStream(h, 0)[0] & 0x80, 0);
}

TEST_F(DocTransaction, NineEditsWrapTheRingAndDropTheOldest) {
  CEMFDoc* doc = Open(WriteFixture());
  ASSERT_NE(doc, nullptr);
  for (int i = 1; i <= 9; ++i) ASSERT_EQ(DocEdit(doc, qPrintable(QString("Edit %1").arg(i))), 1);
  int undone = 0;
  while (StoreCanUndo(doc->GetStore())) {
    doc->OnEditUndo();
    // Bounds the loop, so a store that always reports another step fails the test and does not
    // hang it.
    ASSERT_LT(++undone, 20);
  }
  // The opened score and nine edits make ten versions. Seven steps back from "Edit 9" end at "Edit
  // 2", so eight versions are kept and the two oldest have been overwritten.
  EXPECT_EQ(undone, 7);
  EXPECT_EQ(DocTitle(doc), "Edit 2") << "the score before the first edit and the first edit are gone";
}

TEST_F(DocTransaction, RefusedPageEnlargementRollsBackWithRedoDisabled) {
  CEMFDoc* doc = Open(WriteFixture());
  ASSERT_NE(doc, nullptr);
  AskingSetup asking;
  doc->UseScoreSetup(asking);
  AnswerBox(0);
  ASSERT_EQ(DocEdit(doc, "First"), 1);
  const QByteArray first = Bytes(doc);
  // Cleared here so that the flag seen after the refused edit can only come from that edit.
  doc->SetModifiedFlag(false);

  AnswerBox(1);  // Cancel
  // The commit still returns 1; that the edit was taken back shows only in m_bEditRolledBack and
  // in the unchanged bytes.
  EXPECT_EQ(DocEdit(doc, "Refused", true), 1);
  EXPECT_EQ(doc->m_bEditRolledBack, 1);
  EXPECT_TRUE(doc->IsModified());
  EXPECT_EQ(Bytes(doc), first);
  // With Redo enabled the user could step forward into the version that was just refused.
  EXPECT_FALSE(StoreCanRedo(doc->GetStore()));
  ASSERT_TRUE(StoreCanUndo(doc->GetStore())) << "the edit before the refused one stays";
  doc->OnEditUndo();
  EXPECT_NE(DocTitle(doc), "First");
}

TEST_F(DocTransaction, FailingStoreStepsRollBackAndReport) {
  struct Case {
    const char* name;
    bool failAllocation;  // else the new version is left without parts
  };
  for (const Case& c : {Case{"allocation of the new version", true}, Case{"cursor rows of the new version", false}}) {
    SCOPED_TRACE(c.name);
    // Closes the document of the previous case, so each case starts with a fresh store.
    docs.clear();
    ClearModalLog();
    CEMFDoc* doc = Open(WriteFixture());
    ASSERT_NE(doc, nullptr);
    const QByteArray before = Bytes(doc);
    const int entries = UndoEntryCount(doc->GetStore());
    EmptySetup empty;
    if (!c.failAllocation) doc->UseScoreSetup(empty);
    {
      CScore work(doc->GetStore(), nullptr);
      ASSERT_EQ(doc->BeginScoreEdit(work), 1);
      std::strcpy(work.GetScoreHeader()->title, "Lost");
      // Armed only after Begin, which has to succeed, so that the failure strikes the commit.
      if (c.failAllocation) MemFailNextAllocations(1);
      EXPECT_EQ(doc->CommitScoreEdit(work, 1, nullptr), 0);
      // Disarms a failure that was not used up, so it cannot hit the checks that follow.
      MemFailNextAllocations(0);
      EXPECT_EQ(work.GetScoreHeader(), nullptr) << "the working score keeps no freed header";
    }
    EXPECT_EQ(doc->GetScore()->GetHeader(), StoreGetCurrentHeader(doc->GetStore()));
    // Nothing of the failed edit may stay in the store: no spare header, no added entry and no
    // Redo.
    EXPECT_EQ(StoreGetSpareHeader(doc->GetStore()), nullptr);
    EXPECT_EQ(Bytes(doc), before);
    EXPECT_EQ(UndoEntryCount(doc->GetStore()), entries);
    EXPECT_FALSE(StoreCanRedo(doc->GetStore()));
    EXPECT_TRUE(ModalLog().join('\n').contains(LoadResString(26760))) << ModalLog().join('\n').toStdString();
  }
}

TEST_F(DocLookup, TheSecondDocumentIsFoundWithItsStoreCurrent) {
  CEMFDoc* first = Open(WriteFixture("One.enf"));
  CEMFDoc* second = Open(WriteFixture("Two.enf"));
  ASSERT_TRUE(first && second);
  SetCurrentScoreStore(first->GetStore());
  ScoreHeader* header = second->GetScore()->GetHeader();
  // Set to the first store again directly before the lookup, so the current store checked
  // afterwards shows that the lookup itself switched it.
  SetCurrentScoreStore(first->GetStore());
  EXPECT_EQ(FindScoreDocument(header), second);
  EXPECT_EQ(GetCurrentScoreStore(), second->GetStore());
  // Depends on the lookup above having made the second store current; with null the object is
  // found through that store.
  EXPECT_EQ(GetScoreObjectOfHeader(nullptr), second->GetScore()) << "null: the current store's header";
  EXPECT_EQ(&second->GetScore()->DrumPattern(), GetDrumPatternOfHeader(header));
  // A header on the stack that belongs to no document. Each function must refuse it by its own
  // failure value: null, 0 or an untouched empty path.
  ScoreHeader stranger{};
  EXPECT_EQ(FindScoreDocument(&stranger), nullptr);
  EXPECT_EQ(GetScoreObjectOfHeader(&stranger), nullptr);
  EXPECT_EQ(AttachHeaderToDocument(&stranger, header), 0);
  EXPECT_EQ(RelayoutScoreOfHeader(&stranger), 0);
  QString snapshot;
  SaveUndoSnapshot(&stranger, &snapshot);
  EXPECT_TRUE(snapshot.isEmpty());
}

TEST_F(DocLookup, SnapshotsAndRelayoutGoThroughTheOwningDocument) {
  CEMFDoc* doc = Open(WriteFixture());
  ASSERT_NE(doc, nullptr);
  ScoreHeader* header = doc->GetScore()->GetHeader();
  const QByteArray before = Bytes(doc);
  QString snapshot;
  // Fills in the path of a snapshot file. Loading does not remove that file, so the test deletes
  // it, and the result 1 confirms that it was still there.
  SaveUndoSnapshot(header, &snapshot);
  ASSERT_FALSE(snapshot.isEmpty());
  EXPECT_EQ(LoadUndoSnapshot(header, snapshot), 1);
  EXPECT_EQ(Bytes(doc), before);
  EXPECT_EQ(DeleteFileIfExists(snapshot), 1);

  const int entries = UndoEntryCount(doc->GetStore());
  // The relayout commits a new version even though nothing was edited. From here on `header` is no
  // longer the document's header and serves only for the pointer comparison.
  EXPECT_EQ(RelayoutScoreOfHeader(header), 1);
  EXPECT_EQ(UndoEntryCount(doc->GetStore()), entries + 1) << "one empty transaction";
  EXPECT_EQ(doc->GetScore()->GetHeader(), StoreGetCurrentHeader(doc->GetStore()));
  EXPECT_NE(doc->GetScore()->GetHeader(), header);
}

TEST_F(DocOpen, PageImagesAssociationsAndDamagedFiles) {
  struct Case {
    const char* name;
    const char* pageText;  // null: a damaged file
    bool imageOnDisk;      // scan1.tif lies beside the score
    int associated;        // -1: no document
    const char* message;   // part of the last message, "" for none
  };
  const Case cases[] = {
      {"pages without images", "", true, 0, ""},
      {"one page naming an image", "scan1.tif", true, 1, ""},
      {"images not found", "scan1.tif", false, 1, "Invalid image associations"},
      {"damaged file", nullptr, true, -1, "Incorrect file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearModalLog();
    // Opening for writing is enough to create the image file, which stays empty. The case without
    // an image removes what an earlier case left on the disk.
    QFile image(dir.file("scan1.tif"));
    if (c.imageOnDisk) ASSERT_TRUE(image.open(QIODevice::WriteOnly));
    else image.remove();
    image.close();
    QString path = WriteFixture();
    // Prepares the file for the case: null overwrites it with bytes that are no score, a name is
    // stored in the page text, and an empty text leaves the fixture as it is.
    if (!c.pageText) {
      QFile f(path);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write("NOPE garbage");
    } else if (c.pageText[0]) {
      CEMFDoc* doc = Open(path);
      ASSERT_NE(doc, nullptr);
      ScoreHeader* h = doc->GetScore()->GetHeader();
      ASSERT_TRUE(CursorSeekStaff(h, 0, 0, 0, 0, 0, 0, false));
      // The name goes into the page text of the open score, which is then written back to the same
      // path. The document is closed afterwards, so the open under test reads it from the file.
      std::strcpy(reinterpret_cast<char*>(PageGetText(h, 0)), c.pageText);
      ASSERT_EQ(doc->GetScore()->WriteEnf(path), 1);
      docs.clear();
    }
    // Puts the palette in Insert mode first, so that Hand mode after opening is the work of the
    // open.
    thePaletteManager.SetFlags(palette::editModeMask, palette::kInsert);
    CEMFDoc* doc = Open(path);
    if (c.associated < 0) {
      EXPECT_EQ(doc, nullptr);
    } else {
      ASSERT_NE(doc, nullptr);
      EXPECT_EQ(thePaletteManager.GetFlags() & palette::editModeMask, palette::kHand) << "Hand mode after opening";
      // An image that is not on the disk still counts as associated; that case differs from the
      // one before it only in its message.
      EXPECT_EQ(doc->m_bPageImagesAssociated, c.associated);
      EXPECT_EQ(doc->m_strFolder, dir.path() + "/");
      EXPECT_EQ(theDirSaveEMF, dir.path() + "/");
    }
    if (c.message[0])
      EXPECT_TRUE(LastMessage().contains(c.message)) << LastMessage().toStdString();
    else
      EXPECT_TRUE(ModalLog().isEmpty()) << ModalLog().join('\n').toStdString();
    docs.clear();
  }
}

TEST_F(DocRoads, MidiComesFirstAndTheNewScoreStaysUntitled) {
  FakeRoads roads;
  roads.midiPath = dir.file("Song.mid");
  ScopedService<ScoreRoadsService> installed(SetScoreRoadsService, &roads);
  QFile mid(roads.midiPath);
  // The content is a marker. It is compared at the end to show that saving the new score did not
  // write over the MIDI file.
  ASSERT_TRUE(mid.open(QIODevice::WriteOnly) && mid.write("MThd-original") > 0);
  mid.close();
  // Both roads are asked for at once, and only MIDI may be taken. The recognition bit must be
  // cleared with it, while 0x4, which belongs to no road, stays.
  host.bits = app_mode::kMidiConversion | app_mode::kRecognition | 0x4;
  CEMFDoc* doc = New();
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(roads.taken, std::vector<QString>{"midi"});
  EXPECT_EQ(host.bits, 0x4u) << "the road's group is cleared, other bits stay";
  EXPECT_EQ(host.posted, std::vector<unsigned>{kCmdFileSaveAs});
  EXPECT_TRUE(doc->IsModified());
  EXPECT_TRUE(doc->GetPathName().isEmpty()) << "the score must not take the MIDI file's path";
  EXPECT_EQ(doc->GetTitle(), "Song.mid") << "the MIDI document's title";

  // The document has no path, so a plain Save goes through the Save As dialog. No answer is
  // queued, which counts as Cancel and makes the save return false.
  EXPECT_FALSE(doc->DoFileSave()) << "a plain Save asks for a name (Cancel here)";
  ASSERT_EQ(dialogs.proposedPaths.size(), 1u);
  // The proposal joins the MIDI file's folder with the document's title, cut at the extension:
  // "Song.mid" becomes "Song".
  EXPECT_EQ(dialogs.proposedPaths[0], dir.path() + "/Song");
  EXPECT_EQ(Load(roads.midiPath), QByteArray("MThd-original"));
}

TEST_F(DocRoads, NewScoreDialogRoads) {
  struct Case {
    const char* name;
    bool plainDialog;  // the null dialog service
    bool ok;
    int staves;
  };
  for (const Case& c : {Case{"null dialog", true, true, 3}, Case{"two staves", false, true, 2},
                        Case{"cancelled", false, false, 0}}) {
    SCOPED_TRACE(c.name);
    docs.clear();
    // No road bit is set, so New has to come to the new score dialog.
    host.bits = 0;
    dialogs.newScoreOk = c.ok;
    dialogs.staves = c.staves;
    // A null service stands for having no dialog; the score is then built from the defaults, here
    // with three staves.
    ScopedService<ScoreDialogsService> plain(SetScoreDialogsService, c.plainDialog ? nullptr : &dialogs);
    CEMFDoc* doc = New();
    if (!c.ok) {
      EXPECT_EQ(doc, nullptr);
      continue;
    }
    ASSERT_NE(doc, nullptr);
    ScoreHeader* h = doc->GetScore()->GetHeader();
    EXPECT_EQ(ScoreGetPartCount(h), 1);
    // A new score is the starting point: it is not modified, and there is nothing to undo back to.
    EXPECT_FALSE(doc->IsModified());
    EXPECT_FALSE(StoreCanUndo(doc->GetStore()));
    NewScoreSettings defaults;
    LoadNewScoreDefaults(defaults, defaults.systemType);
    EXPECT_EQ(QString::fromLatin1(h->title), defaults.title);
    EXPECT_EQ(h->tempo, 120);
    int systems = 0;
    // Walks with cursor row 3 and leaves row 0 where New put it. The first system index that
    // cannot be reached ends the loop, so `systems` is the count for the first page.
    for (int s = 0; CursorSeekStaff(h, 3, 0, 0, s, 0, 0, false); ++s, ++systems) {
      EXPECT_EQ(CursorGetStaffCount(h, 3), c.staves);
      for (int staff = 0; staff < c.staves; ++staff) {
        ASSERT_TRUE(CursorSeekStaff(h, 3, 0, 0, s, staff, 0, false));
        const uint8_t* stream = CursorStream(h, 3);
        for (int at = 0; at < StreamSendOffset(stream);) {
          const uint8_t* rec = StreamRecordAt(const_cast<uint8_t*>(stream), at);
          EXPECT_NE(RecordGetKind(rec), kKindVrte) << "an empty staff holds no notes";
          at += rec[record::kLength];
        }
      }
    }
    EXPECT_EQ(systems, defaults.systemsPerPage);
  }
}

TEST_F(DocSave, SaveAsAndTheSevenFormats) {
  struct Case {
    const char* name;
    FakeDialogs::Answer answer;
    int exportResult;    // fake exporters: 0 written
    bool midiWrites;
    int parts;
    uint32_t flags;      // ApplicationSettings flags
    int boxButton;       // -1 none
    bool result;
    bool renamed;        // the document took the new path
    bool modifiedAfter;
    const char* message;  // part of a message, "" for none
    const char* call;     // the exporter call, "" for none
  };
  // Filter 1 is the document's own format, 2 and 3 are MIDI, 4 to 6 NIFF and 7 the ffin export.
  // Only filter 1 gives the document the new path and clears its modified flag. A written MIDI
  // file still returns false, while a written NIFF file returns true. The text after the file name
  // in a MIDI call is the format argument plus one step: filter 2 gives "1", filter 3 gives "2".
  const Case cases[] = {
      {"enf", {"Copy.enf", 1}, 0, true, 1, 0, -1, true, true, false, "", ""},
      {"midi format 1", {"Song.mid", 3}, 0, true, 1, 0, -1, false, false, true, "", "Song.mid 2"},
      {"midi not written", {"Song.mid", 2}, 0, false, 1, 0, -1, false, false, true, "could not be exported", "Song.mid 1"},
      {"niff of three parts", {"Song.nif", 6}, 0, true, 3, 0, 0, true, false, true, "contains 3 score parts", "niff 1"},
      {"niff for lime fails", {"Song.nif", 4}, 2, true, 1, 0, -1, false, false, true, "could not be exported", "niff 0"},
      {"niff for sibelius, error check", {"Song.nif", 5}, 0, true, 1, 0x4000000, 1, false, false, true, "", "error check"},
      {"niff for sibelius, export", {"Song.nif", 5}, 0, true, 1, 0x4000000, 0, true, false, true, "", "niff 1 c"},
      {"ffin fails", {"Song.fin", 7}, 1, true, 1, 0, -1, false, false, true, "could not be exported", "ffin"},
      {"cancelled", {"", 1}, 0, true, 1, 0, -1, false, false, true, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    docs.clear();
    ClearModalLog();
    dialogs.proposedPaths.clear();
    FakeExport exporter;
    exporter.result = c.exportResult;
    FakeMidi midi;
    midi.writes = c.midiWrites;
    ScopedService<ScoreExportService> e(SetScoreExportService, &exporter);
    ScopedService<ScoreMidiService> m(SetScoreMidiService, &midi);
    const QString source = WriteFixture();
    theDirSaveEMF = dir.file("scores");
    CEMFDoc* doc = Open(source);
    ASSERT_NE(doc, nullptr);
    doc->SetPathName(source, false);
    // Opening a document sets this folder to the document's own, so it has to be set again for the
    // proposal to start in "scores".
    theDirSaveEMF = dir.file("scores");
    // The fixture already has one part, so counting starts at 1: for three parts, two are
    // inserted.
    for (int p = 1; p < c.parts; ++p) ScoreInsertPart(doc->GetStore(), doc->GetScore()->GetHeader(), kNextIndex, "P", "");
    // Set before the save, so that a cleared flag afterwards is the work of the save.
    doc->SetModifiedFlag(true);
    const QString backup = doc->AutoSavePath();
    // Plants a backup file. Only a save that leaves the document unmodified may delete it; after
    // an export, a failure or a cancel it must still be there.
    ASSERT_EQ(SaveBytes(backup, "backup"), SaveStep::kNone);
    theApplicationSettings.flags = c.flags;
    // An empty path stands for a cancelled dialog and must stay empty, since joined with the
    // folder it would name the folder itself.
    const QString target = c.answer.path.isEmpty() ? QString() : dir.file(c.answer.path);
    dialogs.answers.push_back({target, c.answer.filter});
    if (c.boxButton >= 0) AnswerBox(c.boxButton);

    EXPECT_EQ(doc->DoSave(QString(), true), c.result);
    ASSERT_EQ(dialogs.proposedPaths.size(), 1u);
    EXPECT_EQ(dialogs.proposedPaths[0], dir.file("scores/Song")) << "the name without its extension";
    EXPECT_EQ(doc->GetPathName(), c.renamed ? target : source);
    EXPECT_EQ(doc->GetTitle(), QFileInfo(c.renamed ? target : source).fileName());
    EXPECT_EQ(doc->IsModified(), c.modifiedAfter);
    EXPECT_EQ(QFileInfo::exists(backup), c.modifiedAfter) << "a clean save deletes the document's backup";
    if (!target.isEmpty()) {
      // The folder of the chosen file is remembered even if the export then fails or writes
      // nothing.
      EXPECT_EQ(theDirSaveEMF, dir.path());
    }
    // Filters up to 3 are looked up in the MIDI fake, the rest in the export fake. The own format
    // calls neither, which the branch for an empty call checks on both.
    const std::vector<QString>& calls = c.answer.filter <= 3 ? midi.exports : exporter.calls;
    if (c.call[0]) {
      ASSERT_EQ(calls.size(), 1u);
      EXPECT_TRUE(calls[0].contains(c.call)) << calls[0].toStdString();
    } else {
      EXPECT_TRUE(midi.exports.empty() && exporter.calls.empty());
    }
    if (c.message[0]) {
      EXPECT_TRUE(ModalLog().join('\n').contains(c.message)) << ModalLog().join('\n').toStdString();
    }
    if (c.answer.filter == 1 && c.result) {
      EXPECT_EQ(Load(target), Bytes(doc));
    }
    // With button 1 the error check runs in place of the export, so no file may appear.
    if (c.answer.filter == 5 && c.boxButton == 1) {
      EXPECT_FALSE(QFileInfo::exists(target));
    }
  }
}

TEST_F(DocSave, SaveAsNeverStartsInTheCurrentFolder) {
  const QString path = WriteFixture();
  CEMFDoc* doc = Open(path);
  ASSERT_NE(doc, nullptr);
  // Without a remembered folder the proposal has to fall back on the document's own path.
  theDirSaveEMF.clear();
  doc->SetPathName(path, false);
  EXPECT_FALSE(doc->DoSave(QString(), true));
  // Now the path is gone too and only the title is left to give a name, so the documents folder is
  // proposed.
  doc->SetPathName(QString(), false);
  doc->SetTitle("Song.enf");
  EXPECT_FALSE(doc->DoSave(QString(), true));
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  EXPECT_EQ(dialogs.proposedPaths,
            (std::vector<QString>{QFileInfo(path).absolutePath() + "/Song", QDir(documents).filePath("Song")}))
      << "the document's folder, else the documents folder";
}

TEST_F(DocSave, AFailedSaveKeepsTheOldFileAndTheModifiedFlag) {
  const QString path = WriteFixture();
  const QByteArray old = Load(path);
  CEMFDoc* doc = Open(path);
  ASSERT_NE(doc, nullptr);
  doc->SetPathName(path, false);
  ASSERT_EQ(DocEdit(doc, "Changed"), 1);
  {
    // The block limits the failing save step to this one call; the old file is read after the
    // block has ended.
    FailingSaves fail(SaveStep::kCommit);
    EXPECT_FALSE(doc->DoFileSave());
  }
  EXPECT_EQ(Load(path), old);
  EXPECT_TRUE(doc->IsModified());
  EXPECT_FALSE(ModalLog().isEmpty()) << "the failure is reported";
}

TEST_F(DocSession, OpenEditUndoRedoSaveAsReopenSaveAgain) {
  CEMFDoc* doc = Open(WriteFixture());
  ASSERT_NE(doc, nullptr);
  ASSERT_EQ(DocEdit(doc, "Session", true), 1);
  doc->OnEditUndo();
  doc->OnEditRedo();
  dialogs.answers.push_back({dir.file("First.enf"), 1});
  ASSERT_TRUE(doc->DoSave(QString(), true));
  EXPECT_FALSE(doc->IsModified());
  // The first document stays open, so the title read next comes from the written file and not from
  // the first document's store.
  CEMFDoc* again = Open(dir.file("First.enf"));
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(DocTitle(again), "Session");
  again->SetPathName(dir.file("Second.enf"), false);
  ASSERT_TRUE(again->DoFileSave());
  // Saving a score that was just read, with no edit between, must give the same bytes; a
  // difference would mean that reading or writing changes the score.
  EXPECT_EQ(Load(dir.file("Second.enf")), Load(dir.file("First.enf")));
}

}  // namespace

TEST_F(DocRoads, EngineSetUpGivesClefsEdgeBarlinesAndTheOpeningTime) {
  // The test works on the global settings, so they are kept here and put back right after New,
  // before the first ASSERT that could leave the test.
  const ScoreDocumentSettings saved = theScoreDocumentSettings;
  CResourceData(setting::kScoreDocument, &theScoreDocumentSettings, sizeof theScoreDocumentSettings);
  // Replaces the fixture's plain set-up before New, since clefs, barlines and time signatures are
  // expected here from the engine's own set-up.
  setup = &TheEngineScoreSetup();
  ScopedService<ScoreDialogsService> plain(SetScoreDialogsService, nullptr);
  host.bits = 0;
  CEMFDoc* doc = New();
  theScoreDocumentSettings = saved;
  ASSERT_NE(doc, nullptr);
  ScoreHeader* h = doc->GetScore()->GetHeader();
  NewScoreSettings expected;
  LoadNewScoreDefaults(expected, expected.systemType);
  int systems = 0;
  for (int s = 0; CursorSeekStaff(h, 3, 0, 0, s, 0, 0, false); ++s, ++systems) {
    const int staves = CursorGetStaffCount(h, 3);
    EXPECT_EQ(staves, expected.stavesPerSystem);
    for (int staff = 0; staff < staves; ++staff) {
      SCOPED_TRACE(testing::Message() << "system " << s << " staff " << staff);
      ASSERT_TRUE(CursorSeekStaff(h, 3, 0, 0, s, staff, 0, false));
      uint8_t* stream = CursorStream(h, 3);
      // Counted afresh for each staff: one clef and two barlines everywhere, and a time signature
      // only where s is 0.
      int clefs = 0, times = 0, barlines = 0;
      for (int at = 0; at < StreamSendOffset(stream);) {
        const uint8_t* rec = StreamRecordAt(stream, at);
        clefs += RecordGetKind(rec) == kKindClef;
        times += RecordGetKind(rec) == kKindTmsg;
        barlines += RecordGetKind(rec) == kKindBarl;
        at += rec[record::kLength];
      }
      EXPECT_EQ(clefs, 1);
      EXPECT_EQ(times, s == 0 ? 1 : 0) << "the opening time signature stands in the first system only";
      EXPECT_EQ(barlines, 2) << "a barline at both staff edges";
    }
  }
  EXPECT_EQ(systems, expected.systemsPerPage);
  EXPECT_FALSE(doc->IsModified());
  EXPECT_FALSE(StoreCanUndo(doc->GetStore()));
}

TEST_F(DocRoads, EngineSetUpBuildsTheDialogsDefaults) {
  setup = &TheEngineScoreSetup();
  ScopedService<ScoreDialogsService> plain(SetScoreDialogsService, nullptr);
  host.bits = 0;
  CEMFDoc* doc = New();
  ASSERT_NE(doc, nullptr);
  ScoreHeader* h = doc->GetScore()->GetHeader();
  NewScoreSettings expected;
  // The expected values come from the same loader the defaults are taken from, so the test holds
  // no staff or system numbers of its own.
  LoadNewScoreDefaults(expected, expected.systemType);
  int systems = 0;
  for (int s = 0; CursorSeekStaff(h, 3, 0, 0, s, 0, 0, false); ++s, ++systems)
    EXPECT_EQ(CursorGetStaffCount(h, 3), expected.stavesPerSystem);
  EXPECT_EQ(systems, expected.systemsPerPage);
  // The page width is a 16-bit field in a byte block, so both sides are read with Get16 at the
  // same offset.
  EXPECT_EQ(Get16(CursorGetPageFormat(h, 3), page_format::kWidth), Get16(expected.pageFormat, page_format::kWidth));
  EXPECT_FALSE(doc->IsModified());
  EXPECT_FALSE(StoreCanUndo(doc->GetStore()));
}
