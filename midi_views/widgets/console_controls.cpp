/*
 * Provides controls drawn from bitmaps: a scroll bar with auto-repeat, a combo box with its own
 * popup, push and toggle buttons, and a colour label. Their images come from one shared cache and
 * are held as plain pointers, so the cache must outlast their use. The scroll bar only reports
 * what the user does; its stored position changes when the receiver calls SetScrollPos, while a
 * drag moves just the thumb. The combo box keeps items and selection in the popup's list, so
 * Create must run before items can be added. Replacement functions take over a dialog control's
 * place and id, then hide the old control.
 */
#include "midi_views/widgets/console_controls.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <algorithm>

namespace {

// Shared by all repeaters and read when a repeat starts: while set, no timer runs and Tick has to
// be called from outside.
bool g_manualTicks = false;

// Rounds a / b to the nearest integer, halves up (b > 0).
int RoundedDiv(long long a, long long b) {
  // This is the floor of a / b + 1/2. C++ division truncates toward zero, so a negative inexact
  // quotient needs one less: -5 / 3 gives -7 / 6 = -1, corrected to -2, while -7 / 2 gives exactly
  // -3.
  const long long q = (2 * a + b) / (2 * b);
  return static_cast<int>(2 * a + b < 0 && (2 * a + b) % (2 * b) ? q - 1 : q);
}

void DrawImage(QPainter& painter, const QRect& to, const QPixmap* image) {
  // A missing image is skipped here, so callers may pass null. The image is scaled to fill the
  // target.
  if (!image || image->isNull() || to.isEmpty()) return;
  painter.drawPixmap(to, *image);
}

}  // namespace

// ---- resource cache ----

CMCResourceCache& theMCResourceCache() {
  static CMCResourceCache cache;
  return cache;
}

const QPixmap* CMCResourceCache::GetBitmap(int id, QSize* size) {
  auto it = bitmaps_.find(id);
  if (it == bitmaps_.end()) {
    auto image = std::make_unique<QPixmap>(QStringLiteral(":/resources/images/bitmap_%1.png").arg(id));
    // A failed load is not stored, so the same id is tried again at the next call, and `size`
    // stays untouched.
    if (image->isNull()) return nullptr;
    it = bitmaps_.emplace(id, std::move(image)).first;
  }
  if (size) *size = it->second->size();
  return it->second.get();
}

const QCursor* CMCResourceCache::GetCursor(int id) {
  auto it = cursors_.find(id);
  if (it == cursors_.end()) {
    const QPixmap image(QStringLiteral(":/resources/cursors/%1.png").arg(id));
    if (image.isNull()) return nullptr;
    // The hot spot is 4 pixels from the left in the top row of the image.
    it = cursors_.emplace(id, std::make_unique<QCursor>(image, 4, 0)).first;
  }
  return it->second.get();
}

void CMCResourceCache::FreeAll() {
  // Pointers handed out earlier end here, so controls must be given their bitmaps again before
  // they next paint.
  bitmaps_.clear();
  cursors_.clear();
}

// ---- auto-repeat ----

CMCAutoRepeat::CMCAutoRepeat(QWidget* owner) : owner_(owner) {
  timer_.setInterval(kTickMs);
  // With the owner as context, Qt drops the connection when the owner is destroyed.
  QObject::connect(&timer_, &QTimer::timeout, owner, [this] { Tick(); });
}

void CMCAutoRepeat::UseManualTicks(bool manual) { g_manualTicks = manual; }

void CMCAutoRepeat::StartRepeat() {
  ticks_ = 0;
  threshold_ = 7;
  inside_ = true;
  active_ = true;
  if (!g_manualTicks) timer_.start();
  // The grab brings the button release here even when the mouse has left the widget.
  owner_->grabMouse();
}

void CMCAutoRepeat::StopRepeat() {
  // This check lets the destructor and event handlers call freely, and keeps a mouse grab that
  // belongs to a drag from being released.
  if (!active_) return;
  timer_.stop();
  active_ = false;
  owner_->releaseMouse();
}

