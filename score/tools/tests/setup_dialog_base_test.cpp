// The set-up dialogs' base: the navigation buttons by the cursor's part, page and system, the
// moves they make (Prev System on the first system still reloads), and the question whether to
// apply changes before moving on, over the remembered bits.
#include "score/tools/setup_dialog_base.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>

#include "score/document/emf_score.h"
#include "score/model/block_cursor.h"
#include "score/model/tests/score_fixture.h"
#include "score/tools/tests/dialog_test.h"
#include "settings/settings_records.h"
#include "shell/message_box.h"

namespace {

// Checks the set-up dialog base through a subclass whose overridden hooks only count calls or
// return a preset answer. The navigation tests build a small score, place the cursor of row 0 and
// compare button states, the position reached and the number of reloads. The question test runs
// without a score: it sets the global settings flags, queues a script that answers the modal box,
// and then compares the answer, the counters and the flags. Scripts must be queued before the call
// that opens the box, because that call returns only once the box is closed.
class CountingSetupDialog : public CScoreSetupDialog {
 public:
  CountingSetupDialog() : CScoreSetupDialog(137) {}
  void ReloadCurrent() override { ++reloads; }
  void ApplyChanges() override { ++applies; }
  bool CanLeaveCurrent() override { return canLeave; }
  // Gives one digit per button in index order, so a single comparison covers all six: "000111"
  // means the three Prev buttons are off and the three Next buttons on.
  QString Enabled() const {
    QString s;
    for (int i = 0; i < 6; ++i) s += NavigationButton(i)->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
    return s;
  }
  int reloads = 0, applies = 0;
  bool canLeave = true;
};

class SetupNavigation : public ScoreFixture {
 protected:
  void SetUp() override {
    ScoreFixture::SetUp();
    // Two parts of two pages with three systems of one staff each, so 0/0/0 is the first position
    // and 1/1/2 the last. The wrapper stops SetUp when the helper fails, as a fatal assertion only
    // leaves the function it stands in.
    ASSERT_NO_FATAL_FAILURE(BuildScore(2, 2, 3, 1));
    ClearModalScripts();
  }
  void TearDown() override {
    ClearModalScripts();
    ScoreFixture::TearDown();
  }
  void Seek(int part, int page, int system) { ASSERT_TRUE(CursorSeekStaff(header, 0, part, page, system, 0, 0, false)); }
};

TEST_F(SetupNavigation, ButtonsFollowThePosition) {
  CEMFScore score(store, header);
  CountingSetupDialog dialog;
  dialog.UpdateNavigationButtons(true);
  EXPECT_EQ(dialog.Enabled(), QStringLiteral("000000")) << "no score";
  dialog.m_pScore = &score;
  // Buttons: Prev Part, Prev Page, Prev System, Next System, Next Page, Next Part.
  const struct {
    // System moves cross pages but not parts: at 0/0/2 Next System is on because page 1 follows,
    // at 0/1/2 it is off although part 1 follows, and at 1/0/0 Prev System is off although part 0
    // precedes.
    int p, g, s;
    const char* enabled;
  } cases[] = {
      {0, 0, 0, "000111"}, {0, 0, 1, "001111"}, {0, 0, 2, "001111"}, {0, 1, 0, "011101"},
      {0, 1, 2, "011001"}, {1, 0, 0, "100110"}, {1, 1, 2, "111000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.p << "/" << c.g << "/" << c.s);
    ASSERT_NO_FATAL_FAILURE(Seek(c.p, c.g, c.s));
    dialog.UpdateNavigationButtons(true);
    EXPECT_EQ(dialog.Enabled(), QString::fromLatin1(c.enabled));
  }
  // The cursor still stands on the valid position 1/1/2 here, so only the false argument turns the
  // buttons off.
  dialog.UpdateNavigationButtons(false);
  EXPECT_EQ(dialog.Enabled(), QStringLiteral("000000"));
  CursorLeaveStaff(header, 0);
  dialog.UpdateNavigationButtons(true);
  EXPECT_EQ(dialog.Enabled(), QStringLiteral("000000")) << "the cursor above staff level";
}

TEST_F(SetupNavigation, MovesAndReloads) {
  CEMFScore score(store, header);
  CountingSetupDialog dialog;
  dialog.m_pScore = &score;
  const struct {
    const char* what;
    // Positions are part, page, system. Going back lands on the last system of the target page, as
    // in 0/1/0 to 0/0/2, while going forward lands on its first.
    int from[3], command, to[3];
    int reloads;
  } cases[] = {
      {"Prev System on the first system", {0, 0, 0}, CScoreSetupDialog::kPrevSystemId, {0, 0, 0}, 1},
      {"Prev System to the previous page's last", {0, 1, 0}, CScoreSetupDialog::kPrevSystemId, {0, 0, 2}, 1},
      {"Next System to the next page", {0, 0, 2}, CScoreSetupDialog::kNextSystemId, {0, 1, 0}, 1},
      {"Next System on the last system", {0, 1, 2}, CScoreSetupDialog::kNextSystemId, {0, 1, 2}, 1},
      {"Prev Part to its last page and system", {1, 0, 1}, CScoreSetupDialog::kPrevPartId, {0, 1, 2}, 1},
      {"Next Part", {0, 1, 1}, CScoreSetupDialog::kNextPartId, {1, 0, 0}, 1},
      {"Next Page on the last page", {1, 1, 1}, CScoreSetupDialog::kNextPageId, {1, 1, 1}, 0},
      {"Prev Page", {1, 1, 1}, CScoreSetupDialog::kPrevPageId, {1, 0, 2}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(Seek(c.from[0], c.from[1], c.from[2]));
    dialog.reloads = 0;
    // The command is sent directly, not by a button click, so moves whose button would be disabled
    // are reached too, such as Prev System at 0/0/0.
    dialog.OnNavigate(c.command);
    EXPECT_EQ(CursorGetPartIndex(header, 0), c.to[0]);
    EXPECT_EQ(CursorGetPageIndex(header, 0), c.to[1]);
    EXPECT_EQ(CursorGetSystemIndex(header, 0), c.to[2]);
    EXPECT_EQ(CursorGetStaffIndex(header, 0), 0);
    EXPECT_EQ(dialog.reloads, c.reloads);
  }
  ASSERT_NO_FATAL_FAILURE(Seek(0, 0, 1));
  // From 0/0/1 Next System would reach system 2. A refusal must stop both the move and the reload.
  dialog.canLeave = false;
  dialog.reloads = 0;
  dialog.OnNavigate(CScoreSetupDialog::kNextSystemId);
  EXPECT_EQ(CursorGetSystemIndex(header, 0), 1) << "CanLeaveCurrent said no";
  EXPECT_EQ(dialog.reloads, 0);
}

class AskApply : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    // The flags are global to the process, so they are saved here and put back in TearDown to keep
    // later tests independent of these cases.
    saved_ = theApplicationSettings.flags;
  }
  void TearDown() override {
    theApplicationSettings.flags = saved_;
    DialogTest::TearDown();
  }
  uint32_t saved_ = 0;
};

TEST_F(AskApply, AnswersOverModifiedTheBitsTheButtonsAndTheBox) {
  // Button 0 "Apply", 1 "Discard", 2 "Cancel"; -1: no question.
  const struct {
    const char* what;
    int modified;
    // Bit 0x1 means ask, and bit 0x8 remembers Apply as the last answer. Apply turns 0x1 into 0x9,
    // and with the tick the ask bit goes as well, leaving 0x8. Discard clears 0x8, and Cancel
    // changes neither bit.
    uint32_t bits;
    int button;
    bool tick;
    bool answer;
    // Apply leaves the modified mark at 1, since the counting override does not clear it. The
    // Discard button sets it to 0, but a remembered discard leaves it at 1.
    int applies, modifiedAfter;
    uint32_t bitsAfter;
  } cases[] = {
      {"nothing modified", 0, 0x1, -1, false, true, 0, 0, 0x1},
      {"no question, apply remembered", 1, 0x8, -1, false, true, 1, 1, 0x8},
      {"no question, discard remembered", 1, 0x0, -1, false, true, 0, 1, 0x0},
      {"Apply", 1, 0x1, 0, false, true, 1, 1, 0x9},
      {"Apply, ticked", 1, 0x1, 0, true, true, 1, 1, 0x8},
      {"Discard", 1, 0x9, 1, false, true, 0, 0, 0x1},
      {"Discard, ticked", 1, 0x9, 1, true, true, 0, 0, 0x0},
      {"Cancel", 1, 0x9, 2, false, false, 0, 1, 0x9},
      {"Cancel, ticked: nothing remembered", 1, 0x9, 2, true, false, 0, 1, 0x9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CountingSetupDialog dialog;
    dialog.m_nModified = c.modified;
    theApplicationSettings.flags = c.bits;
    QString text;
    // Rows with button -1 expect no box, so they queue no script.
    if (c.button >= 0)
      PushModalScript([&](QDialog& d) {
        auto& box = static_cast<CMessageBoxDlg&>(d);
        text = box.TextLabel()->text();
        // The tick must be set before the click, because the click ends the box.
        box.CheckBox()->setChecked(c.tick);
        box.Button(c.button)->click();
      });
    EXPECT_EQ(dialog.AskApplyChanges(), c.answer);
    // A script still pending would mean that the expected box never opened.
    EXPECT_EQ(PendingModalScripts(), 0);
    EXPECT_EQ(dialog.applies, c.applies);
    EXPECT_EQ(dialog.m_nModified, c.modifiedAfter);
    EXPECT_EQ(theApplicationSettings.flags, c.bitsAfter);
    if (c.button >= 0) {
      EXPECT_TRUE(text.startsWith(QStringLiteral("Some changes were done."))) << text.toStdString();
    }
    // Drops a script that a failed row left behind, which would otherwise answer the box of the
    // next row.
    ClearModalScripts();
  }
}

}  // namespace
