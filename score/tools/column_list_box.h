// The list of the set-up dialogs: rows of tab-separated texts drawn in columns, a colour and an
// enabled flag per row (ColumnListItem) and per column (ListColumn), an optional marker column,
// texts shortened with "..." to fit, and notices that let the owner keep controls beside the
// visible rows in step (a vertical-scroll notice with the Windows scroll code, and the list's
// left-button presses forwarded in the owner's coordinates).
#pragma once

#include <QListWidget>
#include <QStyledItemDelegate>
#include <functional>
#include <unordered_map>
#include <vector>

#include "platform/win_types.h"

class QDialog;

struct ColumnListItem {
  COLORREF colour = 0;
  int32_t enabled = 1;
};

struct ListColumn {
  COLORREF colour = 0;
  int32_t enabled = 1;
};

// The Windows scroll codes the list's notices carry.
namespace scroll_code {
constexpr int kLineUp = 0, kLineDown = 1, kPageUp = 2, kPageDown = 3, kThumbPosition = 4, kThumbTrack = 5, kTop = 6,
              kBottom = 7, kEndScroll = 8;
}

// n horizontal dialog units in pixels of the dialog: the Windows rule over the average character
// width of the dialog's font (MulDiv(n, base, 4)).
int DialogUnitsToPixels(const QWidget* dialog, int n);
// The horizontal base unit of the dialog's font in pixels (6 for the font the templates were
// drawn with).
int DialogBaseUnitX(const QWidget* dialog);
// The cell text as drawn: the text when it fits `width` less `gap`, else the longest prefix that
// fits with "..." appended ("..." alone when no character fits); empty for an empty text.
QString FitTextWithEllipsis(const QFontMetrics& metrics, int width, int gap, const QString& text);

class CColumnListBox : public QListWidget {
  Q_OBJECT
 public:
  // Flags.
  static constexpr int kRowColours = 0x1, kCellEnabledByEither = 0x2, kDisabledRowsUnselected = 0x4,
                       kSelectedKeepColour = 0x8, kShortenTexts = 0x10;
  static constexpr int kListError = -1;

  explicit CColumnListBox(QWidget* parent = nullptr);
  ~CColumnListBox() override;

  // The row index, or kListError. A new row gets a record: window-text colour, enabled.
  int AddString(const QString& text);
  int InsertString(int index, const QString& text);
  // The remaining row count; kListError when the row has no record (or does not exist).
  int DeleteString(int row);
  void ResetContent();
  // Stops in the parent dialog's units (right edge of each column but the last); n + 1 columns
  // with the window-text colour, enabled. 0 when the stops cannot be taken.
  int SetTabStops(int n, const int* stops);
  const std::vector<int>& TabStops() const { return stops_; }  // pixels
  ListColumn& Column(int i) { return columns_[static_cast<size_t>(i)]; }
  int ColumnCount() const { return static_cast<int>(columns_.size()); }
  // Row's record, nullptr when the row has none.
  ColumnListItem* Record(int row);
  // row, or -1 when the row has no record.
  int SetItemColour(int row, COLORREF colour);
  // row, or -1 when the row is outside the list.
  int ReplaceItemText(int row, const QString& text);

  int flags = 0;
  int backgroundColourIndex = 5;  // system colour index: 5 window, 15 button face
  int gap = 0;
  int markerColumn = -1;

  // A row painter of the owner that draws instead of the columns (owner-drawn lists without
  // strings): painter, the row's rectangle, row, selected, has focus.
  using RowPainter = std::function<void(QPainter&, const QRect&, int, bool, bool)>;
  void SetRowPainter(RowPainter painter) { rowPainter_ = std::move(painter); }
  const RowPainter& GetRowPainter() const { return rowPainter_; }
  QColor BackgroundColour() const;
  // The colour of a cell's text (see the column list's rules).
  QColor CellTextColour(const ColumnListItem& record, int column, bool selected) const;
  // Draws one row as the list shows it.
  void DrawRow(QPainter& painter, const QRect& rect, int row, bool selected, bool focus);

 signals:
  // Any vertical scroll, key or selection change: the visible rows may have changed.
  void VerticalScroll(int code, int position);
  // A left-button press on the list, in the parent's client coordinates.
  void LeftButtonDown(QPoint atParent, Qt::KeyboardModifiers modifiers);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void AttachRecord(QListWidgetItem* item);

  std::unordered_map<const QListWidgetItem*, ColumnListItem> records_;
  std::vector<int> stops_;
  std::vector<ListColumn> columns_;
  RowPainter rowPainter_;
};

// The column of the click or of state[0], with its cell rectangle in the dialog's coordinates.
// stops: zero-terminated right edges in the dialog's units. With `mouse`, the column holding `at`
// (list coordinates) is taken and (column, selected row) stored into state.
int HitTestListColumn(QListWidget* list, const int* stops, int state[2], QRect* rect, bool mouse,
                      QPoint at = QPoint());
