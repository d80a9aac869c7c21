/*
 * Turns mouse messages over drawn MIDI objects into snapped moves and resizes, shown as an
 * outline. A TrackerList owns the trackers, while each object links its own through nextOfObject.
 * A press arms a tracker and records the origin and the owning list in file-wide variables; a move
 * of two pixels starts the drag, which recomputes dragRect from the untouched rect; the release
 * leaves the result in dragRect. The answer codes steer the list: stop, go on, stay with one
 * object id, or bring in the selected trackers. Outlines are inverted, so a second draw with the
 * same dragRect erases the first.
 */
#include "midi_views/mid_tracker.h"

#include <QWidget>
#include <algorithm>
#include <cstdlib>

#include "midi/model/midi_object.h"
#include "midi_views/mid_doc.h"
#include "midi_views/mid_view.h"

namespace {

// The press point in view pixels. Trackers dragged together share it, so they compute the same
// distance.
POINT g_dragStart{0, 0};
// Compared by address to refuse a second drag. EndGesture clears it, and the list's destructor
// gets there through CancelGesture, so it does not outlive the list.
const TrackerList* g_dragOwner = nullptr;
Qt::CursorShape g_cursor = Qt::ArrowCursor;

Qt::CursorShape HandleCursor(int handle) {
  // The mask strips kCornerByFirstMove: 0x1003 counts as kTopEdge (3).
  switch (handle & 0xFFF) {
    case CMidTracker::kInside: return Qt::SizeAllCursor;
    case CMidTracker::kLeftEdge:
    case CMidTracker::kRightEdge: return Qt::SizeHorCursor;
    case CMidTracker::kTopEdge:
    case CMidTracker::kBottomEdge: return Qt::SizeVerCursor;
    case CMidTracker::kTopLeft:
    case CMidTracker::kBottomRight: return Qt::SizeFDiagCursor;
    case CMidTracker::kTopRight:
    case CMidTracker::kBottomLeft: return Qt::SizeBDiagCursor;
    default: return Qt::ArrowCursor;
  }
}

// Grabs for a visible view, and releases only when this view is the grabber, so another widget's
// grab is left alone.
void Capture(CMidView* view, bool on) {
  if (!view) return;
  if (on && view->isVisible()) view->grabMouse();
  else if (!on && QWidget::mouseGrabber() == view) view->releaseMouse();
}

// Moves one pair of edges for a drag of `delta` pixels: the low edge (left or top) for the low
// handles, the high edge for the high ones, within the size limits; symmetric resizing moves the
// other edge the other way.
void ResizeEdges(int32_t& low, int32_t& high, int width, int delta, bool lowEdge, bool symmetric, int step,
                 int minimum, int maximum) {
  // Symmetric resizing moves both edges, so one edge gets half the step and the size changes by
  // twice its shift. With step 4 and the left edge dragged 5 pixels out, the snap is to 2: 6
  // pixels on either side, 12 in all.
  const int k = symmetric ? 2 : 1;
  if (lowEdge) {
    const int u = SnapToGrid(step / k, -delta);
    int s = -u;
    // Width 10, minimum 2, left edge dragged 20 to the right: u is -20, the width would be -10, so
    // s becomes 8 and the width ends at 2. A negative minimum switches the limit off and lets the
    // edges cross; OnButtonUp swaps them back.
    if (minimum >= 0 && width + k * u < minimum) s = (width - minimum) / k;
    if (std::abs(width - k * s) > maximum) s = (width - maximum) / k;
    low += s;
    if (symmetric) high -= s;
  } else {
    int u = SnapToGrid(step / k, delta);
    if (minimum >= 0 && width + k * u < minimum) u = (minimum - width) / k;
    // Width 10, maximum 40, dragged 50: 60 is too wide, so u becomes 30.
    if (width + k * u > maximum) u = (maximum - width) / k;
    high += u;
    if (symmetric) low -= u;
  }
}

// Both comparisons include equality, so rectangles that merely share an edge meet.
bool Meets(const RECT& a, const RECT& b) {
  return std::max(a.left, b.left) <= std::min(a.right, b.right) &&
         std::max(a.top, b.top) <= std::min(a.bottom, b.bottom);
}

}  // namespace