void CMCAutoRepeat::Tick() {
  // With the cursor outside, counting pauses and resumes where it stopped.
  if (!active_ || !inside_) return;
  if (++ticks_ < threshold_) return;
  Fire();
  ticks_ = 0;
  // The wait shrinks from 7 ticks to 3 and then to 1, where it stays, so holding the button speeds
  // up the steps.
  threshold_ = std::max(threshold_ - (threshold_ + 1) / 2, 1);
}

// ---- scroll bar ----

CMCScrollBar::CMCScrollBar(QWidget* parent) : QWidget(parent), CMCAutoRepeat(this) {
  setAttribute(Qt::WA_OpaquePaintEvent);
}

CMCScrollBar::~CMCScrollBar() { StopRepeat(); }

bool CMCScrollBar::Create(bool vertical, const QRect& rect, QWidget* parent, int id) {
  setParent(parent);
  id_ = id;
  setObjectName(QString::number(id));
  horizontal_ = !vertical;
  // Range and position calls have no effect before this is set.
  hasModel_ = true;
  model_ = {};
  setGeometry(rect);
  thumb_ = horizontal_ ? QRect(0, 0, length_, rect.height()) : QRect(0, 0, rect.width(), length_);
  // Changing the parent hides a widget in Qt, so it has to be shown again.
  show();
  return true;
}

bool CMCScrollBar::ReplaceDlgItem(QScrollBar* control) {
  if (!control || !control->parentWidget()) return false;
  bool ok = false;
  const int id = control->objectName().toInt(&ok);
  // The old control gives up its name, so a lookup by id finds this one: 1010 becomes 2020.
  control->setObjectName(QString::number(2 * id));
  control->hide();
  Create(control->orientation() == Qt::Vertical, control->geometry(), control->parentWidget(), ok ? id : 0);
  // Create clears the model, so the old control's range and value are copied only afterwards.
  model_ = {control->minimum(), control->maximum(), control->value()};
  ThumbFromPos();
  return true;
}

bool CMCScrollBar::SetBitmaps(int track, int thumb, int travelLeft, int travelTop, int travelRight, int travelBottom,
                              int trackMask, int thumbMask, int disabledTrack, int disabledThumb) {
  const std::array<int, 6> ids = {track, thumb, trackMask, thumbMask, disabledTrack, disabledThumb};
  bool all = true;
  QSize thumbSize;
  for (size_t i = 0; i < ids.size(); ++i) {
    images_[i] = nullptr;
    // An id of 0 means no image and does not count as a failure.
    if (!ids[i]) continue;
    images_[i] = theMCResourceCache().GetBitmap(ids[i], i == 1 ? &thumbSize : nullptr);
    all = all && images_[i];
  }
  // The right and bottom given are exclusive, while QRect's corners are inclusive: 0 and 100
  // become a width of 100.
  travel_ = QRect(QPoint(travelLeft, travelTop), QPoint(travelRight - 1, travelBottom - 1));
  length_ = horizontal_ ? thumbSize.width() : thumbSize.height();
  if (horizontal_) thumb_ = QRect(travelLeft, 0, length_, height());
  else thumb_ = QRect(0, travelTop, width(), length_);
  ThumbFromPos();
  return all;
}

void CMCScrollBar::SetScrollRange(int min, int max, bool redraw) {
  if (!hasModel_) return;
  model_.min = min;
  model_.max = max;
  // The bounds are put in order first because std::clamp requires it, so a reversed range is
  // accepted.
  model_.pos = std::clamp(model_.pos, std::min(min, max), std::max(min, max));
  ThumbFromPos();
  if (redraw) update();
}

void CMCScrollBar::GetScrollRange(int* min, int* max) const {
  if (min) *min = hasModel_ ? model_.min : 0;
  if (max) *max = hasModel_ ? model_.max : 0;
}

int CMCScrollBar::GetScrollPos() const { return hasModel_ ? model_.pos : 0; }

