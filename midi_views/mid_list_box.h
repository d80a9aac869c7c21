// The event list of one track: a list view over a model of the track's events, one row an event,
// drawn by a delegate as a strip of cells whose texts the events give. The caret row of the active
// list is edited in place by the editors the event makes for its columns. Rows are not widgets, so
// a track of any length scrolls as fast as a short one.
#pragma once

#include <QAbstractListModel>
#include <QBrush>
#include <QFont>
#include <QListView>
#include <QPen>
#include <QStyledItemDelegate>
#include <array>
#include <cstdint>
#include <vector>

#include "midi_views/widgets/midi_pickers.h"

class CMidDoc;
class CMidiEvent;
class CMidListBox;
class MidiColumnEditor;
class View;
struct CMidiUpdateHint;

// The rows: the shown events of the track in the track's order.
class MidEventListModel : public QAbstractListModel {
 public:
  using QAbstractListModel::QAbstractListModel;
  int rowCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
  }
  QVariant data(const QModelIndex& index, int role) const override;
  CMidiEvent* EventAt(int row) const {
    return row >= 0 && row < static_cast<int>(rows_.size()) ? rows_[static_cast<size_t>(row)] : nullptr;
  }
  void Reset(std::vector<CMidiEvent*> rows);
  const std::vector<CMidiEvent*>& Rows() const { return rows_; }

 private:
  std::vector<CMidiEvent*> rows_;
};

class MidEventListDelegate : public QStyledItemDelegate {
 public:
  explicit MidEventListDelegate(CMidListBox& list) : list_(list) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  CMidListBox& list_;
};

class CMidListBox : public QListView, public MidiEditorList {
 public:
  static constexpr int kColumns = 10;
  static constexpr uint32_t kDefaultKindMask = 0x7FFD;

  explicit CMidListBox(QWidget* parent = nullptr);
  ~CMidListBox() override;

  void SetDocument(CMidDoc* doc, View* view, int track);
  void SetTrack(int track) { track_ = track; }
  int Track() const { return track_; }
  // Font, pens, brushes and the item height.
  void Setup();
  // The rows anew from the track.
  void Refill();
  void OnUpdate(View* sender, int hint, const CMidiUpdateHint* record);
  // The row of the event, searched outward from `start`; -1 when absent.
  int FindItem(const CMidiEvent* event, int start) const;
  bool BeginEdit(CMidiEvent* event);
  void EndEdit(bool apply);
  void OnSelectionChanged();
  void OnNewEvent();
  void OnDeleteEvent();
  void OnEventDialog();
  void SyncTopRow(bool force);
  // The first note-on row at or after the time becomes the top row.
  void ScrollToTime(int32_t time, bool noteOnsOnly);

  uint32_t kindMask = kDefaultKindMask;
  bool scrollWhenPlaying = false;
  // The header frames' rectangles in list coordinates.
  std::array<QRect, kColumns> columnRects{};
  int ItemHeight() const { return itemHeight_; }
  int TextMargin() const { return textMargin_; }
  const QFont& ListFont() const { return font_; }
  bool Ready() const { return ready_; }
  MidEventListModel& Model() { return model_; }
  CMidiEvent* EditedEvent() const { return editedEvent_; }
  int EditedRow() const { return editedRow_; }
  int EditorCount() const;
  MidiColumnEditor* Editor(int column) const { return editors_[static_cast<size_t>(column)]; }
  // The cell of a column in a row rectangle (the last column reaches the row's right edge).
  QRect CellOf(const QRect& row, int column, int lastColumn) const;
  // Whether the row is shown for an event.
  bool Shows(const CMidiEvent& event) const;
  CMidiEvent* CaretEvent() const;

  // MidiEditorList.
  QWidget* ListWidget() override { return viewport(); }
  QRect CellRect(const CMidiEvent& event, int column) override;
  int FindItem(const CMidiEvent& event) override { return FindItem(&event, editedRow_ < 0 ? 0 : editedRow_); }
  void CloseEditors(CMidiEvent* event, bool store) override;
  void SetFocusColumn(int column) override { focusColumn_ = column; }
  void SelectOnlyRow(int row) override;
  void MoveByKey(int key) override;

 protected:
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
  void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;
  void scrollContentsBy(int dx, int dy) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 public:
  // Opens the editors of the caret row when the list's view is the active one, and closes them
  // (taking their values) when it is not.
  void UpdateEditing();

 private:
  // The list's selection from the song's.
  void SelectFromSong();
  bool ViewIsActive() const;

  CMidDoc* doc_ = nullptr;
  View* view_ = nullptr;
  int track_ = 127;
  MidEventListModel model_;
  MidEventListDelegate delegate_{*this};
  QFont font_;
  int itemHeight_ = 16;
  int textMargin_ = 4;
  bool ready_ = false;
  std::array<MidiColumnEditor*, kColumns> editors_{};
  int editedRow_ = -1;
  CMidiEvent* editedEvent_ = nullptr;
  int lastTopRow_ = -1;
  bool editingBusy_ = false;
  bool syncing_ = false;
  int focusColumn_ = 10;
};
