// The Error Check dialog over new score documents: what it shows at a wrong measure, Ignore, Resume
// after a correction and Quit, and each document's own place.
#include <QLabel>
#include <QPushButton>
#include <initializer_list>

#include "platform/resources.h"
#include "score/engine/current_store.h"
#include "score/document/error_check_dialog.h"
#include "score/model/record_fields.h"
#include "score/model/selection_marks.h"
#include "score/model/staff_stream.h"
#include "score_doc_fixture.h"

namespace {

class ErrorCheckDialog : public ScoreDocTest {
 protected:
  void TearDown() override {
    if (theErrorCheckDlg) theErrorCheckDlg->OnQuitCheck();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ScoreDocTest::TearDown();
  }
  // A new score whose first staff holds, after its clef and 4/4, a quarter note per number of each
  // measure (voice 1), the measures closed by barlines 2, 3, ...
  CEMFDoc* Score(std::initializer_list<int> quarters) {
    CEMFDoc* doc = New();
    if (!doc) return nullptr;
    SetCurrentScoreStore(doc->GetStore());
    ScoreHeader* h = doc->GetScore()->GetHeader();
    EXPECT_TRUE(CursorSeekStaff(h, 0, 0, 0, 0, 0, 0, false));
    // The new score's own records go: the staff holds only what is written here.
    uint8_t* s = CursorStream(h, 0);
    for (int first = StreamRecordAt(s, 0)[record::kLength];
         first > 0 && !TagIs(StreamRecordAt(s, first), "send") && StreamRemoveRecord(s, first) > 0;)
      ;
    int x = 20, measure = 2;
    auto append = [&](int kind, int length) {
      s = CursorStream(h, 0);
      const int send = StreamSendOffset(s);
      CursorSeekRecord(h, 0, send);
      uint8_t* rec = CursorInsertRecord(h, 0, length, kind);
      rec[record::kLength] = static_cast<uint8_t>(length);
      record::Extent(rec)->Assign(x, 0, x + 10, 40);
      x += 30;
      return rec;
    };
    append(kKindClef, clef::kSize)[clef::kValue] = 1;
    uint8_t* time = append(kKindTmsg, time_sig::kSize);
    time[time_sig::kNumerator] = time[time_sig::kDenominator] = 4;
    for (int count : quarters) {
      for (int q = 0; q < count; ++q) {
        append(kKindVrte, column::kSize)[column::kStemCount] = 1;
        uint8_t* stem = append(kKindStem, stem::kSize);
        stem[stem::kDuration] = 4;
        stem[stem::kFlags] = 0x10 | stem::kUp;
        append(kKindNote, note::kSize)[note::kStep] = 132;
      }
      Put16(append(kKindBarl, barline::kSize), barline::kMeasure, measure++);
    }
    return doc;
  }
  static QString Text(int id) { return theErrorCheckDlg->Static(id)->text(); }
  static ErrorCheckMark& Mark(CEMFDoc* doc) { return doc->GetScore()->ViewState().ErrorMark(); }
};

TEST_F(ErrorCheckDialog, StopsAtWrongMeasuresAndFinishes) {
  CEMFDoc* doc = Score({4, 3, 4, 5});
  ASSERT_NE(doc, nullptr);
  RunErrorCheck(doc);
  ASSERT_NE(theErrorCheckDlg, nullptr);
  EXPECT_TRUE(theErrorCheckDlg->isVisible());
  EXPECT_EQ(Text(CErrorCheckDlg::IDC_SCORE_PART), "1");
  EXPECT_EQ(Text(CErrorCheckDlg::IDC_PART), "1");
  EXPECT_EQ(Text(CErrorCheckDlg::IDC_MEASURE), "2");
  EXPECT_EQ(Text(CErrorCheckDlg::IDC_VOICE), "1");
  EXPECT_EQ(Text(CErrorCheckDlg::IDC_MESSAGE), LoadResString(57353));
  EXPECT_EQ(theErrorCheckDlg->ContinueButton()->text(), "Ignore");
  EXPECT_EQ(Mark(doc).shown, 1);

  // Ignore: on to the long fourth measure.
  theErrorCheckDlg->OnContinue();
  EXPECT_EQ(Text(CErrorCheckDlg::IDC_MEASURE), "4");
  EXPECT_EQ(Text(CErrorCheckDlg::IDC_MESSAGE), LoadResString(57352));
  // Working in the score deactivates the dialog; coming back offers Resume, which checks the
  // corrected measure again and finishes.
  theErrorCheckDlg->OnActivate(false);
  theErrorCheckDlg->OnActivate(true);
  EXPECT_EQ(theErrorCheckDlg->ContinueButton()->text(), "Resume");
  ScoreHeader* h = doc->GetScore()->GetHeader();
  ASSERT_TRUE(CursorSeekStaff(h, 0, 0, 0, 0, 0, 0, false));
  uint8_t* s = CursorStream(h, 0);
  int lastStem = -1;
  for (int at = 0; at < StreamSendOffset(s); at += StreamRecordAt(s, at)[record::kLength])
    if (TagIs(StreamRecordAt(s, at), "stem")) lastStem = at;
  ASSERT_GT(lastStem, 0);
  StreamRecordAt(s, lastStem)[stem::kVoice] = 1;  // the fifth quarter goes to voice 2 (alone: short)
  StreamRecordAt(s, lastStem)[stem::kDuration] = 2;
  StreamRecordAt(s, lastStem)[stem::kFlags] = stem::kUp;  // a whole rest fills voice 2
  ClearModalLog();
  theErrorCheckDlg->OnContinue();
  EXPECT_EQ(theErrorCheckDlg, nullptr);
  EXPECT_EQ(LastMessage(), LoadResString(57344) + ": " + LoadResString(57354));
  EXPECT_EQ(Mark(doc).shown, 0) << "the highlight is gone";
  EXPECT_EQ(Mark(doc).flag, 1);
}

TEST_F(ErrorCheckDialog, EachDocumentKeepsItsPlaceAndQuitClearsEveryHighlight) {
  CEMFDoc* first = Score({3, 4, 5});
  CEMFDoc* second = Score({4, 2});
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  RunErrorCheck(first);
  ASSERT_NE(theErrorCheckDlg, nullptr);
  theErrorCheckDlg->OnContinue();  // Ignore measure 1
  EXPECT_EQ(Mark(first).flag, 3);

  // The command from the second score: the dialog takes it at its next activation.
  theErrorCheckDlg->OnActivate(false);
  EXPECT_EQ(theErrorCheckDlg->Document(), nullptr);
  RunErrorCheck(second);
  theErrorCheckDlg->OnActivate(true);
  EXPECT_EQ(theErrorCheckDlg->Document(), second);
  theErrorCheckDlg->OnContinue();
  EXPECT_EQ(Text(CErrorCheckDlg::IDC_MEASURE), "2");
  EXPECT_EQ(Mark(second).flag, 2);
  EXPECT_EQ(Mark(first).flag, 3) << "the first score keeps its place";
  EXPECT_EQ(Mark(first).shown, 1);

  theErrorCheckDlg->OnQuitCheck();
  EXPECT_EQ(theErrorCheckDlg, nullptr);
  for (CEMFDoc* doc : {first, second}) {
    EXPECT_EQ(Mark(doc).shown, 0);
    EXPECT_EQ(Mark(doc).flag, 1);
  }
  // A score without errors finishes at once.
  CEMFDoc* clean = Score({4, 4});
  ClearModalLog();
  RunErrorCheck(clean);
  EXPECT_EQ(theErrorCheckDlg, nullptr);
  EXPECT_EQ(LastMessage(), LoadResString(57344) + ": " + LoadResString(57354));
}

}  // namespace
