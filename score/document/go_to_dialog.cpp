/*
 * Asks for a score part, page or measure to jump to and hands the answer back in the request.
 * RunGoToRequest fills the limits and current numbers, calls OnInitDialog, runs the dialog and
 * copies the results out. The three kinds share one edit field, so each change of kind first
 * stores the typed number in m_nCur and then shows that of the new kind. The chosen kind is a
 * static value that outlives the dialog.
 */
#include "score/document/go_to_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>

#include "platform/ui/modal.h"
#include "score/document/document_services.h"
#include "score/engine/dialog_controls.h"

namespace {

QDialogButtonBox* GoToButtons(QDialog* dialog) {
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
  buttons->button(QDialogButtonBox::Ok)->setDefault(true);
  // QDialog::accept is virtual, so OK arrives in CGoToDlg::accept, which stores the input before
  // closing.
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  return buttons;
}

template <class W>
W* GoToNamed(W* widget, int id) {
  widget->setObjectName(QString::number(id));
  return widget;
}

}  // namespace

int& CGoToDlg::Kind() {
  // One value for all instances, so the next dialog opens with the last kind, even one clicked
  // before a cancel.
  static int kind = kPage;
  return kind;
}

CGoToDlg::CGoToDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Go To ..."));
  setProperty("templateId", kTemplateId);
  uint32_t& bits = DocumentHost().AppModeBits();
  // Bits 8 and 9 can ask for a kind in advance: 0 keeps the last one, 1 to 3 select kinds 0 to 2.
  // With 0x200 the pane is 2 and kind 1, Page, is shown. The bits are cleared after use, so the
  // request holds for one opening only.
  const int pane = static_cast<int>((bits >> 8) & 3);
  if (pane >= 1) {
    Kind() = pane - 1;
    bits &= ~0x300u;
  }
  const char* texts[] = {"&Score Part", "&Page", "&Measure"};
  auto* grid = new QGridLayout(this);
  grid->setHorizontalSpacing(24);
  for (int i = 0; i < 3; ++i) {
    radios_[i] = GoToNamed(new QRadioButton(QString::fromLatin1(texts[i]), this), kFirstRadio + i);
    grid->addWidget(radios_[i], i, 0);
    // Uses clicked, which setChecked does not emit, so ShowKind can check a button without coming
    // back here.
    connect(radios_[i], &QRadioButton::clicked, this, [this, i] { ChooseKind(i); });
  }
  numberLabel_ = GoToNamed(new QLabel(QStringLiteral("&number:"), this), kNumberLabel);
  edit_ = GoToNamed(new QLineEdit(this), kEdit);
  edit_->setMaximumWidth(80);
  numberLabel_->setBuddy(edit_);
  spin_ = GoToNamed(new CSpinButtonCtrl(this), kSpin);
  spin_->SetBuddy(edit_);
  range_ = GoToNamed(new QLabel(this), kRange);
  newView_ = GoToNamed(new QCheckBox(QStringLiteral("Open &target in new view"), this), kNewView);
  grid->addWidget(numberLabel_, 1, 1);
  grid->addWidget(edit_, 1, 2);
  grid->addWidget(spin_, 1, 3);
  grid->addWidget(range_, 2, 2, 1, 2);
  grid->addWidget(newView_, 3, 0, 1, 4);
  grid->addWidget(GoToButtons(this), 4, 0, 1, 4);
}

void CGoToDlg::ShowKind() {
  const int k = Kind();
  radios_[k]->setChecked(true);
  range_->setText(QStringLiteral("%1 ... %2").arg(m_nMin[k]).arg(m_nMax[k]));
  spin_->SetRange(m_nMin[k], m_nMax[k]);
  spin_->SetPos(m_nCur[k]);
  edit_->setText(QString::number(m_nCur[k]));
  update();
}

// Has to run after the m_ fields are filled and before the dialog is shown; the constructor
// displays no numbers.
void CGoToDlg::OnInitDialog() {
  Kind() = std::clamp(Kind(), 0, 2);
  newView_->setEnabled(m_bNewView != 0);
  newView_->setChecked(m_bNewView != 0);
  ShowKind();
}

void CGoToDlg::StoreEdit() {
  const int k = Kind();
  bool ok = false;
  const int value = edit_->text().toInt(&ok);
  // Text that is no number keeps the previous value. Others are brought into range: 40 with limits
  // 1 and 12 becomes 12. The upper limit is raised to the lower one if it is smaller, since
  // std::clamp requires ordered bounds.
  m_nCur[k] = std::clamp(ok ? value : m_nCur[k], m_nMin[k], std::max(m_nMin[k], m_nMax[k]));
}

void CGoToDlg::ChooseKind(int kind) {
  // Must come before Kind() changes, or the typed number would be stored under the new kind.
  StoreEdit();
  Kind() = std::clamp(kind, 0, 2);
  ShowKind();
}

void CGoToDlg::accept() {
  for (int i = 0; i < 3; ++i)
    if (radios_[i]->isChecked()) Kind() = i;
  StoreEdit();
  m_bNewView = newView_->isChecked() ? 1 : 0;
  QDialog::accept();
}

void CGoToDlg::paintEvent(QPaintEvent* event) {
  QDialog::paintEvent(event);
  const QRadioButton* radio = radios_[std::clamp(Kind(), 0, 2)];
  const QRect r = radio->geometry(), l = numberLabel_->geometry();
  QPainter painter(this);
  painter.setPen(palette().color(QPalette::WindowText));
  // Draws a line from the end of the selected button's text to the number label. The size hint is
  // used because the button's cell may be wider than its text.
  painter.drawLine(r.left() + radio->sizeHint().width(), r.center().y(), l.left() - 2, l.center().y());
}

bool RunGoToRequest(GoToRequest& request, QWidget* parent) {
  CGoToDlg dialog(parent);
  dialog.m_nMax[0] = request.partCount;
  dialog.m_nMax[1] = request.pageCount;
  dialog.m_nMax[2] = request.lastMeasure;
  dialog.m_nMin[2] = request.firstMeasure;
  dialog.m_nCur[0] = request.part;
  dialog.m_nCur[1] = request.page;
  dialog.m_nCur[2] = request.measure;
  dialog.m_bNewView = request.newWindowAllowed ? 1 : 0;
  dialog.OnInitDialog();
  // On cancel the request is left as it was.
  if (RunModal(dialog) != QDialog::Accepted) return false;
  request.target = CGoToDlg::Kind();
  request.part = dialog.m_nCur[0];
  request.page = dialog.m_nCur[1];
  request.measure = dialog.m_nCur[2];
  request.newWindow = dialog.m_bNewView != 0;
  return true;
}
