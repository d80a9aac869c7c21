/*
 * Runs the repeat-count dialog modally while queued callbacks play the user. PushModalScript
 * stores a lambda, DoModal hands it the open dialog, and the lambda types text, presses OK or
 * rejects. The fixture empties the scripts and the modal log before each test and installs a
 * recording message service, so a range message ends up in a list that the tests can compare.
 */
#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>

#include "platform/ui/modal.h"
#include "platform/resources.h"
#include "platform/testing/scoped_service.h"
#include "score/engine/ending_hit_test.h"
#include "score/engine/repeats_dialog.h"
#include "score/model/tests/score_fixture.h"

namespace {

// The edit field's object name is its numeric control id written as text, which is what findChild
// searches for.
QLineEdit* Edit(QDialog& d) { return d.findChild<QLineEdit*>(QString::number(CRepeatsDlg::kEditId)); }

void TypeAndPressOk(QDialog& d, const QString& text) {
  Edit(d)->setText(text);
  d.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
}

class RepeatsDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearModalScripts();
    ClearModalLog();
  }
  void TearDown() override { ClearModalScripts(); }
  RecordingMessages messages;
  // Declared after messages and so destroyed before it: the service is uninstalled while its
  // object still exists.
  ScopedService<ScoreMessageService> installed_{SetScoreMessageService, &messages};
};

}  // namespace

// A stored ending count of 0 opens as 1, the bottom of the accepted range; 1, 3 and 10 show as
// they are.
TEST_F(RepeatsDialog, OpensWithTheBarlineCount) {
  const struct {
    int endingCount;
    const char* shown;
  } cases[] = {{3, "3"}, {0, "1"}, {1, "1"}, {10, "10"}};
  for (const auto& c : cases) {
    uint8_t barl[32] = {};
    barl[barline::kEndingCount] = static_cast<uint8_t>(c.endingCount);
    CRepeatsDlg dlg;
    dlg.m_nRepeats = CRepeatsDlg::InitialCount(barl);
    QString shown;
    PushModalScript([&](QDialog& d) { shown = Edit(d)->text(); });
    dlg.DoModal();
    EXPECT_EQ(shown, QString::fromLatin1(c.shown)) << c.endingCount;
  }
}

TEST_F(RepeatsDialog, AcceptsACountInRange) {
  CRepeatsDlg dlg;
  PushModalScript([](QDialog& d) { TypeAndPressOk(d, "7"); });
  EXPECT_EQ(dlg.DoModal(), QDialog::Accepted);
  EXPECT_EQ(dlg.m_nRepeats, 7);
  EXPECT_EQ(dlg.windowTitle(), "Repeats");
  EXPECT_EQ(dlg.m_spin->Lower(), 1);
  EXPECT_EQ(dlg.m_spin->Upper(), 10);
}

TEST_F(RepeatsDialog, OutOfRangeKeepsTheDialogOpenWithTheMessage) {
  for (const char* entry : {"0", "11", ""}) {
    // SetUp runs once for the whole test, so each entry needs its own clean log and message list.
    ClearModalLog();
    messages.shown.clear();
    CRepeatsDlg dlg;
    dlg.m_nRepeats = 2;
    bool stillOpen = false;
    PushModalScript([&](QDialog& d) {
      TypeAndPressOk(d, entry);
      stillOpen = d.isVisible();
      // The second, valid entry is what closes the dialog and lets DoModal return.
      TypeAndPressOk(d, "4");
    });
    EXPECT_EQ(dlg.DoModal(), QDialog::Accepted) << entry;
    EXPECT_TRUE(stillOpen) << entry;
    EXPECT_EQ(dlg.m_nRepeats, 4) << entry;
    // The range message goes to the program's message box under the program's title.
    EXPECT_EQ(messages.shown, QStringList{LoadResString(57344) + "|Please enter an integer between 1 and 10."})
        << entry;
    EXPECT_EQ(messages.lastButtons, ScoreMessageService::kIconExclamation) << entry;
    EXPECT_EQ(ModalLog().size(), 1) << entry;
  }
}

TEST_F(RepeatsDialog, SpinArrowsStayInRange) {
  CRepeatsDlg dlg;
  dlg.m_nRepeats = 9;
  // Called directly, so the spin control works without a modal run. From 9 the first step reaches
  // 10 and the second must stop there.
  dlg.OnInitDialog();
  dlg.m_spin->Step(1);
  EXPECT_EQ(Edit(dlg)->text(), "10");
  dlg.m_spin->Step(1);
  EXPECT_EQ(Edit(dlg)->text(), "10");
  Edit(dlg)->setText("1");
  dlg.m_spin->Step(-1);
  EXPECT_EQ(Edit(dlg)->text(), "1");
}

TEST_F(RepeatsDialog, CancelKeepsTheCount) {
  CRepeatsDlg dlg;
  dlg.m_nRepeats = 3;
  PushModalScript([](QDialog& d) {
    Edit(d)->setText("8");
    d.reject();
  });
  EXPECT_EQ(dlg.DoModal(), QDialog::Rejected);
  EXPECT_EQ(dlg.m_nRepeats, 3);
}
