/*
 * Asks for a part name in a modal dialog: the caller sets m_strName, showing the dialog copies it
 * into the edit box, and OK copies the text back, cut to 64 characters both ways.
 */
#include "image/document/part_name_dlg.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "platform/ui/modal.h"

CPartNameDlg::CPartNameDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Part Name"));
  setProperty("templateId", kTemplateId);
  edit_ = new QLineEdit(this);
  edit_->setObjectName(QString::number(kEdit));
  edit_->setMaxLength(kMaxLength);
  edit_->setMinimumWidth(240);
  auto* label = new QLabel(QStringLiteral("Part &Name"), this);
  label->setBuddy(edit_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setDefault(true);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QGridLayout(this);
  layout->addWidget(label, 0, 0);
  layout->addWidget(edit_, 0, 1);
  layout->addWidget(buttons, 1, 0, 1, 2);
}

// The text is set here, not in the constructor, because RunPartNameDialog fills m_strName only
// after construction.
void CPartNameDlg::showEvent(QShowEvent* event) {
  edit_->setText(m_strName.left(kMaxLength));
  QDialog::showEvent(event);
}

void CPartNameDlg::accept() {
  // Cancel does not pass here, so m_strName then keeps its old value.
  m_strName = edit_->text().left(kMaxLength);
  QDialog::accept();
}

bool RunPartNameDialog(QString& name) {
  CPartNameDlg dialog;
  dialog.m_strName = name;
  if (RunModal(dialog) != QDialog::Accepted) return false;
  name = dialog.m_strName;
  return true;
}
