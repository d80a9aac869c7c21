// The arpeggio properties dialog: how much of the chord's duration the arpeggio takes when it
// plays, five steps from "don't play" to "full duration", with the stored default of new
// arpeggios. The caller applies the result after OK (CScoreEngine::EditArpeggioProperties).
#pragma once

#include <QDialog>

class QCheckBox;
class QSlider;
struct ArpeggioDialogValues;

class CArpeggioPropDlg : public QDialog {
 public:
  static constexpr int kTemplateId = 340;
  static constexpr int kSliderId = 1156, kBackId = 1164, kApplyAllId = 1158, kFutureId = 1178, kResetId = 1165;
  static constexpr int kFactoryDefault = 64;

  explicit CArpeggioPropDlg(QWidget* parent = nullptr);
  // The dialog on the values (play byte, stored default); Values() is what OK leaves.
  explicit CArpeggioPropDlg(const ArpeggioDialogValues& values, QWidget* parent = nullptr);

  // Play byte to slider position: 0, 32, 96, 128 give 0, 1, 3, 4, every other byte 2.
  static int PositionOf(int playValue);
  void SetFromPlayValue(int playValue);
  // The play byte of the slider position (position x 32).
  int GetPlayValue() const;
  ArpeggioDialogValues Values() const;
  // Puts the values on the dialog.
  void SetValues(const ArpeggioDialogValues& values);

  // "Back to default" and "Reset Defaults"; the reset is stored by the caller on OK only.
  void BackToDefault();
  void ResetDefaults();

  QSlider* Slider() const { return slider_; }
  QCheckBox* ApplyToAll() const { return applyToAll_; }
  QCheckBox* FutureFiles() const { return futureFiles_; }

 private:
  QSlider* slider_ = nullptr;
  QCheckBox* applyToAll_ = nullptr;
  QCheckBox* futureFiles_ = nullptr;
  int storedDefault_ = kFactoryDefault;
  bool reset_ = false;
};

// The dialog on the values; true for OK with the values changed in place.
bool RunArpeggioDialog(ArpeggioDialogValues* values);
