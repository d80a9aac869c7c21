// The Set MIDI Play Range dialog answered by script: what it shows with and without a kept range,
// the range checks of OK, the first and last measure buttons, and Play All with Loop.
#include "playback/links/midi_play_range_dlg.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <functional>

#include "platform/docview/framework_messages.h"
#include "platform/testing/scoped_service.h"
#include "platform/ui/modal.h"

namespace {

// Plays the user for the dialog: each test queues a script with PushModalScript before the dialog
// runs, and the script then clicks, types and checks while the dialog is open. What the user chose
// is read after the run, from the dialog's own fields or from the request passed to
// RunScorePlayRangeDialog. Messages the dialog raises go to a recorder that answers 1 and keeps
// the text, so a refusal can be compared word for word.
struct KeptMessages : FrameworkMessageService {
  int ShowMessage(const QString& text, unsigned) override {
    shown << text;
    return 1;
  }
  QStringList shown;
};

class PlayRangeDialog : public ::testing::Test {
 protected:
  // Drops a script that no dialog took, so that it cannot answer a dialog of a later test.
  ~PlayRangeDialog() override { ClearModalScripts(); }

  template <class W>
  static W* Control(QDialog& d, int id) {
    // The dialog's controls carry their decimal id as object name, which is how a script reaches
    // them.
    W* w = d.findChild<W*>(QString::number(id));
    EXPECT_NE(w, nullptr) << id;
    return w;
  }
  static void Click(QDialog& d, int id) { Control<QAbstractButton>(d, id)->click(); }
  static void Type(QDialog& d, int id, int value) {
    QSpinBox* field = Control<QSpinBox>(d, id);
    field->setValue(value);
  }

  KeptMessages messages;
  // Declared after messages, so it is destroyed first, while the recorder it points to still
  // exists.
  ScopedService<FrameworkMessageService> installed{SetFrameworkMessageService, &messages};
};

TEST_F(PlayRangeDialog, NoKeptRangeShowsPlayAllOverTheWholeScore) {
  CMidiPlayRangeDlg dialog(1, 12, 0, 0);
  bool seen = false;
  // The checks sit inside the script, so without this flag the test would pass on them even if the
  // script never ran.
  PushModalScript([&](QDialog& d) {
    seen = true;
    EXPECT_TRUE(Control<QRadioButton>(d, CMidiPlayRangeDlg::kPlayAllId)->isChecked());
    EXPECT_EQ(Control<QSpinBox>(d, CMidiPlayRangeDlg::kFromId)->value(), 1);
    EXPECT_EQ(Control<QSpinBox>(d, CMidiPlayRangeDlg::kToId)->value(), 12);
    for (const int id : {int(CMidiPlayRangeDlg::kFromId), int(CMidiPlayRangeDlg::kToId),
                         int(CMidiPlayRangeDlg::kFirstMeasureButtonId), int(CMidiPlayRangeDlg::kLastMeasureButtonId)})
      EXPECT_FALSE(Control<QWidget>(d, id)->isEnabled()) << id;
    EXPECT_TRUE(Control<QCheckBox>(d, CMidiPlayRangeDlg::kLoopId)->isEnabled());
    // Play Range enables the range.
    Click(d, CMidiPlayRangeDlg::kPlayRangeId);
    EXPECT_TRUE(Control<QWidget>(d, CMidiPlayRangeDlg::kFromId)->isEnabled());
    d.reject();
  });
  EXPECT_EQ(RunModal(dialog), QDialog::Rejected);
  EXPECT_TRUE(seen);
  EXPECT_EQ(dialog.windowTitle(), "Set MIDI Play Range");
}

TEST_F(PlayRangeDialog, ToBelowFromKeepsTheDialogOpen) {
  CMidiPlayRangeDlg dialog(1, 12, 3, 8);
  PushModalScript([&](QDialog& d) {
    EXPECT_TRUE(Control<QRadioButton>(d, CMidiPlayRangeDlg::kPlayRangeId)->isChecked());
    // 2 lies within the score's 1 to 12 but below From, which is 3. The message therefore names 3,
    // not 1, as the lower limit, and the same script goes on to enter 5, which OK takes.
    Type(d, CMidiPlayRangeDlg::kToId, 2);
    Click(d, 1);
    EXPECT_TRUE(d.isVisible()) << "refused";
    EXPECT_EQ(messages.shown, QStringList{"Please enter an integer between 3 and 12."});
    Type(d, CMidiPlayRangeDlg::kToId, 5);
    Click(d, 1);
  });
  ASSERT_EQ(RunModal(dialog), QDialog::Accepted);
  EXPECT_EQ(dialog.from, 3);
  EXPECT_EQ(dialog.to, 5);
  EXPECT_EQ(dialog.playAll, 0);
}

TEST_F(PlayRangeDialog, TheEndButtonsTakeTheFirstAndLastMeasure) {
  // The score starts at measure 5 here, so the first button has to give the lowest measure rather
  // than 1: From goes from 7 to 5 while To stays at 9.
  CMidiPlayRangeDlg dialog(5, 16, 7, 9);
  PushModalScript([&](QDialog& d) {
    Click(d, CMidiPlayRangeDlg::kFirstMeasureButtonId);
    EXPECT_EQ(Control<QSpinBox>(d, CMidiPlayRangeDlg::kFromId)->value(), 5);
    EXPECT_EQ(Control<QSpinBox>(d, CMidiPlayRangeDlg::kToId)->value(), 9);
    Click(d, CMidiPlayRangeDlg::kLastMeasureButtonId);
    EXPECT_EQ(Control<QSpinBox>(d, CMidiPlayRangeDlg::kToId)->value(), 16);
    Click(d, 1);
  });
  ASSERT_EQ(RunModal(dialog), QDialog::Accepted);
  EXPECT_EQ(dialog.from, 5);
  EXPECT_EQ(dialog.to, 16);
  EXPECT_TRUE(messages.shown.isEmpty());
}

TEST_F(PlayRangeDialog, AScoreWindowsRequestTakesPlayAllAndLoop) {
  ScoreViewLinks::PlayRangeRequest request;
  request.lowest = 1;
  request.highest = 12;
  request.first = 3;
  request.last = 5;
  // Loop starts off, so the single click in the script turns it on and 1 must come back in the
  // request.
  request.loop = 0;
  PushModalScript([&](QDialog& d) {
    EXPECT_EQ(Control<QSpinBox>(d, CMidiPlayRangeDlg::kFromId)->value(), 3);
    EXPECT_FALSE(Control<QCheckBox>(d, CMidiPlayRangeDlg::kLoopId)->isChecked());
    Click(d, CMidiPlayRangeDlg::kPlayAllId);
    EXPECT_FALSE(Control<QWidget>(d, CMidiPlayRangeDlg::kToId)->isEnabled());
    Click(d, CMidiPlayRangeDlg::kLoopId);
    Click(d, 1);
  });
  ASSERT_TRUE(RunScorePlayRangeDialog(request));
  EXPECT_TRUE(request.playAll);
  EXPECT_EQ(request.loop, 1);
  // Button 2 cancels, and the second run reports that by returning false.
  PushModalScript([](QDialog& d) { Click(d, 2); });
  EXPECT_FALSE(RunScorePlayRangeDialog(request)) << "Cancel";
}

}  // namespace
