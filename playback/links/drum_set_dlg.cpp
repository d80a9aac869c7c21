/*
 * A grid widget lets the user link staff positions to drum keys by dragging, and a dialog around
 * it hands the result back on OK. Each link is held twice, as a byte in drumSet_ and as the value
 * of the item in positions_, and both must change together. Init loads the set and the names
 * before LayOut builds the items, since LayOut reads the links from drumSet_. A press stores the
 * item hit as source_, moves set target_ to an item of the other kind, and the release writes the
 * link and clears both. These are pointers into keys_ and positions_, so the two vectors must not
 * be rebuilt during a drag.
 */
#include "playback/links/drum_set_dlg.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdlib>

#include "midi/engine/instrument_names.h"
#include "platform/resources.h"
#include "platform/ui/modal.h"
#include "platform/ui/draw_context.h"
#include "playback/score_transport.h"
#include "shell/message_box.h"

namespace {

constexpr int kRow = 15;              // height of a row; each next item lies this much higher
constexpr int kLowKeyCount = 25;      // keys 35-59 in the right column
constexpr int kDrumSetNames = 7;
constexpr int kDrumNameLength = 60;
constexpr int kPreviewChannel = 9;
constexpr int kPreviewVelocity = 85;
constexpr unsigned kDrumSetCaption = 57344;
constexpr unsigned kMsgIncomplete = 125;
const char* const kStaffPicture = ":/resources/images/bitmap_129.png";

int Middle(const RECT& r) { return (r.top + r.bottom) / 2; }

}  // namespace

CDrumSetGrid::CDrumSetGrid(QWidget* parent) : QWidget(parent), font_(QStringLiteral("Arial"), 9) {
  setObjectName(QString::number(CDrumSetDlg::kGridId));
  setFixedSize(kWidth, kHeight);
  // The grid has to take focus on a click, so that focusOutEvent can end a drag or a sounding note
  // when focus goes elsewhere.
  setFocusPolicy(Qt::ClickFocus);
  // The array starts as zeros, which would map each key number to the first key; -1 stands for no
  // key.
  keyIndex_.fill(-1);
}

bool CDrumSetGrid::Init(const uint8_t* drumSet) {
  std::copy(drumSet, drumSet + kDrumSetPositions, drumSet_.begin());
  for (int k = 0; k < kKeyCount; ++k) {
    // The buffer is zeroed and one longer than the length passed, so a lookup that writes nothing
    // leaves an empty name.
    char name[kDrumNameLength + 1] = {};
    LookupDrumName(kFirstKey + k, name, kDrumNameLength, kDrumSetNames);
    names_[static_cast<size_t>(k)] = QString::fromLatin1(name);
  }
  staff_ = QImage(QString::fromLatin1(kStaffPicture));
  // Without the picture there are no items to draw or hit, but drumSet_ is already filled, so
  // drumSet() still returns the set passed in.
  if (staff_.isNull()) return false;
  LayOut(staff_.width(), staff_.height());
  return true;
}

