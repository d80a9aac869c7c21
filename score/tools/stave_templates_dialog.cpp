/*
 * Edits a table of staff kinds in a list whose rows show four tab-separated columns. The opener
 * fills m_Kinds before the first show, when OnInitDialog builds the rows. A double-click leads to
 * OpenCellAt, which has the hit cell recorded in editState_ and opens the one line editor over it;
 * CommitEdit reads that column and row back, clamps the number, stores it in m_Kinds and has the
 * row's text rebuilt. Changes stay in m_Kinds, so Cancel has nothing to undo here.
 */
#include "score/tools/stave_templates_dialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <algorithm>

#include "platform/bytes.h"
#include "score/engine/score_setup_tables.h"
#include "score/model/score_blocks.h"
#include "score/tools/column_list_box.h"
#include "shell/message_box.h"

namespace {
// The list's tab stops and the hit test's column edges, in dialog units.
constexpr int kKindStops[4] = {34, 60, 85, 0};
constexpr int kKindTableBytes = 98;
}  // namespace

CStaveTemplatesDlg::CStaveTemplatesDlg(QWidget* parent) : CInPlaceEditDialog(parent) {
  setWindowTitle(QStringLiteral("Stave Templates"));
  // Gives the table its full size at once, so KindCount has bytes to read even before the opener
  // fills it.
  m_Kinds.assign(kKindTableBytes, 0);
  list_ = new CColumnListBox(this);
  list_->setObjectName(QString::number(kListId));
  list_->SetTabStops(3, kKindStops);
  list_->setMinimumWidth(DialogUnitsToPixels(this, 120));
  auto* headings = new QWidget(this);
  const char* const titles[4] = {"Stave ID", "Height", "Lines", "LineDistance"};
  int height = 0;
  for (int i = 0; i < 4; ++i) {
    auto* label = new QLabel(QString::fromLatin1(titles[i]), headings);
    // Heading i stands at the tab stop before it: 0, 34, 60 and 85 dialog units, in line with the
    // list's columns.
    label->move(i == 0 ? 0 : DialogUnitsToPixels(this, kKindStops[i - 1]), 0);
    height = std::max(height, label->sizeHint().height());
  }
  headings->setFixedHeight(height);
  headings->setMinimumWidth(DialogUnitsToPixels(this, 120));
  add_ = new QPushButton(QStringLiteral("&Add"), this);
  add_->setObjectName(QString::number(kAddId));
  add_->setAutoDefault(false);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Vertical, this);
  edit_ = new QLineEdit(this);
  edit_->setObjectName(QString::number(kEditId));
  edit_->hide();
  auto* grid = new QGridLayout(this);
  grid->addWidget(headings, 0, 0);
  grid->addWidget(list_, 1, 0);
  auto* side = new QVBoxLayout;
  side->addWidget(buttons);
  side->addWidget(add_);
  side->addStretch(1);
  grid->addLayout(side, 0, 1, 2, 1);
  connect(buttons, &QDialogButtonBox::accepted, this, &CStaveTemplatesDlg::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(add_, &QPushButton::clicked, this, [this] { OnAdd(); });
  // The signal names the item but not the point, so the mouse position is taken and mapped to the
  // viewport, whose coordinates indexAt expects.
  connect(list_, &QListWidget::itemDoubleClicked, this,
          [this] { OpenCellAt(list_->viewport()->mapFromGlobal(QCursor::pos())); });
  connect(list_, &CColumnListBox::LeftButtonDown, this, [this](QPoint, Qt::KeyboardModifiers) {
    if (Editing()) CommitEdit();
  });
}

int CStaveTemplatesDlg::KindCount() const { return staff_kinds::Count(m_Kinds.data()); }

// Tests the editor's own hidden flag, not its visibility, so the answer does not depend on whether
// the dialog is on screen.
bool CStaveTemplatesDlg::Editing() const { return !edit_->isHidden(); }

void CStaveTemplatesDlg::showEvent(QShowEvent* event) {
  CInPlaceEditDialog::showEvent(event);
  OnInitDialog();
}

