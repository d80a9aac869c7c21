/*
 * Fills a list with the events of one track, draws them as rows of cells and edits the caret row
 * in place. Refill takes events from the document's track, filters them and hands bare pointers to
 * the model, from which the delegate paints. A selection made in the list is written to the song
 * and announced to the other views, while OnUpdate brings outside changes back in. Two flags stop
 * these paths from feeding themselves: syncing_ while the list's selection is set by code,
 * editingBusy_ while editors are being created. Setup must run before rows are painted, and
 * SetDocument before Refill can find a track.
 */
#include "midi_views/mid_list_box.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>

#include "midi/model/midi_track.h"
#include "midi/model/song_edit_services.h"
#include "midi_views/mid_doc.h"
#include "midi_views/mid_doc_commands.h"
#include "midi_views/mid_view.h"
#include "midi_views/midi_view_hints.h"
#include "platform/docview/mdi_child_frame.h"
#include "platform/docview/view.h"

namespace {

const QColor kColumnPen(16, 32, 16);
const QColor kRowPen(16, 16, 32);
const QColor kRowBrush(220, 255, 255);
const QColor kSelectedRowBrush(120, 154, 155);

// Keeps the list from repainting during a bulk change.
class NoRedraw {
 public:
  // The former state is kept, so a guard inside another one does not switch repainting on again
  // too early.
  explicit NoRedraw(QWidget* w) : w_(w), was_(w->updatesEnabled()) { w_->setUpdatesEnabled(false); }
  ~NoRedraw() { w_->setUpdatesEnabled(was_); }
  NoRedraw(const NoRedraw&) = delete;
  NoRedraw& operator=(const NoRedraw&) = delete;

 private:
  QWidget* w_;
  bool was_;
};

bool IsLyric(const CMidiEvent& e) { return e.IsMetaType(5); }

}  // namespace

// The user role hands out the bare event pointer, which is good only as long as the event lives. A
// row outside the model gives an empty value.
QVariant MidEventListModel::data(const QModelIndex& index, int role) const {
  CMidiEvent* e = EventAt(index.row());
  if (!e) return {};
  if (role == Qt::DisplayRole) return QString::fromStdString(e->GetColumnText(0));
  if (role == Qt::UserRole) return QVariant::fromValue(static_cast<void*>(e));
  return {};
}

// The model does not own the events. A model reset also clears the view's selection and caret
// without change signals, which is why Refill takes the selection from the song again afterwards.
void MidEventListModel::Reset(std::vector<CMidiEvent*> rows) {
  beginResetModel();
  rows_ = std::move(rows);
  endResetModel();
}

// The height is the same for every row, as the uniform item sizes set in the constructor require.
QSize MidEventListDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
  return QSize(100, list_.ItemHeight());
}

void MidEventListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  if (!list_.Ready()) return;
  CMidiEvent* e = list_.Model().EventAt(index.row());
  if (!e) return;
  const bool selected = option.state & QStyle::State_Selected;
  // Row and event must both match, so a row number left from before a change cannot blank the
  // cells of another event.
  const bool edited = index.row() == list_.EditedRow() && e == list_.EditedEvent();
  // The column count serves as the index of the last column, since the loop includes it: a count
  // of 4 paints columns 0 to 4, a count of 12 is cut to 0 to 9.
  const int last = std::min(CMidListBox::kColumns - 1, e->GetColumnCount());
  painter->save();
  painter->setFont(list_.ListFont());
  const QFontMetrics metrics(list_.ListFont());
  const QBrush fill(selected ? kSelectedRowBrush : kRowBrush);
  for (int c = 0; c <= last; ++c) {
    const QRect cell = list_.CellOf(option.rect, c, last);
    // A column whose header rectangle is still empty has no width and is passed over, unless it is
    // the last one, which stretches to the row's edge.
    if (cell.width() <= 0) continue;
    // An open editor widget covers this cell, so nothing is drawn beneath it.
    if (edited && list_.Editor(c)) continue;
    painter->fillRect(cell, fill);
    const QString text = QString::fromStdString(e->GetColumnText(c));
    const QRect inset = cell.adjusted(list_.TextMargin(), 0, -list_.TextMargin(), 0);
    // Text goes to the right by default. Text wider than its cell goes to the left, so that its
    // beginning stays readable.
    const bool leftAligned = c == 0 || c == last || (IsLyric(*e) && c > 4) || metrics.horizontalAdvance(text) > inset.width();
    painter->setPen(Qt::black);
    painter->drawText(inset, Qt::TextSingleLine | Qt::AlignVCenter | (leftAligned ? Qt::AlignLeft : Qt::AlignRight), text);
    if (c > 0) {
      painter->setPen(kColumnPen);
      painter->drawLine(cell.left(), cell.top(), cell.left(), cell.bottom());
    }
    painter->setPen(kRowPen);
    painter->drawLine(cell.left(), cell.top(), cell.right(), cell.top());
    painter->drawLine(cell.left(), cell.bottom(), cell.right(), cell.bottom());
  }
  painter->restore();
}

