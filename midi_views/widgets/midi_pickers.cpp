/*
 * Supplies the combos, list boxes and text field that edit one column of a MIDI event over a list
 * cell, and that dialogs and views also use as plain pickers. CreateInCell records the document,
 * list, event, column and track in target_ before the items are filled, because channel counts and
 * colours are looked up through it. In the combos and the text field a finished edit goes to
 * StoreColumnEditor inside an undo group, and the event's row is then found again and selected. A
 * store may destroy the editor, so the code keeps copies of what it needs afterwards. The device
 * functions convert between device numbers and positions among the enabled devices.
 */
#include "midi_views/widgets/midi_pickers.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTimer>
#include <algorithm>
#include <cstring>

#include "midi/engine/instrument_names.h"
#include "midi/model/device_masks.h"
#include "midi/model/midi_device_tables.h"
#include "midi/model/midi_document_core.h"
#include "midi/model/midi_object.h"
#include "midi/model/midi_track.h"
#include "platform/clipboard.h"
#include "platform/resources.h"

namespace {

// A static inside the function is built on first use, so the hook can be set during the start-up
// of other static objects.
MidiBeepHook& BeepHook() {
  static MidiBeepHook hook;
  return hook;
}

// The event's own track wins over the track number in the target. That number is otherwise clamped
// to the existing tracks; the inner max keeps the upper bound at 0 or more, since std::clamp is
// undefined when the bounds are reversed.
CMidiTrack* TrackOf(const MidiPickerTarget& t) {
  MidiDocumentCore* doc = t.document ? t.document : CurrentMidDoc();
  if (t.event && t.event->GetTrack()) return t.event->GetTrack();
  if (!doc) return nullptr;
  const int last = doc->sequence.GetLastTrackIndex();
  return doc->sequence.GetTrack(std::clamp(t.track, 0, std::max(last, 0)));
}

// The track and channel whose names an event's picker shows: the event's (track 127 read as 0),
// else track 0 and channel 255; a channel above 15 becomes 0.
void TrackAndChannel(CMidiEvent* event, int* track, int* channel) {
  *track = 0;
  *channel = 255;
  if (event) {
    *track = event->GetTrackNumber() == 127 ? 0 : event->GetTrackNumber();
    *channel = event->GetChannel();
  }
  if (*channel > 15) *channel = 0;
}

CMidiTrack* DocumentTrack(int number) {
  MidiDocumentCore* doc = CurrentMidDoc();
  return doc ? doc->sequence.GetTrack(number) : nullptr;
}

// Over the cell of the list; without a list the editor stays hidden (it is never a window of its own).
void PlaceInCell(QWidget& w, const QRect& cell, int fieldHeight, MidiEditorList* list) {
  QWidget* parent = list ? list->ListWidget() : nullptr;
  if (parent) {
    w.setParent(parent);
    w.setFont(parent->font());
  }
  // setParent hides a widget, so the show() that follows is needed even for an editor that was
  // visible before.
  w.setGeometry(cell.left(), cell.top(), cell.width(), std::max(fieldHeight, 1));
  if (w.parentWidget()) w.show();
}

// The piano roll's picker draws its numbers in a light "Arial" as high as the item (or as wide).
QFont ViewItemFont(const QRect& item) {
  QFont font(QStringLiteral("Liberation Sans"));
  font.setPixelSize(std::max(1, std::min(item.height(), item.width())));
  font.setWeight(QFont::Light);
  return font;
}

// Paints the channel slots of a combo's or list's items.
class ChannelDelegate final : public QStyledItemDelegate {
 public:
  // The target is held by pointer, not copied, so a track set on the picker later is used at the
  // next paint.
  ChannelDelegate(QObject* parent, bool listStyle, const MidiPickerTarget* target, const CChanComboBox* combo = nullptr)
      : QStyledItemDelegate(parent), listStyle_(listStyle), target_(target), combo_(combo) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const bool on = option.state & (QStyle::State_Selected | QStyle::State_HasFocus);
    painter->save();
    // The large view font applies just to a picker that sits in a view and edits no event; pickers
    // in cells and dialogs keep the font the painter came with.
    if (combo_ && combo_->PickerView() && !target_->event) painter->setFont(ViewItemFont(option.rect));
    DrawChannelItem(*painter, option.rect, index.data(Qt::UserRole).toInt(), on, listStyle_, TrackOf(*target_));
    painter->restore();
  }
  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
    return combo_ ? combo_->MeasureItem() : QSize(64, 12);
  }

 private:
  bool listStyle_;
  const MidiPickerTarget* target_;
  const CChanComboBox* combo_;
};

const QImage& NoChannelImage() {
  static const QImage image(QStringLiteral(":/resources/images/bitmap_20781.png"));
  return image;
}