// With step 10, 14 gives 10, 15 gives 20 and -15 gives -20. Steps below 2 return the value as it
// is, which also covers the step of 0 that ResizeEdges gets from halving 1.
int32_t SnapToGrid(int32_t step, int32_t value) {
  if (step < 2) return value;
  if (value == 0) return 0;
  if (value > 0) return step * ((value + step / 2) / step);
  return step * ((value - step / 2) / step);
}

POINT TrackerDragStart() { return g_dragStart; }
void SetTrackerDragStart(POINT origin) { g_dragStart = origin; }
const TrackerList* TrackerDragOwner() { return g_dragOwner; }
Qt::CursorShape TrackerCursor() { return g_cursor; }

// ---- CMidTracker ----

CMidTracker::CMidTracker(CMidView* owner) : view(owner) {}

// Unlinks the tracker from its object's chain, which would otherwise keep a pointer to freed
// memory.
CMidTracker::~CMidTracker() {
  if (object) RemoveTracker(*object, this);
}

// Replaces the permission, symmetry and selection bits but keeps the gesture bits, so it can run
// during a drag. Symmetry on an axis allows both of its edges: kSymmetricX alone (0x20) ends up as
// 0x2A.
void CMidTracker::SetStyle(uint16_t style, uint16_t left, uint16_t right) {
  leftMask = left & 0x21FF;
  rightMask = right & 0x21FF;
  constexpr uint16_t kFromStyle = 0x01FF | kDerived13;
  flags = static_cast<uint16_t>((flags & ~kFromStyle) | (style & kFromStyle));
  if (style & kSymmetricX) flags |= kLeftAllowed | kRightAllowed;
  if (style & kSymmetricY) flags |= kTopAllowed | kBottomAllowed;
}

// A new target takes the tracker at the head of its chain, after the old object has let go of it;
// the order matters because both chains use nextOfObject. A null target leaves the present object
// in place.
void CMidTracker::SetObject(const uint32_t* id, CMidiObject* target, const RECT* rectangle) {
  if (id) objectId = *id;
  if (target && target != object) {
    if (object) RemoveTracker(*object, this);
    object = target;
    nextOfObject = target->trackers();
    target->set_trackers(this);
  }
  if (rectangle) rect = *rectangle;
}

void CMidTracker::GetObject(uint32_t* id, CMidiObject** target, RECT* rectangle) const {
  if (id) *id = objectId;
  if (target) *target = object;
  if (rectangle) *rectangle = rect;
}

bool CMidTracker::CornerAllowed(int h) const { return (flags >> (h - 1)) & 1; }

// Finds the part of the rectangle under the point: the inside first, then left, right, top and
// bottom. Corners are not returned, and a point where two edges overlap goes to the left or right
// one. Whether the handle may be used is for HandleAllowed to decide.
int CMidTracker::HitTest(int x, int y) const {
  const int l = rect.left, t = rect.top, r = rect.right, b = rect.bottom;
  if (x < l - 3 || x > r + 3 || y < t - 3 || y > b + 3) return kNone;
  int g = 3, o = 0, gv = 3, ov = 0;
  // Small rectangles get grips that reach outward, so that some inside remains. From 0 to 6 with
  // both side edges allowed, g is 1 and o is 2: x from -2 to 1 is the left edge, 2 to 4 the
  // inside, 5 to 8 the right edge.
  if (r - l <= 9) {
    g = (r - l - 4) / 2;
    o = 3 - std::max(g, 0);
  }
  if (b - t <= 9) {
    gv = (b - t - 4) / 2;
    ov = 3 - std::max(gv, 0);
  }
  // An edge that may not be dragged takes nothing from the inside, which then reaches up to the
  // border.
  const int il = l + ((flags & kLeftAllowed) ? g : 0), ir = r - ((flags & kRightAllowed) ? g : 0);
  const int it = t + ((flags & kTopAllowed) ? gv : 0), ib = b - ((flags & kBottomAllowed) ? gv : 0);
  if (il < x && x < ir && it < y && y < ib) return kInside;
  if (l - o <= x && x <= l + g && t <= y && y <= b) return kLeftEdge;
  if (r - g <= x && x <= r + o && t <= y && y <= b) return kRightEdge;
  if (t - ov <= y && y <= t + gv && l <= x && x <= r) return kTopEdge;
  if (b - gv <= y && y <= b + ov && l <= x && x <= r) return kBottomEdge;
  return kNone;
}

