/*
 * Draws tab-separated list rows in columns and tells the owner when the visible rows may have
 * moved. Each row added through InsertString has a record, stored by item pointer, which DrawRow
 * combines with the column settings to choose colours. The delegate sends all row painting to
 * DrawRow, which uses the owner's painter instead when one is set. Tab stops are converted from
 * dialog units to pixels once, in SetTabStops, so the list should already be inside its dialog
 * with the final font. HitTestListColumn works separately on any list widget and converts its
 * stops on each call.
 */
#include "score/tools/column_list_box.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

#include "platform/ui/draw_context.h"

namespace {

// Marks items that were given a record; rows added directly through QListWidget lack it and are
// treated as having none.
constexpr int kRecordRole = Qt::UserRole + 40;

// Rows drawn by the list itself (its columns, or the owner's row painter).
class ColumnDelegate final : public QStyledItemDelegate {
 public:
  // The list is the parent because a Qt view does not take ownership of its delegate.
  explicit ColumnDelegate(CColumnListBox* list) : QStyledItemDelegate(list), list_(list) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const bool selected = option.state & QStyle::State_Selected;
    const bool focus = option.state & QStyle::State_HasFocus;
    list_->DrawRow(*painter, option.rect, index.row(), selected, focus);
  }
  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
    // The width is nominal, so long texts never widen the rows; the height is one line of the
    // list's font.
    return QSize(1, list_->fontMetrics().height());
  }

 private:
  CColumnListBox* list_;
};

int ScrollCodeOfKey(int key) {
  switch (key) {
    case Qt::Key_PageUp: return scroll_code::kPageUp;
    case Qt::Key_PageDown: return scroll_code::kPageDown;
    case Qt::Key_End: return scroll_code::kBottom;
    case Qt::Key_Home: return scroll_code::kTop;
    case Qt::Key_Up: return scroll_code::kLineUp;
    case Qt::Key_Down: return scroll_code::kLineDown;
    // Other keys go out as their Qt key value, so receivers must expect codes outside scroll_code.
    default: return key;
  }
}

}  // namespace

