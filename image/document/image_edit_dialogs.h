// The page image's Rotate and Thresholding dialogs.
#pragma once

#include <QDialog>
#include <QRect>

class QLabel;
class QLineEdit;
class QRadioButton;
class QSlider;

class CRotateDlg : public QDialog {
 public:
  static constexpr int kTemplateId = 11006, kAngle = 1152, kClip = 1056, kExpand = 1057;
  explicit CRotateDlg(QWidget* parent = nullptr);
  void accept() override;
  double m_dAngle = 45.0;
  int m_nMode = 1;  // 0 clip, 1 expand

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QLineEdit* angle_;
  QRadioButton* modes_[2];
};

class CThresholdDlg : public QDialog {
 public:
  static constexpr int kTemplateId = 300, kMessage = 2033, kSlider = 1156, kPreview = 2012;
  explicit CThresholdDlg(QWidget* parent = nullptr);
  void HideMessage() { m_bShowMessage = 0; }
  // Moves to the stored rectangle (kept on the screen), shows or hides the message, sets the slider.
  void OnInitDialog();
  // The modal run: 1 OK, 2 Cancel, 2012 Preview.
  int DoModal();
  void accept() override;
  void OnPreview();
  QSlider* Slider() const { return slider_; }

  int m_nLevel = 0;
  int m_bShowMessage = 1;
  QRect m_rect;  // the window's place after a Preview; empty when not stored

 private:
  QSlider* slider_;
  QLabel* message_;
};

// The threshold question of a grey image read for recognition: the slider's level after OK, else
// `level`.
int RunThresholdDialog(int level);

// The image window's Rotate dialog on an angle in degrees and a mode (0 clip, 1 expand): 1 for OK,
// 2 for Cancel.
int RunRotateDialog(double& angle, int& mode);
// The image window's Thresholding dialog at `level` (changed by the user), its explanatory text
// hidden; a Preview keeps its place for the next run of the process.
enum ThresholdResult { kThresholdOk = 1, kThresholdCancel = 2, kThresholdPreview = 2012 };
int RunThresholdPreviewDialog(int& level);