void CMidTracker::DrawOutline() const {
  if (view) view->DrawDragOutline(dragRect);
}

// A forced handle skips the hit test; that is how the list makes the other selected trackers
// follow the grabbed one. The answer kGrabbed asks the list for that, while kHandled means this
// tracker drags alone.
int CMidTracker::OnButtonDown(CMidView* owner, unsigned, int x, int y, int forcedHandle) {
  const int h = forcedHandle ? forcedHandle : HitTest(x, y);
  if (!HandleAllowed(h & 0xFFF)) {
    // With kTakeRefused a press on a forbidden handle is still consumed. kClicked remembers it, so
    // the matching release is consumed too.
    if (h == kNone || !(flags & kTakeRefused)) return kNotConcerned;
    handle = h;
    flags |= kClicked;
    return kHandled;
  }
  if (g_dragOwner && g_dragOwner != list) return kNotConcerned;  // one drag at a time
  handle = h;
  flags |= kArmed;
  g_dragStart = POINT{x, y};
  g_dragOwner = list;
  // A release without movement thus leaves dragRect equal to rect.
  dragRect = rect;
  Capture(owner, true);
  return (flags & kSelected) ? kGrabbed : kHandled;
}

void CMidTracker::DragAxis(bool horizontal, int delta) {
  using H = Handle;
  // A corner handle counts as an edge on both axes. A plain edge matches on one axis only, and the
  // other axis stays as it was.
  const bool lowEdge = horizontal ? handle == H::kLeftEdge || handle == H::kTopLeft || handle == H::kBottomLeft
                                  : handle == H::kTopEdge || handle == H::kTopLeft || handle == H::kTopRight;
  const bool highEdge = horizontal ? handle == H::kRightEdge || handle == H::kTopRight || handle == H::kBottomRight
                                   : handle == H::kBottomEdge || handle == H::kBottomRight || handle == H::kBottomLeft;
  int32_t& low = horizontal ? dragRect.left : dragRect.top;
  int32_t& high = horizontal ? dragRect.right : dragRect.bottom;
  if (handle == kInside) {
    // The distance is snapped, not the position, so an object off the grid keeps its offset from
    // it.
    const int s = SnapToGrid(horizontal ? MoveStepX() : MoveStepY(), delta);
    low += s;
    high += s;
  } else if (lowEdge || highEdge) {
    // The size comes from rect, the state before the drag, to match a delta measured from the
    // press point.
    const int size = horizontal ? rect.right - rect.left : rect.bottom - rect.top;
    ResizeEdges(low, high, size, delta, lowEdge, flags & (horizontal ? kSymmetricX : kSymmetricY),
                horizontal ? ResizeStepX() : ResizeStepY(), horizontal ? MinWidth() : MinHeight(),
                horizontal ? MaxWidth() : MaxHeight());
  }
}

int CMidTracker::OnMouseMove(CMidView* owner, unsigned buttons, int x, int y, int) {
  // No button is down: this is hovering, or a drag whose release was missed. The cursor is chosen,
  // a leftover outline erased, and the gesture flags and capture dropped.
  if (buttons == 0) {
    const int h = HitTest(x, y);
    const bool allowed = HandleAllowed(h);
    g_cursor = allowed ? HandleCursor(h) : Qt::ArrowCursor;
    if (flags & kDragging) DrawOutline();
    flags &= ~(kArmed | kDragging);
    Capture(owner, false);
    return allowed ? kHandled : kNotConcerned;
  }
  const int dx = x - g_dragStart.x, dy = y - g_dragStart.y;
  if ((flags & kArmed) && !(flags & kDragging)) {
    // A shift of one pixel on either axis is still a click; two pixels on one axis start the drag.
    if (std::abs(dx) <= 1 && std::abs(dy) < 2) return kNotConcerned;
    flags = static_cast<uint16_t>((flags & ~kArmed) | kDragging);
    // Draws the starting outline so that the erase just below has something to cancel. Without it
    // the pair of draws would be out of step for the whole drag.
    DrawOutline();
  }
  if (!(flags & kDragging)) return kNotConcerned;
  DrawOutline();
  // The first move picks the corner: 0x1003 with dx of 5 becomes kTopRight, with -5 kTopLeft. The
  // marker bit goes with it, so the choice holds for the rest of the drag, and DragAxis can
  // compare plain handles.
  if (handle & kCornerByFirstMove) {
    const int edge = handle & 0xFFF;
    if (edge == kTopEdge) handle = dx >= 0 ? kTopRight : kTopLeft;
    else if (edge == kBottomEdge) handle = dx < 0 ? kBottomLeft : kBottomRight;
    else handle = edge;
  }
  // Starting again from rect makes each step depend on the total distance, so rounding does not
  // add up.
  dragRect = rect;
  DragAxis(true, dx);
  DragAxis(false, dy);
  DrawOutline();
  g_cursor = HandleCursor(handle);
  return (flags & kSelected) ? kGrabbed : kHandled;
}