CMidListBox::CMidListBox(QWidget* parent) : QListView(parent) {
  setObjectName(QStringLiteral("20891"));
  setModel(&model_);
  setItemDelegate(&delegate_);
  setUniformItemSizes(true);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  // Qt's own item editing stays off, because BeginEdit places one editor per column instead.
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setLayoutMode(QListView::SinglePass);
  QPalette p = palette();
  // The area below the last row gets the colour of an unselected row.
  p.setColor(QPalette::Base, kRowBrush);
  setPalette(p);
}

// Values still in open editors are dropped. The editors go straight to the factory, so the edited
// event is not touched here.
CMidListBox::~CMidListBox() {
  for (auto& editor : editors_) {
    if (!editor) continue;
    TheColumnEditorFactory().Destroy(editor);
    editor = nullptr;
  }
}

// Just stores the pointers, without owning them. The rows stay as they were until Refill runs.
void CMidListBox::SetDocument(CMidDoc* doc, View* view, int track) {
  doc_ = doc;
  view_ = view;
  track_ = track;
}

void CMidListBox::Setup() {
  font_ = QFont(QStringLiteral("Liberation Sans"));
  font_.setPixelSize(12);
  font_.setWeight(QFont::Light);
  const QFontMetrics m(font_);
  textMargin_ = std::max(1, m.averageCharWidth());
  // A font height of 14 with no leading gives rows of 16 pixels. The new layout below makes the
  // view ask for this height again.
  itemHeight_ = m.leading() + m.height() + 2;
  ready_ = true;
  doItemsLayout();
}

bool CMidListBox::Shows(const CMidiEvent& event) const { return event.IsMidiEvent() && event.IsInKindMask(kindMask); }

// QRect corners are inclusive. In a row ending at x 299, a column from 200 to 239 keeps its width,
// but as the last column it runs from 200 to 299. The column must lie within 0 to 9, as it is not
// checked.
QRect CMidListBox::CellOf(const QRect& row, int column, int lastColumn) const {
  const QRect& c = columnRects[static_cast<size_t>(column)];
  const int right = column == lastColumn ? row.right() : c.right();
  return QRect(QPoint(c.left(), row.top()), QPoint(right, row.bottom()));
}

void CMidListBox::Refill() {
  // Read before the reset, which loses the scroll position. It is a row number and not an event,
  // so rows inserted above it shift what is shown at the top.
  const int top = indexAt(QPoint(1, 1)).row();
  // The editors must go while their row still exists; what was typed in them is not stored.
  EndEdit(false);
  NoRedraw quiet(this);
  std::vector<CMidiEvent*> rows;
  // Without a document or a track the list simply becomes empty.
  if (CMidiTrack* t = doc_ ? doc_->sequence.GetTrack(track_) : nullptr) {
    const CGlobalList& events = t->events();
    rows.reserve(static_cast<size_t>(events.GetCount()));
    for (ListPos pos = events.GetHeadPosition(); pos;) {
      auto* e = static_cast<CMidiEvent*>(events.GetNext(pos, 1));
      if (!e) break;
      if (Shows(*e)) rows.push_back(e);
    }
  }
  model_.Reset(std::move(rows));
  SelectFromSong();
  if (top >= 0 && top < model_.rowCount()) scrollTo(model_.index(top), QAbstractItemView::PositionAtTop);
}