void CDrumSetGrid::LayOut(int pictureWidth, int pictureHeight) {
  const int w = pictureWidth, h = pictureHeight;
  // The picture is centred and its bottom edge is the base for the right column and the positions.
  // A picture of 200 by 380 would get left 130, top 10 and bottom 390.
  const int left = (kWidth - w) / 2, top = (kHeight - h) / 2, bottom = top + h;
  picture_ = MakeRect(left, top, left + w, bottom);
  // This replaces the items that source_ and target_ point at, so a layout belongs before a drag,
  // not within one.
  keys_.assign(kKeyCount, DrumSetItem{});
  positions_.assign(kDrumSetPositions, DrumSetItem{});
  keyIndex_.fill(-1);
  for (int i = 0; i < kKeyCount; ++i) {
    DrumSetItem& key = keys_[static_cast<size_t>(i)];
    key.kind = DrumSetItem::kDrumKey;
    key.index = i;
    key.value = kFirstKey + i;
    // Keys 35 to 59 go up the right column and are anchored at their left edge, 60 to 81 up the
    // left column, anchored at their right edge, so both face the picture. With a bottom of 390,
    // key 35 spans y 375 to 388 and key 36 lies 15 higher. The second anchor stays at -1, which
    // NearestAnchors skips.
    if (i < kLowKeyCount) {
      const int up = kRow * i;
      key.rect = MakeRect(358, bottom - 15 - up, 458, bottom - 2 - up);
      key.anchors[0] = {358, Middle(key.rect)};
    } else {
      const int up = kRow * (i - kLowKeyCount);
      key.rect = MakeRect(2, 351 - up, 102, 364 - up);
      key.anchors[0] = {102, Middle(key.rect)};
    }
    keyIndex_[static_cast<size_t>(key.value)] = i;
  }
  for (int p = 0; p < kDrumSetPositions; ++p) {
    DrumSetItem& position = positions_[static_cast<size_t>(p)];
    position.kind = DrumSetItem::kStaffPosition;
    position.index = p;
    const int up = kRow * p;
    const int x = p >= 8 && p <= 16 ? left + 6 : left + 46;  // the staff itself reaches further left
    // Position 0 is the lowest. Each rectangle is 14 high in a row of 15, which leaves one pixel
    // between neighbours that belongs to neither.
    position.rect = MakeRect(x, bottom - 15 - up, left + w - 6, bottom - 1 - up);
    // A position has an anchor on both sides because its key may be in either column.
    position.anchors[0] = {position.rect.left, Middle(position.rect)};
    position.anchors[1] = {position.rect.right, Middle(position.rect)};
    position.value = drumSet_[static_cast<size_t>(p)];
  }
}

void CDrumSetGrid::ResetToDefault() {
  uint8_t defaults[kDrumSetPositions];
  DrumSetDefault(defaults);
  LoadDrumSet(defaults);
}

void CDrumSetGrid::LoadDrumSet(const uint8_t* drumSet) {
  std::copy(drumSet, drumSet + kDrumSetPositions, drumSet_.begin());
  // Items and bytes are updated together. If the layout never ran the loop does nothing, and the
  // bytes alone hold the set.
  for (DrumSetItem& position : positions_) position.value = drumSet_[static_cast<size_t>(position.index)];
  update();
}

bool CDrumSetGrid::IsComplete() const {
  return std::none_of(drumSet_.begin(), drumSet_.end(), [](uint8_t key) { return key == 0; });
}

// The pointer returned goes into keys_ or positions_, not to a copy; Highlighted relies on this
// when it compares addresses.
const DrumSetItem* CDrumSetGrid::HitTest(int x, int y) const {
  for (const std::vector<DrumSetItem>* items : {&keys_, &positions_})
    for (auto it = items->rbegin(); it != items->rend(); ++it)
      if (PtInRect(it->rect, POINT{x, y})) return &*it;
  return nullptr;
}

const DrumSetItem* CDrumSetGrid::KeyItem(int key) const {
  // A stored byte can be up to 255 while the index has 128 entries, hence the range check. A
  // number outside 35 to 81 gives null, and paintEvent then draws no line for that position.
  const int i = key >= 0 && key < 128 ? keyIndex_[static_cast<size_t>(key)] : -1;
  return i < 0 ? nullptr : &keys_[static_cast<size_t>(i)];
}

std::pair<POINT, POINT> CDrumSetGrid::NearestAnchors(const DrumSetItem& a, const DrumSetItem& b) {
  std::pair<POINT, POINT> best{a.anchors[0], b.anchors[0]};
  int distance = -1;
  for (const POINT& pa : a.anchors)
    for (const POINT& pb : b.anchors) {
      // An x of -1 marks an anchor that is not used. For a position with anchors at 176 and 324
      // and a key at 358, the distances are 182 and 34, so the line leaves from the right side;
      // for a key at 102 they are 74 and 222, and the left side wins.
      if (pa.x < 0 || pb.x < 0) continue;
      const int d = std::abs(pa.x - pb.x);
      if (distance < 0 || d < distance) {
        distance = d;
        best = {pa, pb};
      }
    }
  return best;
}

bool CDrumSetGrid::Highlighted(const DrumSetItem& item) const { return &item == source_ || &item == target_; }

