// The score checks in the program, with its services installed: each clean-up pass of a
// recognition through the finishing service, the Bracketing Options dialog behind Ctrl+B, the error
// check's highlight painted in the error colour and opened from the NIFF save, and Undo's aftercare
// joining a beam group again.
#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QImage>
#include <QListWidget>
#include <QPushButton>
#include <functional>
#include <initializer_list>
#include <memory>

#include "app/services.h"
#include "platform/testing/scoped_service.h"
#include "platform/testing/scratch_dir.h"
#include "platform/ui/draw_context.h"
#include "platform/ui/modal.h"
#include "score/document/bracketing_dialog.h"
#include "score/engine/current_store.h"
#include "score/document/document_services.h"
#include "score/document/emf_doc.h"
#include "score/document/emf_doc_edit_commands.h"
#include "score/document/emf_score.h"
#include "score/document/error_check_dialog.h"
#include "score/engine/new_score_settings.h"
#include "score/engine/record_walk.h"
#include "score/engine/staff_overlays.h"
#include "score/model/block_cursor.h"
#include "score/model/guitar_chord_library.h"
#include "score/model/record_fields.h"
#include "score/model/score_store.h"
#include "score/model/staff_stream.h"
#include "score/model/record_kinds.h"
#include "score/model/tests/score_fixture.h"
#include "score/model/undo_journal.h"
#include "settings/settings_records.h"

