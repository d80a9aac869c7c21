/*
 * Runs the common machinery under the dialogs: one-time loading of controls, strict reading of
 * digits, and fields that undo bad input. MidiEditRules hears each typed change and either keeps
 * the text or puts the former one back; MidiUpDown and MidiTempoField write their results through
 * its Show, so the text to go back to stays in step with what is displayed. A dialog's values must
 * be set before InitDialog runs, since it loads them once.
 */
#include "midi_views/widgets/midi_dialog_base.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <climits>

#include "midi/model/song_time.h"
#include "midi_views/widgets/midi_pickers.h"

namespace {

// The quarter beats a minute that a tempo event can hold: 16,777,215 µs a quarter at the slow end,
// at least 1 µs at the fast end.
constexpr int64_t kSlowestQuarters = 4;
constexpr int64_t kFastestQuarters = 60000000;

}  // namespace

CMidiDialog::CMidiDialog(QWidget* parent, const QString& caption) : QDialog(parent) { setWindowTitle(caption); }

// The flag is set before the hook runs, so a call from inside OnInitDialog returns at once instead
// of recursing.
void CMidiDialog::InitDialog() {
  if (initialized_) return;
  initialized_ = true;
  OnInitDialog();
}

void CMidiDialog::showEvent(QShowEvent* event) {
  InitDialog();
  QDialog::showEvent(event);
}

QDialogButtonBox* CMidiDialog::MakeOkCancel(Qt::Orientation orientation) {
  auto* box = new QDialogButtonBox(orientation, this);
  QPushButton* ok = WithId(box->addButton(QDialogButtonBox::Ok), 1);
  WithId(box->addButton(QDialogButtonBox::Cancel), 2);
  ok->setDefault(true);
  connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
  return box;
}

int32_t ParseFieldTime(const QString& text, bool duration) {
  return ParseMidiTime(text.toLatin1().toStdString(), duration);
}

QString FieldTimeText(int32_t time) {
  return QString::fromStdString(FormatMidiTime(time, MidiTimeDisplayFormat(), false));
}

bool AllDigits(const QString& text) {
  for (const QChar c : text)
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
  return true;
}

std::optional<int> ParseFieldNumber(const QString& text, int lo, int hi) {
  if (text.isEmpty() || !AllDigits(text)) return std::nullopt;
  int64_t value = 0;
  // With hi 127, "128" goes 1, 12, 128 and stops there; "007" gives 7. The lower bound waits for
  // the last digit, because the first digits of a good number may still lie below it.
  for (const QChar c : text) {
    value = value * 10 + (c.unicode() - '0');
    if (value > hi) return std::nullopt;  // also stops before 64 bits could overflow
  }
  if (value < lo) return std::nullopt;
  return static_cast<int>(value);
}

// ---- MidiEditRules ----

MidiEditRules::MidiEditRules(QLineEdit* edit, Check check) : QObject(edit), edit_(edit), check_(std::move(check)) {
  accepted_ = current_ = edit->text();
  edit->installEventFilter(this);
  connect(edit, &QLineEdit::textEdited, this, [this](const QString& text) { OnEdited(text); });
}

void MidiEditRules::Show(const QString& text) {
  edit_->setText(text);  // also empties the undo buffer
  accepted_ = current_ = text;
}

// textEdited arrives after the field has changed, so a refusal has to write current_ back. That
// setText does not emit textEdited, and so does not lead back here.
void MidiEditRules::OnEdited(const QString& text) {
  if (!check_ || check_(text)) {
    current_ = text;
    if (!typingKeepsUndo) accepted_ = text;
    if (onAccepted) onAccepted(text);
    return;
  }
  // One back from the typed character: an x typed after "12" leaves the cursor at 3, and it
  // returns to 2.
  const int cursor = std::max(edit_->cursorPosition() - 1, 0);
  edit_->setText(current_);
  edit_->setCursorPosition(std::min(cursor, static_cast<int>(current_.size())));
  MidiErrorBeep();
  if (selectAfterRefusal) PostSelectAll();
}

void MidiEditRules::Refuse() {
  edit_->setText(accepted_);
  current_ = accepted_;
  MidiErrorBeep();
  PostSelectAll();
}

void MidiEditRules::PostSelectAll() {
  QPointer<QLineEdit> edit(edit_);
  // Waits for the event loop, because the event now being handled, such as the click that gave the
  // focus, could still clear the selection.
  QTimer::singleShot(0, edit_, [edit] {
    if (edit) edit->selectAll();
  });
}

bool MidiEditRules::eventFilter(QObject* watched, QEvent* event) {
  if (watched == edit_ && event->type() == QEvent::FocusIn && selectOnFocus) PostSelectAll();
  return false;
}

// ---- arrows ----