int CMCScrollBar::SetScrollPos(int pos, bool redraw) {
  if (!hasModel_) return 0;
  const int previous = model_.pos;
  // With an empty or reversed range the position is stored as given, and the thumb stands in the
  // middle.
  model_.pos = model_.min < model_.max ? std::clamp(pos, model_.min, model_.max) : pos;
  ThumbFromPos();
  if (redraw) repaint();
  return previous;
}

void CMCScrollBar::ThumbFromPos() {
  const int start = Start(), last = Last();
  int at = start;
  // With a start of 0, a last of 80 and a range of 0 to 100, position 25 puts the thumb at 20. The
  // product is formed in 64 bits against overflow.
  if (model_.min < model_.max)
    at = start + RoundedDiv(static_cast<long long>(last - start) * (model_.pos - model_.min), model_.max - model_.min);
  else
    at = start + (last - start) / 2;
  // The upper bound is raised to `start` for a thumb longer than its travel.
  MoveThumbTo(std::clamp(at, start, std::max(start, last)));
}

void CMCScrollBar::MoveThumbTo(int start) {
  if (horizontal_) thumb_ = QRect(start, 0, length_, height());
  else thumb_ = QRect(0, start, width(), length_);
}

int CMCScrollBar::PosFromThumb(int thumbStart) const {
  const int start = Start(), last = Last();
  // Without a range or room to travel there is nothing to divide by, so the minimum is returned.
  if (model_.min >= model_.max || last <= start) return model_.min;  // 0 kept inside the range
  const int pos =
      model_.min + RoundedDiv(static_cast<long long>(thumbStart - start) * (model_.max - model_.min), last - start);
  return std::clamp(pos, model_.min, model_.max);
}

void CMCScrollBar::resizeEvent(QResizeEvent* event) {
  const QSize delta = event->size() - event->oldSize();
  // The first resize event carries an invalid old size. It is skipped because a difference from it
  // would distort the travel area.
  if (event->oldSize().isValid()) {
    travel_.setRight(travel_.right() + delta.width());
    travel_.setBottom(travel_.bottom() + delta.height());
  }
  ThumbFromPos();
}

void CMCScrollBar::paintEvent(QPaintEvent*) {
  QPixmap buffer(size());
  QPainter painter(&buffer);
  painter.fillRect(rect(), backgroundBrush.style() != Qt::NoBrush ? backgroundBrush : QBrush(backgroundColor));
  const bool disabled = !isEnabled();
  // A disabled bar without images of its own for that state keeps the normal ones.
  const QPixmap* track = disabled && images_[4] ? images_[4] : images_[0];
  const QPixmap* thumb = disabled && images_[5] ? images_[5] : images_[1];
  DrawImage(painter, rect(), track);
  DrawImage(painter, thumb_, thumb);
  // Painting on the buffer must end before it is drawn onto the widget. Composing it there first
  // avoids flicker.
  painter.end();
  QPainter(this).drawPixmap(0, 0, buffer);
}

void CMCScrollBar::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const QPoint p = event->position().toPoint();
  cursor_ = p;
  if (thumb_.contains(p)) {
    // Start cancels out, leaving the distance from the thumb's edge to the press: a thumb at 40
    // pressed at 45 gives 5, which stays constant during the drag.
    grab_ = Along(p) - Start() - (Along(thumb_.topLeft()) - Start());
    // A value below the range makes the first move report even when the position has not changed.
    lastSent_ = model_.min - 1;
    dragging_ = true;
    grabMouse();
    return;
  }
  // The repeat starts before the first step is sent, so a receiver that disables the bar in
  // response still stops it through changeEvent.
  StartRepeat();
  towardMin_ = horizontal_ ? p.x() < thumb_.left() : p.y() < thumb_.top();
  Send(towardMin_ ? kScrollLineUp : kScrollLineDown, 0);
}