namespace {

// A one-chord library for the guitar chord naming.
class OneChordLibrary : public GuitarChordDialogService {
 public:
  int RunChordDialog(int, uint8_t*, uint16_t*, int*, int*) override { return 0; }
  int LoadDefaultLibrary(CGuitarChordLibrary* library) override {
    GuitarChordShape shape{};
    // The shape begins at byte 16 of a guitar chord record, so 16 is taken off the record's field
    // offsets.
    shape[guitar_chord::kRoot - 16] = 5;  // G
    // Equals the diagram size that the guitar chord case writes into its record, so this shape
    // matches and its root 5 is what the pass fills in.
    shape[guitar_chord::kDiagramSize - 16] = 0x64;
    library->Add(shape);
    return 1;
  }
};

// Scores built through the model (staves of height 40 at (200, top)-(1800, top + 40)), written as
// ENF files and opened as score documents with the program's services.
class ProgramScoreChecks : public ScoreFixture {
 public:
  using ScoreFixture::Rec;
  using ScoreFixture::S;
  void SetUp() override {
    ScoreFixture::SetUp();
    InstallServices();
    ClearModalScripts();
    savedView_ = theScoreViewSettings;
  }
  void TearDown() override {
    // The open check dialog works on a document, so it is closed and its posted deletion carried
    // out here, before the documents are destroyed.
    if (theErrorCheckDlg) theErrorCheckDlg->OnQuitCheck();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(PendingModalScripts(), 0) << "a scripted dialog was not shown";
    docs_.clear();
    theScoreViewSettings = savedView_;
    RemoveServices();
    // SeatDocument made a document's store the current one, and that document is gone by now. The
    // fixture's own store is made current again for the base TearDown.
    SetCurrentScoreStore(store);
    ScoreFixture::TearDown();
  }
  // A fresh score of one part, page and system of `staves` staves, row 0 on its first staff.
  void Build(int staves = 1) {
    Restart();
    ASSERT_NO_FATAL_FAILURE(BuildScore(1, 1, 1, staves));
    for (int i = 0; i < staves; ++i) {
      ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, i, 0, false));
      // Staves are 40 high and 150 apart: staff 0 spans 300 to 340 and staff 3 spans 750 to 790.
      // The system around four staves ends at 900.
      CursorGetStaffRect(header, 0)->Assign(200, 300 + 150 * i, 1800, 340 + 150 * i);
    }
    CursorGetSystemRect(header, 0)->Assign(200, 300, 1800, 300 + 150 * staves);
    // The loop leaves row 0 on the last staff, while the records added next belong on the first.
    ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 0, 0, false));
  }
  // The built score as a document; row 0 of its score on the first staff.
  CEMFDoc* Open() {
    // Numbered by the documents opened so far (built0.enf, built1.enf), so a test that opens
    // several never writes over the file of an earlier one.
    const QString path = dir_.file(QStringLiteral("built%1.enf").arg(docs_.size()));
    {
      CEMFScore written(store, header);
      EXPECT_EQ(written.WriteEnf(path), 1);
    }
    docs_.push_back(std::make_unique<CEMFDoc>());
    // On failure doc_ keeps its former value, so callers must test the result before they use the
    // document.
    if (!docs_.back()->OnOpenDocument(path)) return nullptr;
    doc_ = docs_.back().get();
    SeatDocument();
    return doc_;
  }
  // Needed again after a pass, a dialog command or an undo, since DocRec, Find and Count read
  // whatever staff row 0 is on.
  void SeatDocument() {
    SetCurrentScoreStore(doc_->GetStore());
    EXPECT_TRUE(CursorSeekStaff(DocHeader(), 0, 0, 0, 0, 0, 0, false));
  }
  ScoreHeader* DocHeader() { return doc_->GetScore()->GetHeader(); }
  // A record of the built score; an extent of four values, or none.
  int Add(int kind, int length, std::initializer_list<int> extent = {}) {
    const int at = Append(kind, length, extent);
    // The length is stored in a single byte, so it has to stay below 256.
    Rec(at)[record::kLength] = static_cast<uint8_t>(length);
    return at;
  }
  // A column of one stem per voice (0 up, 1 down) with a note each at `step`; the column's offset.
  int Chord(int x, std::initializer_list<int> voices, int step = 132) {
    // The records go in as column, then stem and note for each voice. Chord(900, {0, 1}) gives one
    // column with a stem count of 2, an up stem from -30 to 25 and a down stem from 15 to 60.
    // Coordinates are relative to the staff.
    const int column = Add(kKindVrte, column::kSize, {x, -30, x + 14, 60});
    Rec(column)[column::kStemCount] = static_cast<uint8_t>(voices.size());
    for (int v : voices) {
      const bool up = v % 2 == 0;
      const int stem = Add(kKindStem, stem::kSize, {x, up ? -30 : 15, x + 11, up ? 25 : 60});
      Rec(stem)[stem::kDuration] = 4;
      Rec(stem)[stem::kFlags] = static_cast<uint8_t>(0x10 | (up ? stem::kUp : stem::kDown));
      Rec(stem)[stem::kVoice] = static_cast<uint8_t>(v);
      Rec(Add(kKindNote, note::kSize))[note::kStep] = static_cast<uint8_t>(step);
    }
    return column;
  }
  // A slur half from the left to the right of its extent at its bottom, bending by `bend` between.
  int Curve(int kind, int id, std::initializer_list<int> extent, int bend) {
    const int at = Add(kind, slur::kSize, extent);
    const int l = extent.begin()[0], r = extent.begin()[2], y = extent.begin()[3];
    // The end points lie on the bottom edge and the two inner points a quarter of the width in.
    // The extent {880, -20, 920, 0} with bend -8 gives (880, 0), (890, -8), (910, -8) and (920,
    // 0).
    const int points[8] = {l, y, l + (r - l) / 4, y + bend, r - (r - l) / 4, y + bend, r, y};
    Put16(Rec(at), slur::kId, id);
    for (int i = 0; i < 8; ++i) Put16(Rec(at), curve::kP0X + 2 * size_t(i), points[i]);
    return at;
  }
  // The document's first staff: the record at an offset, the first of a tag, the tags counted.
  uint8_t* DocRec(int offset) { return StreamRecordAt(CursorStream(DocHeader(), 0), offset); }
  int Find(const char* tag) {
    int found = -1;
    ForEachRecord(CursorStream(DocHeader(), 0), 0, [&](int at, uint8_t* rec) {
      // The walk stops at the first match, because the callback's false ends it. Without a match
      // the result is -1, which is not a usable record offset.
      if (TagIs(rec, tag)) found = at;
      return found < 0;
    });
    return found;
  }
  int Count(const char* tag) {
    int n = 0;
    ForEachRecord(CursorStream(DocHeader(), 0), 0, [&](int, uint8_t* rec) {
      n += TagIs(rec, tag);
      return true;
    });
    return n;
  }

  // A record of a kind inserted at an offset of row 0's staff of a header.
  static uint8_t* PutRecordOf(ScoreHeader* h, int offset, int kind) {
    // The insertion happens at the row's current offset, so that is set first. It is stored in 16
    // bits, which limits the offset to 32767.
    CursorSlot(h, 0)->current = static_cast<int16_t>(offset);
    uint8_t* rec = CursorInsertRecord(h, 0, RecordKindTable[kind].length, kind);
    if (rec) record::Extent(rec)->Assign(1200, -50, 1240, -40);
    return rec;
  }

  ScratchDir dir_;
  std::vector<std::unique_ptr<CEMFDoc>> docs_;
  CEMFDoc* doc_ = nullptr;
  ScoreViewSettings savedView_{};
};

