// What the MIDI dialogs share: the start-up that runs when a dialog is first shown, controls found
// by their ids, and the edit rules. A typed change is checked at once: a text the field refuses is
// undone to the last accepted one with the error beep and the whole text selected. Entering a field
// selects its whole text. Arrow pairs beside a field report 0 for the upper arrow and 1 for the
// lower; an up-down control steps its field's number within a range and wraps.
#pragma once

#include <QDialog>
#include <QObject>
#include <QScrollBar>
#include <QString>
#include <climits>
#include <cstdint>
#include <functional>
#include <optional>

class QDialogButtonBox;
class QLineEdit;

// A dialog whose values are public fields, loaded into the controls when it is first shown (or when
// a caller asks first) and read back by its OK.
class CMidiDialog : public QDialog {
 public:
  CMidiDialog(QWidget* parent, const QString& caption);
  // The start-up, once.
  void InitDialog();
  // A control by its id.
  template <class W = QWidget>
  W* Control(int id) const {
    return findChild<W*>(QString::number(id));
  }

 protected:
  virtual void OnInitDialog() {}
  void showEvent(QShowEvent* event) override;
  // OK (id 1, the default button) and Cancel (id 2); OK calls accept().
  QDialogButtonBox* MakeOkCancel(Qt::Orientation orientation = Qt::Horizontal);

 private:
  bool initialized_ = false;
};

// Gives a control its id and returns it.
template <class W>
W* WithId(W* control, int id) {
  control->setObjectName(QString::number(id));
  return control;
}

// What a time field reads for a text that is no time.
constexpr int32_t kBadFieldTime = INT_MAX;
// A time field's text in the display format (durations count from 0); kBadFieldTime when none.
int32_t ParseFieldTime(const QString& text, bool duration = false);
QString FieldTimeText(int32_t time);

// A decimal number of ASCII digits only (no sign, no blanks) within lo..hi; nothing when the text
// is empty, holds anything else or does not fit (a long digit string never wraps around).
std::optional<int> ParseFieldNumber(const QString& text, int lo, int hi);
// Only ASCII digits (an empty text qualifies).
bool AllDigits(const QString& text);

class MidiEditRules : public QObject {
 public:
  using Check = std::function<bool(const QString&)>;
  // Watches `edit` (and lives with it); `check` judges every typed change.
  MidiEditRules(QLineEdit* edit, Check check);

  // Options of the fields that differ.
  bool selectOnFocus = true;
  bool selectAfterRefusal = true;
  // Typed changes keep the text last shown to go back to; only Show sets it (Measure Settings'
  // number fields, taken when they are left).
  bool typingKeepsUndo = false;

  // The program shows a text: it becomes the accepted one.
  void Show(const QString& text);
  // Undoes to the accepted text with the beep and selects it (a field refused on leaving).
  void Refuse();
  const QString& Accepted() const { return accepted_; }
  QLineEdit* Edit() const { return edit_; }
  // Called after each accepted typed change.
  std::function<void(const QString&)> onAccepted;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void OnEdited(const QString& text);
  void PostSelectAll();

  QLineEdit* edit_;
  Check check_;
  QString accepted_;  // what leaving a refused field goes back to
  QString current_;   // the text before the typed change
};

// Two arrows beside a field: `pressed` gets 0 for the upper arrow and 1 for the lower.
class MidiArrowPair : public QScrollBar {
 public:
  explicit MidiArrowPair(QWidget* parent = nullptr);
  std::function<void(int)> pressed;
};

// An up-down control tied to its field: the arrows (and the Up and Down keys in the field) step
// the field's number by one within lo..hi, wrapping at the ends, and write it in base 10 without
// separators.
class MidiUpDown : public MidiArrowPair {
 public:
  MidiUpDown(QWidget* parent, MidiEditRules* buddy, int lo, int hi);
  int Lo() const { return lo_; }
  int Hi() const { return hi_; }
  void Step(int code);
  // Called after a step wrote the field.
  std::function<void(int)> onStep;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  MidiEditRules* buddy_;
  QLineEdit* edit_;  // the buddy's edit, compared only (it may be going away)
  int lo_, hi_;
  int pos_;
};

// The tempo field of File Settings and Measure Settings: an edit with a horizontal scroll bar,
// beats a minute of the time signature's note value. The scroll bar steps by 1 and 10 and widens
// its range to show a typed tempo. A tempo below 4 quarter beats a minute (a tempo event holds at
// most 16,777,215 µs a quarter) or above 60,000,000 (no microsecond left) is refused with the beep.
class MidiTempoField : public QObject {
 public:
  MidiTempoField(QLineEdit* edit, QScrollBar* bar);
  // The note value of a beat: 2 to the power is the time signature's denominator.
  void SetDenominatorPower(int power) { power_ = power; }
  // Shows the tempo (0 or less becomes 1), widening the scroll range to hold it.
  void Show(int tempo);
  int Tempo() const { return tempo_; }
  // Whether the tempo is within the quarter-beat limits for the note value.
  bool InLimits(int tempo) const;
  // OK's check: the field's text taken as on leaving it; false (with the beep) when refused.
  bool Commit();
  QLineEdit* Edit() const { return rules_->Edit(); }
  QScrollBar* Bar() const { return bar_; }

 private:
  void OnScroll(int action);
  bool Leave();

  MidiEditRules* rules_;
  QScrollBar* bar_;
  int tempo_ = 0;
  int power_ = 2;
};
