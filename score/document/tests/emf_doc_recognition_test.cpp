// The recognition road of a new score document: a scanned file becomes one part of its pages and
// names the score, the voice-limit question recognises once more without the limit, a score in 4/2
// gets half the tempo, Cancel and failure make no score.
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <cstring>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>

#include "image/document/begin_recognition_dlg.h"
#include "image/document/image_info_dialogs.h"
#include "image/document/recognition_page_list.h"
#include "image/document/recognition_page_preparer.h"
#include "image/page/page_image.h"
#include "recognition/page/page_job.h"
#include "recognition/symbols/batch_recognition.h"
#include "score/document/emf_doc_edit_commands.h"
#include "score/document/recognition_page_job.h"
#include "score/document/tests/score_doc_fixture.h"
#include "score/model/block_cursor.h"
#include "score/model/score_blocks.h"
#include "score/model/staff_definitions.h"
#include "score/model/score_removal.h"

namespace {

// A blank bilevel page of `width` x `height` at `dpi` written as page `index` of the file.
void EdrSavePage(const QString& path, int width, int height, int dpi, int index) {
  CPageImage page;
  // A failed ASSERT leaves this helper and not the calling test, so callers wrap it in
  // ASSERT_NO_FATAL_FAILURE to stop there too.
  ASSERT_EQ(page.CreateBlank(width, height, 1), PAGE_OK);
  // The resolution is set before saving so that the file carries it. A page of 850 x 1100 at 100
  // dpi measures 8.5 x 11 inches; the 425 x 550 page at 50 dpi used further down has the same size
  // on paper, yet brings up the resolution correction.
  SetImageXResolution(page.GetImage(), dpi);
  SetImageYResolution(page.GetImage(), dpi);
  ASSERT_EQ(page.SavePage(QFile::encodeName(path).constData(), 40, index), PAGE_OK);
}

// Returns a reference into the global settings, so the same call reads and writes the byte. The
// fixture restores the whole settings object afterwards, which takes this byte back too.
uint8_t& EdrVoiceLimit() { return reinterpret_cast<uint8_t*>(&theScoreDocumentSettings)[40]; }

// The renderer's side of the road: its dropped-voices indication and its stem marking.
class EdrMidi : public ScoreMidiService {
 public:
  // Counting the resets lets a test check that the flag is cleared before each run and not just
  // once for the whole road.
  void ResetVoicesDropped(ScoreStore*) override {
    dropped = false;
    ++resets;
  }
  bool WereVoicesDropped(ScoreStore*) override { return dropped; }
  void RenderMarkingOff(ScoreStore*) override { marking = false; }
  void RenderMarkingOn(ScoreStore*) override { marking = true; }
  bool dropped = false, marking = true;
  int resets = 0;
};

// The engine's part: walks the page list through the document, then builds a case score.
class EdrRoads : public ScoreRoadsService {
 public:
  // Hands control straight back to the document, whose road then comes to RecognizeImageFiles
  // below once per recognition run.
  int NewScoreByRecognition(CEMFDoc& doc) override { return doc.RecognitionRoad(); }
  int RecognizeImageFiles(CEMFDoc& doc) override {
    // One entry per run: the length of the list says how often recognition ran, and the values say
    // under which limit, for example {2, 4} for a limited run and one more with the limit lifted.
    limits.push_back(EdrVoiceLimit());
    PageJobRecord job;
    entries.clear();
    // The first call passes 0 and the later ones 0x7FFF; a result of 0 ends the walk. A result of
    // 1 is logged as a part by its path, anything else as a page with its number and paper class.
    for (int r = doc.PrepareImageRecognition(&job, 0, 0); r; r = doc.PrepareImageRecognition(&job, 0x7FFF, 0)) {
      entries.push_back(r == 1 ? QStringLiteral("part ") + job.path
                               : QStringLiteral("page %1 paper %2").arg(job.pageNumber).arg(job.staffSizeClass));
      // The image belongs to a page result, so a part is logged without looking for one.
      if (r != 2) continue;
      EXPECT_TRUE(job.image);
      dpis.push_back(job.image.dpi);
    }
    // Sampled in the middle of the run, because the marking is on again once the road has ended
    // and the final state alone would not show that it was off.
    markingDuring.push_back(midi && midi->marking);
    // With the counter at 1 the first run reports dropped voices and the second does not, as the
    // road resets the flag before it starts again.
    if (midi && overflowOnRuns > 0) {
      --overflowOnRuns;
      midi->dropped = true;
    }
    // A scripted failure returns after the limit, the entries and the marking were logged but
    // before a score is built, so a test can still see that the run took place.
    if (result < 0) return result;
    CaseScore spec;
    // In 4/4 the score keeps its tempo. With the denominator set to 2 the document is expected to
    // turn the 120 below into 60.
    spec.numerator = 4;
    spec.denominator = denominator;
    spec.tempo = 120;
    spec.measures = {{{CaseChord{{0}, {0}, 4}}}};
    if (!(piano ? BuildFixtureScore(*doc.GetScore()) : BuildCaseScore(*doc.GetScore(), spec))) return -1;
    ScoreHeader* header = doc.GetScore()->GetHeader();
    // The batch recognition's part set-up after the part's pages.
    if (partSetUp) {
      // Row 0 is taken back to the top first, so that entering part 0 does not depend on where
      // building the score left the row.
      CursorReset(header, 0);
      if (CursorEnterPart(header, 0, 0)) SetUpPartStaves(header, 0, 8, true);
    }
    if (dropOnRuns > 0) {
      --dropOnRuns;
      CursorReset(header, 0);
      // The high bit of the part's limit byte reports dropped voices, while the low seven bits
      // hold the limit itself. Setting it with |= keeps the limit as it was built.
      if (CursorEnterPart(header, 0, 0)) header->rows[0].partBlock[part_block::kVoiceLimit] |= 0x80;
    }
    return 1;
  }
  // A value below zero makes each run fail before a score is built.
  int result = 1;
  int denominator = 4;
  // Number of runs that still mark part 0 as having dropped voices; each such run counts it down
  // by one.
  int dropOnRuns = 0;
  bool piano = false;  // the fixture's piano score instead of one staff
  bool partSetUp = false;  // the batch recognition's part set-up over the built score
  int overflowOnRuns = 0;  // runs after which the renderer says voices were dropped
  // Not owned. Left null, no overflow is reported and markingDuring records false for the run.
  EdrMidi* midi = nullptr;
  std::vector<bool> markingDuring;
  std::vector<int> dpis;
  std::vector<int> limits;
  std::vector<QString> entries;
};

class RecognitionRoadTest : public ScoreDocTest {
 protected:
  void SetUp() override {
    ScoreDocTest::SetUp();
    // Saved before anything below changes the settings, because the tests and the scripted dialogs
    // write into this global object.
    saved_ = theScoreDocumentSettings;
    EdrVoiceLimit() = 2;
    roads.midi = &midi;
    // The extra 0x4 shows that the road clears its own mode bits and leaves the others: the tests
    // expect exactly 0x4 to remain.
    host.bits = app_mode::kRecognition | 0x4;
    scan = dir.file("Hymn.tif");
    for (int i = 0; i < 3; ++i) ASSERT_NO_FATAL_FAILURE(EdrSavePage(scan, 850, 1100, 100, i));
    CEMFDoc::ImageFileToRecognize() = scan;
  }
  void TearDown() override {
    // The path is static and would outlive the test, so a road that never consumed it could
    // otherwise start a recognition in the next one.
    CEMFDoc::ImageFileToRecognize().clear();
    theScoreDocumentSettings = saved_;
    ScoreDocTest::TearDown();
  }
  // The Recognition Options dialog after a scan: OK or Cancel (both store the options; the voice
  // limit is 2 afterwards).
  static void AnswerOptions(bool ok) {
    PushModalScript([ok](QDialog& dialog) {
      ok ? dialog.accept() : dialog.reject();
      // Written after the dialog has closed, because closing stores the options and would
      // otherwise decide the limit that the first run sees.
      EdrVoiceLimit() = 2;
    });
  }

