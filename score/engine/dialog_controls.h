// Controls and data exchange shared by the score's dialogs: the up-down control bound to an edit,
// and the integer range check of a dialog's edits.
#pragma once

#include <QWidget>
#include <functional>

class QLineEdit;
class QToolButton;

// An up-down control. With a buddy edit its arrows step the edit's number within the range;
// without one they step the control's own position. A delta handler, when set, is asked first.
class CSpinButtonCtrl : public QWidget {
 public:
  explicit CSpinButtonCtrl(QWidget* parent);
  void SetBuddy(QLineEdit* buddy) { buddy_ = buddy; }
  void SetRange(int lower, int upper);
  int Lower() const { return lower_; }
  int Upper() const { return upper_; }
  int Pos() const { return pos_; }
  void SetPos(int pos) { pos_ = pos; }
  // Called with the step before an arrow moves anything; true when the handler did the work (the
  // control and its buddy are then left as the handler put them).
  void SetDeltaHandler(std::function<bool(int)> handler) { deltaHandler_ = std::move(handler); }
  // What an arrow does: +1 up, -1 down.
  void Step(int delta);

 private:
  QLineEdit* buddy_ = nullptr;
  QToolButton* up_;
  QToolButton* down_;
  std::function<bool(int)> deltaHandler_;
  int lower_ = 0;
  int upper_ = 100;
  int pos_ = 0;
};

// Reads an integer edit into `*value` when it holds a number from lower to upper; otherwise shows
// the range message, selects the edit's text and returns false (the dialog stays open).
bool ReadIntegerEdit(QLineEdit* edit, int lower, int upper, int* value);
