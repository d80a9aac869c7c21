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
  // Puts a request's values, boxes and defaults on the dialog (its labels and range stay).
  void SetValues(const MarkValuesRequest& request);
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

// The dialog on the request; true for OK with the request changed in place.
bool RunMarkValuesDialog(MarkValuesRequest* request);
