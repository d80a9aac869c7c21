// The Rotate and Thresholding dialogs by script: the angle and mode read back, the threshold
// question's answers, and a second run after Preview at the place and level the first left.
#include "image/document/image_edit_dialogs.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>

#include <QDialogButtonBox>

#include "platform/ui/modal.h"

namespace {

// Clicking the real OK button runs whatever the dialog has wired to it, which a direct accept()
// would bypass.
void PressOk(QDialog& dialog) { dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click(); }

// The script queue is shared by all tests, so it is cleared on both sides: a script left unused by
// a failed test would otherwise run in the next test's dialog.
class ImageEditDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearModalScripts();
    ClearModalLog();
  }
  void TearDown() override { ClearModalScripts(); }
};

}  // namespace

TEST_F(ImageEditDialogs, RotateReadsTheAngleAndMode) {
  CRotateDlg dialog;
  // The script has to be queued before RunModal, because that call returns only once the dialog
  // has been closed.
  PushModalScript([](QDialog& d) {
    EXPECT_EQ(d.findChild<QLineEdit*>("1152")->text(), QStringLiteral("45"));
    EXPECT_TRUE(d.findChild<QRadioButton*>("1057")->isChecked());
    d.findChild<QLineEdit*>("1152")->setText(QStringLiteral("-45.9"));
    d.findChild<QRadioButton*>("1056")->click();
    PressOk(d);
  });
  ASSERT_EQ(RunModal(dialog), QDialog::Accepted);
  EXPECT_DOUBLE_EQ(dialog.m_dAngle, -45.9);
  EXPECT_EQ(dialog.m_nMode, 0);
}

TEST_F(ImageEditDialogs, ThresholdQuestionGivesTheChosenLevelOnlyOnOk) {
  PushModalScript([](QDialog& d) {
    EXPECT_FALSE(d.findChild<QWidget*>("2033")->isHidden()) << "the question explains itself";
    d.findChild<QSlider*>("1156")->setValue(200);
    d.reject();
  });
  EXPECT_EQ(RunThresholdDialog(128), 128);
  PushModalScript([](QDialog& d) {
    // The slider is back at the 128 passed in, so the 200 set before the rejected run left nothing
    // behind for the next question.
    EXPECT_EQ(d.findChild<QSlider*>("1156")->value(), 128);
    d.findChild<QSlider*>("1156")->setValue(200);
    PressOk(d);
  });
  EXPECT_EQ(RunThresholdDialog(128), 200);
}

TEST_F(ImageEditDialogs, ThresholdReopensAfterPreviewWhereItWasLeft) {
  CThresholdDlg dialog;
  dialog.m_nLevel = 90;
  dialog.HideMessage();
  QRect left;
  PushModalScript([&](QDialog& d) {
    EXPECT_TRUE(d.findChild<QWidget*>("2033")->isHidden());
    // The move comes before the Preview click, since the click ends the run and m_rect must match
    // the geometry the dialog had at that moment.
    d.move(d.pos() + QPoint(40, 30));
    left = d.geometry();
    d.findChild<QSlider*>("1156")->setValue(170);
    d.findChild<QPushButton*>("2012")->click();
  });
  // Preview ends the modal run with its own result code, yet level and place are stored as on OK.
  // The same object can therefore be run again and continue from 170.
  ASSERT_EQ(dialog.DoModal(), CThresholdDlg::kPreview);
  EXPECT_EQ(dialog.m_nLevel, 170);
  EXPECT_EQ(dialog.m_rect, left);
  PushModalScript([&](QDialog& d) {
    EXPECT_EQ(d.geometry().topLeft(), left.topLeft());
    EXPECT_EQ(d.findChild<QSlider*>("1156")->value(), 170);
    PressOk(d);
  });
  EXPECT_EQ(dialog.DoModal(), QDialog::Accepted);
}
