/*
 * Asks in a modal dialog for a repeat count and holds it in m_nRepeats. DoModal copies that field
 * into the edit box before showing the window, so a caller sets it first. Pressing OK reads the
 * box back, and the dialog closes only if the value passes the range check.
 */
#include "score/engine/repeats_dialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

#include "platform/ui/modal.h"
#include "score/engine/ending_hit_test.h"

CRepeatsDlg::CRepeatsDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Repeats"));
  setProperty("templateId", kTemplateId);
  auto* label = new QLabel(QStringLiteral("&Select how many repeats for this ending:"), this);
  edit_ = new QLineEdit(this);
  edit_->setObjectName(QString::number(kEditId));
  // The pattern admits digits only, but also an empty box or 99, so the range is still checked on
  // accept.
  edit_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit_));
  label->setBuddy(edit_);
  m_spin = new CSpinButtonCtrl(this);
  m_spin->setObjectName(QString::number(kSpinId));
  m_spin->SetBuddy(edit_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setDefault(true);
  connect(buttons, &QDialogButtonBox::accepted, this, &CRepeatsDlg::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CRepeatsDlg::reject);
  auto* grid = new QGridLayout(this);
  grid->addWidget(label, 0, 0, 1, 2);
  grid->addWidget(edit_, 1, 0);
  grid->addWidget(m_spin, 1, 1);
  grid->addWidget(buttons, 2, 0, 1, 2);
}

int CRepeatsDlg::InitialCount(const uint8_t* barlineRecord) {
  // A null record counts as 0 and so gives 1, as stored counts 0 and 1 do; a stored 3 stays 3.
  const int count = barlineRecord ? barlineRecord[barline::kEndingCount] : 0;
  return count < 2 ? 1 : count;
}

bool CRepeatsDlg::OnInitDialog() {
  DoDataExchange(false);
  m_spin->SetRange(kMinRepeats, kMaxRepeats);
  return true;
}

int CRepeatsDlg::DoModal() {
  OnInitDialog();
  return RunModal(*this);
}

bool CRepeatsDlg::DoDataExchange(bool save) {
  if (!save) {
    edit_->setText(QString::number(m_nRepeats));
    return true;
  }
  return ReadIntegerEdit(edit_, kMinRepeats, kMaxRepeats, &m_nRepeats);
}

void CRepeatsDlg::accept() {
  if (DoDataExchange(true)) QDialog::accept();
}