// Ends the gesture with dragRect in normal order and rect unchanged. The result must be read from
// dragRect.
int CMidTracker::OnButtonUp(CMidView* owner, unsigned, int, int) {
  if (flags & kDragging) DrawOutline();
  if (flags & (kArmed | kDragging)) {
    flags &= ~(kArmed | kDragging);
    handle = kNone;
    g_cursor = Qt::ArrowCursor;
    Capture(owner, false);
    if (dragRect.left > dragRect.right) std::swap(dragRect.left, dragRect.right);
    if (dragRect.top > dragRect.bottom) std::swap(dragRect.top, dragRect.bottom);
    return (flags & kSelected) ? kGrabbed : kHandled;
  }
  if (flags & kClicked) {
    flags &= ~kClicked;
    return kHandled;
  }
  return kNotConcerned;
}

void CMidTracker::CancelGesture() {
  if (flags & kDragging) DrawOutline();
  flags &= ~(kArmed | kDragging | kClicked);
  handle = kNone;
  Capture(view, false);
}

// ---- Object chains ----

CMidTracker* FindTracker(const CMidiObject& object, const CMidView* view) {
  for (CMidTracker* t = object.trackers(); t; t = t->nextOfObject)
    if (t->view == view) return t;
  return nullptr;
}

bool GetTrackerRect(const CMidiObject& object, const CMidView* view, RECT* rectangle) {
  const CMidTracker* t = FindTracker(object, view);
  if (!t) return false;
  if (rectangle) *rectangle = t->rect;
  return true;
}

// Unlinks without destroying; ownership stays where it was. The tracker's own links are cleared
// even if the chain did not hold it.
void RemoveTracker(CMidiObject& object, CMidTracker* tracker) {
  CMidTracker* previous = nullptr;
  for (CMidTracker* t = object.trackers(); t; previous = t, t = t->nextOfObject) {
    if (t != tracker) continue;
    if (previous) previous->nextOfObject = t->nextOfObject;
    else object.set_trackers(t->nextOfObject);
    break;
  }
  tracker->nextOfObject = nullptr;
  tracker->object = nullptr;
}

void DetachObjectTrackers(CMidiObject& object) {
  // Collected first, because the removal below rewrites the chain this loop follows.
  std::vector<CMidTracker*> doomed;
  for (CMidTracker* t = object.trackers(); t; t = t->nextOfObject)
    if (!t->view || !t->view->IsSuspended()) doomed.push_back(t);
  for (CMidTracker* t : doomed) {
    // A listed tracker is destroyed by its list, and its destructor unlinks it. One without a list
    // is just unlinked.
    if (t->list) t->list->Remove(t);
    else RemoveTracker(object, t);
  }
}

// ---- TrackerList ----

TrackerList::~TrackerList() {
  // Runs while the trackers still exist: it erases outlines, releases the capture and frees the
  // shared drag state.
  CancelGesture();
  list_.clear();
  retired_.clear();
}

CMidTracker* TrackerList::Add(std::unique_ptr<CMidTracker> tracker, bool atFront) {
  CMidTracker* t = tracker.get();
  t->list = this;
  if (atFront) list_.push_front(std::move(tracker));
  else list_.push_back(std::move(tracker));
  // The index at the time of adding, capped to fit 16 bits. Later additions at the front and
  // removals do not renumber it.
  t->listPosition = static_cast<int16_t>(atFront ? 0 : std::min<size_t>(list_.size() - 1, 32767));
  return t;
}

