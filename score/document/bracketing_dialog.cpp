/*
 * Shows the staves of a table as rows and edits their bracket, brace and barline groups. A button
 * changes the group bits in table_ for the selected rows, an optional correction repairs them, an
 * optional rebuild derives the barlines from the brackets, and Repaint then copies the bits into
 * the list items, from which the delegate draws. The work is done on the dialog's own copy, and
 * the caller fetches the result after OK.
 */
#include "score/document/bracketing_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/resources.h"
#include "score/engine/score_setup_tables.h"
#include "score/engine/staff_groups.h"
#include "score/model/block_cursor.h"
#include "score/model/score.h"
#include "score/model/score_blocks.h"
#include "score/model/staff_definitions.h"
#include "shell/message_box.h"

namespace {

constexpr unsigned kBracketingTitle = 57344;
constexpr unsigned kGroupError = 118;  // "Error at part %1 (\"%2\")"
const QColor kBracketColor(255, 255, 0), kBraceColor(0, 255, 0), kBarlineColor(255, 255, 255);

// A band of one group kind in a row: filled and framed by its bits (1 inner: the full row height
// with its two sides; 3 first: from its top down, open at the bottom; 5 last: from the row's top,
// open at the top; 7 a group of one: closed; 0 nothing).
void DrawBand(QPainter& p, const QRect& band, const QRect& row, int bits, const QColor& fill, const QColor& line) {
  if (!(bits & staff_group::kIn)) return;
  const bool first = bits & staff_group::kFirst, last = bits & staff_group::kLast;
  // An open end runs to the edge of the row so that the bands of neighbouring rows join. In a row
  // from y 0 to 23 the bracket band spans 2 to 21 for a group of one, 2 to 23 on a first staff and
  // 0 to 23 on an inner one.
  const int top = first ? band.top() : row.top(), bottom = last ? band.bottom() : row.bottom();
  const QRect area(QPoint(band.left(), top), QPoint(band.right(), bottom));
  p.fillRect(area, fill);
  p.setPen(line);
  p.drawLine(area.topLeft(), area.bottomLeft());
  p.drawLine(area.topRight(), area.bottomRight());
  if (first) p.drawLine(area.topLeft(), area.topRight());
  if (last) p.drawLine(area.bottomLeft(), area.bottomRight());
}

}  // namespace

// Paints from back to front: background, bracket, brace, barline strip, then the text. The brace
// lies on top of the bracket band, so their order matters.
void BracketRowDelegate::PaintRow(QPainter* painter, const QRect& row, bool selected, const QPalette& palette,
                                  int groups, int ordinal, const QString& name) {
  QPainter& p = *painter;
  p.save();
  const QColor highlight = palette.color(QPalette::Highlight);
  const QColor text = palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
  p.fillRect(row, selected ? highlight : palette.color(QPalette::Base));
  // In a row 320 pixels wide starting at x 0, the bracket covers 8 to 305, the brace 12 to 301 and
  // the barline strip 311 to 313, clear of the other two.
  const QRect bracket = row.adjusted(8, 2, -8 - 6, -2);
  const QRect brace = row.adjusted(12, 5, -12 - 6, -5);
  const QRect inner = row.adjusted(6, 2, -6, -2);
  const QRect barline(QPoint(inner.right() - 2, inner.top()), QPoint(inner.right(), inner.bottom()));
  // Each kind has three bits in the group word, and the mask with 7 drops those of the other
  // kinds. On a selected row the fill equals the highlight, so only the outlines show the groups.
  DrawBand(p, bracket, row, (groups >> staff_group::kBracket) & 7, selected ? highlight : kBracketColor, text);
  DrawBand(p, brace, row, (groups >> staff_group::kBrace) & 7, selected ? highlight : kBraceColor, text);
  DrawBand(p, barline, row, (groups >> staff_group::kBarline) & 7, selected ? highlight : kBarlineColor, text);
  p.setPen(text);
  const QRect number(row.left(), row.top() + 6, 32, row.height() - 6);
  p.drawText(number, Qt::AlignRight | Qt::AlignTop, QString::number(ordinal + 1));
  // The number ends 32 pixels in and the name starts at 40. The lower bound of 0 keeps the width
  // from going negative in a very narrow row.
  p.drawText(QRect(row.left() + 40, row.top() + 6, std::max(0, row.width() - 40), row.height() - 6),
             Qt::AlignLeft | Qt::AlignTop, name);
  p.restore();
}

void BracketRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  PaintRow(painter, option.rect, option.state & QStyle::State_Selected, option.palette, index.data(kGroupsRole).toInt(),
           index.data(Qt::UserRole).toInt(), index.data(kNameRole).toString());
}

// The height is the same for every row, as the list's uniform item sizes require.
QSize BracketRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
  return QSize(option.rect.width(), kRowHeight);
}

// Copies staff_table::kSize bytes, so the table passed in must hold at least that many. Without a
// score the rows still appear, with numbers made from the staff ids and no names.
CBracketingDlg::CBracketingDlg(CScore* score, int value, const uint8_t* table, QWidget* parent)
    : QDialog(parent), score_(score), value_(value), table_(table, table + staff_table::kSize) {
  setWindowTitle(QStringLiteral("Bracketing Options"));
  setProperty("templateId", kTemplateId);
  list_ = new QListWidget(this);
  list_->setObjectName(QString::number(IDC_LIST));
  list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // The view does not take ownership of its delegate; making the list its parent gets it deleted.
  list_->setItemDelegate(new BracketRowDelegate(list_));
  list_->setUniformItemSizes(true);
  list_->setMinimumSize(320, 8 * BracketRowDelegate::kRowHeight);
  auto* listLabel = new QLabel(QStringLiteral("Part &List:"), this);
  listLabel->setBuddy(list_);

  // Creates a button and records it under its id, which is how Button finds it later. Auto-default
  // is off so that Enter goes to OK even when one of these buttons has the focus.
  auto button = [this](int id, const char* text) {
    auto* b = new QPushButton(QString::fromLatin1(text), this);
    b->setObjectName(QString::number(id));
    b->setAutoDefault(false);
    buttons_.emplace_back(id, b);
    return b;
  };
  auto box = [this](const char* title, QPushButton* a, QPushButton* b) {
    auto* group = new QGroupBox(QString::fromLatin1(title), this);
    auto* layout = new QVBoxLayout(group);
    layout->addWidget(a);
    layout->addWidget(b);
    return group;
  };
  QGroupBox* brackets = box("Brace Group ", button(IDC_BRACKET_SET, "[ Set Sel ]"), button(IDC_BRACKET_CLEAR, "[ Clear Sel ]"));
  QGroupBox* braces = box("Grand Staff Group ", button(IDC_BRACE_SET, "{ Set Sel }"), button(IDC_BRACE_CLEAR, "{ Clear Sel }"));
  QGroupBox* barlines = box("Barline Group ", button(IDC_BARLINE_SET, "| Set Sel |"), button(IDC_BARLINE_CLEAR_ALL, "| Clear All |"));
  QPushButton* clearSelected = button(IDC_CLEAR_SELECTED, "&Clear Selected Parts");
  breakBox_ = new QCheckBox(QStringLiteral("Brea&k Barline by Brackets"), this);
  breakBox_->setObjectName(QString::number(IDC_BREAK_BARLINES));
  correctionBox_ = new QCheckBox(QStringLiteral("Groups &Correction"), this);
  correctionBox_->setObjectName(QString::number(IDC_CORRECTION));
  auto* okCancel = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  okCancel->button(QDialogButtonBox::Ok)->setDefault(true);

  auto* side = new QVBoxLayout;
  side->addWidget(brackets);
  side->addWidget(braces);
  side->addWidget(barlines);
  side->addWidget(breakBox_);
  side->addWidget(clearSelected);
  side->addWidget(correctionBox_);
  side->addStretch();
  auto* grid = new QGridLayout(this);
  grid->addWidget(listLabel, 0, 0);
  grid->addWidget(list_, 1, 0);
  grid->addLayout(side, 1, 1);
  grid->addWidget(okCancel, 2, 0, 1, 2);

  connect(Button(IDC_BRACKET_SET), &QPushButton::clicked, this, [this] { SetGroup(kBracket); });
  connect(Button(IDC_BRACE_SET), &QPushButton::clicked, this, [this] { SetGroup(kBrace); });
  connect(Button(IDC_BARLINE_SET), &QPushButton::clicked, this, [this] { SetGroup(kBarline); });
  // The masks follow the layout of the group word: 0x070 holds the bracket bits, 0x700 the brace
  // bits and 0x007 the barline bits.
  connect(Button(IDC_BRACKET_CLEAR), &QPushButton::clicked, this, [this] { ClearGroup(0x070); });
  connect(Button(IDC_BRACE_CLEAR), &QPushButton::clicked, this, [this] { ClearGroup(0x700); });
  connect(Button(IDC_CLEAR_SELECTED), &QPushButton::clicked, this, [this] { ClearGroup(staff_group::kAllGroupBits); });
  connect(Button(IDC_BARLINE_CLEAR_ALL), &QPushButton::clicked, this, &CBracketingDlg::ClearAllBarlines);
  // The boxes use clicked, which fires only on the user's action. Checking the correction box at
  // the end of the constructor therefore starts no repair.
  connect(breakBox_, &QCheckBox::clicked, this, &CBracketingDlg::OnBreakBarlinesClicked);
  connect(correctionBox_, &QCheckBox::clicked, this, &CBracketingDlg::OnCorrectionClicked);
  connect(list_, &QListWidget::itemSelectionChanged, this, &CBracketingDlg::EnableButtons);
  connect(okCancel, &QDialogButtonBox::accepted, this, &CBracketingDlg::accept);
  connect(okCancel, &QDialogButtonBox::rejected, this, &CBracketingDlg::reject);

  // One row per staff, its ordinal (its place in the part) as item data; marks without their in
  // bit go, but for groups marked by their ends.
  CompleteGroupEnds(table_.data());
  // Has to come after CompleteGroupEnds: a group marked only by its ends would lose those marks
  // here before it could be completed.
  DropGroupMarksWithoutIn(table_.data());
  ScoreHeader* h = score_ ? score_->Bind() : nullptr;
  const BlockCursor* row = h ? CursorRow(h, 0) : nullptr;
  // The part block is used only when the cursor row reaches down to a part; otherwise the rows are
  // built as if there were no score.
  uint8_t* part = row && row->depth >= kDepthPart ? row->partBlock : nullptr;
  for (int i = 0; i < Count(); ++i) {
    const int id = staff_table::Entry(table_.data(), i)[staff_table::kId];
    const int place = part ? StaffTableFindById(part + part_block::kStaffTable, id) : -1;
    // A staff with id 5 at place 2 of the part gets ordinal 2 and is shown as number 3. An id the
    // part does not have stands in for its own ordinal.
    const int ordinal = place >= 0 ? place : id;
    auto* item = new QListWidgetItem(list_);
    item->setData(Qt::UserRole, ordinal);
    item->setData(BracketRowDelegate::kNameRole, part ? GetInstrumentName(part, ordinal, h->instruments) : QString());
  }
  Repaint();
  correctionBox_->setChecked(true);
  EnableButtons();
}