int DialogBaseUnitX(const QWidget* dialog) {
  const QFontMetrics metrics = dialog ? dialog->fontMetrics() : QFontMetrics(QFont());
  // The Windows average: the width of the 52 letters, halved and rounded, over 26.
  const int letters = metrics.horizontalAdvance(
      QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  // With letters 312 pixels wide: 312 / 26 = 12, and (12 + 1) / 2 = 6. The minimum of 1 keeps a
  // degenerate font from collapsing all the stops to zero.
  return std::max(1, (letters / 26 + 1) / 2);
}

// With a base unit of 6, 10 units give 10 * 6 / 4 = 15 pixels.
int DialogUnitsToPixels(const QWidget* dialog, int n) { return MulDiv(n, DialogBaseUnitX(dialog), 4); }

QString FitTextWithEllipsis(const QFontMetrics& metrics, int width, int gap, const QString& text) {
  const int available = width - gap;
  // This comes before the width test because a gap wider than the cell makes `available` negative,
  // and an empty cell would then show "...".
  if (text.isEmpty()) return text;
  if (metrics.horizontalAdvance(text) <= available) return text;
  const QString dots = QStringLiteral("...");
  int keep = 0;
  while (keep < text.size() && metrics.horizontalAdvance(text.left(keep + 1) + dots) <= available) ++keep;
  return text.left(keep) + dots;
}

CColumnListBox::CColumnListBox(QWidget* parent) : QListWidget(parent) {
  setItemDelegate(new ColumnDelegate(this));
  // Lets Qt measure one row for all, which holds because sizeHint does not depend on the row.
  setUniformItemSizes(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, [this](int action) {
    const int code = action == QAbstractSlider::SliderSingleStepSub   ? scroll_code::kLineUp
                     : action == QAbstractSlider::SliderSingleStepAdd ? scroll_code::kLineDown
                     : action == QAbstractSlider::SliderPageStepSub   ? scroll_code::kPageUp
                     : action == QAbstractSlider::SliderPageStepAdd   ? scroll_code::kPageDown
                     : action == QAbstractSlider::SliderToMinimum     ? scroll_code::kTop
                     : action == QAbstractSlider::SliderToMaximum     ? scroll_code::kBottom
                                                                      : scroll_code::kThumbTrack;
    // Qt emits actionTriggered before value() changes, so the new position has to be read from
    // sliderPosition().
    emit VerticalScroll(code, verticalScrollBar()->sliderPosition());
  });
  connect(verticalScrollBar(), &QScrollBar::sliderReleased, this,
          [this] { emit VerticalScroll(scroll_code::kEndScroll, verticalScrollBar()->value()); });
  // A selection change is sent as a line-up with position 0, which is not the real scroll offset.
  connect(this, &QListWidget::currentRowChanged, this, [this] { emit VerticalScroll(scroll_code::kLineUp, 0); });
}

// Empties the list while records_ still exists; the base destructor runs only after this class's
// members are gone.
CColumnListBox::~CColumnListBox() { ResetContent(); }

void CColumnListBox::AttachRecord(QListWidgetItem* item) {
  ColumnListItem record;
  record.colour = FromQColor(palette().color(QPalette::Text));
  // Keyed by item rather than row, so inserting or deleting rows needs no renumbering. The text
  // colour is taken from the palette now and does not follow later palette changes.
  records_[item] = record;
  item->setData(kRecordRole, true);
}

// The pointer stays valid while other rows are added, but not after this row is deleted or
// replaced or the list is reset.
ColumnListItem* CColumnListBox::Record(int row) {
  QListWidgetItem* it = row >= 0 ? item(row) : nullptr;
  if (!it || !it->data(kRecordRole).toBool()) return nullptr;
  auto found = records_.find(it);
  return found == records_.end() ? nullptr : &found->second;
}

int CColumnListBox::AddString(const QString& text) { return InsertString(-1, text); }

int CColumnListBox::InsertString(int index, const QString& text) {
  // An index equal to count() is accepted and appends, as -1 does.
  if (index < -1 || index > count()) return kListError;
  const int at = index == -1 ? count() : index;
  auto* it = new QListWidgetItem(text);
  insertItem(at, it);
  AttachRecord(it);
  return at;
}

int CColumnListBox::DeleteString(int row) {
  if (!Record(row)) return kListError;
  QListWidgetItem* it = takeItem(row);
  // takeItem hands ownership to the caller, so the item is deleted here. Its record must go too,
  // or a later item at the same address could find the stale entry.
  records_.erase(it);
  delete it;
  return count();
}

void CColumnListBox::ResetContent() {
  records_.clear();
  clear();
}

int CColumnListBox::SetTabStops(int n, const int* stops) {
  if (n < 0 || (n > 0 && !stops)) return 0;
  const QWidget* dialog = window();
  stops_.clear();
  for (int i = 0; i < n; ++i) stops_.push_back(DialogUnitsToPixels(dialog, stops[i]));
  ListColumn column;
  column.colour = FromQColor(palette().color(QPalette::Text));
  // Three stops make four columns. Colours and enabled flags set earlier through Column() are
  // reset, so set them after the stops. With n = 0 the stops are cleared and DrawRow draws each
  // text whole.
  columns_.assign(static_cast<size_t>(n) + 1, column);
  viewport()->update();
  return 1;
}

int CColumnListBox::SetItemColour(int row, COLORREF colour) {
  ColumnListItem* record = Record(row);
  if (!record) return -1;
  record->colour = colour;
  viewport()->update(visualItemRect(item(row)));
  return row;
}

int CColumnListBox::ReplaceItemText(int row, const QString& text) {
  if (row < 0 || row >= count()) return -1;
  const int selected = currentRow();
  ColumnListItem* record = Record(row);
  // The colour is copied out because the record is erased together with the old item.
  const COLORREF colour = record ? record->colour : FromQColor(palette().color(QPalette::Text));
  const int top = verticalScrollBar()->value();
  setUpdatesEnabled(false);
  // In a scrolling list the new row goes in before the old one leaves, so the scroll range never
  // shrinks and clamps the position. Otherwise the old row leaves first, so that a temporary extra
  // row cannot bring up a scroll bar.
  if (verticalScrollBar()->maximum() > 0) {
    InsertString(row, text);
    if (QListWidgetItem* old = takeItem(row + 1)) {
      records_.erase(old);
      delete old;
    }
  } else {
    if (QListWidgetItem* old = takeItem(row)) {
      records_.erase(old);
      delete old;
    }
    InsertString(row, text);
  }
  SetItemColour(row, colour);
  // Inserting and taking rows can move the current row. The scroll value is restored after it,
  // because setCurrentRow may scroll.
  if (selected >= 0) setCurrentRow(selected);
  verticalScrollBar()->setValue(top);
  setUpdatesEnabled(true);
  viewport()->update();
  return row;
}

QColor CColumnListBox::BackgroundColour() const {
  return palette().color(backgroundColourIndex == 15 ? QPalette::Button : QPalette::Base);
}

QColor CColumnListBox::CellTextColour(const ColumnListItem& record, int column, bool selected) const {
  const QColor grey = palette().color(QPalette::Disabled, QPalette::Text);
  if (!isEnabled()) return grey;
  // A column outside the table, or any column before SetTabStops, counts as black and enabled.
  const ListColumn fallback;
  const ListColumn& c = column >= 0 && column < ColumnCount() ? columns_[static_cast<size_t>(column)] : fallback;
  COLORREF colour = (flags & kRowColours) ? record.colour : c.colour;
  QColor result = ToQColor(colour);
  if (selected && !(flags & kSelectedKeepColour)) {
    result = palette().color(QPalette::HighlightedText);
    // A row colour survives selection only if it differs from the column's: a red row in a black
    // column stays red, a black one gets the highlighted text colour.
    if ((flags & kRowColours) && record.colour != c.colour) result = ToQColor(record.colour);
  }
  // With the row enabled and the column disabled, the cell is enabled under kCellEnabledByEither
  // and grey without it. Grey is decided last and so overrides the selection colour.
  const bool enabled = (flags & kCellEnabledByEither) ? (record.enabled || c.enabled) : (record.enabled && c.enabled);
  return enabled ? result : grey;
}

void CColumnListBox::DrawRow(QPainter& painter, const QRect& rect, int row, bool selectedState, bool focus) {
  // The owner's painter comes before the record lookup, so it also draws rows that have no record.
  if (rowPainter_) {
    rowPainter_(painter, rect, row, selectedState && isEnabled(), focus);
    return;
  }
  ColumnListItem* record = Record(row);
  if (!record) return;
  painter.save();
  const bool selected = isEnabled() && selectedState && !(record->enabled == 0 && (flags & kDisabledRowsUnselected));
  const QColor background = selected ? palette().color(QPalette::Highlight) : BackgroundColour();
  const QString text = item(row)->text();
  const QFontMetrics metrics = fontMetrics();
  if (stops_.empty()) {
    painter.fillRect(rect, background);
    painter.setPen(CellTextColour(*record, 0, selected));
    painter.drawText(rect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
  } else {
    const QStringList pieces = text.split(QLatin1Char('\t'));
    const int n = static_cast<int>(stops_.size());
    // Stops of 40 and 90 in a row from x 10 to 209 give cells starting at 10, 50 and 100, the last
    // ending at 209. A stop beyond the row's right edge leaves the last cell with width 0 rather
    // than a negative one.
    for (int i = 0; i <= n; ++i) {
      const int left = i == 0 ? rect.left() : rect.left() + stops_[static_cast<size_t>(i - 1)];
      const int right = i == n ? rect.right() + 1 : rect.left() + stops_[static_cast<size_t>(i)];
      const QRect cell(left, rect.top(), std::max(0, right - left), rect.height());
      painter.fillRect(cell, background);
      painter.setPen(CellTextColour(*record, i, selected));
      if (i == markerColumn) {
        // The marker replaces the cell's text and leaves 2 pixels around it: a 16-pixel row gets a
        // 12-pixel circle.
        const int diameter = std::max(0, cell.height() - 4);
        painter.setBrush(Qt::black);
        painter.setPen(Qt::black);
        painter.drawEllipse(QRect(cell.left() + 2, cell.top() + 2, diameter, diameter));
        painter.setBrush(Qt::NoBrush);
      } else {
        // value() gives an empty string when the text has fewer pieces than columns; surplus
        // pieces are not drawn.
        QString piece = pieces.value(i);
        if (flags & kShortenTexts) piece = FitTextWithEllipsis(metrics, cell.width(), gap, piece);
        painter.drawText(cell, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, piece);
        if (gap > 0) {
          // Clears the strip left of this cell, covering the end of the previous cell's text, so
          // the cells must be drawn from left to right. In the first column the clamp makes the
          // strip empty.
          const int from = std::max(rect.left(), cell.left() - gap);
          painter.fillRect(QRect(from, cell.top(), cell.left() - from, cell.height()), background);
        }
      }
    }
  }
  painter.restore();
  if (focus) {
    painter.save();
    painter.setPen(QPen(palette().color(QPalette::Text), 1, Qt::DotLine));
    // One pixel less each way, because drawRect with a 1-pixel pen reaches one pixel past the
    // rectangle's size.
    painter.drawRect(rect.adjusted(0, 0, -1, -1));
    painter.restore();
  }
}

void CColumnListBox::paintEvent(QPaintEvent* event) {
  {
    // The inner block ends this painter before the base class opens its own on the viewport; Qt
    // allows only one active painter per device. The fill also colours the area below the last
    // row.
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), BackgroundColour());
  }
  QListWidget::paintEvent(event);
}