// Does nothing without an event or when the owning list does not edit in place; an event without
// an owner is still stored, but no row is selected.
void CommitTo(QWidget* widget, MidiColumnEditor& editor, const MidiPickerTarget& t) {
  if (!t.event || (t.owner && !t.owner->EditsInPlace())) return;
  // The store can destroy the widget, and with it the target that t refers to. The event and list
  // are therefore copied first, and alive tells afterwards whether the widget survived.
  QPointer<QWidget> alive(widget);
  CMidiEvent* event = t.event;
  MidiEditorList* list = t.owner;
  BeginMidiUndoGroup(nullptr, 0);
  event->StoreColumnEditor(t.column, editor);
  EndMidiUndoGroup(nullptr, 0);
  if (!alive || !list) return;
  // The row is looked up after the store, so the selection follows the event if its place in the
  // list changed. A negative row means the event is not listed.
  const int row = list->FindItem(*event);
  if (row >= 0) list->SelectOnlyRow(row);
}

// Tab in a picker with a document (key down moves the focus; its other messages are consumed too).
bool HandleEditorTab(QWidget& w, QEvent* e, const MidiPickerTarget& t) {
  if (e->type() != QEvent::KeyPress && e->type() != QEvent::KeyRelease && e->type() != QEvent::ShortcutOverride)
    return false;
  if (static_cast<QKeyEvent*>(e)->key() != Qt::Key_Tab || !t.document) return false;
  if (t.owner && !t.owner->EditsInPlace()) return false;
  if (e->type() == QEvent::KeyPress) MoveEditorFocus(w, t.owner, t.column);
  // Accepting a ShortcutOverride makes Qt deliver Tab as an ordinary key press instead of trying
  // it as a shortcut; the focus moves when that key press arrives.
  e->accept();
  return true;
}

}  // namespace

// Returns the previous hook so that a caller can put it back. Setting an empty hook restores the
// application's own beep.
MidiBeepHook SetMidiBeepHook(MidiBeepHook hook) {
  MidiBeepHook previous = std::move(BeepHook());
  BeepHook() = std::move(hook);
  return previous;
}

void MidiErrorBeep() {
  if (BeepHook()) BeepHook()();
  else QApplication::beep();
}

void MoveEditorFocus(QWidget& editor, MidiEditorList* list, int column) {
  QWidget* parent = editor.parentWidget();
  if (parent) {
    const QList<QWidget*> siblings = parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    const qsizetype at = siblings.indexOf(&editor);
    QWidget* next = nullptr;
    // Walks the siblings in child order from the one after the editor and wraps round. With four
    // children and the editor at index 2 it tries 3, 0, 1 and then 2, which is the editor itself
    // and is skipped. If none is visible and enabled, the focus stays where it is.
    for (qsizetype i = 1; i <= siblings.size() && !next; ++i) {
      QWidget* s = siblings[(at + i) % siblings.size()];
      if (s != &editor && s->isVisible() && s->isEnabled()) next = s;
    }
    if (next) next->setFocus(Qt::TabFocusReason);
  }
  // The list's focus column advances even when no sibling took the focus.
  if (list) list->SetFocusColumn(column + 1);
}

// The slot is the channel plus one; 0 or less draws the "no channel" image instead of a number.
// The result tells whether a colour box was drawn, which a narrow item leaves out.
bool DrawChannelItem(QPainter& painter, const QRect& rect, int slot, bool highlighted, bool listStyle,
                     const CMidiTrack* track) {
  painter.save();
  if (listStyle) {
    painter.fillRect(rect, highlighted ? QColor(0, 0, 255) : QColor(Qt::white));
  } else {
    painter.setPen(highlighted ? Qt::white : Qt::black);
    painter.setBrush(highlighted ? Qt::black : Qt::white);
    // Qt draws an outline one pixel beyond the rectangle's width and height, so the size is
    // reduced by one to stay inside the item.
    painter.drawRect(rect.adjusted(0, 0, -1, -1));
  }
  bool swatch = false;
  if (slot > 0) {
    // The layout is measured in average character widths. With 7 pixels and an item 64 wide, the
    // number is right-aligned in the first 21 pixels and the colour box covers pixels 28 to 41.
    // Below four widths there is no box.
    const int average = std::max(painter.fontMetrics().averageCharWidth(), 1);
    painter.setPen(highlighted ? Qt::white : Qt::black);
    const QRect number(rect.left(), rect.top(), std::min(3 * average, rect.width()), rect.height());
    painter.drawText(number, Qt::AlignRight | Qt::AlignVCenter, QString::asprintf("%2u", unsigned(slot)));
    if (rect.width() >= 4 * average) {
      const uint32_t c = track ? track->GetVoiceColor(slot - 1) : 0;
      const QRect box(rect.left() + 4 * average, rect.top() + 2, 2 * average, rect.height() - 4);
      painter.setPen(Qt::black);
      // The colour holds red in its lowest byte, then green, then blue, so 0x0000FF is pure red.
      // Without a track the box is black.
      painter.setBrush(QColor(int(c & 0xFF), int(c >> 8 & 0xFF), int(c >> 16 & 0xFF)));
      painter.drawRect(box.adjusted(0, 0, -1, -1));
      swatch = true;
    }
  } else if (!NoChannelImage().isNull()) {
    // The image is scaled to a square two pixels lower than the item and centred across it.
    const int side = std::max(rect.height() - 2, 1);
    QImage image = NoChannelImage().scaled(side, side);
    if (highlighted) image.invertPixels();
    painter.drawImage(rect.left() + (rect.width() - side) / 2, rect.top() + 1, image);
  }
  painter.restore();
  return swatch;
}