// Joins neighbouring selected rows into ranges, so a long selection stays cheap: rows 2, 3, 4 and
// 7 become 2 to 4 and 7 to 7. With syncing_ set, selectionChanged does not write this selection
// back to the song.
void CMidListBox::SelectFromSong() {
  syncing_ = true;
  QItemSelection selection;
  const auto& rows = model_.Rows();
  int first = -1;
  for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
    if (!rows[static_cast<size_t>(i)]->IsSelected()) continue;
    int j = i;
    while (j + 1 < static_cast<int>(rows.size()) && rows[static_cast<size_t>(j + 1)]->IsSelected()) ++j;
    selection.select(model_.index(i), model_.index(j));
    if (first < 0) first = i;
    i = j;
  }
  selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
  syncing_ = false;
}

// Looks at the start row, then in turn one further down and one further up. With 8 rows and a
// start of 5 the order is 5, 6, 4, 7, 3, 2, 1, 0. A good guess makes it quick, while an absent
// event costs a pass over all rows.
int CMidListBox::FindItem(const CMidiEvent* event, int start) const {
  const auto& rows = model_.Rows();
  const int n = static_cast<int>(rows.size());
  if (!event || n == 0) return -1;
  start = std::clamp(start, 0, n - 1);
  for (int d = 0; start - d >= 0 || start + d < n; ++d) {
    if (start + d < n && rows[static_cast<size_t>(start + d)] == event) return start + d;
    if (d && start - d >= 0 && rows[static_cast<size_t>(start - d)] == event) return start - d;
  }
  return -1;
}

bool CMidListBox::ViewIsActive() const { return view_ && GetActiveMidView() == view_; }

CMidiEvent* CMidListBox::CaretEvent() const { return model_.EventAt(currentIndex().row()); }

int CMidListBox::EditorCount() const {
  return static_cast<int>(std::count_if(editors_.begin(), editors_.end(), [](auto* e) { return e != nullptr; }));
}

// An event without a row gets a rectangle at the top of the viewport, so the caller still has a
// usable size.
QRect CMidListBox::CellRect(const CMidiEvent& event, int column) {
  const int row = FindItem(&event, std::max(0, editedRow_));
  const QRect r = row >= 0 ? visualRect(model_.index(row)) : QRect(0, 0, viewport()->width(), itemHeight_);
  const int last = std::min(kColumns - 1, event.GetColumnCount());
  return CellOf(r, std::clamp(column, 0, kColumns - 1), last);
}

// Does not close an earlier edit; UpdateEditing ends that one first. Returns false if no column
// yields a widget.
bool CMidListBox::BeginEdit(CMidiEvent* event) {
  if (!event || editingBusy_) return false;
  editingBusy_ = true;
  editedEvent_ = event;
  // Set before the editors are made, because CellRect and FindItem start their search from the
  // edited row.
  editedRow_ = FindItem(event, std::max(0, currentIndex().row()));
  QWidget* focus = nullptr;
  QWidget* first = nullptr;
  for (int c = 0; c < kColumns && c <= event->GetColumnCount(); ++c) {
    MidiColumnEditor* editor = event->CreateColumnEditor(c, static_cast<MidiEditorList*>(this), view_);
    editors_[static_cast<size_t>(c)] = editor;
    auto* widget = dynamic_cast<QWidget*>(editor);
    if (!widget) continue;
    widget->show();
    if (!first) first = widget;
    if (c == focusColumn_) focus = widget;
  }
  if (!focus) focus = first;
  if (focus) focus->setFocus(Qt::OtherFocusReason);
  // The wish for a focus column holds for one edit only. The value 10 matches no column, so the
  // next edit focuses its first widget unless SetFocusColumn is called again.
  focusColumn_ = 10;
  editingBusy_ = false;
  // Without a widget nothing is being edited, so the row must not count as the edited one.
  if (!first) {
    editedEvent_ = nullptr;
    editedRow_ = -1;
    return false;
  }
  return true;
}

