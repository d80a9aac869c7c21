/*
 * Lets the user pick the measures a score plays, or the whole piece, and whether playback loops.
 * RunScorePlayRangeDialog copies a request into the dialog's public members, runs it, and copies
 * the members back only after OK. DoDataExchange moves the members to and from the controls, and
 * the button handlers keep both sides in step while the dialog is open. EnableControls goes by the
 * playAll member and not by the radio buttons, so that member has to be set first.
 */
#include "playback/links/midi_play_range_dlg.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include "platform/docview/framework_messages.h"
#include "platform/ui/modal.h"
#include "shell/message_box.h"

// With measures 1 to 32, a rangeFrom of 0 gives from 1, to 32 and playAll 1, and rangeTo is
// ignored; a rangeFrom of 5 keeps both values as passed and selects Play Range.
CMidiPlayRangeDlg::CMidiPlayRangeDlg(int first, int last, int rangeFrom, int rangeTo, QWidget* parent)
    : CMidiDialog(parent, QStringLiteral("Set MIDI Play Range")),
      firstMeasure(first),
      lastMeasure(last),
      from(rangeFrom < first ? first : rangeFrom),
      to(rangeFrom < first ? last : rangeTo),
      playAll(rangeFrom < first ? 1 : 0) {
  range_ = WithId(new QRadioButton(QStringLiteral("Play &Range"), this), kPlayRangeId);
  all_ = WithId(new QRadioButton(QStringLiteral("Play &All"), this), kPlayAllId);
  auto* group = new QButtonGroup(this);
  group->addButton(range_, 0);
  group->addButton(all_, 1);
  from_ = WithId(new QSpinBox(this), kFromId);
  to_ = WithId(new QSpinBox(this), kToId);
  for (QSpinBox* field : {from_, to_}) {
    field->setMinimumWidth(field->fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 24);
    // With tracking off, value() takes up typed digits only once editing ends, which is why
    // Exchange reads the text itself.
    field->setKeyboardTracking(false);
    field->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
  }
  firstButton_ = WithId(new QPushButton(QStringLiteral("|<"), this), kFirstMeasureButtonId);
  lastButton_ = WithId(new QPushButton(QStringLiteral(">|"), this), kLastMeasureButtonId);
  for (QPushButton* b : {firstButton_, lastButton_}) {
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter would then press
    // one of these while it has the focus.
    b->setAutoDefault(false);
    b->setFixedWidth(b->fontMetrics().horizontalAdvance(QStringLiteral(">|")) + 20);
  }
  loop_ = WithId(new QCheckBox(QStringLiteral("&Loop"), this), kLoopId);
  auto* fromLabel = new QLabel(QStringLiteral("&From"), this);
  fromLabel->setBuddy(from_);
  auto* toLabel = new QLabel(QStringLiteral("&to"), this);
  toLabel->setBuddy(to_);

  auto* grid = new QGridLayout(this);
  grid->addWidget(range_, 0, 0, 1, 2);
  grid->addWidget(all_, 0, 2, 1, 2);
  grid->addWidget(fromLabel, 1, 0);
  grid->addWidget(firstButton_, 1, 1);
  grid->addWidget(from_, 1, 2);
  grid->addWidget(toLabel, 2, 0);
  grid->addWidget(to_, 2, 2);
  grid->addWidget(lastButton_, 2, 3);
  grid->addWidget(new QLabel(QStringLiteral("measure"), this), 2, 4);
  grid->addWidget(loop_, 3, 0, 1, 3);
  grid->addWidget(MakeOkCancel(Qt::Vertical), 0, 5, 4, 1, Qt::AlignTop);

  connect(firstButton_, &QPushButton::clicked, this, [this] { OnFirstMeasure(); });
  connect(lastButton_, &QPushButton::clicked, this, [this] { OnLastMeasure(); });
  // idClicked comes from a user's click and not from setChecked, so loading the controls does not
  // write them back to the members.
  connect(group, &QButtonGroup::idClicked, this, [this](int) { OnPlayRangeOrAll(); });
}

CMidiPlayRangeDlg::~CMidiPlayRangeDlg() { DestroyControls(); }