// ---- CMidiComboBox ----

CMidiComboBox::CMidiComboBox(QWidget* parent) : QComboBox(parent) {
  target_.document = CurrentMidDoc();
  // activated is emitted for a choice by the user and not for setCurrentIndex, so loading a value
  // with SetText does not store it back.
  connect(this, &QComboBox::activated, this, [this](int) { Commit(); });
}

bool CMidiComboBox::CreateInCell(const QRect& cell, MidiEditorList* list, CMidiEvent* event, int column, int track) {
  target_.document = CurrentMidDoc();
  target_.owner = list;
  target_.event = event;
  target_.column = column;
  target_.track = track;
  setObjectName(QString::number(kCellId));
  setMaxVisibleItems(12);
  PlaceInCell(*this, cell, cell.height(), list);
  return true;
}

std::string CMidiComboBox::Text() const { return currentText().toLatin1().toStdString(); }

// A text that matches no item leaves the selection as it was.
void CMidiComboBox::SetText(const std::string& text) {
  const int at = findText(QString::fromLatin1(text));
  if (at >= 0) setCurrentIndex(at);
}

void CMidiComboBox::Commit() { CommitTo(this, *this, target_); }

bool CMidiComboBox::event(QEvent* event) {
  return HandleEditorTab(*this, event, target_) || QComboBox::event(event);
}

void CMidiComboBox::focusOutEvent(QFocusEvent* event) {
  QComboBox::focusOutEvent(event);
  // Opening the drop-down list also takes the focus, with the popup reason; storing at that point
  // would end the edit before a choice is made. Pickers without an event have nothing to store.
  if (event->reason() != Qt::PopupFocusReason && target_.event) Commit();
}

// Signals and painting stay off until EndFill, so clearing and refilling is not reported as a
// change of selection. Each call needs its EndFill, or the combo stays silent and unpainted.
void CMidiComboBox::StartFill() {
  setUpdatesEnabled(false);
  blockSignals(true);
  clear();
}

void CMidiComboBox::EndFill() {
  blockSignals(false);
  setUpdatesEnabled(true);
}

// ---- CMidiPickerListBox ----

CMidiPickerListBox::CMidiPickerListBox(QWidget* parent) : QListWidget(parent) { target_.document = CurrentMidDoc(); }

bool CMidiPickerListBox::CreateInCell(const QRect& cell, MidiEditorList* list, CMidiEvent* event, int column,
                                      int track) {
  target_.document = CurrentMidDoc();
  target_.owner = list;
  target_.event = event;
  target_.column = column;
  target_.track = track;
  setObjectName(QString::number(CMidiComboBox::kCellId));
  // A list box has no drop-down part, so it covers twelve cell heights downwards from the cell's
  // top left corner.
  PlaceInCell(*this, QRect(cell.topLeft(), QSize(cell.width(), 12 * cell.height())), 12 * cell.height(), list);
  return true;
}

std::string CMidiPickerListBox::Text() const {
  return currentItem() ? currentItem()->text().toLatin1().toStdString() : std::string();
}

void CMidiPickerListBox::SetText(const std::string& text) {
  const QList<QListWidgetItem*> found = findItems(QString::fromLatin1(text), Qt::MatchExactly);
  if (!found.isEmpty()) setCurrentItem(found.first());
}

bool CMidiPickerListBox::event(QEvent* event) {
  return HandleEditorTab(*this, event, target_) || QListWidget::event(event);
}

// ---- channel pickers ----

CChanComboBox::CChanComboBox(QWidget* parent) : CMidiComboBox(parent) {
  setItemDelegate(new ChannelDelegate(this, false, &target_, this));
}