void CMCScrollBar::mouseMoveEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  cursor_ = p;
  if (repeating()) SetCursorInside(rect().contains(p));
  if (!dragging_ || !(event->buttons() & Qt::LeftButton)) return;
  const QRect before = thumb_;
  MoveThumbTo(std::clamp(Along(p) - grab_, Start(), std::max(Start(), Last())));
  if (thumb_ != before) repaint();
  const int pos = PosFromThumb(Along(thumb_.topLeft()));
  // Several pixels can round to one position, so only a change is sent.
  if (pos != lastSent_) {
    lastSent_ = pos;
    Send(kScrollThumbTrack, pos);
  }
}

void CMCScrollBar::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  StopRepeat();
  if (!dragging_) return;
  dragging_ = false;
  releaseMouse();
  MoveThumbTo(std::clamp(Along(event->position().toPoint()) - grab_, Start(), std::max(Start(), Last())));
  repaint();
  // The final position is sent even if it equals the last one tracked, since the receiver needs to
  // know that the drag is over.
  Send(kScrollThumbPosition, PosFromThumb(Along(thumb_.topLeft())));
}

void CMCScrollBar::changeEvent(QEvent* event) {
  // A bar disabled or deactivated during a press might not see the release, so the repeat ends
  // here.
  if (event->type() == QEvent::EnabledChange || event->type() == QEvent::ActivationChange) StopRepeat();
  QWidget::changeEvent(event);
}

void CMCScrollBar::Fire() {
  const QPoint p = cursor_;
  // The direction stays that of the first press. Once the thumb has reached the cursor, steps are
  // withheld and it does not swing back.
  if (towardMin_) {
    if (horizontal_ ? p.x() < thumb_.left() : p.y() < thumb_.top()) Send(kScrollLineUp, 0);
  } else if (horizontal_ ? p.x() > thumb_.left() : p.y() > thumb_.bottom() + 1) {
    Send(kScrollLineDown, 0);
  }
}

// ---- scaled scroll bar ----

void CMCScaledScrollBar::SetScrollRange(int min, int max, bool redraw) {
  // The shift grows until the maximum fits 15 bits: 100000 becomes 50000, then 25000, with a shift
  // of 2. The minimum and positions use the same shift.
  shift_ = 0;
  while ((max >> shift_) > 0x7FFF) ++shift_;
  CMCScrollBar::SetScrollRange(static_cast<int16_t>(min >> shift_), static_cast<int16_t>(max >> shift_), redraw);
}

void CMCScaledScrollBar::GetScrollRange(int* min, int* max) const {
  CMCScrollBar::GetScrollRange(min, max);
  // The bits shifted out do not come back: a maximum of 100001 reads as 100000 at a shift of 2.
  if (min) *min <<= shift_;
  if (max) *max <<= shift_;
}

int CMCScaledScrollBar::GetScrollPos() const { return CMCScrollBar::GetScrollPos() << shift_; }

int CMCScaledScrollBar::SetScrollPos(int pos, bool redraw) {
  return CMCScrollBar::SetScrollPos(static_cast<int16_t>(pos >> shift_), redraw) << shift_;
}

// ---- combo box ----

CMCComboPopup::CMCComboPopup(CMCComboBox* owner) : QWidget(owner, Qt::Popup), owner_(owner) {
  setWindowTitle(QStringLiteral("MCComboBox-PopUnroll"));
  list_ = new QListWidget(this);
  // Without mouse tracking, itemEntered would only come while a button is held, and the highlight
  // would not follow the mouse.
  list_->setMouseTracking(true);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list_->setFrameShape(QFrame::NoFrame);
  // Mouse presses arrive at the viewport and keys at the list itself, so both are filtered.
  list_->viewport()->installEventFilter(this);
  list_->installEventFilter(this);
  scrollBar_ = new CMCScrollBar(this);
  scrollBar_->Create(true, QRect(0, 0, kScrollBarWidth, 100), this, 0);
  scrollBar_->SetBitmaps(20817, 20819, 0, 0, kScrollBarWidth, 100);
  QObject::connect(scrollBar_, &CMCScrollBar::scrolled, this, [this](int code, int pos, int) { OnScroll(code, pos); });
  QObject::connect(list_, &QListWidget::itemEntered, this, [this](QListWidgetItem* item) {
    if (list_->row(item) != list_->currentRow()) list_->setCurrentItem(item);
  });
}

