/*
 * Every edit works on pattern_, a copy of the caller's pattern, and the list and spin boxes are
 * redrawn from it afterwards. A handler makes the row shown in the list current in pattern_ where
 * needed, changes pattern_, then calls RefillPatternList, which rebuilds the rows, picks one
 * through SelectRow and ends in UpdateControls. Signals are blocked while the code itself changes
 * the list or the spin boxes, so that a refresh is not taken for a user's edit. Measures count
 * from 0 in the pattern and from 1 on screen, so the handlers subtract one and UpdateControls adds
 * one. The caller's pattern is written back after OK.
 */
#include "playback/links/automatic_drum_track_dlg.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/resources.h"
#include "platform/ui/modal.h"
#include "platform/text.h"

namespace {

constexpr unsigned kColumnTitles[4] = {61498, 61497, 61496, 61495};
constexpr int kColumnWidths[4] = {130, 100, 50, 58};
constexpr int kTabStopChars = 10;  // 40 dialog units: ten average characters
constexpr int kLastMeasureShown = CDrumPattern::kLastMeasure + 1;

// A library row, ordered by the column the list is sorted by.
class StyleRow : public QTreeWidgetItem {
 public:
  using QTreeWidgetItem::QTreeWidgetItem;
  // Beats and measures are compared as numbers, so 9 comes before 10, which text order would
  // reverse. Text that is not a number counts as 0.
  bool operator<(const QTreeWidgetItem& other) const override {
    const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
    const QString a = text(column).toUpper(), b = other.text(column).toUpper();
    if (column == CAutomaticDrumTrackDlg::kBeatsColumn || column == CAutomaticDrumTrackDlg::kMeasuresColumn)
      return a.toInt() < b.toInt();
    return ToCp1252(a) < ToCp1252(b);
  }
};

// The pattern list's rows: the range, then the name at the tab stop.
class TabStopDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // The style draws the row without its text, so background and selection look native; the text
  // then goes on top in two pieces, split at the first tab.
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem plain = option;
    initStyleOption(&plain, index);
    const QString text = plain.text;
    // With the text left in, the style would draw it as well, under the two pieces below.
    plain.text.clear();
    QStyle* style = plain.widget ? plain.widget->style() : nullptr;
    if (style) style->drawControl(QStyle::CE_ItemViewItem, &plain, painter, plain.widget);
    const qsizetype tab = text.indexOf('\t');
    const QRect r = option.rect.adjusted(3, 0, -3, 0);
    // With an average character width of 6 pixels the stop is 60, so the name starts 63 pixels
    // from the row's left edge, the margin of 3 included.
    const int stop = option.fontMetrics.averageCharWidth() * kTabStopChars;
    painter->save();
    painter->setPen(option.palette.color(option.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
    painter->drawText(r, Qt::AlignLeft | Qt::AlignVCenter, tab < 0 ? text : text.left(tab));
    if (tab >= 0) painter->drawText(r.adjusted(stop, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text.mid(tab + 1));
    painter->restore();
  }
};

// The object name is the control id in decimal; button() finds the widget again by it.
QPushButton* MakeButton(QWidget* parent, int id, const QString& text) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(QString::number(id));
  b->setAutoDefault(false);
  return b;
}

QSpinBox* MakeSpin(QWidget* parent, int id) {
  auto* s = new QSpinBox(parent);
  s->setObjectName(QString::number(id));
  // With tracking on, typing 12 could report 1 first, and OnBeginChanged would move the style
  // there before the second digit came.
  s->setKeyboardTracking(false);  // a typed number acts when it is complete
  return s;
}

}  // namespace