bool CChanComboBox::CreateForView(QWidget* view, int width, int height, int track) {
  // The view must also implement ChannelPickerView. If it does not, view_ is null and the picker
  // keeps painting and handling keys like an ordinary combo.
  view_ = dynamic_cast<ChannelPickerView*>(view);
  if (!view || !view_) return false;
  setParent(view);
  setObjectName(QString::number(kViewId));
  target_.document = CurrentMidDoc();
  target_.view = view;
  target_.track = track;
  setMaxVisibleItems(18);
  // Five pixels of the height are kept out of the item: a picker 21 high gets items of 16. This
  // height sets the font size of the closed field.
  itemHeight_ = std::max(1, height - 5);
  setGeometry(0, 0, std::max(width, 1), std::max(height, 1));
  (void)NoChannelImage();  // loaded with the picker
  FillChannels(1);
  setCurrentIndex(0);
  show();
  return true;
}

void CChanComboBox::SetRowHeight(int width, int height) {
  itemHeight_ = std::max(3, height - 5);
  setGeometry(0, 0, std::max(width, 1), std::max(height, 1));
  // The drop-down list is laid out again so that it asks the delegate for the item size anew.
  if (view()) view()->doItemsLayout();
}

QSize CChanComboBox::MeasureItem() const {
  // In a view the item is as wide as the picker strip and three quarters of the ruler's height,
  // rounded down: a ruler of 21 gives 15. Otherwise the size is fixed.
  if (view_ && !view_->PickerDefaultItemSize()) return {view_->PickerStripWidth(), view_->PickerRulerHeight() * 3 / 4};
  return {64, 12};
}

void CChanComboBox::SetTrack(int track) { target_.track = track; }

// Any key carrying the keypad modifier counts, as well as Left, Right and Delete.
bool CChanComboBox::IsStepKey(const QKeyEvent& key) {
  return (key.modifiers() & Qt::KeypadModifier) || key.key() == Qt::Key_Left || key.key() == Qt::Key_Right ||
         key.key() == Qt::Key_Delete;
}

bool CChanComboBox::event(QEvent* event) {
  const QEvent::Type type = event->type();
  // During step recording these keys belong to the view, although the picker has the focus.
  if (view_ && (type == QEvent::KeyPress || type == QEvent::KeyRelease || type == QEvent::ShortcutOverride) &&
      view_->PickerStepRecording() && IsStepKey(*static_cast<QKeyEvent*>(event))) {
    // The ShortcutOverride is accepted here but not passed on, because the key press that follows
    // it is. Forwarding both would send the view two events for one key down.
    if (type != QEvent::ShortcutOverride)
      if (auto* owner = dynamic_cast<QWidget*>(view_)) QCoreApplication::sendEvent(owner, event);
    event->accept();
    return true;
  }
  return CMidiComboBox::event(event);
}

void CChanComboBox::paintEvent(QPaintEvent* event) {
  if (!view_) return CMidiComboBox::paintEvent(event);
  QPainter painter(this);
  // The button takes a quarter of the width, at most 16 pixels: at width 60 the number field is 45
  // wide and the button starts at 45 with 15.
  const QRect field = rect().adjusted(0, 0, -std::min(width() / 4, 16), 0);
  painter.setFont(ViewItemFont(QRect(0, 0, MeasureItem().width(), itemHeight_)));
  // With no current item the field shows slot 0, the "no channel" image.
  DrawChannelItem(painter, field, currentIndex() < 0 ? 0 : currentData().toInt(), hasFocus(), false, TrackOf(target_));
  // The drop-down button.
  const QRect arrow(field.right() + 1, 0, width() - field.width(), height());
  painter.fillRect(arrow, palette().button());
  painter.setPen(Qt::black);
  painter.drawRect(arrow.adjusted(0, 0, -1, -1));
  const QPoint c = arrow.center();
  const QPoint tip[3] = {{c.x() - 3, c.y() - 1}, {c.x() + 3, c.y() - 1}, {c.x(), c.y() + 2}};
  painter.setBrush(Qt::black);
  painter.drawPolygon(tip, 3);
}

bool CChanComboBox::CreateInCell(const QRect& cell, MidiEditorList* list, CMidiEvent* event, int column, int track) {
  // The base call sets target_, from which FillChannels finds the track, so it has to come first.
  CMidiComboBox::CreateInCell(cell, list, event, column, track);
  setObjectName(QString::number(kCellId));
  setMaxVisibleItems(18);
  FillChannels(1);
  return true;
}

// Item data holds the slot, which is the channel plus one. Starting at 0 instead of 1 adds a "no
// channel" item in front. Without a track there are 16 slots.
void CChanComboBox::FillChannels(int first) {
  StartFill();
  CMidiTrack* track = TrackOf(target_);
  const int count = track ? track->GetVoiceSlotCount() : 16;
  for (int s = first; s <= count; ++s) addItem(QString::number(s), s);
  EndFill();
}

// Slot 1 is channel 0. The "no channel" slot 0 gives -1, the same as no selection.
int CChanComboBox::Channel() const { return currentIndex() < 0 ? -1 : currentData().toInt() - 1; }