void CMidListBox::EndEdit(bool apply) {
  if (!editedEvent_ || editingBusy_) return;
  CMidiEvent* event = editedEvent_;
  // Cleared before anything is stored, so that a nested call made while storing or destroying
  // returns at once. Each editor slot is emptied before its use for the same reason.
  editedEvent_ = nullptr;
  const int row = editedRow_;
  editedRow_ = -1;
  // Values are taken only if the caller asks for it and the view is active; otherwise the editors
  // are destroyed unread.
  const bool store = apply && ViewIsActive();
  // The group spans the storing of all columns.
  if (store) BeginMidiUndoGroup(nullptr, 0);
  for (int c = 0; c < kColumns; ++c) {
    MidiColumnEditor* editor = editors_[static_cast<size_t>(c)];
    if (!editor) continue;
    editors_[static_cast<size_t>(c)] = nullptr;
    if (store) event->StoreColumnEditor(c, *editor);
    event->DestroyColumnEditor(editor);
  }
  if (store) EndMidiUndoGroup(nullptr, 0);
  // The cells under the editors were left unpainted, so the row is drawn again. Its number is
  // checked because storing may have changed the rows.
  if (row >= 0 && row < model_.rowCount()) update(model_.index(row));
}

// A null event stands for whichever one is being edited. Storing is left to EndEdit; without it
// the editors are destroyed here, and editing restarts from the event loop.
void CMidListBox::CloseEditors(CMidiEvent* event, bool store) {
  if (event && event != editedEvent_) return;
  if (!store) {
    editedEvent_ = nullptr;
    editedRow_ = -1;
    for (auto& editor : editors_) {
      if (!editor) continue;
      if (event) event->DestroyColumnEditor(editor);
      else TheColumnEditorFactory().Destroy(editor);
      editor = nullptr;
    }
    viewport()->update();
    // The caret row is edited again once the editor that closed it has returned.
    QTimer::singleShot(0, this, [this] { UpdateEditing(); });
    return;
  }
  EndEdit(true);
}

// Moves caret and selection together. The change handlers then update the song and open the
// editors.
void CMidListBox::SelectOnlyRow(int row) {
  if (row < 0 || row >= model_.rowCount()) return;
  selectionModel()->setCurrentIndex(model_.index(row), QItemSelectionModel::ClearAndSelect);
}

void CMidListBox::MoveByKey(int key) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  // The edit is stored and the focus returned before the caret moves. The key goes to the base
  // class directly, so Delete sent this way does not remove events.
  EndEdit(true);
  setFocus();
  QListView::keyPressEvent(&press);
}

void CMidListBox::UpdateEditing() {
  if (editingBusy_) return;
  const QModelIndex caret = currentIndex();
  CMidiEvent* event = model_.EventAt(caret.row());
  const bool wants = event && selectionModel()->isSelected(caret) && ViewIsActive();
  // When the caret moves from one event to another, the old edit ends here and the new one begins
  // below. A repeated call for the same caret leaves the open editors alone.
  if (editedEvent_ && (!wants || event != editedEvent_ || !ViewIsActive())) EndEdit(true);
  if (wants && !editedEvent_) BeginEdit(event);
}

void CMidListBox::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  QListView::currentChanged(current, previous);
  if (!syncing_) UpdateEditing();
}

void CMidListBox::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
  QListView::selectionChanged(selected, deselected);
  if (syncing_) return;
  // The song learns of the selection before editors open on it.
  OnSelectionChanged();
  UpdateEditing();
}