void CMidiPlayRangeDlg::OnInitDialog() {
  // The fields step within the measures the score shows; the values go in after the ranges, which
  // would otherwise clip them.
  for (QSpinBox* field : {from_, to_})
    if (field) field->setRange(firstMeasure, lastMeasure);
  DoDataExchange(false);
  EnableControls();
}

// Leaves *value untouched on refusal, and also when the field is gone, which counts as success:
// the caller's starting value then stands. Empty or non-numeric text fails toInt and is refused
// like a number out of bounds.
bool CMidiPlayRangeDlg::Exchange(QSpinBox* field, int lo, int hi, int* value) {
  if (!field) return true;
  bool ok = false;
  const int typed = field->cleanText().trimmed().toInt(&ok);
  if (ok && typed >= lo && typed <= hi) {
    *value = typed;
    return true;
  }
  FrameworkMessages().ShowMessage(QStringLiteral("Please enter an integer between %1 and %2.").arg(lo).arg(hi),
                                  MB_ICONEXCLAMATION);
  field->setFocus();
  field->selectAll();
  return false;
}

bool CMidiPlayRangeDlg::DoDataExchange(bool save) {
  if (!save) {
    if (from_) from_->setValue(from);
    if (to_) to_->setValue(to);
    (playAll ? all_ : range_)->setChecked(true);
    loop_->setChecked(loop != 0);
    return true;
  }
  // Locals hold the new values until both fields pass, so a refusal leaves from and to as they
  // were. The accepted start is the lower bound of the second check: with measures 1 to 32, 8 and
  // 5 are refused with a message asking for 8 to 32, while 8 and 8 pass.
  int f = from, t = to;
  if (!Exchange(from_, firstMeasure, lastMeasure, &f)) return false;
  if (!Exchange(to_, f, lastMeasure, &t)) return false;
  from = f;
  to = t;
  playAll = all_->isChecked() ? 1 : 0;
  loop = loop_->isChecked() ? 1 : 0;
  return true;
}

void CMidiPlayRangeDlg::OnFirstMeasure() {
  from = firstMeasure;
  if (from_) from_->setValue(from);
}

void CMidiPlayRangeDlg::OnLastMeasure() {
  to = lastMeasure;
  if (to_) to_->setValue(to);
}

void CMidiPlayRangeDlg::OnPlayRangeOrAll() {
  // What the fields hold is kept as typed; the range checks wait for OK.
  if (from_) from = from_->value();
  if (to_) to = to_->value();
  playAll = all_->isChecked() ? 1 : 0;
  loop = loop_->isChecked() ? 1 : 0;
  EnableControls();
}

void CMidiPlayRangeDlg::EnableControls() {
  const bool range = playAll == 0;
  for (QWidget* w : {static_cast<QWidget*>(from_), static_cast<QWidget*>(to_), static_cast<QWidget*>(firstButton_),
                     static_cast<QWidget*>(lastButton_)})
    if (w) w->setEnabled(range);
}

// Deleting a child takes it out of its parent, so Qt does not delete the spin boxes a second time.
// The null pointers make a repeated call harmless and are what the checks in the other methods
// test for.
void CMidiPlayRangeDlg::DestroyControls() {
  delete from_;
  delete to_;
  from_ = to_ = nullptr;
}

void CMidiPlayRangeDlg::accept() {
  if (DoDataExchange(true)) CMidiDialog::accept();
}

bool RunScorePlayRangeDialog(ScoreViewLinks::PlayRangeRequest& request) {
  CMidiPlayRangeDlg dialog(request.lowest, request.highest, request.first, request.last, QApplication::activeWindow());
  // The constructor takes no loop value, so it is set here, before the dialog runs and loads its
  // controls.
  dialog.loop = request.loop;
  if (RunModal(dialog) != QDialog::Accepted) return false;
  // Both measures are written with Play All too, so a caller has to look at playAll before using
  // them.
  request.first = dialog.from;
  request.last = dialog.to;
  request.playAll = dialog.playAll != 0;
  request.loop = dialog.loop;
  return true;
}