TEST_F(ProgramScoreChecks, EachFinishingPassRunsItsPass) {
  using Pass = RecognitionFinishingService;
  OneChordLibrary library;
  ScopedService<GuitarChordDialogService> chords{SetGuitarChordDialogService, &library};
  using T = ProgramScoreChecks;
  // Each case writes a staff that needs the pass, and changed tells whether the pass has done its
  // work. It must be false on the opened document and true after the pass.
  const struct {
    const char* name;
    int pass, tolerance;
    std::function<void(T&)> write;
    std::function<bool(T&)> changed;
  } cases[] = {
      {"guitar chords named", Pass::kMatchGuitarChords, 0,
       [](T& t) { t.Rec(t.Add(kKindGuch, guitar_chord::kSize, {900, -60, 940, -40}))[guitar_chord::kDiagramSize] = 0x64; },
       [](T& t) { return t.DocRec(t.Find("guch"))[guitar_chord::kRoot] == 5; }},
      {"a staff end inside the staff moved out", Pass::kStemEnds, 0,
       [](T& t) { record::Extent(t.Rec(StreamSendOffset(t.S())))->left = 100; },
       [](T& t) { return record::Extent(t.DocRec(t.Find("send")))->left == 1600 + 40; }},
      {"a chord inside a clef deleted", Pass::kSignatures, 0,
       [](T& t) {
         // The clef spans 900 to 930 and the chord's column 905 to 919, so the chord lies wholly
         // inside the clef.
         t.Rec(t.Add(kKindClef, clef::kSize, {900, -10, 930, 50}))[clef::kValue] = 0x81;
         t.Chord(905, {0});
       },
       [](T& t) { return t.Count("stem") == 0; }},
      {"offset voices joined", Pass::kJoinVoices, 6,
       [](T& t) {
         // The columns span 900 to 914 and 915 to 929, next to each other with opposite stems.
         // With a tolerance of 6 the pass makes one column of them.
         t.Chord(900, {0});
         t.Chord(915, {1});
       },
       [](T& t) { return t.Count("vrte") == 1; }},
      {"a slur stub on the first chord removed", Pass::kNoteSlurTies, 0,
       [](T& t) {
         // Both halves of the slur have the same extent, 880 to 920, around the first chord at
         // 900, so the slur leads to no other chord.
         t.Curve(kKindSlur, 7, {880, -20, 920, 0}, -8);
         t.Chord(900, {0});
         t.Curve(kKindSlurEnd, 7, {880, -20, 920, 0}, -8);
       },
       [](T& t) { return t.Count("slur") == 0 && t.Count("slu-") == 0; }},
      {"a slur lifted out of a beam", Pass::kBeamsSlurs, 0,
       [](T& t) {
         t.Add(kKindBeam, beam::kSize, {900, 20, 1000, 26});
         // The slur's inner points lie at 30 - 8 = 22, within the beam's 20 to 26. The pass brings
         // its bottom from 30 to 28.
         t.Curve(kKindSlur, 8, {890, 10, 1010, 30}, -8);
       },
       [](T& t) { return record::Extent(t.DocRec(t.Find("slur")))->bottom == 28; }},
      {"a shared head's accidental on the first stem", Pass::kStemNotes, 0,
       [](T& t) {
         t.Chord(900, {0, 1}, 130);
         int last = -1;
         ForEachRecord(t.S(), 0, [&](int at, uint8_t* rec) {
           if (TagIs(rec, "not~")) last = at;
           return true;
         });
         // The sharp goes on the last note, that of the second stem. Both notes have step 130, and
         // Find reads the first note afterwards, so the check holds once the sharp has moved.
         t.Rec(last)[note::kAccidental] = note::kSharp;
       },
       [](T& t) { return t.DocRec(t.Find("not~"))[note::kAccidental] == note::kSharp; }},
      {"slurs take the voice of their stems", Pass::kFinalPass, 0,
       [](T& t) {
         // The slur is written without a voice while both chords are in voice 1, so a 1 in the
         // slur can come only from the stems.
         t.Curve(kKindSlur, 9, {880, -40, 1020, -30}, -8);
         t.Chord(900, {1});
         t.Chord(1000, {1});
         t.Curve(kKindSlurEnd, 9, {880, -40, 1020, -30}, -8);
       },
       [](T& t) { return t.DocRec(t.Find("slur"))[slur::kVoice] == 1; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(Build());
    c.write(*this);
    ASSERT_NE(Open(), nullptr);
    // Shows that the file as opened does not already meet the condition, which would make the
    // check after the pass meaningless.
    EXPECT_FALSE(c.changed(*this));
    RecognitionFinishing().RunPass(*doc_, c.pass, c.tolerance);
    // The pass may leave row 0 elsewhere, and changed reads through row 0.
    SeatDocument();
    EXPECT_TRUE(c.changed(*this));
  }
}

TEST_F(ProgramScoreChecks, CtrlBBracketsAndBracesThePart) {
  ASSERT_NO_FATAL_FAILURE(Build(4));
  SetPartStaves({0, 1, 2, 3});
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, i, 0, false));
    // Gives each staff an id of its own, 0 to 3, matching the part's staves set above.
    staff_table::Entry(CursorGetActiveStaffTable(header, 0), i)[staff_table::kId] = static_cast<uint8_t>(i);
  }
  ASSERT_NE(Open(), nullptr);
  PushModalScript([](QDialog& dialog) {
    auto* bracketing = qobject_cast<CBracketingDlg*>(&dialog);
    if (!bracketing || bracketing->List()->count() != 4) {
      ADD_FAILURE() << "the Bracketing dialog with four staves was expected";
      return dialog.reject();
    }
    for (const auto& [first, id] : {std::pair{0, int{CBracketingDlg::IDC_BRACKET_SET}},
                                    std::pair{2, int{CBracketingDlg::IDC_BRACE_SET}}}) {
      // The selection is emptied first, so the brace goes on staves 2 and 3 without the two rows
      // used for the bracket.
      bracketing->List()->clearSelection();
      bracketing->List()->item(first)->setSelected(true);
      bracketing->List()->item(first + 1)->setSelected(true);
      bracketing->Button(id)->click();
    }
    bracketing->accept();
  });
  doc_->OnBracketing(false);
  SeatDocument();
  uint8_t* system = CursorGetActiveStaffTable(DocHeader(), 0);
  std::vector<int> groups;
  // The mask keeps bits 4 to 6, where the bracket shows, and bits 8 to 10 for the brace. In both
  // the first staff of the pair has 3 and the second 5, hence 0x30, 0x50, 0x300 and 0x500.
  for (int i = 0; i < 4; ++i) groups.push_back(GetU16(staff_table::Entry(system, i), staff_table::kGroups) & 0x770);
  EXPECT_EQ(groups, (std::vector<int>{0x30, 0x50, 0x300, 0x500}));
  EXPECT_TRUE(doc_->IsModified());
}