// Moves a tracker in use to retired_ and leaves a null pointer in its slot, so the caller must
// erase that slot. Other trackers stay and are destroyed by the erase.
void TrackerList::Retire(std::deque<std::unique_ptr<CMidTracker>>::iterator it) {
  if ((*it)->InGesture() || it->get() == grabbed_) retired_.push_back(std::move(*it));
}

void TrackerList::RemoveAll() {
  CancelGesture();
  list_.clear();
}

void TrackerList::RefreshForPaint(const RECT& paint, const RECT& client) {
  const bool all = paint.left == client.left && paint.top == client.top && paint.right == client.right &&
                   paint.bottom == client.bottom;
  // A whole repaint drops every tracker; a partial one those it paints over, keeping the others' order.
  auto doomed = all ? list_.begin()
                    : std::stable_partition(list_.begin(), list_.end(), [&](const std::unique_ptr<CMidTracker>& t) {
                        return !Meets(t->rect, paint);
                      });
  for (auto it = doomed; it != list_.end(); ++it) Retire(it);
  list_.erase(doomed, list_.end());
}

// Shifts the rect of listed trackers. dragRect and the retired trackers are not touched.
void TrackerList::Offset(int dx, int dy, const RECT& rectangle) {
  for (auto& t : list_)
    if (Meets(t->rect, rectangle)) {
      t->rect.left += dx;
      t->rect.right += dx;
      t->rect.top += dy;
      t->rect.bottom += dy;
    }
}

// grabbed_ is cleared and the gesture cancelled before the erase, since both need a living
// tracker. The pointer is dead afterwards.
void TrackerList::Remove(CMidTracker* tracker) {
  if (tracker == grabbed_) grabbed_ = nullptr;
  if (tracker->InGesture()) tracker->CancelGesture();
  auto match = [tracker](const std::unique_ptr<CMidTracker>& t) { return t.get() == tracker; };
  if (auto it = std::find_if(list_.begin(), list_.end(), match); it != list_.end()) {
    list_.erase(it);
    return;
  }
  if (auto it = std::find_if(retired_.begin(), retired_.end(), match); it != retired_.end()) retired_.erase(it);
}

// Takes a snapshot for the walks. With A and B listed and R retired, the order from the head is A,
// B, R; otherwise R, B, A, so the tracker added last at the tail is asked before earlier ones.
std::vector<CMidTracker*> TrackerList::Ordered(bool fromHead) const {
  std::vector<CMidTracker*> out;
  out.reserve(list_.size() + retired_.size());
  for (const auto& t : list_) out.push_back(t.get());
  for (const auto& t : retired_) out.push_back(t.get());
  if (!fromHead) std::reverse(out.begin(), out.end());
  return out;
}

void TrackerList::EndGesture() {
  grabbed_ = nullptr;
  grabbedPosition_ = -1;
  if (g_dragOwner == this) g_dragOwner = nullptr;
  // Retired trackers were kept for the gesture alone and are destroyed here, so nothing may use
  // them after this call.
  retired_.clear();
}

void TrackerList::CancelGesture() {
  for (auto& t : list_)
    if (t->InGesture() || (t->flags & CMidTracker::kClicked)) t->CancelGesture();
  for (auto& t : retired_) t->CancelGesture();
  EndGesture();
}

int TrackerList::OnMouseMove(unsigned buttons, int x, int y) {
  if (view_ && view_->IsSuspended()) return 0;
  // Wider than the 32-bit object ids, so -1 can mean that no id has been chosen. After kConcerned
  // the walk skips trackers of other objects.
  int64_t id = -1;
  int answer = 0;
  const std::vector<CMidTracker*> order = Ordered(false);
  for (CMidTracker* t : order) {
    if (id >= 0 && t->objectId != id) continue;
    const int a = t->OnMouseMove(view_, buttons, x, y, 0);
    if (a == CMidTracker::kConcerned) id = t->objectId;
    if (a == CMidTracker::kHandled) {
      answer = a;
      break;
    }
    if (a == CMidTracker::kGrabbed) {
      answer = a;
      // Records the direction of a move for Leftward(). For edge drags it is set at the press
      // instead.
      if ((t->flags & CMidTracker::kLeftAllowed) && t->handle == CMidTracker::kInside)
        leftward_ = x < g_dragStart.x;
      for (CMidTracker* other : order)
        if (other != t && (other->flags & CMidTracker::kSelected)) other->OnMouseMove(view_, buttons, x, y, 0);
      break;
    }
  }
  // A release the view never saw (outside the window, or lost to another one) ends the gesture.
  if (buttons == 0 && g_dragOwner == this) EndGesture();
  return answer;
}