MidiArrowPair::MidiArrowPair(QWidget* parent) : QScrollBar(Qt::Vertical, parent) {
  setRange(-1, 1);
  setValue(0);
  setFocusPolicy(Qt::NoFocus);
  // The signal comes before the bar takes its new position as its value, so going back to 0 has to
  // wait for the event loop.
  connect(this, &QAbstractSlider::actionTriggered, this, [this](int action) {
    if (action == SliderSingleStepSub && pressed) pressed(0);
    else if (action == SliderSingleStepAdd && pressed) pressed(1);
    // The arrows never move: the pair stands in the middle again.
    QTimer::singleShot(0, this, [this] { setValue(0); });
  });
}

MidiUpDown::MidiUpDown(QWidget* parent, MidiEditRules* buddy, int lo, int hi)
    : MidiArrowPair(parent), buddy_(buddy), edit_(buddy->Edit()), lo_(lo), hi_(hi), pos_(lo) {
  pressed = [this](int code) { Step(code); };
  edit_->installEventFilter(this);
}

void MidiUpDown::Step(int code) {
  if (!isEnabled()) return;
  if (const std::optional<int> typed = ParseFieldNumber(buddy_->Edit()->text(), lo_, hi_)) pos_ = *typed;
  // With 1 to 99, up from 99 gives 1 and down from 1 gives 99.
  if (code == 0) pos_ = pos_ >= hi_ ? lo_ : pos_ + 1;
  else pos_ = pos_ <= lo_ ? hi_ : pos_ - 1;
  buddy_->Show(QString::number(pos_));
  if (onStep) onStep(pos_);
}

bool MidiUpDown::eventFilter(QObject* watched, QEvent* event) {
  if (watched == edit_ && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Up || key == Qt::Key_Down) {
      Step(key == Qt::Key_Up ? 0 : 1);
      return true;
    }
  }
  return false;
}

// ---- tempo ----

MidiTempoField::MidiTempoField(QLineEdit* edit, QScrollBar* bar) : QObject(edit), bar_(bar) {
  // Digits only with at least one other than 0; an empty field is allowed while typing.
  rules_ = new MidiEditRules(edit, [](const QString& text) {
    if (text.isEmpty()) return true;
    return ParseFieldNumber(text, 1, INT_MAX).has_value();
  });
  bar->setRange(20, 300);
  bar->setSingleStep(1);
  bar->setPageStep(10);
  connect(bar, &QAbstractSlider::actionTriggered, this, [this](int action) { OnScroll(action); });
  connect(edit, &QLineEdit::editingFinished, this, [this] { Leave(); });
}

// Converts to quarters by doubling or halving per power, with fractions dropped: at power 3, a
// tempo of 9 counts as 4 quarters and passes, 7 counts as 3 and fails. 64 bits hold the doublings
// of a large int.
bool MidiTempoField::InLimits(int tempo) const {
  int64_t quarters = tempo;
  for (int p = power_; p < 2; ++p) quarters *= 2;
  for (int p = 2; p < power_; ++p) quarters /= 2;
  return quarters >= kSlowestQuarters && quarters <= kFastestQuarters;
}

void MidiTempoField::Show(int tempo) {
  tempo_ = std::max(tempo, 1);
  const QSignalBlocker quiet(bar_);
  // The range has to widen before setValue, which would otherwise cut a tempo of 500 to 300.
  if (tempo_ < bar_->minimum()) bar_->setMinimum(tempo_);
  if (tempo_ > bar_->maximum()) bar_->setMaximum(tempo_);
  bar_->setValue(tempo_);
  rules_->Show(QString::number(tempo_));
}

void MidiTempoField::OnScroll(int action) {
  if (action == QAbstractSlider::SliderNoAction) return;
  // The bar has moved its position by the action already (within its range); the tempo follows it.
  int tempo = bar_->sliderPosition();
  if (!InLimits(tempo)) {
    MidiErrorBeep();
    tempo = tempo_;
  }
  Show(tempo);  // the bar's position too, which the action then takes as its value
}

bool MidiTempoField::Leave() {
  const std::optional<int> value = ParseFieldNumber(rules_->Edit()->text(), 1, INT_MAX);
  if (value && InLimits(*value)) {
    Show(*value);
    return true;
  }
  // An empty field, or a tempo out of reach: the last tempo comes back.
  Show(tempo_);
  // The Show before this made the last tempo the accepted text; without it Refuse would return to
  // the text just typed.
  rules_->Refuse();
  return false;
}

bool MidiTempoField::Commit() {
  // The limits are checked even for an untouched text, since a new denominator power moves them
  // without changing the tempo.
  if (rules_->Edit()->text() == QString::number(tempo_) && InLimits(tempo_)) return true;
  if (!Leave()) return false;
  return InLimits(tempo_);
}