TEST_F(ProgramScoreChecks, TheWrongMeasureIsPaintedInTheErrorColourUntilQuit) {
  ASSERT_NO_FATAL_FAILURE(Build());
  uint8_t* time = Rec(Add(kKindTmsg, time_sig::kSize, {300, 0, 310, 40}));
  time[time_sig::kNumerator] = 4;
  time[time_sig::kDenominator] = 4;
  // Three chords of duration 4 do not fill the 4/4 set above, so the measure before the barline is
  // wrong.
  for (int x : {400, 500, 600}) Chord(x, {0});
  Put16(Rec(Add(kKindBarl, barline::kSize, {800, 0, 802, 40})), barline::kMeasure, 2);
  ASSERT_NE(Open(), nullptr);
  // The colour has red in its lowest byte: 0x00C0D0E0 is red E0, green D0 and blue C0, the order
  // in which QColor takes them below.
  theScoreViewSettings.errorHighlightColor = 0x00C0D0E0;
  // The NIFF save's offer of a check opens the dialog.
  ScoreExport().RunErrorCheck(*doc_);
  ASSERT_NE(theErrorCheckDlg, nullptr);
  const ErrorCheckMark& mark = doc_->GetScore()->ViewState().ErrorMark();
  ASSERT_EQ(mark.shown, 1);
  // The mark is in page coordinates: it starts at the staff's left edge, 200, and ends at the
  // barline, 200 + 800 = 1000.
  EXPECT_EQ(mark.rect.left, 200);
  EXPECT_EQ(mark.rect.right, 1000);
  auto paint = [&] {
    QImage image(2000, 3000, QImage::Format_RGB32);
    image.fill(Qt::white);
    ScoreHeader* h = DocHeader();
    // Painting uses cursor row 1, so row 0 stays on the staff that the test reads.
    CursorReset(h, 1);
    EXPECT_TRUE(CursorEnterPart(h, 1, 0) && CursorEnterPage(h, 1, 0));
    DrawContext dc(&image);
    // At 100 to 100 one page unit is one pixel, so the point tested below can be given in page
    // coordinates.
    const CScaleRatio zoom{100, 100};
    doc_->GetScore()->DrawPage(1, &dc, &zoom, 0);
    return image;
  };
  // Between the first two staff lines, past the last chord.
  const QPoint inside(900, 305);
  EXPECT_EQ(paint().pixelColor(inside), QColor(0xE0, 0xD0, 0xC0));
  theErrorCheckDlg->OnQuitCheck();
  // The same pixel is white again, so the colour came from the mark and not from the score's own
  // drawing.
  EXPECT_EQ(paint().pixelColor(inside), QColor(Qt::white));
}