void CDrumSetGrid::DrawKey(QPainter& p, const DrumSetItem& key, bool highlighted) const {
  p.setPen(ToQColor(highlighted ? kHighlight : kText));
  // Names are set against the edge that faces the picture: a right column key has its anchor at
  // 358, left of its middle at 408, so its text is left aligned.
  const bool anchorLeft = key.anchors[0].x < (key.rect.left + key.rect.right) / 2;
  const Qt::Alignment align = (anchorLeft ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter;
  p.drawText(ToQRect(key.rect), static_cast<int>(align | Qt::TextSingleLine), names_[static_cast<size_t>(key.index)]);
}

void CDrumSetGrid::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), ToQColor(kBackground));
  if (!staff_.isNull()) p.drawImage(picture_.left, picture_.top, staff_);
  p.setFont(font_);
  for (const DrumSetItem& key : keys_) DrawKey(p, key, Highlighted(key));
  // The links; while dragging, one whose position and key are both highlighted is left out.
  p.setPen(QPen(ToQColor(kLines), 1));
  for (const DrumSetItem& position : positions_) {
    const DrumSetItem* key = position.value ? KeyItem(position.value) : nullptr;
    // The line between source and target is drawn in the highlight colour further down, so the
    // plain one is not needed. A value without a key in the grid has nothing to connect to.
    if (!key || (dragging_ && Highlighted(position) && Highlighted(*key))) continue;
    const auto [a, b] = NearestAnchors(position, *key);
    p.drawLine(a.x, a.y, b.x, b.y);
  }
  if (!dragging_ || !source_) return;
  // The drag: the source, the target and a line between them in the highlight colour.
  const QPen highlight(ToQColor(kHighlight), 1);
  p.setPen(highlight);
  // Keys show their highlight in the text colour, so a frame is drawn for positions only. A one
  // pixel pen draws the right and bottom edges just outside the rectangle given, hence the
  // reduction by one.
  for (const DrumSetItem* item : {source_, target_})
    if (item && item->kind == DrumSetItem::kStaffPosition) p.drawRect(ToQRect(item->rect).adjusted(0, 0, -1, -1));
  if (target_) {
    const auto [a, b] = NearestAnchors(*source_, *target_);
    p.drawLine(a.x, a.y, b.x, b.y);
  }
}

void CDrumSetGrid::Sound(const DrumSetItem* item) {
  // For a key this is its own number, for a position the key linked to it, and 0 for an unlinked
  // position or no item. An unchanged key returns at once, so moving within an item does not
  // strike the note again.
  const int key = item ? item->value : 0;
  if (key == sounding_) return;
  // The key sounding before is ended first: the preview never leaves a note hanging.
  StopSounding();
  if (key <= 0) return;
  sounding_ = key;
  StartPreviewNote(kPreviewChannel, key, kPreviewVelocity);
}

void CDrumSetGrid::StopSounding() {
  if (!sounding_) return;
  StopPreviewNote(kPreviewChannel, sounding_);
  sounding_ = 0;
}

// Also ends a completed drag, so the release handler must have read source_ and target_ before
// calling it.
void CDrumSetGrid::CancelDrag() {
  dragging_ = false;
  source_ = target_ = nullptr;
  update();
}

void CDrumSetGrid::mousePressEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  const DrumSetItem* item = HitTest(at.x(), at.y());
  if (event->button() == Qt::RightButton) {
    // During a drag the right button abandons it and leaves the links alone; otherwise it unlinks
    // the position under the pointer.
    if (dragging_) {
      CancelDrag();
    } else if (item && item->kind == DrumSetItem::kStaffPosition) {
      positions_[static_cast<size_t>(item->index)].value = 0;
      drumSet_[static_cast<size_t>(item->index)] = 0;
      update();
    }
    return;
  }
  if (event->button() != Qt::LeftButton) return;
  setFocus(Qt::MouseFocusReason);
  // This comes before the test for an item, so a Shift click on empty space ends a note still
  // sounding. Over an item, the same click also starts a drag.
  if (event->modifiers() & Qt::ShiftModifier) Sound(item);
  if (!item) return;
  dragging_ = true;
  source_ = item;
  target_ = nullptr;
  update();
}

