/*
 * Steps a number by arrow clicks and checks a typed integer against its range; a failed check
 * leaves the caller's value untouched and puts the focus back on the edit.
 */
#include "score/engine/dialog_controls.h"

#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "score/model/model_services.h"

CSpinButtonCtrl::CSpinButtonCtrl(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  up_ = new QToolButton(this);
  up_->setArrowType(Qt::UpArrow);
  down_ = new QToolButton(this);
  down_->setArrowType(Qt::DownArrow);
  // Two half-height arrows beside a one-line edit.
  for (QToolButton* arrow : {up_, down_}) {
    arrow->setFixedSize(18, 12);
    arrow->setIconSize(QSize(8, 6));
    layout->addWidget(arrow);
  }
  connect(up_, &QToolButton::clicked, this, [this] { Step(1); });
  connect(down_, &QToolButton::clicked, this, [this] { Step(-1); });
}

// The position and the buddy's text stay as they are, even when they lie outside the new range.
void CSpinButtonCtrl::SetRange(int lower, int upper) {
  lower_ = lower;
  upper_ = upper;
}

void CSpinButtonCtrl::Step(int delta) {
  if (deltaHandler_ && deltaHandler_(delta)) return;
  if (!buddy_) {
    pos_ = std::clamp(pos_ + delta, lower_, upper_);
    return;
  }
  bool ok = false;
  int value = buddy_->text().toInt(&ok);
  // Text that is no number becomes the lower bound without taking the step: with a range of 1 to
  // 16, an up click leaves 16 at 16 and turns an empty edit into 1. std::clamp needs lower_ not
  // above upper_.
  value = ok ? std::clamp(value + delta, lower_, upper_) : lower_;
  pos_ = value;
  buddy_->setText(QString::number(value));
}

bool ReadIntegerEdit(QLineEdit* edit, int lower, int upper, int* value) {
  bool ok = false;
  const int read = edit->text().toInt(&ok);
  if (!ok || read < lower || read > upper) {
    ShowProgramMessage(QStringLiteral("Please enter an integer between %1 and %2.").arg(lower).arg(upper),
                       ScoreMessageService::kIconExclamation);
    edit->setFocus();
    edit->selectAll();
    return false;
  }
  *value = read;
  return true;
}
