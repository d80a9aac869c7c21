// The small dialogs of the Multiple-measure Rest (146), Time Signature (147) and Rhythmic Groups
// (148) tools, the last also a tuplet's two numbers: one or two numbers, each an edit with a spin control.
#pragma once

#include <QDialog>
#include <QSpinBox>
#include <cstdint>

// An edit with spin arrows: the arrows stay in [1, spinMax]; typing takes any number 0-32767.
class ToolValueSpin : public QSpinBox {
  Q_OBJECT

 public:
  ToolValueSpin(int spinMax, QWidget* parent);
  void stepBy(int steps) override;

 private:
  int spinMax_;
};

class CToolValueDialog : public QDialog {
  Q_OBJECT

 public:
  // `templateId` 146, 147 or 148; values[1] is unused by 146.
  CToolValueDialog(int templateId, uint16_t first, uint16_t second, QWidget* parent = nullptr);

  uint16_t First() const;
  uint16_t Second() const;
  // The edit of control id 1152 or 1153.
  ToolValueSpin* Edit(int controlId) const;

  void accept() override;

 private:
  int templateId_;
  ToolValueSpin* first_;
  ToolValueSpin* second_ = nullptr;
};