void CStaveTemplatesDlg::OnInitDialog() {
  // A dialog can be shown more than once; the rows are built the first time only.
  if (initialised_) return;
  initialised_ = true;
  list_->ResetContent();
  for (int i = 0; i < KindCount(); ++i) list_->AddString(GetItemText(i));
  add_->setEnabled(KindCount() < kMaxStaffKinds);
}

QString CStaveTemplatesDlg::GetItemText(int row) {
  const uint8_t* k = m_Kinds.data();
  return QStringLiteral("%1\t%2\t%3\t%4")
      .arg(row + 1)
      .arg(staff_kinds::Get(k, row, staff_kinds::kHeight))
      .arg(staff_kinds::Get(k, row, staff_kinds::kLines))
      .arg(staff_kinds::Get(k, row, staff_kinds::kSpacing));
}

void CStaveTemplatesDlg::OpenCellAt(QPoint inList) {
  const int row = list_->indexAt(inList).row();
  if (row < 0 || row >= KindCount()) return;
  list_->setCurrentRow(row);
  QRect cell;
  const int column = HitTestListColumn(list_, kKindStops, editState_, &cell, true, inList);
  const uint8_t* k = m_Kinds.data();
  // A kind with line distance 0 lets only its height be edited.
  const int spacing = staff_kinds::Get(k, row, staff_kinds::kSpacing);
  switch (column) {
    case kHeight: m_nValue = staff_kinds::Get(k, row, staff_kinds::kHeight); break;
    case kLines:
      if (spacing == 0) return;
      m_nValue = staff_kinds::Get(k, row, staff_kinds::kLines);
      break;
    case kLineDistance:
      if (spacing == 0) return;
      m_nValue = spacing;
      break;
    default: return;
  }
  edit_->setText(QString::number(m_nValue));
  BeginInPlaceEdit(list_, edit_, cell);
}

bool CStaveTemplatesDlg::CommitEdit() {
  bool ok = false;
  const int value = edit_->text().trimmed().toInt(&ok);
  // Text that is no number leaves the editor open and the table unchanged.
  if (!ok) {
    ShowMessageBoxCaption(57344, QStringLiteral("Please enter an integer."), 0, MB_ICONEXCLAMATION, nullptr);
    edit_->setFocus();
    return false;
  }
  m_nValue = value;
  const int column = editState_[0], row = editState_[1];
  if (row >= 0 && row < KindCount()) {
    const size_t at = static_cast<size_t>(staff_kinds::KindOffset(row));
    switch (column) {
      // Out-of-range numbers are pulled to the nearest limit without a message: a height of 500 is
      // stored as 300, 0 as 1. m_nValue keeps the number as typed.
      case kHeight: Put16(m_Kinds.data(), at + staff_kinds::kHeight, std::clamp(value, 1, 300)); break;
      case kLines: Put16(m_Kinds.data(), at + staff_kinds::kLines, std::clamp(value, 1, 8)); break;
      case kLineDistance: Put16(m_Kinds.data(), at + staff_kinds::kSpacing, std::clamp(value, 1, 100)); break;
      default: break;
    }
  }
  EndInPlaceEdit(list_, edit_, column, row);
  return true;
}

void CStaveTemplatesDlg::OnAdd() {
  if (KindCount() >= kMaxStaffKinds) return;
  const int n = StaffKindTableAddDefault(m_Kinds.data());
  // A negative result adds no row, which keeps list rows and kinds in step.
  if (n >= 0) list_->AddString(GetItemText(n));
  add_->setEnabled(KindCount() < kMaxStaffKinds);
}

void CStaveTemplatesDlg::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && Editing()) CommitEdit();
  CInPlaceEditDialog::mousePressEvent(event);
}

void CStaveTemplatesDlg::accept() {
  // OK during an edit goes to the cell and leaves the dialog open; it takes another OK to close
  // it.
  if (Editing()) {
    CommitEdit();
    return;
  }
  QDialog::accept();
}