void CChanComboBox::SetChannel(int channel) {
  // Channel -1 looks for slot 0. A channel that is not in the list leaves the selection unchanged.
  const int at = findData(channel + 1);
  if (at >= 0) setCurrentIndex(at);
}

CChanListBox::CChanListBox(QWidget* parent) : CMidiPickerListBox(parent) {
  setItemDelegate(new ChannelDelegate(this, true, &target_));
}

bool CChanListBox::CreateInCell(const QRect& cell, MidiEditorList* list, CMidiEvent* event, int column, int track) {
  CMidiPickerListBox::CreateInCell(cell, list, event, column, track);
  setObjectName(QString::number(CChanComboBox::kCellId));
  FillChannels(1);
  return true;
}

void CChanListBox::FillChannels(int first) {
  setUpdatesEnabled(false);
  clear();
  CMidiTrack* track = TrackOf(target_);
  const int count = track ? track->GetVoiceSlotCount() : 16;
  for (int s = first; s <= count; ++s) {
    // Constructing the item with the list as parent both adds it and gives the list ownership.
    auto* item = new QListWidgetItem(QString::number(s), this);
    item->setData(Qt::UserRole, s);
  }
  setUpdatesEnabled(true);
}

int CChanListBox::Channel() const { return currentItem() ? currentItem()->data(Qt::UserRole).toInt() - 1 : -1; }

void CChanListBox::SetChannel(int channel) {
  for (int i = 0; i < count(); ++i)
    if (item(i)->data(Qt::UserRole).toInt() == channel + 1) setCurrentRow(i);
}

// ---- simple pickers ----

bool CNoteValueCombo::CreateInCell(const QRect& cell, MidiEditorList* list, CMidiEvent* event, int column, int track) {
  CMidiComboBox::CreateInCell(cell, list, event, column, track);
  Fill();
  return true;
}

void CNoteValueCombo::Fill() {
  StartFill();
  // Doubling from 1 gives 1, 2, 4, 8, 16, 32 and 64.
  for (unsigned a = 1; a <= 64; a *= 2) addItem(QString::asprintf("%u", a));
  EndFill();
}

bool CKeySignatureCombo::CreateInCell(const QRect& cell, MidiEditorList* list, CMidiEvent* event, int column,
                                      int track) {
  CMidiComboBox::CreateInCell(cell, list, event, column, track);
  Fill();
  return true;
}

void CKeySignatureCombo::Fill() {
  StartFill();
  // Positive counts are flats and negative ones sharps, so the items run from "7 b" at index 0
  // through "C" at index 7 to "7 #" at index 14.
  for (int n = 7; n >= -7; --n) {
    if (n > 0) addItem(QString::asprintf("%u %s", unsigned(n), "b"));
    else if (n == 0) addItem(QStringLiteral("C"));
    else addItem(QString::asprintf("%u %s", unsigned(-n), "#"));
  }
  EndFill();
}

bool CKeyModeCombo::CreateInCell(const QRect& cell, MidiEditorList* list, CMidiEvent* event, int column, int track) {
  CMidiComboBox::CreateInCell(cell, list, event, column, track);
  Fill();
  return true;
}

void CKeyModeCombo::Fill() {
  StartFill();
  addItem(LoadResString(24691));
  addItem(LoadResString(26360));
  EndFill();
}

bool CPortCombo::CreateInCell(const QRect& cell, MidiEditorList* list, CMidiEvent* event, int column, int track) {
  CMidiComboBox::CreateInCell(cell, list, event, column, track);
  Fill();
  return true;
}

void CPortCombo::Fill() {
  StartFill();
  // Ports are shown from 1, so the item at index 0 reads "1".
  for (unsigned p = 1; p <= 32; ++p) addItem(QString::asprintf("%u", p));
  EndFill();
}

bool CProgramCombo::CreateInCell(const QRect& cell, MidiEditorList* list, CMidiEvent* event, int column, int track) {
  CMidiComboBox::CreateInCell(cell, list, event, column, track);
  Fill(event);
  return true;
}

void CProgramCombo::Fill(CMidiEvent* event) {
  int trackNumber = 0, channel = 0;
  TrackAndChannel(event, &trackNumber, &channel);
  FillFor(trackNumber, channel);
}

// Names come from the instrument set of the given track and channel, or from set 0 when there is
// no such track. The 128 items are added in program order, so an item's index is its program
// number.
void CProgramCombo::FillFor(int trackNumber, int channel) {
  if (channel < 0 || channel > 15) channel = 0;
  const CMidiTrack* track = DocumentTrack(trackNumber == 127 ? 0 : trackNumber);
  const int set = track ? track->GetInstrumentNameSet(channel) : 0;
  StartFill();
  char name[41];
  for (int i = 0; i < 128; ++i) {
    LookupProgramName(i, name, sizeof name, set);
    addItem(QString::fromLatin1(name));
  }
  EndFill();
}