void CColumnListBox::keyPressEvent(QKeyEvent* event) {
  // The base class goes first, so the position sent is the one after the key took effect. If the
  // key also changes the current row, the notice for that has already been sent.
  QListWidget::keyPressEvent(event);
  emit VerticalScroll(ScrollCodeOfKey(event->key()), verticalScrollBar()->value());
}

void CColumnListBox::mousePressEvent(QMouseEvent* event) {
  // The base class handles the press first, so the current row is already updated when the owner
  // gets the signal.
  QListWidget::mousePressEvent(event);
  if (event->button() != Qt::LeftButton) return;
  QWidget* owner = parentWidget();
  const QPoint at = owner ? viewport()->mapTo(owner, event->position().toPoint()) : event->position().toPoint();
  emit LeftButtonDown(at, event->modifiers());
}

int HitTestListColumn(QListWidget* list, const int* stops, int state[2], QRect* rect, bool mouse, QPoint at) {
  if (!list || !state) return 0;
  QWidget* dialog = list->window();
  // The row is always the current one, even with `mouse`; only the x of `at` is used.
  const int row = list->currentRow();
  QListWidgetItem* current = list->item(row);
  const QRect item = current ? list->visualItemRect(current) : QRect();
  const int itemRight = current ? item.right() + 1 : list->viewport()->width();
  int left = 0, column = -1, index = 0;
  QRect cell;
  for (; stops && stops[index] != 0; ++index) {
    const int right = DialogUnitsToPixels(dialog, stops[index]);
    cell = QRect(QPoint(left, item.top()), QPoint(right - 1, item.bottom()));
    // With base unit 6 and stops {10, 20, 0} the right edges are 15 and 30, so x = 20 falls in
    // column 1 and x = 40 in none, which leads to the last column below.
    if (mouse ? (at.x() >= left && at.x() < right) : index == state[0]) {
      column = index;
      break;
    }
    left = right;
  }
  // The last column has no stop of its own and runs to the row's end, or to the viewport's width
  // without a current row. Null stops make the whole row column 0.
  if (column < 0) {
    column = index;
    cell = QRect(QPoint(left, item.top()), QPoint(itemRight - 1, item.bottom()));
  }
  // To the dialog's coordinates, 2 pixels taller at each end, 1 narrower and 2 to the left.
  QRect r(list->viewport()->mapTo(dialog, cell.topLeft()), cell.size());
  r.adjust(0, -2, -1, 2);
  r.translate(-2, 0);
  if (rect) *rect = r;
  if (mouse) {
    state[0] = column;
    state[1] = row;
  }
  return state[0];
}
