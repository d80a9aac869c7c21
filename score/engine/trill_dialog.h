// The Trill Properties dialog: how a trill plays (fixed duration, variable duration or a fixed
// number of divisions) and its permutation value, for one trill or every trill of the score.
#pragma once

#include <QDialog>

#include "score/engine/palette_tools.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSlider;

class CTrillPropDlg : public QDialog {
 public:
  explicit CTrillPropDlg(const TrillDialogValues& values, QWidget* parent = nullptr);
  // The values shown; applyToAll from its check box.
  TrillDialogValues Values() const;
  // Puts the values on the controls.
  void SetValues(const TrillDialogValues& values);
  // Whether "Apply these settings in for all future files?" is ticked.
  bool ForFutureFiles() const;
  void accept() override;

 private:
  void SetChoice(int choice);
  void UpdateEnabling();

  QSlider* slider_ = nullptr;
  QLineEdit* value_ = nullptr;
  QLabel* label_ = nullptr;
  QRadioButton* choices_[3] = {};
  QCheckBox* allTrills_ = nullptr;
  QCheckBox* futureFiles_ = nullptr;
};

// The dialog on the values; true for OK with the values changed in place.
bool RunTrillDialog(TrillDialogValues* values);
// The default trill setting (the style byte of new trills) and its reset value.
constexpr uint8_t kResetTrillSetting = 0x84;
