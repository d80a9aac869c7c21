/*
 * Shows two sliders over one shared range and keeps their read-only edits, their order and the
 * None box in step while the user works. The widgets hold the live values and request_ holds the
 * rest, so Values() starts from request_ and overwrites what the widgets know. Slider changes
 * arrive in SliderMoved, which lets KeepMarkValueOrder adjust the pair and writes it back under
 * the adjusting_ flag. Of the two default buttons, one moves the widgets to the stored defaults
 * and the other rewrites the stored defaults.
 */
#include "score/engine/mark_values_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

#include "platform/ui/modal.h"

namespace {


}  // namespace

CMarkValuesDlg::CMarkValuesDlg(const MarkValuesRequest& request, QWidget* parent)
    : QDialog(parent), request_(request) {
  setWindowTitle(QString::fromStdString(request.caption));
  auto* grid = new QGridLayout(this);
  const int values[2] = {request.value1, request.value2};
  const std::string texts[2] = {request.label1, request.label2};
  for (int i = 0; i < 2; ++i) {
    labels_[i] = new QLabel(QString::fromStdString(texts[i]), this);
    sliders_[i] = new QSlider(Qt::Horizontal, this);
    sliders_[i]->setObjectName(QStringLiteral("slider%1").arg(i + 1));
    // The range has to come before the value, because a new QSlider spans 0 to 99 and would cut a
    // larger value down.
    sliders_[i]->setRange(request.minimum, request.maximum);
    sliders_[i]->setValue(values[i]);
    // The text is read back from the slider, so a request value outside the range shows as the
    // clamped one: 130 in a range of 0 to 100 appears as 100.
    edits_[i] = new QLineEdit(QString::number(sliders_[i]->value()), this);
    edits_[i]->setObjectName(QString::number(i == 0 ? 1162 : 1163));
    edits_[i]->setReadOnly(true);
    edits_[i]->setMaximumWidth(56);
    grid->addWidget(labels_[i], 2 * i, 0, 1, 2);
    grid->addWidget(sliders_[i], 2 * i + 1, 0);
    grid->addWidget(edits_[i], 2 * i + 1, 1);
    // Connected after the initial setValue, since SliderMoved uses both sliders and edits and the
    // second pair does not exist yet on the first pass.
    connect(sliders_[i], &QSlider::valueChanged, this, [this, i](int v) { SliderMoved(i, v); });
  }
  for (int i = 0; i < 2; ++i)
    if (i == 0 ? request.hideSlider1 : request.hideSlider2) {
      labels_[i]->hide();
      sliders_[i]->hide();
      edits_[i]->hide();
    }
  none_ = new QCheckBox(QStringLiteral("None"), this);
  none_->setObjectName(QStringLiteral("1197"));
  none_->setChecked(request.none);
  none_->setVisible(request.showNone);
  grid->addWidget(none_, 4, 0, 1, 2);
  applyToAll_ = new QCheckBox(QString::fromStdString(request.applyText), this);
  applyToAll_->setChecked(request.applyToAll);
  futureFiles_ = new QCheckBox(QStringLiteral("Apply these settings in for all future files?"), this);
  futureFiles_->setChecked(request.futureFiles);
  grid->addWidget(applyToAll_, 5, 0, 1, 2);
  grid->addWidget(futureFiles_, 6, 0, 1, 2);
  auto* back = new QPushButton(QStringLiteral("Back to default"), this);
  auto* reset = new QPushButton(QStringLiteral("Reset Defaults"), this);
  grid->addWidget(back, 7, 0);
  grid->addWidget(reset, 7, 1);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  grid->addWidget(buttons, 8, 0, 1, 2);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(back, &QPushButton::clicked, this, [this] { BackToDefault(); });
  connect(reset, &QPushButton::clicked, this, [this] { ResetDefaults(); });
  auto enableSecond = [this] {
    const bool off = request_.showNone && none_->isChecked();
    sliders_[1]->setEnabled(!off);
    edits_[1]->setEnabled(!off);
  };
  connect(none_, &QCheckBox::toggled, this, enableSecond);
  none_->setVisible(request.showNone);
  // toggled fires only on a change, so the starting state of the second slider is set by hand.
  sliders_[1]->setEnabled(!(request.showNone && request.none));
  edits_[1]->setEnabled(!(request.showNone && request.none));
}

void CMarkValuesDlg::SliderMoved(int which, int value) {
  // The edit is updated before the guard, so a slider moved by the order rule also refreshes its
  // own text.
  edits_[which]->setText(QString::number(value));
  if (adjusting_) return;
  MarkValuesRequest r = request_;
  r.value1 = sliders_[0]->value();
  r.value2 = sliders_[1]->value();
  KeepMarkValueOrder(&r, which + 1);
  // setValue emits valueChanged at once; without the flag each write would enter this method again
  // with the pair half updated.
  adjusting_ = true;
  sliders_[0]->setValue(r.value1);
  sliders_[1]->setValue(r.value2);
  adjusting_ = false;
}

void CMarkValuesDlg::BackToDefault() {
  if (!request_.hideSlider1) sliders_[0]->setValue(request_.default1);
  sliders_[1]->setValue(request_.default2);
  if (request_.showNone) none_->setChecked(request_.defaultNone);
}

// Changes the stored defaults only. The sliders keep their values until "Back to default" is
// pressed, and defaultsChanged tells the caller that there are new defaults.
void CMarkValuesDlg::ResetDefaults() {
  request_.default1 = request_.factory1;
  request_.default2 = request_.factory2;
  request_.defaultsChanged = true;
  if (request_.showNone) request_.defaultNone = false;
}

MarkValuesRequest CMarkValuesDlg::Values() const {
  MarkValuesRequest r = request_;
  r.value1 = sliders_[0]->value();
  r.value2 = sliders_[1]->value();
  r.applyToAll = applyToAll_->isChecked();
  r.futureFiles = futureFiles_->isChecked();
  // A request that did not offer the None box comes back with none false, whatever it held before.
  r.none = request_.showNone && none_->isChecked();
  return r;
}

void CMarkValuesDlg::SetValues(const MarkValuesRequest& request) {
  request_ = request;
  // Under the flag the two values are taken as given, without the order rule, while the edits
  // still follow.
  adjusting_ = true;
  sliders_[0]->setValue(request.value1);
  sliders_[1]->setValue(request.value2);
  adjusting_ = false;
  applyToAll_->setChecked(request.applyToAll);
  futureFiles_->setChecked(request.futureFiles);
  none_->setChecked(request.none);
}

bool RunMarkValuesDialog(MarkValuesRequest* request) { return RunValuesDialog<CMarkValuesDlg>(request); }