void CMidListBox::OnSelectionChanged() {
  if (!doc_) return;
  SetCurrentMidDoc(doc_);
  const QModelIndexList chosen = selectionModel()->selectedIndexes();
  // Both note kinds shown: a note's two rows go together.
  if ((kindMask & 0x3) == 0x3) {
    QItemSelection partners;
    for (const QModelIndex& i : chosen) {
      CMidiEvent* e = model_.EventAt(i.row());
      CMidiEvent* partner = e && e->IsNote() ? e->GetPartner() : nullptr;
      const int row = partner && !partner->IsSelected() ? FindItem(partner, i.row()) : -1;
      if (row >= 0 && !selectionModel()->isSelected(model_.index(row))) partners.select(model_.index(row), model_.index(row));
    }
    if (!partners.isEmpty()) {
      // The partners were collected first and are added in one step; the flag keeps this from
      // running the handler again.
      syncing_ = true;
      selectionModel()->select(partners, QItemSelectionModel::Select);
      syncing_ = false;
    }
  }
  // The song's selection is rebuilt from the rows, so it is cleared before each chosen event is
  // marked.
  doc_->sequence.DeselectAll();
  CMidiUpdateHint hint;
  hint.track = track_;
  for (const QModelIndex& i : selectionModel()->selectedIndexes()) {
    CMidiEvent* e = model_.EventAt(i.row());
    if (!e) continue;
    e->SetSelected(true, false, nullptr);
    hint.objects.push_back(e);
    // The partner is reported even if it has no row. With both rows of a note chosen, each event
    // is listed twice, so receivers have to cope with duplicates.
    if (CMidiEvent* partner = e->IsNote() ? e->GetPartner() : nullptr) hint.objects.push_back(partner);
  }
  doc_->NotifyViews(view_, kHintSelection, &hint);
}

void CMidListBox::OnDeleteEvent() {
  if (!doc_ || selectionModel()->selectedIndexes().isEmpty()) return;
  // The editors belong to an event about to be deleted, so they close first and nothing is stored.
  EndEdit(false);
  SetCurrentMidDoc(doc_);
  // The song's selection is the list's; a note goes with its partner.
  doc_->sequence.DeleteSelection(true, view_);
  doc_->SetModifiedFlag(true);
  // The model still holds pointers to the deleted events until this runs.
  Refill();
}

void CMidListBox::OnNewEvent() {
  if (!doc_) return;
  SetCurrentMidDoc(doc_);
  CMidiEvent* edited = editedEvent_ ? editedEvent_ : CaretEvent();
  CMidiEvent* made = CreateListEvent(*doc_, track_, kindMask, edited);
  // The new event has no row before the refill. If none was made, or the kind mask hides it, the
  // search gives -1 and the selection stays.
  if (made) Refill();
  if (const int row = FindItem(made, 0); row >= 0) SelectOnlyRow(row);
}

void CMidListBox::OnEventDialog() {
  if (CMidiEvent* e = CaretEvent(); e && doc_) RunEventDialog(*doc_, track_, *e, view_);
}

void CMidListBox::SyncTopRow(bool force) {
  const int top = indexAt(QPoint(1, 1)).row();
  if ((top == lastTopRow_ && !force) || !doc_ || doc_->IsBusy()) return;
  // Noted even when synchronizing is off, so switching it on does not report an old scroll. A busy
  // document returns earlier, and the change is noticed on a later call.
  lastTopRow_ = top;
  CMidiEvent* e = model_.EventAt(top);
  if (!doc_->synchronize || !e) return;
  CMidiUpdateHint hint;
  // The track field carries a time here, not a track number.
  hint.track = e->GetTime();
  doc_->NotifyViews(view_, kHintShowTime, &hint);
}

void CMidListBox::scrollContentsBy(int dx, int dy) {
  QListView::scrollContentsBy(dx, dy);
  for (MidiColumnEditor* editor : editors_)
    if (auto* widget = dynamic_cast<QWidget*>(editor)) widget->move(widget->pos() + QPoint(dx, dy));
  // Not forced, so a scroll that leaves the same row on top notifies nobody.
  SyncTopRow(false);
}

