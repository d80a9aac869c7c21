/*
 * Asks for one or two numbers, with title, labels and layout chosen by the template id, and
 * returns them as 16-bit values. The fields take more than their arrows offer, so a typed or
 * preset number can lie outside the arrows' range. On OK, pending text is turned into values
 * first, and for template 148 these are then tested before the dialog may close.
 */
#include "score/engine/tool_value_dialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <algorithm>

#include "platform/resources.h"
#include "shell/message_box.h"
#include "platform/text.h"

namespace {
constexpr int kSpinMax127 = 127;
constexpr int kSpinMax64 = 64;
constexpr int kTypedMax = 32767;
constexpr unsigned kRangeMessage = 24940;  // "Enter a whole number from %d to %d."
}  // namespace

ToolValueSpin::ToolValueSpin(int spinMax, QWidget* parent) : QSpinBox(parent), spinMax_(spinMax) {
  // Wider than the arrows' range so that typing is not held to spinMax. It also bounds preset
  // values: 40000 would show as 32767.
  setRange(0, kTypedMax);
  setButtonSymbols(QAbstractSpinBox::UpDownArrows);
}

// A number beyond the arrows' range is pulled back by the next step: with spinMax 64, a step up
// from 200 gives 64, and a step down from 0 gives 1.
void ToolValueSpin::stepBy(int steps) { setValue(std::clamp(value() + steps, 1, spinMax_)); }

CToolValueDialog::CToolValueDialog(int templateId, uint16_t first, uint16_t second, QWidget* parent)
    : QDialog(parent), templateId_(templateId) {
  auto* grid = new QGridLayout(this);
  auto addEdit = [&](const QString& label, int controlId, int spinMax, int row, int column, uint16_t value) {
    auto* edit = new ToolValueSpin(spinMax, this);
    edit->setObjectName(QString::number(controlId));
    edit->setValue(value);
    auto* text = new QLabel(label, this);
    text->setBuddy(edit);
    grid->addWidget(text, row, column);
    grid->addWidget(edit, row, column + 1);
    return edit;
  };
  // Each case must set first_, which has no initial value and is used below. Case 146 leaves
  // second_ null.
  switch (templateId) {
    case 146:
      setWindowTitle(QStringLiteral("Multiple-measure Rest"));
      first_ = addEdit(QStringLiteral("Measure &Count:"), 1152, kSpinMax127, 0, 0, first);
      break;
    case 147:
      setWindowTitle(QStringLiteral("Time Signature"));
      first_ = addEdit(QStringLiteral("&Numerator:"), 1152, kSpinMax64, 0, 0, first);
      second_ = addEdit(QStringLiteral("&Denominator:"), 1153, kSpinMax64, 1, 0, second);
      break;
    default:
      setWindowTitle(QStringLiteral("Rhythmic Groups"));
      first_ = addEdit(QStringLiteral("&Divisions"), 1152, kSpinMax64, 0, 0, first);
      grid->addWidget(new QLabel(QStringLiteral(":"), this), 0, 2);
      second_ = addEdit(QStringLiteral("&Value"), 1153, kSpinMax64, 0, 3, second);
      break;
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // Row 2 lies below both layouts, and five columns cover the widest one, where the second label
  // and edit take columns 3 and 4.
  grid->addWidget(buttons, 2, 0, 1, 5);
  first_->setFocus();
}

uint16_t CToolValueDialog::First() const { return static_cast<uint16_t>(first_->value()); }
uint16_t CToolValueDialog::Second() const { return second_ ? static_cast<uint16_t>(second_->value()) : 0; }

// Every id but 1153 gives the first edit; 1153 gives null under template 146.
ToolValueSpin* CToolValueDialog::Edit(int controlId) const { return controlId == 1153 ? second_ : first_; }

void CToolValueDialog::accept() {
  // Typed text the spin box has not taken yet counts as typed.
  for (ToolValueSpin* edit : {first_, second_}) {
    if (edit) edit->interpretText();
  }
  // Only the Rhythmic Groups values are checked against their range.
  if (templateId_ == 148) {
    for (ToolValueSpin* edit : {first_, second_}) {
      if (edit->value() < 1 || edit->value() > kSpinMax64) {
        const std::string text = FormatPattern(LoadResString8(kRangeMessage), {1, kSpinMax64});
        CMessageBoxDlg box(this);
        box.ShowPlain(QString(), FromCp1252(text), MB_OK | MB_ICONEXCLAMATION);
        edit->setFocus();
        edit->selectAll();
        // Leaving before QDialog::accept keeps the dialog open at the first value out of range.
        return;
      }
    }
  }
  QDialog::accept();
}