CAutomaticDrumTrackDlg::CAutomaticDrumTrackDlg(const CDrumPattern& pattern, QWidget* parent)
    : QDialog(parent), pattern_(pattern) {
  setWindowTitle(QStringLiteral("Automatic Drum Track"));
  library_ = new QTreeWidget(this);
  library_->setObjectName(QString::number(kLibraryId));
  library_->setRootIsDecorated(false);
  library_->setSelectionMode(QAbstractItemView::SingleSelection);
  library_->setColumnCount(4);
  QStringList titles;
  for (unsigned id : kColumnTitles) titles << LoadResString(id);
  library_->setHeaderLabels(titles);
  for (int c = 0; c < 4; ++c) {
    library_->setColumnWidth(c, kColumnWidths[c]);
    library_->headerItem()->setTextAlignment(c, c == kNameColumn ? Qt::AlignLeft : Qt::AlignHCenter);
  }
  library_->header()->setSectionsClickable(true);
  connect(library_->header(), &QHeaderView::sectionClicked, this, [this](int column) { SortLibrary(column); });

  from_ = MakeSpin(this, kFromMeasureId);
  from_->setRange(1, kLastMeasureShown);
  from_->setValue(1);
  list_ = new QListWidget(this);
  list_->setObjectName(QString::number(kPatternId));
  // The view does not take ownership of a delegate, so the list is made its parent to have it
  // deleted.
  list_->setItemDelegate(new TabStopDelegate(list_));
  begin_ = MakeSpin(this, kBeginId);
  end_ = MakeSpin(this, kEndId);

  auto* insertRow = new QHBoxLayout;
  insertRow->addWidget(MakeButton(this, kInsertId, QStringLiteral("Insert")));
  insertRow->addWidget(new QLabel(QStringLiteral("from measure no."), this));
  insertRow->addWidget(from_);
  insertRow->addWidget(MakeButton(this, kInsertSilenceId, QStringLiteral("Insert Silents")));
  insertRow->addStretch();
  auto* side = new QGridLayout;
  side->addWidget(MakeButton(this, kDeleteId, QStringLiteral("X")), 0, 0, 1, 2);
  side->addWidget(new QLabel(QStringLiteral("Begin:"), this), 1, 0);
  side->addWidget(begin_, 1, 1);
  side->addWidget(new QLabel(QStringLiteral("End:"), this), 2, 0);
  side->addWidget(end_, 2, 1);
  side->addWidget(MakeButton(this, kSwapPreviousId, QStringLiteral("Swap with prev.")), 3, 0, 1, 2);
  side->addWidget(MakeButton(this, kSwapNextId, QStringLiteral("Swap with next")), 4, 0, 1, 2);
  side->addWidget(MakeButton(this, kDeleteAllId, QStringLiteral("Delete all")), 5, 0, 1, 2);
  side->setRowStretch(6, 1);
  auto* patternRow = new QHBoxLayout;
  patternRow->addWidget(list_, 1);
  patternRow->addLayout(side);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(library_);
  layout->addLayout(insertRow);
  layout->addLayout(patternRow);
  layout->addWidget(buttons);
  resize(480, 460);

  // The lookups by id need the buttons to exist as descendants of the dialog, so these connections
  // follow their creation.
  connect(button(kInsertId), &QPushButton::clicked, this, [this] { OnInsert(); });
  connect(button(kInsertSilenceId), &QPushButton::clicked, this, [this] { OnInsertSilence(); });
  connect(button(kDeleteId), &QPushButton::clicked, this, [this] { OnDelete(); });
  connect(button(kDeleteAllId), &QPushButton::clicked, this, [this] { OnDeleteAll(); });
  connect(button(kSwapPreviousId), &QPushButton::clicked, this, [this] { OnSwap(-1); });
  connect(button(kSwapNextId), &QPushButton::clicked, this, [this] { OnSwap(1); });
  // This runs for a row the user picks; SelectRow blocks the signal and selects in the pattern
  // itself.
  connect(list_, &QListWidget::currentRowChanged, this, [this](int row) {
    pattern_.SelectIndex(row);
    UpdateControls();
  });
  connect(begin_, qOverload<int>(&QSpinBox::valueChanged), this, [this](int b) { OnBeginChanged(b); });
  connect(end_, qOverload<int>(&QSpinBox::valueChanged), this, [this](int e) { OnEndChanged(e); });

  FillLibrary();
  // Normalising comes before the first refill, so the rows and the limits of the spin boxes are
  // taken from the normalised pattern.
  pattern_.Normalize(true);
  RefillPatternList(0);
  started_ = true;
}