void CDrumSetGrid::mouseMoveEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  const DrumSetItem* item = HitTest(at.x(), at.y());
  if ((event->buttons() & Qt::LeftButton) && (event->modifiers() & Qt::ShiftModifier)) Sound(item);
  if (!dragging_) return;
  // A link needs one key and one position, so an item of the source's own kind is no target.
  // Leaving an item for empty space clears the target, and a release there changes nothing.
  const DrumSetItem* target = item && item->kind != source_->kind ? item : nullptr;
  if (target == target_) return;
  target_ = target;
  update();
}

void CDrumSetGrid::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  if (dragging_ && target_) {
    // The drag may have started at either end, so the roles are sorted out by kind. Dragging key
    // 38 onto position 12 and dragging position 12 onto key 38 both store 38 at index 12. The
    // position's former link is replaced, while other positions linked to that key keep theirs.
    const DrumSetItem* position = source_->kind == DrumSetItem::kStaffPosition ? source_ : target_;
    const DrumSetItem* key = position == source_ ? target_ : source_;
    positions_[static_cast<size_t>(position->index)].value = key->value;
    drumSet_[static_cast<size_t>(position->index)] = static_cast<uint8_t>(key->value);
  }
  CancelDrag();
  StopSounding();
}

void CDrumSetGrid::focusOutEvent(QFocusEvent* event) {
  // If focus is lost with the button down, the release may not arrive here, and the drag and the
  // note would otherwise stay on.
  if (dragging_) CancelDrag();
  StopSounding();
  QWidget::focusOutEvent(event);
}

CDrumSetDlg::CDrumSetDlg(const uint8_t* drumSet, QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Drum Set"));
  auto* frame = new QFrame(this);
  frame->setObjectName(QString::number(kFrameId));
  frame->setFrameShape(QFrame::Box);
  grid_ = new CDrumSetGrid(frame);
  grid_->Init(drumSet);
  auto* inFrame = new QVBoxLayout(frame);
  inFrame->setContentsMargins(4, 4, 4, 4);
  inFrame->addWidget(grid_);

  auto* cancel = new QPushButton(QStringLiteral("&Cancel"), this);
  auto* defaults = new QPushButton(QStringLiteral("&Default"), this);
  defaults->setObjectName(QString::number(kDefaultId));
  auto* ok = new QPushButton(QStringLiteral("&OK"), this);
  ok->setDefault(true);
  // Without this, either button would become the default when focused, and Enter would press it
  // instead of OK.
  for (QPushButton* b : {cancel, defaults}) b->setAutoDefault(false);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  // accept is virtual, so this connection reaches CDrumSetDlg::accept and its question about
  // unlinked positions.
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(defaults, &QPushButton::clicked, this, [this] { grid_->ResetToDefault(); });
  // Cancel, Default and OK in one row under the frame, with equal gaps between and at the ends.
  auto* row = new QHBoxLayout;
  for (QPushButton* b : {cancel, defaults, ok}) {
    row->addStretch(1);
    row->addWidget(b);
  }
  row->addStretch(1);
  auto* help = new QLabel(
      QStringLiteral("Drag & drop to reconnect. Right click on the linestaff to delete link. Shift+click to sound."), this);
  help->setObjectName(QString::number(kHelpId));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(frame);
  layout->addLayout(row);
  layout->addWidget(help);
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

void CDrumSetDlg::accept() {
  if (!grid_->IsComplete()) {
    CMessageBoxDlg box(this);
    // An answer other than Yes returns with the dialog still open. Yes accepts the set as it is,
    // with 0 for the unlinked positions.
    if (box.ShowPlain(LoadResString(kDrumSetCaption), LoadResString(kMsgIncomplete), MB_YESNO | MB_ICONQUESTION) != IDYES)
      return;
  }
  QDialog::accept();
}

// The caller's array is read when the dialog is built and written after OK, so it must hold
// kDrumSetPositions bytes throughout. After a cancel it is unchanged.
bool RunDrumSetDialog(uint8_t* drumSet, QWidget* parent) {
  CDrumSetDlg dialog(drumSet, parent);
  if (RunModal(dialog) != QDialog::Accepted) return false;
  std::copy(dialog.drumSet(), dialog.drumSet() + kDrumSetPositions, drumSet);
  return true;
}
