// The score window's header and MIDI window commands, run as the menus run them, and the table of
// the commands a score window offers.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <cstring>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>

#include "app/score_controllers.h"
#include "app/tests/program_window_fixture.h"
#include "platform/ui/modal.h"
#include "score/model/score_blocks.h"
#include "score/model/score_store.h"
#include "score/tools/score_option_dialogs.h"
#include "settings/settings_records.h"
#include "shell/message_box.h"

namespace {

// While this bit is set, accepting the Score Header dialog brings up a hints box. SetUp clears it
// so that other tests meet the header dialog alone.
constexpr uint32_t kHeaderHints = 0x4;

// Scripts queued by a test answer the dialogs its commands open, in the order queued. The settings
// flags are global, so they are saved before the test and restored after it.
class ScoreWindowCommands : public ProgramWindowTest {
 protected:
  void SetUp() override {
    ProgramWindowTest::SetUp();
    flags_ = theApplicationSettings.flags;
    theApplicationSettings.flags &= ~kHeaderHints;
    // The confirmation before closing other scores depends on this flag, and the tests below count
    // the questions asked.
    theApplicationSettings.flags |= kAppShowConfirmations;
  }
  void TearDown() override {
    ClearModalScripts();
    // Closing a modified score would raise a save question, and no script is left to answer it.
    for (CEMFDoc* doc : OpenScoreDocuments()) doc->SetModifiedFlag(false);
    theApplicationSettings.flags = flags_;
    ProgramWindowTest::TearDown();
  }
  // A second score window, modified, which becomes the active one.
  CEMFDoc* OpenSecondScore() {
    const QString path = dir_.file("second.enf");
    QFile::copy(dir_.file("song.enf"), path);
    auto* second = qobject_cast<CEMFDoc*>(app_.OpenDocumentFile(path));
    // Lets the new window's activation take effect, since the commands go to the active window.
    QApplication::processEvents();
    return second;
  }
  // Answers the next message box with `answer` and keeps its text.
  void Answer(int answer) {
    // The answer is captured by value because the script runs later, after this method has
    // returned.
    PushModalScript([this, answer](QDialog& d) {
      QString text;
      // A message box may hold several labels, so the longest text is taken as its message.
      for (QLabel* label : d.findChildren<QLabel*>())
        if (label->text().size() > text.size()) text = label->text();
      asked_ << text;
      d.done(answer);
    });
  }
  uint32_t flags_ = 0;
  QStringList asked_;
};

// What the Score Header dialog is given and answers.
struct HeaderAnswer {
  QString title, composer;
  bool showTitle = true, showComposer = true;
};

// The answer is copied into the script, but shownTexts is written only when the dialog runs, so
// the caller's list must live until then. The fields are read before they are overwritten and so
// show what the dialog was given.
void AnswerHeaderDialog(const HeaderAnswer& answer, QStringList* shownTexts) {
  PushModalScript([answer, shownTexts](QDialog& d) {
    auto edit = [&d](int id) { return d.findChild<QLineEdit*>(QString::number(id)); };
    auto box = [&d](int id) { return d.findChild<QCheckBox*>(QString::number(id)); };
    *shownTexts = {edit(CScoreHeaderDlg::kTitleEdit)->text(), edit(CScoreHeaderDlg::kComposerEdit)->text(),
                   edit(CScoreHeaderDlg::kPartEdit)->text()};
    edit(CScoreHeaderDlg::kTitleEdit)->setText(answer.title);
    edit(CScoreHeaderDlg::kComposerEdit)->setText(answer.composer);
    box(CScoreHeaderDlg::kShowTitle)->setChecked(answer.showTitle);
    box(CScoreHeaderDlg::kShowComposer)->setChecked(answer.showComposer);
    d.accept();
  });
}

// The first staff of the score lies 300 layout units below the top margin plus 128: a shown title
// (300) fits, a title with a composer (400) or with a tempo mark (400) does not.
TEST_F(ScoreWindowCommands, ScoreHeaderIsWrittenInPlaceWhenTheFirstSystemHasRoomElseByATransaction) {
  // With 300 units free, "Waltz" alone just fits, and adding "Anon" needs 400 and does not. Hiding
  // the title leaves only the composer, which fits again. The first row takes the transaction
  // although it shows nothing, so room is not the only condition.
  const struct {
    const char* name;
    HeaderAnswer answer;
    int tempo;
    bool inPlace;
  } cases[] = {
      {"empty texts, tempo 0", {"", "", true, true}, 0, false},
      {"a shown title fits", {"Waltz", "", true, true}, 0, true},
      {"a hidden title frees no room", {"Waltz", "Anon", false, true}, 0, true},
      {"title and composer need more", {"Waltz", "Anon", true, true}, 0, false},
      {"title and a tempo mark need more", {"Waltz", "", true, true}, 96, false},
      {"a tempo mark alone fits", {"", "", true, true}, 96, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CEMFScore* score = doc_->GetScore();
    ScoreHeader* h = score->GetHeader();
    h->tempo = static_cast<int16_t>(c.tempo);
    std::strcpy(h->title, "Old");
    ASSERT_NE(CursorSeekStaff(h, 0, 0, 0, 0, 0, 0, false), nullptr);
    const int top = CursorGetStaffRect(h, 0)->top;
    // Sets the free space to exactly 300 wherever the staff lies. With top at 1000 the margin
    // becomes 572, and 1000 - (572 + 128) = 300.
    Put16(CursorGetPageFormat(h, 0), page_format::kTopMargin, top - 128 - 300);
    // Cleared so that the modified state checked below can come only from the command.
    doc_->SetModifiedFlag(false);
    QStringList shown;
    AnswerHeaderDialog(c.answer, &shown);
    ASSERT_NO_FATAL_FAILURE(Run(32888));
    EXPECT_EQ(PendingModalScripts(), 0);
    EXPECT_EQ(shown.value(0), QStringLiteral("Old"));
    // The header's address tells the two ways apart: writing in place keeps it, while a
    // transaction leaves the score with another header.
    EXPECT_EQ(score->GetHeader() == h, c.inPlace) << "a transaction makes a new version current";
    EXPECT_EQ(score->GetTitle(), c.answer.title);
    EXPECT_EQ(score->GetComposer(), c.answer.composer);
    // After a transaction the cursor has to be placed again in the new header before the row's
    // part block is read.
    CursorSeekStaff(score->GetHeader(), 0, 0, 0, 0, 0, 0, false);
    const int shownBits = score->GetRowPartBlock(0)[part_block::kHeadingOptions];
    // Bit 1 shows the title and bit 2 the composer, so a hidden title with a shown composer gives
    // 2.
    EXPECT_EQ(shownBits & 3, (c.answer.showTitle ? 1 : 0) | (c.answer.showComposer ? 2 : 0));
    EXPECT_TRUE(doc_->IsModified());
    ASSERT_NO_FATAL_FAILURE(Run(57643));
    // The transaction's undo brings the old version back; the in-place step's snapshot holds the
    // staff streams only, so the texts stay.
    EXPECT_EQ(doc_->GetScore()->GetTitle(), c.inPlace ? c.answer.title : QStringLiteral("Old"));
  }
}

// The first half cancels the dialog and expects the text and the modified state untouched. The
// second half sets the hints bit, so one command runs two dialogs and needs two scripts.
TEST_F(ScoreWindowCommands, ScoreHeaderCancelChangesNothingAndTheHintsBoxClearsItsBitWhenTicked) {
  CEMFScore* score = doc_->GetScore();
  std::strcpy(score->GetHeader()->title, "Old");
  doc_->SetModifiedFlag(false);
  PushModalScript([](QDialog& d) { d.reject(); });
  ASSERT_NO_FATAL_FAILURE(Run(32888));
  EXPECT_FALSE(doc_->IsModified());
  EXPECT_EQ(score->GetTitle(), QStringLiteral("Old"));

  theApplicationSettings.flags |= kHeaderHints;
  QStringList shown;
  AnswerHeaderDialog({"New", "", true, true}, &shown);
  PushModalScript([this](QDialog& d) {
    asked_ << d.property("modalText").toString();
    // The box is ticked before the button closes the dialog, and it is this tick that clears the
    // bit.
    for (QCheckBox* box : d.findChildren<QCheckBox*>()) box->setChecked(true);
    d.findChild<QPushButton*>(QStringLiteral("first"))->click();
  });
  ASSERT_NO_FATAL_FAILURE(Run(32888));
  ASSERT_EQ(asked_.size(), 1);
  EXPECT_TRUE(asked_[0].startsWith(QStringLiteral("HINTS"))) << asked_[0].toStdString();
  EXPECT_FALSE(theApplicationSettings.flags & kHeaderHints);
}

TEST_F(ScoreWindowCommands, NewMidiViewClosesTheOtherScoreAfterItsSaveQuestionAndCancelKeepsBoth) {
  CEMFDoc* second = OpenSecondScore();
  ASSERT_NE(second, nullptr);
  // Makes the first score raise a save question when the command, run from the second, tries to
  // close it.
  doc_->SetModifiedFlag(true);
  const struct {
    // The rows share the same two scores, so their order matters: the cancelled ones leave both
    // open, and the one that closes a score must come last.
    const char* name;
    std::vector<int> answers;  // the confirmation, then the save question
    size_t scoresLeft;
    bool midiOpened;
  } cases[] = {
      {"confirmation cancelled", {IDCANCEL}, 2, false},
      {"save question cancelled", {IDOK, IDCANCEL}, 2, false},
      {"not saved: the other score closes", {IDOK, IDNO}, 1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    asked_.clear();
    // One script is queued for each question expected. Comparing the number of texts kept with the
    // number of answers shows that no question was skipped.
    for (int answer : c.answers) Answer(answer);
    ASSERT_NO_FATAL_FAILURE(Run(22411));
    EXPECT_EQ(asked_.size(), c.answers.size());
    EXPECT_EQ(asked_.value(0), QStringLiteral("This will close the rest of the score windows.\nDo you want to continue ?"));
    if (c.answers.size() > 1) {
      EXPECT_TRUE(asked_[1].contains(QStringLiteral("song.enf")));
    }
    EXPECT_EQ(OpenScoreDocuments().size(), c.scoresLeft);
    // The MIDI window belongs to the active second score, which is the one that stays open.
    EXPECT_EQ(CountScoreMidiViews(second) > 0, c.midiOpened);
  }
  ClearModalScripts();
}

// Unlike the command in the test before, a cancel here only spares the other score: the window
// still opens, and for the active score alone.
TEST_F(ScoreWindowCommands, PianoRollOpensAlsoWhenTheConfirmationIsCancelled) {
  CEMFDoc* second = OpenSecondScore();
  ASSERT_NE(second, nullptr);
  Answer(IDCANCEL);
  ASSERT_NO_FATAL_FAILURE(Run(33131));
  EXPECT_EQ(asked_.size(), 1);
  EXPECT_EQ(OpenScoreDocuments().size(), 2u);
  EXPECT_GT(CountScoreMidiViews(second), 0);
  EXPECT_EQ(CountScoreMidiViews(doc_), 0);
}

TEST_F(ScoreWindowCommands, TheMidiWindowsShowTheTrackOfRowZerosStaff) {
  ScoreHeader* h = doc_->GetScore()->GetHeader();
  ASSERT_NE(CursorSeekStaff(h, 0, 0, 0, 0, 0, 0, false), nullptr);
  uint8_t* table = CursorGetStaffTable(h, 0);
  ASSERT_NE(table, nullptr);
  // The call below returns this byte plus one: 4 gives 5.
  staff_table::Entry(table, 0)[11] = 4;
  EXPECT_EQ(doc_->CloseOtherScoreDocuments(), 5) << "one score: nothing asked";
  // Once the cursor has left the part, row 0 has no staff to take a track from, and the answer is
  // 127.
  CursorLeavePart(h, 0);
  EXPECT_EQ(doc_->CloseOtherScoreDocuments(), 127) << "no staff";
}

// The image window's Window menu opens a second window on the image.
TEST_F(ScoreWindowCommands, TheImageWindowsNewWindowOpensASecondWindow) {
  Document* image = app_.OpenDocumentFile(QStringLiteral(ORVANTA_SOURCE_DIR "/fuzz/corpus/page/one_staff.tif"));
  ASSERT_NE(image, nullptr);
  QApplication::processEvents();
  QAction* newWindow = frame_->Action(57648);
  ASSERT_NE(newWindow, nullptr);
  QList<QAction*> windowItems;
  // Menu titles carry an ampersand for the keyboard shortcut, so it is removed before the
  // comparison.
  for (QAction* menu : frame_->menuBar()->actions())
    if (menu->text().remove('&') == QStringLiteral("Window") && menu->menu()) windowItems = menu->menu()->actions();
  EXPECT_TRUE(windowItems.contains(newWindow));
  const size_t views = image->Views().size();
  ASSERT_NO_FATAL_FAILURE(Run(57648));
  // The new window is a further view of the same document; the image is not opened twice.
  EXPECT_EQ(image->Views().size(), views + 1);
}

// Every command of the score window's shell and application that a user or the program reaches;
// each finds its handler through the active score window.
TEST_F(ScoreWindowCommands, EveryCommandFindsItsHandler) {
  const unsigned commands[] = {
      32853, 61473, 32888, 61479, 22411, 33131, 33132, 33133, 33134, 57648, 32926, 22452,
      330,   331,   332,   334,   335,   336,   34103,
  };
  // The Query pass looks for a handler without running the command, so no dialog opens. A missing
  // handler is reported with its id and the loop goes on to the rest.
  for (unsigned id : commands)
    EXPECT_TRUE(frame_->OnCmdMsg(id, CommandTarget::Pass::Query, nullptr)) << id;
}

}  // namespace