bool CPitchCombo::CreateInCell(const QRect& cell, MidiEditorList* list, CMidiEvent* event, int column, int track) {
  CMidiComboBox::CreateInCell(cell, list, event, column, track);
  FillForEvent(event);
  return true;
}

void CPitchCombo::FillForEvent(CMidiEvent* event) {
  int trackNumber = 0, channel = 0;
  TrackAndChannel(event, &trackNumber, &channel);
  FillFor(trackNumber, channel);
}

void CPitchCombo::FillFor(int trackNumber, int channel) {
  if (channel < 0 || channel > 15) channel = 0;
  const CMidiTrack* track = DocumentTrack(trackNumber == 127 ? 0 : trackNumber);
  FillWithSet(track ? track->GetInstrumentNameSet(channel) : 0);
}

void CPitchCombo::FillForChannel(int portChannel) {
  // The index combines a port in the upper bits with a channel in the lowest four: 25 is port 1,
  // channel 9. The limit of 511 is port 31, channel 15.
  const int index = std::clamp(portChannel, 0, 511);
  MidiDocumentCore* doc = CurrentMidDoc();
  const MidiInstrumentSet& choice = ChannelInstrumentChoice(index >> 4, doc ? doc->channels[index].instrumentSet : 0);
  // The bit for the channel in the drum mask decides between the two name sets; for index 25 that
  // is bit 9.
  FillWithSet(static_cast<int>(choice.drumChannelMask >> (index & 15) & 1 ? choice.drumNameSet : choice.melodicNameSet));
}

void CPitchCombo::FillWithSet(int set) {
  StartFill();
  // The highest note comes first, so an item stands for note 107 minus its index: index 0 is note
  // 107, index 42 is note 65 and the last item, index 95, is note 12.
  for (int n = 95; n >= 0; --n) addItem(KeyLabelText(n + 12, set));
  EndFill();
}

// ---- devices ----

namespace {

struct DeviceScan {
  int count;
  uint32_t mask;
};

// At most eight devices are considered, however many the tables hold. Bit i of the mask tells
// whether device i is enabled.
DeviceScan ScanOf(bool inputs) {
  const MidiDeviceTables& t = TheMidiDeviceTables();
  return inputs ? DeviceScan{std::min(t.inputCount, 8), CurrentDeviceMasks().input}
                : DeviceScan{std::min(t.outputCount, 8), CurrentDeviceMasks().output};
}

QString DeviceName(int device, bool inputs) {
  const MidiDeviceTables& t = TheMidiDeviceTables();
  const char* name = inputs ? t.inputs[device].name : t.outputs[device].caps.name;
  // strnlen stops at 32 bytes, so a name that fills its field without a terminating zero is not
  // read beyond it.
  return QString::fromLocal8Bit(name, static_cast<qsizetype>(strnlen(name, 32)));
}

}  // namespace

// Counts enabled devices from 0. With mask 1011 in binary, n = 2 gives device 3. An n beyond the
// last enabled device gives that last one, and with none enabled the result is 0.
int NthEnabledMidiDevice(int n, bool inputs) {
  const DeviceScan scan = ScanOf(inputs);
  int last = 0;
  for (int i = 0; i < scan.count && (scan.mask >> i); ++i) {
    if (!(scan.mask >> i & 1)) continue;
    last = i;
    if (n-- == 0) return i;
  }
  return last;
}

int EnabledMidiDeviceOrdinal(int device, bool inputs) {
  const DeviceScan scan = ScanOf(inputs);
  if (device < 0 || device >= scan.count) return 0;
  int below = 0;
  for (int i = 0; i < device; ++i) below += scan.mask >> i & 1;
  // A disabled device gets the position of the nearest enabled one below it. With mask 1011 in
  // binary, device 3 is at position 2, and disabled device 2 has two enabled devices below it and
  // gives 1.
  return scan.mask >> device & 1 ? below : std::max(below - 1, 0);
}

bool CMidiDeviceCombo::Create(int selectedDevice, bool inputs, bool allDevicesOption, int labelMode) {
  selected_ = selectedDevice;
  inputs_ = inputs;
  allOption_ = allDevicesOption;
  labelMode_ = labelMode;
  return Fill();
}