// Takes the first fitting row, which relies on the rows being in time order. For a note from 480
// to 960 and a time of 700, the note-on row fits with noteOnsOnly; without it that row is passed
// over and its note-off at 960 fits. If nothing fits, the list stays put.
void CMidListBox::ScrollToTime(int32_t time, bool noteOnsOnly) {
  const auto& rows = model_.Rows();
  for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
    CMidiEvent* e = rows[static_cast<size_t>(i)];
    const bool noteOn = e->IsNote() && e->IsNoteOn();
    if (noteOnsOnly && !noteOn) continue;
    // A note-on row counts until its note ends: the sounding note stays at the top.
    const CMidiEvent* at = noteOnsOnly && e->GetPartner() ? e->GetPartner() : e;
    if (at->GetTime() < time) continue;
    // Leaves before EndEdit, so open editors survive when the row is already on top.
    if (indexAt(QPoint(1, 1)).row() == i) return;
    EndEdit(false);
    scrollTo(model_.index(i), QAbstractItemView::PositionAtTop);
    return;
  }
}

void CMidListBox::OnUpdate(View* sender, int hint, const CMidiUpdateHint* record) {
  (void)sender;
  switch (hint) {
    case kHintRefresh:
    case kHintLinkedPosition:
    case kHintTrackCreated:
      return;
    case kHintPosition:
      // The track field is a time again, and INT_MAX is ignored.
      if (scrollWhenPlaying && record && record->track != INT_MAX) ScrollToTime(record->track, true);
      return;
    case kHintTrackList:
    case kHintSongLength:
    case kHintRangeSelection:
    case kHintRedrawAll:
      Refill();
      return;
    case kHintFormats:
    case kHintInstrumentName:
    case kHintInstruments:
    case kHintKeyboard:
      viewport()->update();
      return;
    case kHintTrackDeleted:
      // In the track field, 127 matches whichever track the list shows.
      if (record && (record->track == track_ || record->track == 127)) {
        EndEdit(false);
        model_.Reset({});
      }
      return;
    case kHintTrackRenamed:
      if (record && (record->track == track_ || record->track == 127) && view_)
        if (MdiChildFrame* frame = view_->GetParentFrame(); frame && doc_)
          if (CMidiTrack* t = doc_->sequence.GetTrack(track_))
            doc_->SetFrameTitle(frame, QString::fromStdString(t->GetName(7)).left(128));
      return;
    default: break;
  }
  if ((hint >= kHintEventsRangeChanged && hint <= kHintEventsInserted) || hint == kHintEventsRemovedFlagged) {
    if (!record || (record->track != 127 && record->track != track_)) return;
    // A changed selection needs no new rows, and a refill would close the open editors.
    if (hint == kHintSelection) {
      SelectFromSong();
      viewport()->update();
      return;
    }
    Refill();
    return;
  }
  // Hints that get this far carry a time in the track field, as SyncTopRow sends it.
  if (record) ScrollToTime(record->track, false);
}

void CMidListBox::mousePressEvent(QMouseEvent* event) {
  if (!(event->modifiers() & Qt::ControlModifier) && doc_) {
    // A plain click starts a new selection in the whole song.
    SetCurrentMidDoc(doc_);
    doc_->sequence.DeselectAll();
  }
  QListView::mousePressEvent(event);
}

void CMidListBox::mouseDoubleClickEvent(QMouseEvent* event) {
  QListView::mouseDoubleClickEvent(event);
  OnEventDialog();
}

void CMidListBox::keyPressEvent(QKeyEvent* event) {
  // While a row is being edited, Delete does not remove events and goes to the base class.
  if (event->key() == Qt::Key_Delete && !editedEvent_) {
    OnDeleteEvent();
    return;
  }
  QListView::keyPressEvent(event);
}