// Null for an id that was not recorded. The callers in this class use the result unchecked, so
// each id they pass needs a button made in the constructor.
QPushButton* CBracketingDlg::Button(int id) const {
  for (const auto& [key, button] : buttons_)
    if (key == id) return button;
  return nullptr;
}

// The count comes from the table's data and bounds the access to its entries, hence the clamp to
// what a table can hold.
int CBracketingDlg::Count() const {
  return std::clamp<int>(staff_table::Count(table_.data()), 0, staff_table::kMaxEntries);
}

// Row numbers in ascending order. They serve directly as table indexes, because the constructor
// adds one item per entry in table order.
std::vector<int> CBracketingDlg::SelectedRows() const {
  std::vector<int> rows;
  for (int i = 0; i < list_->count(); ++i)
    if (list_->item(i)->isSelected()) rows.push_back(i);
  return rows;
}

// The items hold copies of the group bits, so every change to the table needs this call before it
// shows.
void CBracketingDlg::Repaint() {
  for (int i = 0; i < list_->count() && i < Count(); ++i)
    list_->item(i)->setData(BracketRowDelegate::kGroupsRole,
                            GetU16(staff_table::Entry(table_.data(), i), staff_table::kGroups));
  list_->viewport()->update();
}

// The order of the steps matters: the new group goes in first, the correction may alter the
// brackets, and only then are barlines derived from them.
void CBracketingDlg::SetGroup(int kind) {
  const std::vector<int> rows = SelectedRows();
  if (rows.empty()) return;
  SetStaffGroup(table_.data(), staff_group::ShiftOfKind(kind), rows);
  if (correctionBox_->isChecked()) CheckGroups(true);
  // While the break box is on, the barlines follow the brackets whatever kind was set. With it
  // off, only setting a barline group calls for filling in the barlines.
  if (breakBox_->isChecked()) RebuildBarlineGroupsFromBrackets(table_.data());
  else if (kind == kBarline) FillBarlineGroups(table_.data());
  Repaint();
}