bool CMidiDeviceCombo::Fill() {
  const DeviceScan scan = ScanOf(inputs_);
  int enabled = 0;
  for (int i = 0; i < scan.count; ++i) enabled += scan.mask >> i & 1;
  // Returns before clearing, so a failed fill leaves the earlier items in place.
  if (scan.count == 0 || enabled == 0) return false;
  StartFill();
  int select = -1;
  // The entry for all devices is offered when at least two are enabled; with a single one it would
  // mean the same as that device.
  if (allOption_ && enabled > 1) {
    addItem(LoadResString(24658), kAllDevices);
    if (selected_ == kAllDevices) select = 0;
  }
  for (int i = 0; i < scan.count; ++i) {
    if (!(scan.mask >> i & 1)) continue;
    // Device 2 is labelled "2" in mode 0, "C" in mode 1 and by its name in other modes.
    QString label = labelMode_ == 0   ? QString::number(i)
                    : labelMode_ == 1 ? QString(QChar('A' + i))
                                      : DeviceName(i, inputs_);
    // Before the item is added, count() is the index it will get. This allows for the entry for
    // all devices and for the disabled devices left out.
    if (i == selected_) select = count();
    addItem(label, i);
  }
  EndFill();
  // A wanted device that is not listed falls back to the first item.
  setCurrentIndex(select < 0 ? 0 : select);
  return true;
}

// An empty combo gives device 0, so the result alone does not show that a device was available.
int CMidiDeviceCombo::GetSelectedDevice() const { return currentIndex() < 0 ? 0 : currentData().toInt(); }

bool CMidiDeviceCombo::SelectDevice(int device) {
  const int at = findData(device);
  if (at < 0) return false;
  setCurrentIndex(at);
  return true;
}

// ---- value edit ----

CMidiValueEdit::CMidiValueEdit(QWidget* parent) : QLineEdit(parent) {
  target_.document = CurrentMidDoc();
  // textEdited reports changes made by the user and not those made by setText, so restoring a
  // refused text in OnTextEdited does not call it again.
  connect(this, &QLineEdit::textEdited, this, [this](const QString& t) { OnTextEdited(t); });
}

bool CMidiValueEdit::Create(const QRect& cell, MidiEditorList* list, CMidiEvent* event, int column, int track) {
  target_.document = CurrentMidDoc();
  target_.owner = list;
  target_.event = event;
  target_.column = column;
  target_.track = track;
  setObjectName(QString::number(kCellId));
  setFrame(true);
  PlaceInCell(*this, cell, cell.height(), list);
  return true;
}

bool CMidiValueEdit::Active() const { return target_.event && target_.owner; }
// Typed text is checked whenever there is an event and an owner; storing and the special keys also
// need the list to edit in place.
bool CMidiValueEdit::InPlace() const { return Active() && target_.owner->EditsInPlace(); }

void CMidiValueEdit::SetText(const std::string& value) {
  setText(QString::fromLatin1(value));  // also empties the undo buffer
  // This is the text that OnTextEdited returns to when the event refuses a change.
  accepted_ = text();
  setModified(false);
}

void CMidiValueEdit::OnTextEdited(const QString& text) {
  if (!Active()) return;
  // An empty field is accepted without asking the event, so the user can clear it before typing a
  // new value.
  if (text.isEmpty() || target_.event->ParseColumnText(target_.column, text.toLatin1().toStdString())) {
    accepted_ = text;
    return;
  }
  // The cursor goes back by one, to where it stood before a typed character. With "12" accepted,
  // an "x" typed after the 1 gives "1x2" with the cursor at 2; the text returns to "12" with the
  // cursor at 1.
  const int cursor = std::max(cursorPosition() - 1, 0);
  // setText clears the modified flag, so it is saved and set again; otherwise earlier accepted
  // edits would no longer be stored on leaving the field.
  const bool modified = isModified();
  setText(accepted_);
  setModified(modified);
  setCursorPosition(std::min(cursor, int(accepted_.size())));
  MidiErrorBeep();
}

// Needs an event and an owner, which the callers check through InPlace(). Both are copied along
// with the column, because the editor may be gone once the value is stored and the editors are
// closed.
void CMidiValueEdit::Store() {
  QPointer<CMidiValueEdit> alive(this);
  CMidiEvent* event = target_.event;
  MidiEditorList* list = target_.owner;
  const int column = target_.column;
  // Cleared before anything else, so a loss of focus while the editors close does not store the
  // value a second time.
  setModified(false);
  BeginMidiUndoGroup(nullptr, 0);
  event->StoreColumnEditor(column, *this);
  list->CloseEditors(event, false);
  EndMidiUndoGroup(nullptr, 0);
  const int row = list->FindItem(*event);
  if (row >= 0) list->SelectOnlyRow(row);
}

bool CMidiValueEdit::event(QEvent* event) {
  if (InPlace() && HandleEditorTab(*this, event, target_)) return true;
  return QLineEdit::event(event);
}

void CMidiValueEdit::focusInEvent(QFocusEvent* event) {
  QLineEdit::focusInEvent(event);
  if (!Active()) return;
  const QString current = text();
  setText(current);  // empties the undo buffer
  setModified(false);
  QPointer<CMidiValueEdit> self(this);
  // Selecting waits until the current event is finished: a mouse click that gives the focus places
  // the cursor afterwards, which would undo the selection.
  QTimer::singleShot(0, this, [self] {
    if (self) self->selectAll();
  });
}