void CMCComboPopup::Place(const QRect& control) {
  const int count = list_->count();
  const int rows = std::min(kMaxRows, count);
  const bool overflow = count > kMaxRows;
  if (count > 0 && list_->sizeHintForRow(0) > 0) itemHeight_ = list_->sizeHintForRow(0);
  QScreen* screen = QGuiApplication::screenAt(control.center());
  if (!screen) screen = QGuiApplication::primaryScreen();
  const QRect work = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
  const int height = rows * itemHeight_ + 2;
  const int middle = (control.top() + control.bottom() + 1) / 2;
  int top = (control.top() + control.bottom() + 1 - height) / 2;
  const int selected = list_->currentRow();
  // The selected row is put about half a page down, but not so far that empty rows would follow
  // the last item. Without a selection this comes to 0.
  const int topIndex = std::max(0, std::min(selected - kMaxRows / 2, count - rows));
  // The selected row is laid over the control: with rows 20 high, row 3, topIndex 0 and a middle
  // of 300, top is 229, so the row spans 290 to 310 inside the 1 pixel border.
  if (selected >= 0) top = middle - ((selected - topIndex) * itemHeight_ + itemHeight_ / 2) - 1;
  if (top < work.top()) top = work.top();
  else if (top + height > work.bottom() + 1) top = work.bottom() + 1 - height;
  // The scroll bar is added to the control's width, so the list is equally wide with and without
  // it.
  const int width = control.width() + (overflow ? kScrollBarWidth : 0);
  setGeometry(control.left(), top, width, height);
  list_->setGeometry(1, 1, width - 2 - (overflow ? kScrollBarWidth : 0), height - 2);
  if (topIndex < count) list_->scrollToItem(list_->item(topIndex), QAbstractItemView::PositionAtTop);
  scrollBar_->setGeometry(width - kScrollBarWidth - 1, 1, kScrollBarWidth, height - 2);
  scrollBar_->setVisible(overflow);
}

void CMCComboPopup::UpdateScrollBar() {
  if (list_->count() <= kMaxRows) return;
  // The position stands for the first visible row, so the range ends where the last page begins.
  scrollBar_->SetScrollRange(0, list_->count() - kMaxRows, false);
  scrollBar_->SetScrollPos(list_->indexAt(QPoint(1, 1)).row(), true);
}

void CMCComboPopup::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Hovering changes the current row, so the row valid at opening is kept for hideEvent to
  // restore.
  remembered_ = list_->currentRow();
  UpdateScrollBar();
  list_->setFocus();
}

void CMCComboPopup::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  if (remembered_ >= 0 && list_->currentRow() != remembered_) list_->setCurrentRow(remembered_);
}

void CMCComboPopup::Commit(int row) {
  list_->setCurrentRow(row);
  // This must be set before hiding, or hideEvent would bring the former row back. The row itself
  // is set first because CommitSelection reads it from the list.
  remembered_ = row;
  owner_->CommitSelection();
  hide();
}

void CMCComboPopup::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    hide();
    return;
  }
  QWidget::keyPressEvent(event);
}