// The search covers type and name, so an id that belongs to another kind of control, such as
// kLibraryId, gives null.
QPushButton* CAutomaticDrumTrackDlg::button(ControlId id) const {
  return findChild<QPushButton*>(QString::number(id));
}

void CAutomaticDrumTrackDlg::FillLibrary() {
  for (const QString& name : ListDrumStyleNames()) {
    CDrumData style;
    style.SetName(ToCp1252(name));
    // A style that fails to load gets no row; the rest of the library is still listed.
    if (!style.Load(false)) continue;
    auto* row = new StyleRow(library_);
    row->setText(kNameColumn, name);
    row->setText(kStyleColumn, QString::fromLatin1(GetDrumGenreName(style.genre)));
    row->setText(kBeatsColumn, QString::number(style.beats));
    row->setText(kMeasuresColumn, QString::number(style.length));
    // The row is already in the tree, so the count less one is its own place in load order: 0 for
    // the first. Later sorting leaves this number unchanged.
    row->setData(kNameColumn, Qt::UserRole, library_->topLevelItemCount() - 1);
    for (int c = kStyleColumn; c <= kMeasuresColumn; ++c) row->setTextAlignment(c, Qt::AlignHCenter);
  }
  SortLibrary(kNameColumn);
  // The first style is the chosen one from the start: Insert takes the row that looks current.
  if (library_->topLevelItemCount() > 0) library_->setCurrentItem(library_->topLevelItem(0));
}

// The order is ascending each time; a second click on the same header does not reverse it.
void CAutomaticDrumTrackDlg::SortLibrary(int column) { library_->sortItems(column, Qt::AscendingOrder); }

// Keeps the list's row and the pattern's current item in step. With the list's signals blocked,
// UpdateControls does not run from here, so callers must call it afterwards.
void CAutomaticDrumTrackDlg::SelectRow(int row) {
  const QSignalBlocker block(list_);
  list_->setCurrentRow(row);
  pattern_.SelectIndex(row);
}

void CAutomaticDrumTrackDlg::RefillPatternList(int step) {
  // This must be read before the list is cleared. No current row (-1) counts as row 0.
  const int kept = std::max(0, list_->currentRow());
  {
    // Clearing would otherwise report row changes, and their handler would alter the pattern's
    // selection in the middle of the rebuild.
    const QSignalBlocker block(list_);
    list_->clear();
    for (const CDrumData& item : pattern_.Items()) list_->addItem(FromCp1252(item.FormatListText()));
  }
  const int last = list_->count() - 1;
  // If the last of three rows is deleted, kept is 2 and last is 1, so row 1 is selected. A swap
  // with the next from row 1 passes step 1 and lands on row 2. For an empty list last is -1 and
  // the clamp gives 0.
  SelectRow(std::clamp(std::min(kept, last) + step, 0, std::max(0, last)));
  UpdateControls();
}

