/*
 * Edits one integer and hands it back only after it passes a range check. The constructor shows
 * the given distance, and OK runs accept(), which fills the member before the dialog closes, so
 * Distance() still gives the starting value after Cancel.
 */
#include "score/document/join_voices_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "score/engine/repeats_dialog.h"

CJoinVoicesDlg::CJoinVoicesDlg(int distance, QWidget* parent) : QDialog(parent), m_nDistance(distance) {
  setWindowTitle(QStringLiteral("Join Voices"));
  setProperty("templateId", kTemplateId);
  auto* label = new QLabel(QStringLiteral("Set maximum horizontal distance for offset voices to be joined (1-20)."), this);
  label->setWordWrap(true);
  edit_ = new QLineEdit(QString::number(distance), this);
  edit_->setObjectName(QString::number(kEditId));
  // Blocks letters while typing but lets through an empty text, a lone minus or 99; the range is
  // checked in accept().
  edit_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("-?[0-9]*")), edit_));
  edit_->selectAll();
  label->setBuddy(edit_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setDefault(true);
  connect(buttons, &QDialogButtonBox::accepted, this, &CJoinVoicesDlg::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CJoinVoicesDlg::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(label);
  layout->addWidget(edit_);
  layout->addWidget(buttons);
}

void CJoinVoicesDlg::accept() {
  // A false result leaves the dialog open.
  if (ReadIntegerEdit(edit_, kMinDistance, kMaxDistance, &m_nDistance)) QDialog::accept();
}