void CBracketingDlg::ClearGroup(uint16_t mask) {
  ClearStaffGroupBits(table_.data(), mask, SelectedRows());
  if (correctionBox_->isChecked()) CheckGroups(true);
  // Removing a bracket changes where barlines break, so they are derived again after clearing too.
  if (breakBox_->isChecked()) RebuildBarlineGroupsFromBrackets(table_.data());
  Repaint();
}

// Works on every staff, whatever is selected. No rebuild follows, as EnableButtons keeps this
// button disabled while the barlines are derived from the brackets.
void CBracketingDlg::ClearAllBarlines() {
  std::vector<int> all(static_cast<size_t>(Count()));
  for (int i = 0; i < Count(); ++i) all[static_cast<size_t>(i)] = i;
  ClearStaffGroupBits(table_.data(), 0x007, all);
  Repaint();
}

int CBracketingDlg::CheckGroups(bool fix) {
  const int wrong = CheckBracketBraceGroups(table_.data(), fix);
  // A negative result means no wrong staff was found. With fix the answer is IDOK in any case and
  // no message appears.
  if (fix || wrong < 0) return IDOK;
  // Selecting an item from code leaves other selected rows as they are, so the selection is
  // emptied first.
  list_->clearSelection();
  QListWidgetItem* item = list_->item(wrong);
  if (item) {
    item->setSelected(true);
    list_->scrollToItem(item);
  }
  // A staff with ordinal 2 named "Viola" is reported as part 3 ("Viola"). The name goes in last,
  // so a percent sign with a digit in it is not taken for a placeholder.
  const QString text = LoadResString(kGroupError)
                           .arg(item ? item->data(Qt::UserRole).toInt() + 1 : wrong + 1)
                           .arg(item ? item->data(BracketRowDelegate::kNameRole).toString() : QString());
  return ShowMessageBoxCaption(kBracketingTitle, text, 0, MB_RETRYCANCEL | MB_ICONSTOP, nullptr);
}

// Runs whenever the selection or the break box changes. Both barline buttons are off while
// breaking is on, since the next rebuild from the brackets would replace a barline set by hand.
void CBracketingDlg::EnableButtons() {
  const bool selected = !SelectedRows().empty();
  const bool breaking = breakBox_->isChecked();
  for (int id : {IDC_BRACKET_SET, IDC_BRACE_SET, IDC_BRACKET_CLEAR, IDC_BRACE_CLEAR, IDC_CLEAR_SELECTED})
    Button(id)->setEnabled(selected);
  Button(IDC_BARLINE_SET)->setEnabled(selected && !breaking);
  Button(IDC_BARLINE_CLEAR_ALL)->setEnabled(!breaking);
}

// Switching on derives the barlines at once. Switching off leaves them as they are and only makes
// their buttons available again.
void CBracketingDlg::OnBreakBarlinesClicked() {
  if (breakBox_->isChecked()) {
    RebuildBarlineGroupsFromBrackets(table_.data());
    Repaint();
  }
  EnableButtons();
}

// Switching on repairs the present groups immediately; switching off changes nothing in the table.
void CBracketingDlg::OnCorrectionClicked() {
  if (!correctionBox_->isChecked()) return;
  CheckGroups(true);
  Repaint();
}

void CBracketingDlg::accept() {
  m_bBreakBarlines = breakBox_->isChecked();
  // Checks without repairing, so with the correction box off the user is told of a wrong group
  // instead of having it changed. Cancel in that message closes the whole dialog as rejected.
  const int answer = CheckGroups(false);
  if (answer == IDOK) QDialog::accept();
  else if (answer == IDCANCEL) QDialog::reject();
  // Retry: the dialog stays open on the wrong staff.
}