void CMidiValueEdit::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  // An untouched value is not stored. A popup such as the context menu takes the focus only for a
  // while, so it does not end the edit.
  if (InPlace() && isModified() && event->reason() != Qt::PopupFocusReason) Store();
}

namespace {
constexpr unsigned kEditCopy = 57634, kEditCut = 57635, kEditPaste = 57637;
const QString& PlainTextMime() {
  static const QString mime = QStringLiteral("text/plain");
  return mime;
}
}  // namespace

bool CMidiValueEdit::CanEditCommand(unsigned id) const {
  if (id == kEditCopy || id == kEditCut) return hasSelectedText();
  if (id == kEditPaste) return Clipboard().Data(PlainTextMime()).has_value();
  return false;
}

bool CMidiValueEdit::OnEditCommand(unsigned id) {
  // The result says whether the command is one of these three, not whether it changed anything;
  // copy or cut without a selection still returns true.
  if (id != kEditCopy && id != kEditCut && id != kEditPaste) return false;
  if (id == kEditPaste) {
    // Typed in: a text the event refuses is taken back with a beep.
    if (const std::optional<QByteArray> data = Clipboard().Data(PlainTextMime())) insert(QString::fromUtf8(*data));
    return true;
  }
  if (!hasSelectedText()) return true;
  Clipboard().SetData(PlainTextMime(), selectedText().toUtf8());
  // The text is already on the clipboard at this point, since del() removes the selection.
  if (id == kEditCut) del();
  return true;
}

void CMidiValueEdit::keyPressEvent(QKeyEvent* event) {
  if (!InPlace()) {
    QLineEdit::keyPressEvent(event);
    return;
  }
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // Enter is consumed even when nothing was changed, so it does not reach the parent widget.
      if (isModified()) Store();
      return;
    case Qt::Key_Escape:
      if (isModified()) {
        // Escape loads the column's value from the event again. Clearing the flag afterwards keeps
        // a later loss of focus from storing it.
        target_.event->LoadColumnEditor(target_.column, *this);
        setModified(false);
      }
      return;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Up:
    case Qt::Key_Down: {
      MidiEditorList* list = target_.owner;
      const int key = event->key();
      // The list moves after this handler has returned, so the move may destroy this editor. The
      // timer is tied to the list's widget and is dropped if that widget is destroyed first.
      QTimer::singleShot(0, list->ListWidget(), [list, key] { list->MoveByKey(key); });
      return;
    }
    default: QLineEdit::keyPressEvent(event);
  }
}

// ---- the event list's editor factory ----

MidiColumnEditor* MidiColumnEditors::Create(int column, bool channelPicker, void* parent, void* view, CMidiEvent& event,
                                            int track) {
  // The pointer must have been passed as a MidiEditorList*, because the cast from void* neither
  // checks nor adjusts it. Without a list the editor gets a default cell and stays hidden.
  auto* list = static_cast<MidiEditorList*>(parent);
  const QRect cell = list ? list->CellRect(event, column) : QRect(0, 0, 64, 16);
  if (channelPicker) {
    auto* picker = new CChanComboBox;
    picker->CreateInCell(cell, list, &event, column, track);
    MidiPickerTarget t = picker->target();
    // CreateInCell does not take the view, so it is added to a copy of the target, which is then
    // set as a whole.
    t.view = view;
    picker->SetTarget(t);
    return picker;
  }
  auto* edit = new CMidiValueEdit;
  edit->Create(cell, list, &event, column, track);
  MidiPickerTarget t = edit->target();
  t.view = view;
  edit->SetTarget(t);
  return edit;
}

MidiColumnEditor* MidiColumnEditors::CreatePicker(int picker, int column, void* parent, void* view,
                                                  CMidiEvent& event, int track) {
  auto* list = static_cast<MidiEditorList*>(parent);
  const QRect cell = list ? list->CellRect(event, column) : QRect(0, 0, 64, 16);
  CMidiComboBox* combo = nullptr;
  switch (picker) {
    case kPitchPicker: combo = new CPitchCombo; break;
    case kKeyPicker: combo = new CKeySignatureCombo; break;
    case kModePicker: combo = new CKeyModeCombo; break;
    // An unknown picker kind gives null before any widget is created, and callers must allow for
    // that.
    default: return nullptr;
  }
  combo->CreateInCell(cell, list, &event, column, track);
  MidiPickerTarget t = combo->target();
  t.view = view;
  combo->SetTarget(t);
  return combo;
}

void MidiColumnEditors::Destroy(MidiColumnEditor* editor) {
  // The cast crosses from the editor interface to its widget side. An editor that is no widget is
  // deleted at once, and null passes through without effect.
  if (auto* widget = dynamic_cast<QWidget*>(editor)) {
    widget->hide();
    widget->deleteLater();  // it may be the editor whose key closed the row
    return;
  }
  delete editor;
}