TEST_F(ProgramScoreChecks, UndoJoinsABeamGroupThatABarlineBroke) {
  // The settings as a fresh process has them (a start-up run before this test loads the defaults).
  struct ZeroSettings {
    // The members copy the current settings before the constructor body clears them. The
    // destructor writes the copies back, also when an assertion leaves the test early.
    ScoreDocumentSettings document = theScoreDocumentSettings;
    ScoreViewSettings view = theScoreViewSettings;
    ZeroSettings() { theScoreDocumentSettings = {}, theScoreViewSettings = {}; }
    ~ZeroSettings() { theScoreDocumentSettings = document, theScoreViewSettings = view; }
  } zero;
  ASSERT_NO_FATAL_FAILURE(Build());
  auto eighth = [&](int x, int id, int place, uint8_t lines) {
    Chord(x, {0});
    // Chord adds the column, the stem and the note in that order, so the stem begins one note and
    // one stem before the end of the stream. This must be worked out before the beam record is
    // added.
    const int stem = StreamSendOffset(S()) - int{note::kSize} - int{stem::kSize};
    Rec(stem)[stem::kDuration] = 5;
    Rec(stem)[stem::kBeamLines] = lines;
    Rec(stem)[stem::kFlags] |= stem::kBeamed;
    // The first stem of a group is followed by the beam record itself, the second by a
    // continuation with index 1; both carry the group's id and its stem count of 2.
    if (place == 0) {
      const int b = Add(kKindBeam, beam::kSize, {x, -40, x + 60, -30});
      Put16(Rec(b), beam::kId, id);
      Rec(b)[beam::kStemCount] = 2;
    } else {
      const int b = Add(kKindBeamCont, beam_cont::kSize);
      Put16(Rec(b), beam_cont::kId, id);
      Rec(b)[beam_cont::kStemCount] = 2;
      Rec(b)[beam_cont::kIndex] = 1;
    }
    return stem;
  };
  // The line bits read as one run over the barline: 0x01 on the first stem, 0x11 on the two middle
  // ones and 0x10 on the last, although the stems are split into groups 50 and 60.
  eighth(900, 50, 0, 0x01);
  const int second = eighth(950, 50, 1, 0x11);
  Add(kKindBarl, barline::kSize, {990, 0, 992, 40});
  eighth(1010, 60, 0, 0x11);
  eighth(1060, 60, 1, 0x10);
  Rec(second)[stem::kBeamBreaks] = 0x01;  // the barline broke its group
  ASSERT_NE(Open(), nullptr);
  theScoreViewSettings.flags |= 0x80;  // beams across barlines are kept
  ASSERT_EQ(UndoStartHistory(doc_->GetStore()), 1);
  doc_->GetScore()->BeginUndoStep(512);
  // The added text gives the undo step a change to take back; it has no part in the beams.
  ASSERT_NE(PutRecordOf(DocHeader(), StreamSendOffset(CursorStream(DocHeader(), 0)), kKindText), nullptr);
  doc_->GetScore()->EndUndoStep(1);
  // There are still two groups before the undo, so the joining is shown to come from OnEditUndo.
  ASSERT_EQ(Count("beam"), 2);
  doc_->OnEditUndo();
  SeatDocument();
  EXPECT_EQ(Count("text"), 0) << "undone";
  EXPECT_EQ(Count("beam"), 1) << "the group broken at the barline is one again";
  // One group of four stems has one opening beam record and three continuations, where the two
  // groups had one continuation each.
  EXPECT_EQ(Count("bea~"), 3);
}

}  // namespace
