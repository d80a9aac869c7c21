// The values dialog of the Properties mode: one or two sliders with their edits over a value
// range, kept in order for rising and falling marks, with the defaults and the apply-to-all box.
#pragma once

#include <QDialog>

#include "score/engine/object_properties.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QSlider;

class CMarkValuesDlg : public QDialog {
 public:
  explicit CMarkValuesDlg(const MarkValuesRequest& request, QWidget* parent = nullptr);
  // The request with the values, boxes and defaults as the dialog leaves them.
  MarkValuesRequest Values() const;
  // The two buttons' work, callable from tests.
  void BackToDefault();
  void ResetDefaults();
  QSlider* Slider(int i) const { return sliders_[i]; }

 private:
  void SliderMoved(int which, int value);

  MarkValuesRequest request_;
  QSlider* sliders_[2] = {};
  QLineEdit* edits_[2] = {};
  QLabel* labels_[2] = {};
  QCheckBox* applyToAll_ = nullptr;
  QCheckBox* futureFiles_ = nullptr;
  QCheckBox* none_ = nullptr;
  bool adjusting_ = false;
};

// The program's values dialog service (the "Rhythmic Groups" dialog stays with its own issue).
MarkValuesDialogService& MarkValuesDialogRunner();