bool CMCComboPopup::eventFilter(QObject* watched, QEvent* event) {
  if (watched == list_->viewport() && event->type() == QEvent::MouseButtonPress) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    const QModelIndex index = list_->indexAt(mouse->position().toPoint());
    if (mouse->button() == Qt::LeftButton && index.isValid()) Commit(index.row());
    // Presses by other buttons or below the last item are swallowed too, so the list cannot change
    // its row by itself.
    return true;
  }
  if (watched == list_ && event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
    hide();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void CMCComboPopup::OnScroll(int code, int position) {
  int minimum = 0, maximum = 0;
  scrollBar_->GetScrollRange(&minimum, &maximum);
  const int current = scrollBar_->GetScrollPos();
  int to = current;
  switch (code) {
    case 0: to = current - 1; break;
    case 1: to = current + 1; break;
    // A page moves one row less than is visible, so one row stays in sight for orientation.
    case 2: to = current - (kMaxRows - 1); break;
    case 3: to = current + (kMaxRows - 1); break;
    case 4: case 5: to = position; break;
    case 6: to = minimum; break;
    case 7: to = maximum; break;
    default: return;
  }
  to = std::clamp(to, minimum, maximum);
  if (to == current) return;
  scrollBar_->SetScrollPos(to, true);
  list_->scrollToItem(list_->item(to), QAbstractItemView::PositionAtTop);
}

CMCComboBox::CMCComboBox(QWidget* parent) : QWidget(parent) {}

CMCComboBox::~CMCComboBox() = default;

bool CMCComboBox::Create(bool sorted, const QRect& rect, QWidget* parent, int id) {
  setParent(parent);
  sorted_ = sorted;
  setWindowTitle(QStringLiteral("MCComboBox"));
  text_ = new QLabel(this);
  text_->setAlignment(Qt::AlignCenter);
  text_->installEventFilter(this);
  if (const QCursor* hand = theMCResourceCache().GetCursor(219)) text_->setCursor(*hand);
  popup_ = std::make_unique<CMCComboPopup>(this);
  // The label and popup must exist by now, because their names are derived from the id.
  SetCtrlId(id);
  setGeometry(rect);
  text_->setGeometry(0, 0, rect.width(), rect.height());
  show();
  return true;
}

bool CMCComboBox::ReplaceDlgItem(int id, QWidget* dialog) {
  QComboBox* old = dialog ? dialog->findChild<QComboBox*>(QString::number(id)) : nullptr;
  if (!old) return false;
  // The old combo gets half the id as its name before this one takes the id over: 1000 becomes
  // 500.
  old->setObjectName(QString::number(id >> 1));
  if (!Create(false, old->geometry(), old->parentWidget(), id)) return false;
  setFont(old->font());
  CopyItemsFrom(*old);
  old->hide();
  return true;
}

void CMCComboBox::CopyItemsFrom(const QComboBox& combo) {
  ResetContent();
  for (int i = 0; i < combo.count(); ++i) {
    // In a sorted combo the text may land on another row than i, so the data goes to the row
    // returned.
    const int at = AddString(combo.itemText(i));
    SetItemData(at, combo.itemData(i));
  }
  SetCurSel(combo.currentIndex());
}

int CMCComboBox::SetCurSel(int index) {
  // An index out of range leaves selection and text as they were. No command is emitted here; that
  // is left to a choice made in the popup.
  if (!popup_ || index < 0 || index >= popup_->list()->count()) return -1;
  popup_->list()->setCurrentRow(index);
  text_->setText(popup_->list()->item(index)->text());
  return index;
}

int CMCComboBox::GetCurSel() const { return popup_ ? popup_->list()->currentRow() : 0; }
int CMCComboBox::GetCount() const { return popup_ ? popup_->list()->count() : 0; }

int CMCComboBox::AddString(const QString& text) {
  if (!popup_) return 0;
  QListWidget* list = popup_->list();
  int at = list->count();
  if (sorted_)
    while (at > 0 && QString::localeAwareCompare(list->item(at - 1)->text(), text) > 0) --at;
  list->insertItem(at, text);
  return at;
}

QVariant CMCComboBox::GetItemData(int index) const {
  QListWidgetItem* item = popup_ ? popup_->list()->item(index) : nullptr;
  return item ? item->data(Qt::UserRole) : QVariant(0);
}

void CMCComboBox::SetItemData(int index, const QVariant& data) {
  if (QListWidgetItem* item = popup_ ? popup_->list()->item(index) : nullptr) item->setData(Qt::UserRole, data);
}

void CMCComboBox::ResetContent() {
  if (popup_) popup_->list()->clear();
}

void CMCComboBox::SetItemHeight(int index, int height) {
  // Index -1 means the closed box; with other indexes the height goes to all rows, not just the
  // one named.
  if (index == -1) {
    resize(width(), height);
    if (text_) text_->resize(width(), height);
    return;
  }
  if (!popup_) return;
  for (int i = 0; i < popup_->list()->count(); ++i) popup_->list()->item(i)->setSizeHint(QSize(0, height));
}

void CMCComboBox::SetCtrlId(int id) {
  id_ = id;
  setObjectName(QString::number(id));
  // An id of 100 names the label 201, the list 203 and the scroll bar 204.
  if (text_) text_->setObjectName(QString::number(2 * id + 1));
  if (popup_) {
    popup_->list()->setObjectName(QString::number(2 * id + 3));
    popup_->scrollBar()->setObjectName(QString::number(2 * id + 4));
  }
}

void CMCComboBox::SetTextAlign(int code) {
  if (!text_) return;
  const Qt::Alignment horizontal = code == 2 ? Qt::AlignRight : code == 6 ? Qt::AlignHCenter : Qt::AlignLeft;
  text_->setAlignment(horizontal | Qt::AlignVCenter);
}

void CMCComboBox::MoveTo(const QRect& screen) {
  // The widget is placed in its parent's coordinates, while the popup is a window of its own and
  // takes the screen rectangle directly.
  const QPoint topLeft = parentWidget() ? parentWidget()->mapFromGlobal(screen.topLeft()) : screen.topLeft();
  setGeometry(QRect(topLeft, screen.size()));
  if (text_) text_->setGeometry(0, 0, screen.width(), screen.height());
  if (popup_) popup_->Place(screen);
}

void CMCComboBox::ShowPopup() {
  if (!popup_) return;
  popup_->Place(QRect(mapToGlobal(QPoint(0, 0)), size()));
  popup_->show();
  popup_->activateWindow();
}

void CMCComboBox::CommitSelection() {
  const int row = GetCurSel();
  if (row >= 0) text_->setText(popup_->list()->item(row)->text());
  emit command(id_, kCbnSelChange);
}

void CMCComboBox::setFont(const QFont& font) {
  QWidget::setFont(font);
  // Qt does not pass fonts on to separate windows by default, so the popup's list is given the
  // font directly.
  if (popup_) popup_->list()->setFont(font);
}

bool CMCComboBox::eventFilter(QObject* watched, QEvent* event) {
  if (watched == text_ && event->type() == QEvent::MouseButtonPress) {
    ShowPopup();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

// ---- bitmap buttons ----

CMCBitmapButton::CMCBitmapButton(QWidget* parent) : QAbstractButton(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  // The object name doubles as the command id; a name that is no number sends 0.
  connect(this, &QAbstractButton::clicked, this, [this] { emit command(objectName().toInt(), kBnClicked); });
}

bool CMCBitmapButton::SetBitmaps(int normal0, int pressed0, int normal1, int pressed1, int normal2, int pressed2) {
  const int normal[3] = {normal0, normal1, normal2}, pressed[3] = {pressed0, pressed1, pressed2};
  bool all = true;
  for (int s = 0; s < 3; ++s) {
    // Slots 0 to 2 hold the normal images by state, 3 to 5 the pressed, 6 to 8 the disabled ones
    // and 9 the mask.
    images_[s] = normal[s] ? theMCResourceCache().GetBitmap(normal[s]) : nullptr;
    images_[3 + s] = pressed[s] ? theMCResourceCache().GetBitmap(pressed[s]) : nullptr;
    all = all && (!normal[s] || images_[s]) && (!pressed[s] || images_[3 + s]);
  }
  update();
  return all;
}

void CMCBitmapButton::SetDisabledBitmaps(int state0, int state1, int state2) {
  const int ids[3] = {state0, state1, state2};
  for (int s = 0; s < 3; ++s) images_[6 + s] = ids[s] ? theMCResourceCache().GetBitmap(ids[s]) : nullptr;
}

bool CMCBitmapButton::SetMaskBitmap(int id) {
  images_[9] = theMCResourceCache().GetBitmap(id);
  return images_[9] != nullptr;
}

bool CMCBitmapButton::AttachDlgItem(int id, QWidget* dialog) {
  QAbstractButton* old = dialog ? dialog->findChild<QAbstractButton*>(QString::number(id)) : nullptr;
  if (!old) return false;
  setParent(old->parentWidget());
  setGeometry(old->geometry());
  setObjectName(QString::number(id));
  // The old button loses its name, so a lookup by id finds this one.
  old->setObjectName(QString());
  old->hide();
  show();
  return true;
}

void CMCBitmapButton::SetState(int state) {
  // Rejecting other values keeps the state a valid offset into the image slots.
  if (state < 0 || state > 2 || state == state_) return;
  state_ = state;
  repaint();
}

const QPixmap* CMCBitmapButton::CurrentImage() const {
  // A state without a disabled image uses that of state 0; if that is missing too, nothing is
  // drawn.
  if (!isEnabled()) return images_[6 + state_] ? images_[6 + state_] : images_[6];
  return isDown() ? images_[3 + state_] : images_[state_];
}

QSize CMCBitmapButton::sizeHint() const { return images_[0] ? images_[0]->size() : QSize(29, 21); }

void CMCBitmapButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  DrawImage(painter, rect(), CurrentImage());
}

// The second press of a quick pair counts as a press of its own, so a toggle button flips twice.
void CMCBitmapButton::mouseDoubleClickEvent(QMouseEvent* event) { mousePressEvent(event); }

void CMCToggleButton::SetChecked(bool checked) {
  if (checked == checked_) return;
  checked_ = checked;
  repaint();
}

// The pressed images show the checked state here, not whether the mouse button is down.
const QPixmap* CMCToggleButton::CurrentImage() const { return checked_ ? images_[3 + state_] : images_[state_]; }

void CMCToggleButton::mousePressEvent(QMouseEvent* event) {
  CMCBitmapButton::mousePressEvent(event);
  if (event->button() != Qt::LeftButton) return;
  // The toggle flips on the press, so it already has its new value when the click is signalled on
  // release.
  checked_ = !checked_;
  repaint();
}

// ---- colour label ----

bool CMCColorLabel::Create(int index, uint32_t colour, const QRect& rect, QWidget* parent, int id) {
  setParent(parent);
  setObjectName(QString::number(id));
  index_ = index;
  // The index counts from 0 and the label from 1: index 0 shows 1 after a space, and a negative
  // index shows nothing.
  setText(index < 0 ? QString() : QString::asprintf("%2d", index + 1));
  QFont font(QStringLiteral("Liberation Sans"));
  // A height of 18 gives 12 pixels; at least 1 is kept because Qt rejects a pixel size of 0.
  font.setPixelSize(std::max(rect.height() * 2 / 3, 1));
  font.setWeight(QFont::Light);
  setFont(font);
  setAlignment(Qt::AlignCenter);
  setAutoFillBackground(true);
  setGeometry(rect);
  SetColor(colour);
  show();
  return true;
}

void CMCColorLabel::SetColor(uint32_t colour) {
  // Red is in the lowest byte, then green, then blue.
  const int r = int(colour & 0xFF), g = int(colour >> 8 & 0xFF), b = int(colour >> 16 & 0xFF);
  swatch_ = QColor(r, g, b);
  // Green counts double because it looks brightest: pure green sums to 510 and gets black text,
  // pure blue to 255 and gets white.
  text_ = r + 2 * g + b <= 384 ? QColor(Qt::white) : QColor(Qt::black);
  QPalette p = palette();
  p.setColor(QPalette::Window, swatch_);
  p.setColor(QPalette::WindowText, text_);
  setPalette(p);
}