  EdrMidi midi;
  EdrRoads roads;
  // Both installers are declared after midi and roads, so they are destroyed before the services
  // they point to.
  ScopedService<ScoreMidiService> midiInstalled{SetScoreMidiService, &midi};
  ScopedService<ScoreRoadsService> roadsInstalled{SetScoreRoadsService, &roads};
  QString scan;

 private:
  ScoreDocumentSettings saved_{};
};

TEST_F(RecognitionRoadTest, AScannedFileIsOnePartOfItsPagesAndNamesTheScore) {
  // The count lives in global settings, so the test compares with its value before the road and
  // not with a fixed number.
  const int count = theScoreDocumentSettings.recognitionCount;
  roads.piano = true;
  AnswerOptions(true);
  CEMFDoc* doc = New();
  ASSERT_NE(doc, nullptr);
  // The file gives one part entry, named without its extension, followed by its three pages
  // numbered from 1.
  EXPECT_EQ(roads.entries, (std::vector<QString>{"part Hymn", "page 1 paper 1", "page 2 paper 1", "page 3 paper 1"}));
  EXPECT_EQ(roads.limits, std::vector<int>{2}) << "recognised once";
  EXPECT_TRUE(doc->GetPathName().isEmpty()) << "untitled until saved: " << doc->GetPathName().toStdString();
  EXPECT_EQ(doc->GetTitle(), "Hymn.enf");
  // The road consumes the path. Tests that run it a second time have to set the path again first.
  EXPECT_TRUE(CEMFDoc::ImageFileToRecognize().isEmpty());
  EXPECT_EQ(doc->m_pPageList, nullptr);
  EXPECT_EQ(doc->m_bPageImagesAssociated, 1);
  // A spacing of 20 corresponds to a first staff 80 high.
  EXPECT_EQ(doc->m_nRecognizedLineSpacing, 20) << "a quarter of the first staff's height";
  EXPECT_EQ(theScoreDocumentSettings.recognitionCount, count + 1);
  EXPECT_EQ(host.posted, (std::vector<unsigned>{61473, 61479})) << "Unify, then the System Report";
  EXPECT_EQ(host.bits, 0x4u) << "the road's group is cleared";
  ScoreHeader* header = doc->GetScore()->GetHeader();
  EXPECT_EQ(header->tempo, 96) << "4/4 keeps its tempo";
  // Row 3 is used for looking at the result, and is reset first because a part is entered from the
  // top.
  CursorReset(header, 3);
  ASSERT_TRUE(CursorEnterPart(header, 3, 0));
  // The mask leaves out the dropped-voices bit, so the comparison sees the limit alone: 4, where
  // the road started with 2.
  EXPECT_EQ(header->rows[3].partBlock[part_block::kVoiceLimit] & 0x7F, 0x04) << "the part's limit is lifted";
  EXPECT_EQ(header->rows[3].partBlock[part_block::kFlags] & 0x80, 0);
  for (int voice = 0; voice < 4; ++voice) {
    EXPECT_EQ(PartVoiceRecord(header->rows[3].partBlock, 0, voice)[voice_record::kPan], 64) << "piano right hand";
    EXPECT_EQ(PartVoiceRecord(header->rows[3].partBlock, 1, voice)[voice_record::kPan], 192) << "left hand";
  }
}

TEST_F(RecognitionRoadTest, ARecognisedScoreIsSavedOnlyWhereTheUserChooses) {
  // A file already stands where the recognised score would go by default, so writing there without
  // asking would show up as lost content.
  const QString earlier = dir.file("Hymn.enf");
  {
    QFile f(earlier);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("earlier score");
  }
  // The save folder points elsewhere, so the proposal below can come from the scanned page's
  // folder and not from this setting.
  theDirSaveEMF = dir.file("scores");
  AnswerOptions(true);
  CEMFDoc* doc = New();
  ASSERT_NE(doc, nullptr);
  EXPECT_TRUE(doc->IsModified()) << "closing a never-saved score asks to save it";

  // An empty path is how the scripted file dialog says that the user gave none.
  dialogs.answers.push_back({QString(), 1});  // Cancel
  EXPECT_FALSE(doc->DoFileSave());
  ASSERT_EQ(dialogs.proposedPaths.size(), 1u) << "Save asks where";
  EXPECT_EQ(dialogs.proposedPaths[0], earlier) << "<page>.enf in the page's folder";
  // The cancelled save must leave the earlier file as it was and the score still modified.
  QFile old(earlier);
  ASSERT_TRUE(old.open(QIODevice::ReadOnly));
  EXPECT_EQ(old.readAll(), "earlier score");
  EXPECT_TRUE(doc->IsModified());

  const QString chosen = dir.file("Chosen.enf");
  dialogs.answers.push_back({chosen, 1});
  ASSERT_TRUE(doc->DoFileSave());
  EXPECT_EQ(doc->GetPathName(), chosen);
  EXPECT_FALSE(doc->IsModified());
  // The document has a path by now, so the second save proposes nothing: the count stays at 2, one
  // for the cancelled dialog and one for the chosen file.
  EXPECT_TRUE(doc->DoFileSave()) << "saved once, Save writes its file";
  EXPECT_EQ(dialogs.proposedPaths.size(), 2u);
}

TEST_F(RecognitionRoadTest, CancelAndFailureMakeNoScore) {
  AnswerOptions(false);
  EXPECT_EQ(New(), nullptr);
  EXPECT_TRUE(roads.limits.empty()) << "nothing recognised after Cancel";
  EXPECT_EQ(host.bits, 0x4u);
  // Cancel is the user's own choice, so it ends without the failure message that a negative
  // recognition result brings up in the second half.
  EXPECT_TRUE(ModalLog().filter("Recognition failed").isEmpty());

  // The first road used up the path and cleared the recognition mode, so both are set again before
  // the failing run.
  CEMFDoc::ImageFileToRecognize() = scan;
  host.bits |= app_mode::kRecognition;
  roads.result = -1;
  AnswerOptions(true);
  // Answers the failure message. It is queued behind the options answer because that dialog comes
  // up first.
  AnswerBox(0);
  EXPECT_EQ(New(), nullptr);
  EXPECT_TRUE(LastMessage().contains("Recognition failed or canceled")) << LastMessage().toStdString();
  EXPECT_EQ(host.bits, 0x4u);
}

TEST_F(RecognitionRoadTest, DroppedVoicesAskToRecognizeAgainWithoutTheLimit) {
  struct Case {
    const char* name;
    // Bit 0x10000 brings up the question, 0x20000 alone continues with the score as it is, and
    // with neither set recognition runs again unasked. Ticking the box while continuing therefore
    // turns 0x10000 into 0x20000.
    uint32_t flags;   // ApplicationSettings before
    int button;       // -1: no question expected
    bool tick;        // "Do not display this dialog box in the future"
    std::vector<int> limits;
    uint32_t after;   // the two bits afterwards
  };
  const std::vector<Case> cases = {
      {"re-recognize", 0x10000, 1, false, {2, 4}, 0x10000},
      {"continue, not again", 0x10000, 0, true, {2}, 0x20000},
      {"stored continue", 0x20000, -1, false, {2}, 0x20000},
      {"stored re-recognize", 0, -1, false, {2, 4}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CEMFDoc::ImageFileToRecognize() = scan;
    // The road cleared the mode in the previous case, so each case sets it anew together with the
    // path.
    host.bits = app_mode::kRecognition;
    theApplicationSettings.flags = c.flags;
    roads.limits.clear();
    roads.dropOnRuns = 2;  // the second run drops none only when it has no limit
    AnswerOptions(true);
    // A script is queued just for the cases that expect the question; the stored answers have to
    // get through with the options dialog alone.
    if (c.button >= 0)
      PushModalScript([c](QDialog& dialog) {
        auto* box = qobject_cast<CMessageBoxDlg*>(&dialog);
        if (!box) {
          // A wrong dialog is recorded as a failure and rejected rather than left open, so the
          // road can go on and the test can end.
          ADD_FAILURE() << "a message box was expected";
          return dialog.reject();
        }
        EXPECT_TRUE(box->TextLabel()->text().contains("3rd or 4th voice"));
        // The tick has to be set before the click, since the click closes the box and its state is
        // read with the answer.
        box->CheckBox()->setChecked(c.tick);
        box->Button(c.button)->click();
      });
    CEMFDoc* doc = New();
    ASSERT_NE(doc, nullptr);
    // The second run sets the dropped-voices bit again, and still no third run follows.
    EXPECT_EQ(roads.limits, c.limits);
    EXPECT_EQ(theApplicationSettings.flags & 0x30000, c.after);
    // Both runs build into the same document. Had the first run's score been kept, a second part
    // would be counted here.
    EXPECT_EQ(ScoreGetPartCount(doc->GetScore()->GetHeader()), 1) << "the second run starts from an empty score";
    docs.clear();
  }
}

TEST_F(RecognitionRoadTest, AScoreInFourTwoGetsHalfTheTempo) {
  // Four half notes to the measure: the 120 from the case score becomes 60.
  roads.denominator = 2;
  AnswerOptions(true);
  CEMFDoc* doc = New();
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->GetScore()->GetHeader()->tempo, 60);
}

TEST_F(RecognitionRoadTest, ScannedPagesGoIntoAnOpenScore) {
  CEMFDoc* doc = Open(WriteFixture());
  ASSERT_NE(doc, nullptr);
  const int count = theScoreDocumentSettings.recognitionCount;
  // Into the open score: its own pages, no new score built.
  class IntoScore : public EdrRoads {
   public:
    // Walks the list as the base class does but builds nothing, so the open score keeps its own
    // content.
    int RecognizeImageFiles(CEMFDoc& doc) override {
      PageJobRecord job;
      for (int r = doc.PrepareImageRecognition(&job, 0, 0); r; r = doc.PrepareImageRecognition(&job, 0x7FFF, 0))
        ++entries;
      return result;
    }
    // Hides the base class's list of the same name, as a plain count is enough here.
    int entries = 0;
  } into;
  // Takes the place of the fixture's roads for this test. Declared after `into`, it is destroyed
  // before it.
  ScopedService<ScoreRoadsService> installed(SetScoreRoadsService, &into);
  AnswerOptions(true);
  EXPECT_EQ(doc->RecognizeIntoScore(), 1);
  EXPECT_EQ(into.entries, 4) << "the scanned file's part and its three pages";
  EXPECT_EQ(theScoreDocumentSettings.recognitionCount, count + 1);
  EXPECT_TRUE(doc->IsModified());
  EXPECT_EQ(doc->m_bPageImagesAssociated, 1);
  EXPECT_EQ(doc->m_pPageList, nullptr);

  CEMFDoc::ImageFileToRecognize() = scan;
  into.result = -1;
  AnswerOptions(true);
  AnswerBox(0);
  EXPECT_EQ(doc->RecognizeIntoScore(), 0);
  EXPECT_TRUE(LastMessage().contains("Recognition failed or canceled"));
  // A failed recognition does not count: the number is still the one reached by the successful
  // run.
  EXPECT_EQ(theScoreDocumentSettings.recognitionCount, count + 1);
}

// The clean-up passes in their order, with the Join Voices tolerance from the line spacing.
class EdrPasses : public RecognitionFinishingService {
 public:
  void RunPass(CEMFDoc&, int pass, int tolerance) override {
    // Order and tolerance share one list: the join pass is stored as 100 plus its tolerance, so
    // 105 means a tolerance of 5.
    passes.push_back(pass == kJoinVoices ? 100 + tolerance : pass);
  }
  std::vector<int> passes;
};

TEST_F(RecognitionRoadTest, FinishingRunsThePassesInOrder) {
  CEMFDoc* doc = Open(WriteFixture());
  ASSERT_NE(doc, nullptr);
  // The tolerance follows from this spacing: setting 1 gives 5, an eighth of 40, and setting 3
  // gives 20, half of it. With setting 0 the join pass is left out.
  doc->m_nRecognizedLineSpacing = 40;
  using P = RecognitionFinishingService;
  struct Case {
    int joinSetting;
    std::vector<int> passes;
  };
  for (const Case& c : {Case{0, {P::kMatchGuitarChords, P::kStemEnds, P::kSignatures, P::kBeamsSlurs, P::kStemNotes,
                                 P::kFinalPass}},
                        Case{1, {P::kMatchGuitarChords, P::kStemEnds, P::kSignatures, 105, P::kBeamsSlurs,
                                 P::kStemNotes, P::kFinalPass}},
                        Case{3, {P::kMatchGuitarChords, P::kStemEnds, P::kSignatures, 120, P::kBeamsSlurs,
                                 P::kStemNotes, P::kFinalPass}}}) {
    SCOPED_TRACE(c.joinSetting);
    reinterpret_cast<uint8_t*>(&theScoreDocumentSettings)[46] = static_cast<uint8_t>(c.joinSetting);
    // A new log for each setting, so the passes of one case do not run into the list of the next.
    EdrPasses passes;
    ScopedService<RecognitionFinishingService> installed(SetRecognitionFinishingService, &passes);
    EXPECT_EQ(doc->FinishRecognition(), 1);
    EXPECT_EQ(passes.passes, c.passes) << "one page: no pass over ties at system ends";
  }
}

TEST_F(RecognitionRoadTest, TheRenderersDroppedVoicesAskAndNoStemIsMarkedWhileRecognising) {
  theApplicationSettings.flags = 0x10000;
  midi.dropped = true;  // left from an earlier rendering: reset before the run
  // Just the first run reports an overflow, which leads to one question and one more run.
  roads.overflowOnRuns = 1;
  AnswerOptions(true);
  AnswerBox(1);  // Re-Recognize
  ASSERT_NE(New(), nullptr);
  EXPECT_EQ(roads.limits, (std::vector<int>{2, 4})) << "asked as the part bit asks, then once more without the limit";
  EXPECT_EQ(midi.resets, 2) << "reset before each run";
  EXPECT_EQ(roads.markingDuring, (std::vector<bool>{false, false}));
  EXPECT_TRUE(midi.marking) << "on again after the road";

  CEMFDoc::ImageFileToRecognize() = scan;
  host.bits |= app_mode::kRecognition;
  roads.result = -1;
  // The runs above already left two entries, so the list is emptied to show the failing run alone.
  roads.markingDuring.clear();
  AnswerOptions(true);
  AnswerBox(0);
  EXPECT_EQ(New(), nullptr);
  EXPECT_EQ(roads.markingDuring, std::vector<bool>{false});
  EXPECT_TRUE(midi.marking) << "on again after a failure";
}

// Staves of the table with brace bits.
int EdrBracedStaves(const uint8_t* table) {
  // Counts the staves whose group word has one of the low three bits of its high byte set: 0x0200
  // counts, 0x0002 does not. A null table gives 0. The const_cast is needed for Entry; nothing is
  // written.
  int braced = 0;
  for (int i = 0; table && i < staff_table::Count(table); ++i)
    if ((GetU16(staff_table::Entry(const_cast<uint8_t*>(table), i), staff_table::kGroups) >> 8) & 7) ++braced;
  return braced;
}

TEST_F(RecognitionRoadTest, ARecognisedPianoKeepsItsBraceThroughBracketingAndAStaffInsert) {
  roads.piano = roads.partSetUp = true;
  AnswerOptions(true);
  CEMFDoc* doc = New();
  ASSERT_NE(doc, nullptr);
  ScoreHeader* h = doc->GetScore()->GetHeader();
  // Goes down from the top level by level, since a staff is entered through its part, page and
  // system. It is called again after each command, which may leave row 0 elsewhere.
  const auto toFirstStaff = [h] {
    CursorReset(h, 0);
    return CursorEnterPart(h, 0, 0) && CursorEnterPage(h, 0, 0) && CursorEnterSystem(h, 0, 0) &&
           CursorEnterStaff(h, 0, 0);
  };
  ASSERT_TRUE(toFirstStaff());
  EXPECT_EQ(EdrBracedStaves(doc->GetScore()->GetPartStaffTable(0)), 2) << "the part takes its system's brace";
  EXPECT_EQ(EdrBracedStaves(CursorGetStaffTable(h, 0)), 2);

  class Unchanged final : public EditDialogsService {
   public:
    // Answers OK without touching the request, so any brace lost afterwards was lost in writing
    // unchanged values back.
    bool RunBracketing(BracketingRequest&) override { return true; }
  } ok;
  ScopedService<EditDialogsService> installed(SetEditDialogsService, &ok);
  doc->OnBracketing(false);
  ASSERT_TRUE(toFirstStaff());
  EXPECT_EQ(EdrBracedStaves(CursorGetStaffTable(h, 0)), 2) << "Bracketing... OK unchanged";
  doc->OnEditStaffInsert(false);
  h = doc->GetScore()->GetHeader();
  ASSERT_TRUE(toFirstStaff());
  EXPECT_EQ(CursorGetStaffCount(h, 0), 3);
  // The inserted staff may join the brace or stay outside it, so at least two braced staves are
  // asked for.
  EXPECT_GE(EdrBracedStaves(CursorGetStaffTable(h, 0)), 2) << "a staff inserted";
}

TEST_F(RecognitionRoadTest, APageCorrectedTo300DpiIsRecognisedAt300) {
  const QString low = dir.file("Low.tif");
  ASSERT_NO_FATAL_FAILURE(EdrSavePage(low, 425, 550, 50, 0));
  CEMFDoc::ImageFileToRecognize() = low;
  AnswerOptions(true);
  // Queued behind the options answer, as the correction comes up after that dialog.
  PushModalScript([](QDialog& dialog) {
    auto* correction = qobject_cast<CResolutionCorrectionDlg*>(&dialog);
    if (!correction) {
      ADD_FAILURE() << "the resolution correction was expected";
      return dialog.reject();
    }
    correction->HorizontalEdit()->setText("300");
    correction->VerticalEdit()->setText("300");
    dialog.accept();
  });
  ASSERT_NE(New(), nullptr);
  // One page, handed over with the corrected value and not with the 50 dpi stored in its file.
  EXPECT_EQ(roads.dpis, std::vector<int>{300});
}

TEST_F(RecognitionRoadTest, PageTextsNameTheirImagesInTheCodePage) {
  struct Case {
    const char* name;
    QString folder;
    QByteArray text;  // what the page's text holds
  };
  // The first letter lies outside ASCII and is the single byte 0xC9 in Latin-1, so a name stored
  // as UTF-8 would not match the expected text.
  const QString image = QStringLiteral("\u00c9tude 1.tif");
  // The two folder names alone take 261 characters with their separator. The path does not fit the
  // text, and the file name by itself is expected in its place.
  const QString longFolder = dir.file(QString(130, 'a') + '/' + QString(130, 'b'));
  const QString accented = dir.file(QStringLiteral("\u00c9tudes"));
  const std::vector<Case> cases = {
      {"accented", accented, QByteArray((accented + "/").toLatin1()) + "\xC9tude 1.tif"},
      {"longer than the text", longFolder, QByteArray("\xC9tude 1.tif")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(QDir().mkpath(c.folder));
    const QString path = c.folder + '/' + image;
    ASSERT_NO_FATAL_FAILURE(EdrSavePage(path, 850, 1100, 100, 0));
    CRecognitionPageList list;
    list.Append(new RecognitionPageItem(path, 1, nullptr));
    RecognitionPagePreparer preparer(list);
    PageJobRecord job;
    // The preparer is driven directly, without dialogs. The list holds just one page, so the first
    // call already gives a page, result 2, and no part.
    ASSERT_EQ(PrepareRecognitionPageJob(preparer, &job, 0, 0), 2);
    EXPECT_EQ(QByteArray(job.path), c.text);

    // The score beside its pages, its page's text as the recognition writes it.
    ASSERT_TRUE(QFile::copy(WriteFixture(), c.folder + "/Score.enf"));
    CEMFDoc* doc = Open(c.folder + "/Score.enf");
    ASSERT_NE(doc, nullptr);
    ScoreHeader* h = doc->GetScore()->GetHeader();
    CursorReset(h, 0);
    ASSERT_TRUE(CursorEnterPart(h, 0, 0) && CursorEnterPage(h, 0, 0));
    // Copies the whole field, closing zero included, so the score's page names its image just as
    // the job did.
    std::memcpy(PageGetText(h, 0), job.path, sizeof job.path);
    std::vector<ImageAssociation> associations;
    doc->FillImageAssociationList(&associations);
    ASSERT_FALSE(associations.empty());
    EXPECT_EQ(associations[0].pageCount, 1) << "the image is found";
    docs.clear();
  }
}

}  // namespace

// The page image of the active image window is the dialog's first entry, ready to recognise.
TEST_F(RecognitionRoadTest, BeginRecognitionOffersTheOpenPageImage) {
  // SetUp left a scan to recognise; it is cleared so that the road has to ask through the Begin
  // Recognition dialog.
  CEMFDoc::ImageFileToRecognize().clear();
  CEMFDoc::PageImageToOffer() = scan;
  QStringList listed;
  bool canBegin = false;
  PushModalScript([&](QDialog& dialog) {
    // Results are stored only for the expected dialog. Another one would be rejected with the list
    // empty and canBegin false, which the checks after New() catch.
    if (auto* begin = qobject_cast<CBeginRecognitionDlg*>(&dialog)) {
      for (int i = 0; i < begin->PageList()->count(); ++i) listed << begin->PageList()->item(i)->text();
      canBegin = begin->Button(CBeginRecognitionDlg::IDC_OK)->isEnabled();
    }
    dialog.reject();
  });
  EXPECT_EQ(New(), nullptr);
  EXPECT_TRUE(canBegin) << "Begin Recognition is enabled for the offered pages";
  // A fatal check, because the next line indexes the list and must not run on an empty one.
  ASSERT_EQ(listed.size(), 3) << listed.join('|').toStdString();
  EXPECT_TRUE(listed[0].contains("Hymn.tif")) << listed[0].toStdString();
  // The offer holds for one dialog and is used up even though the user cancelled.
  EXPECT_TRUE(CEMFDoc::PageImageToOffer().isEmpty());
}