bool TrackerList::OnLeftButtonDown(unsigned buttons, int x, int y) {
  int64_t id = -1;
  for (CMidTracker* t : Ordered(false)) {
    if (id >= 0 && t->objectId != id) continue;
    const int a = t->OnButtonDown(view_, buttons, x, y, 0);
    if (a == CMidTracker::kConcerned) id = t->objectId;
    // An unselected tracker has armed itself or a refused press was taken; no other tracker joins
    // in.
    if (a == CMidTracker::kHandled) return true;
    if (a != CMidTracker::kGrabbed) continue;
    grabbed_ = t;
    grabbedPosition_ = t->listPosition;
    const int h = t->handle & 0xFFF;
    leftward_ = h == CMidTracker::kLeftEdge || h == CMidTracker::kTopLeft || h == CMidTracker::kBottomLeft;
    // Every other selected tracker takes the grabbed one's handle and follows it.
    for (CMidTracker* other : Ordered(false))
      if (other != t && (other->flags & CMidTracker::kSelected) && !other->InGesture())
        other->OnButtonDown(view_, buttons, x, y, t->handle);
    return true;
  }
  return false;
}

// Runs the release inside one undo group, so the edits of trackers moved together are undone
// together. With a grabbed tracker the walk goes from the head, otherwise from the tail.
bool TrackerList::OnLeftButtonUp(unsigned buttons, int x, int y) {
  CMidDoc* doc = view_ ? view_->GetMidDoc() : nullptr;
  if (doc) SetCurrentMidDoc(doc);
  BeginMidiUndoGroup(nullptr, 0);
  const bool handled = WalkSimple(Walk::kLeftUp, grabbed_ != nullptr, buttons, x, y);
  // Set again so that the group closes on the document it was opened on, even if a handler made
  // another one current.
  if (doc) SetCurrentMidDoc(doc);
  EndMidiUndoGroup(nullptr, 0);
  // Must follow the walk, which may still ask the retired trackers that this destroys.
  EndGesture();
  return handled;
}

// Offers one message to the trackers in turn. kConcerned narrows the walk to one object id,
// kGrabbed to selected trackers, and kHandled ends it.
bool TrackerList::WalkSimple(Walk walk, bool fromHead, unsigned buttons, int x, int y) {
  bool grabbedWalk = false;
  int64_t id = -1;
  for (CMidTracker* t : Ordered(fromHead)) {
    if (grabbedWalk && !(t->flags & CMidTracker::kSelected)) continue;
    if (id >= 0 && t->objectId != id) continue;
    int a = 0;
    switch (walk) {
      case Walk::kLeftUp: a = t->OnButtonUp(view_, buttons, x, y); break;
      case Walk::kDouble: a = t->OnLeftDoubleClick(view_, buttons, x, y); break;
      case Walk::kRightDown: a = t->OnRightButtonDown(view_, buttons, x, y); break;
      default: a = t->OnRightButtonUp(view_, buttons, x, y); break;
    }
    if (a == CMidTracker::kConcerned) id = t->objectId;
    if (a == CMidTracker::kGrabbed) grabbedWalk = true;
    if (a == CMidTracker::kHandled) return true;
  }
  return grabbedWalk;
}

bool TrackerList::OnLeftDoubleClick(unsigned buttons, int x, int y) { return WalkSimple(Walk::kDouble, false, buttons, x, y); }
bool TrackerList::OnRightButtonDown(unsigned buttons, int x, int y) {
  return WalkSimple(Walk::kRightDown, false, buttons, x, y);
}
bool TrackerList::OnRightButtonUp(unsigned buttons, int x, int y) { return WalkSimple(Walk::kRightUp, false, buttons, x, y); }

// Draws without erasing, so the image must be free of outlines; on one that still shows them this
// would wipe them out.
void TrackerList::RedrawOutlines() const {
  for (const CMidTracker* t : Ordered(true))
    if (t->IsDragging()) t->DrawOutline();
}