void CAutomaticDrumTrackDlg::UpdateControls() {
  // Setting a range can clamp the value and so emit valueChanged, as can setting the value;
  // unblocked, this would run OnBeginChanged or OnEndChanged and edit the pattern during a
  // refresh.
  const QSignalBlocker blockBegin(begin_), blockEnd(end_);
  const CDrumData* current = pattern_.Current();
  // An item without a name is a silence. It has no begin or end to edit, so both boxes disappear,
  // as they do when nothing is current.
  if (!current || current->GetName().empty()) {
    begin_->setEnabled(false);
    end_->setEnabled(false);
    begin_->hide();
    end_->hide();
    return;
  }
  const int endLimit = pattern_.GetEndLimit() + 1;
  begin_->setEnabled(true);
  begin_->show();
  begin_->setRange(pattern_.GetBeginLimit() + 1, endLimit);
  // A style with an open end has no last measure to show, so only its begin can be edited.
  if (current->rangeEnd == CDrumPattern::kOpenEnd) {
    end_->setEnabled(false);
    end_->hide();
  } else {
    end_->setEnabled(true);
    end_->show();
    // The end may equal the begin: rangeStart 4 and rangeEnd 4 show as 5 and 5, a single measure.
    // The range is set before the value, which would otherwise be clamped to the limits of the
    // style shown before.
    end_->setRange(current->rangeStart + 1, endLimit);
    end_->setValue(current->rangeEnd + 1);
  }
  begin_->setValue(current->rangeStart + 1);
  button(kSwapPreviousId)->setEnabled(!pattern_.IsCurrentFirst());
  button(kSwapNextId)->setEnabled(!pattern_.IsCurrentLastOrNone());
}

void CAutomaticDrumTrackDlg::OnInsert() {
  const QTreeWidgetItem* row = library_->currentItem();
  if (!row) return;
  // Measure 1 on screen is passed as 0. The refill keeps the row number, not the inserted item, so
  // the new style need not be the selected one.
  pattern_.InsertStyle(ToCp1252(row->text(kNameColumn)), from_->value() - 1);
  RefillPatternList(0);
}

void CAutomaticDrumTrackDlg::OnInsertSilence() {
  // The empty name makes the item a silence; UpdateControls recognises it by that.
  pattern_.InsertStyle(std::string(), from_->value() - 1);
  RefillPatternList(0);
}

void CAutomaticDrumTrackDlg::OnDelete() {
  // The visible row decides what is deleted, whatever item the pattern holds as current.
  pattern_.SelectIndex(list_->currentRow());
  pattern_.DeleteCurrent();
  RefillPatternList(0);
}

void CAutomaticDrumTrackDlg::OnDeleteAll() {
  pattern_.Clear();
  RefillPatternList(0);
}

void CAutomaticDrumTrackDlg::OnSwap(int step) {
  pattern_.SelectIndex(list_->currentRow());
  // The step is applied after a successful swap, so the selection follows the moved item: from row
  // 2, a swap with the previous selects row 1. A refused swap leaves list and selection alone.
  if (step < 0 ? pattern_.SwapWithPrevious() : pattern_.SwapWithNext()) RefillPatternList(step);
}

void CAutomaticDrumTrackDlg::OnBeginChanged(int begin) {
  if (!started_ || !pattern_.Current()) return;
  const int32_t start = begin - 1;
  pattern_.MoveCurrentBegin(start);
  // The refill keeps the old row number, but the moved style may now stand in another row. It is
  // therefore looked up by its new start: 5 in the box is searched as 4. If no item starts there,
  // the kept row stays selected.
  RefillPatternList(0);
  const auto& items = pattern_.Items();
  const auto moved = std::find_if(items.begin(), items.end(), [start](const CDrumData& d) { return d.rangeStart == start; });
  if (moved != items.end()) SelectRow(static_cast<int>(moved - items.begin()));
  // Needed again because SelectRow may have changed the current item after the refill set the
  // controls.
  UpdateControls();
}

void CAutomaticDrumTrackDlg::OnEndChanged(int end) {
  if (!started_ || !pattern_.Current()) return;
  pattern_.MoveCurrentEnd(end - 1);
  RefillPatternList(0);
}

bool RunAutomaticDrumTrackDialog(CDrumPattern& pattern, QWidget* parent) {
  CAutomaticDrumTrackDlg dialog(pattern, parent);
  if (RunModal(dialog) != QDialog::Accepted) return false;
  // The assignment copies the result while the dialog, which owns it, still exists. Any result
  // other than Accepted leaves the caller's pattern untouched.
  pattern = dialog.pattern();
  return true;
}
