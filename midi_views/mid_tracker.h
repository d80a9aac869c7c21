// Grabbable rectangles of the drawn MIDI objects: a tracker hit-tests its handles, follows a drag
// with snapping and size limits and shows the drag outline; a view's TrackerList offers it the
// mouse and moves selected trackers together. Derived trackers turn a finished drag into an edit.
#pragma once

#include <QtCore/qnamespace.h>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "platform/small_blocks.h"
#include "platform/win_types.h"

class CMidDC;
class CMidView;
class CMidiObject;

// The tracker's own rounding: the nearest multiple of step, halves away from zero.
int32_t SnapToGrid(int32_t step, int32_t value);

class TrackerList;

// A repaint remakes every tracker of the view: their memory comes from the small-block pool.
struct CMidTracker : SmallBlockPooled {
  enum Flag : uint16_t {
    kMoveAllowed = 0x1,
    kLeftAllowed = 0x2,
    kTopAllowed = 0x4,
    kRightAllowed = 0x8,
    kBottomAllowed = 0x10,
    kSymmetricX = 0x20,
    kSymmetricY = 0x40,
    kTakeRefused = 0x80,
    kSelected = 0x100,
    kDragging = 0x200,
    kArmed = 0x400,
    kDerived11 = 0x800,
    kClicked = 0x1000,
    kDerived13 = 0x2000,
  };
  enum Handle { kNone, kInside, kLeftEdge, kTopEdge, kRightEdge, kBottomEdge, kTopLeft, kTopRight, kBottomRight,
                kBottomLeft };
  static constexpr int32_t kCornerByFirstMove = 0x1000;
  // Answers to the list.
  enum Answer { kNotConcerned = 0, kHandled = 1, kGrabbed = 2, kConcerned = 3 };

  explicit CMidTracker(CMidView* view);
  virtual ~CMidTracker();
  CMidTracker(const CMidTracker&) = delete;
  CMidTracker& operator=(const CMidTracker&) = delete;

  virtual int MinWidth() const { return 2; }
  virtual int MinHeight() const { return 2; }
  virtual int MaxWidth() const { return 32767; }
  virtual int MaxHeight() const { return 32767; }
  virtual int ResizeStepX() const { return 1; }
  virtual int ResizeStepY() const { return 1; }
  virtual int MoveStepX() const { return 1; }
  virtual int MoveStepY() const { return 1; }
  // `buttons` holds Qt mouse buttons; `handle` is unused by the base.
  virtual int OnMouseMove(CMidView* view, unsigned buttons, int x, int y, int handle);
  virtual int OnButtonDown(CMidView* view, unsigned buttons, int x, int y, int forcedHandle);
  virtual int OnButtonUp(CMidView* view, unsigned buttons, int x, int y);
  virtual int OnRightButtonDown(CMidView*, unsigned, int x, int y) { return IsHit(x, y) ? 1 : 0; }
  virtual int OnRightButtonUp(CMidView*, unsigned, int x, int y) { return IsHit(x, y) ? 1 : 0; }
  virtual int OnLeftDoubleClick(CMidView*, unsigned, int x, int y) { return IsHit(x, y) ? 1 : 0; }
  virtual int Query() { return 0; }

  void SetStyle(uint16_t style, uint16_t leftMask, uint16_t rightMask);
  // Each argument that is given is stored; the object's chain takes the tracker.
  void SetObject(const uint32_t* id, CMidiObject* object, const RECT* rectangle);
  void GetObject(uint32_t* id, CMidiObject** object, RECT* rectangle) const;
  CMidiObject* GetTarget() const { return object; }
  int HitTest(int x, int y) const;
  bool IsHit(int x, int y) const { return HitTest(x, y) != kNone; }
  bool HandleAllowed(int h) const { return h >= 1 && h <= 9 && (h <= 5 ? (flags >> (h - 1)) & 1 : CornerAllowed(h)); }
  bool IsDragging() const { return flags & kDragging; }
  bool IsArmed() const { return flags & kArmed; }
  bool InGesture() const { return flags & (kDragging | kArmed); }
  // Drops the gesture without an edit: the outline goes, the capture is released.
  void CancelGesture();
  // The outline of the drag rectangle, inverted on the view's image.
  void DrawOutline() const;

  uint32_t objectId = 0;
  CMidiObject* object = nullptr;
  uint16_t flags = 0;
  uint16_t leftMask = 0;
  uint16_t rightMask = 0;
  int32_t handle = kNone;
  RECT rect{0, 0, 0, 0};
  RECT dragRect{0, 0, 0, 0};
  CMidView* view = nullptr;
  TrackerList* list = nullptr;
  CMidTracker* nextOfObject = nullptr;
  int16_t listPosition = -1;

 private:
  bool CornerAllowed(int h) const;
  // Moves or resizes the drag rectangle along one axis for a drag of `delta` pixels.
  void DragAxis(bool horizontal, int delta);
};

// The shared state of the one drag the program runs at a time.
POINT TrackerDragStart();
// Derived trackers move the drag's origin (to the time grid, or for a drag they start themselves).
void SetTrackerDragStart(POINT origin);
// The list that holds the drag in progress; null when none runs.
const TrackerList* TrackerDragOwner();
// The cursor the trackers chose for the point under the mouse.
Qt::CursorShape TrackerCursor();

class TrackerList {
 public:
  explicit TrackerList(CMidView* view) : view_(view) {}
  ~TrackerList();
  TrackerList(const TrackerList&) = delete;
  TrackerList& operator=(const TrackerList&) = delete;

  // AddTrackerToList: at the head (front) or the tail; returns the tracker.
  CMidTracker* Add(std::unique_ptr<CMidTracker> tracker, bool atFront);
  void RemoveAll();
  // Before a paint: all go for a whole-client paint, else those meeting the paint rectangle. A
  // tracker in a gesture is kept alive until the gesture ends.
  void RefreshForPaint(const RECT& paint, const RECT& client);
  void Offset(int dx, int dy, const RECT& rectangle);
  // Destroys one tracker (the object forgets it).
  void Remove(CMidTracker* tracker);

  int OnMouseMove(unsigned buttons, int x, int y);
  bool OnLeftButtonDown(unsigned buttons, int x, int y);
  bool OnLeftButtonUp(unsigned buttons, int x, int y);
  bool OnLeftDoubleClick(unsigned buttons, int x, int y);
  bool OnRightButtonDown(unsigned buttons, int x, int y);
  bool OnRightButtonUp(unsigned buttons, int x, int y);
  // Every way a gesture ends without a release in the view: focus lost, the view closing.
  void CancelGesture();
  // Draws the outlines of the drags in progress again (after the view's image was redrawn).
  void RedrawOutlines() const;

  int Count() const { return static_cast<int>(list_.size()); }
  CMidTracker* At(int i) const { return list_[i].get(); }
  CMidTracker* Grabbed() const { return grabbed_; }
  bool Leftward() const { return leftward_; }

 private:
  enum class Walk { kLeftUp, kDouble, kRightDown, kRightUp };
  std::vector<CMidTracker*> Ordered(bool fromHead) const;
  // A walk that stops at the first tracker that handled the message; after a grab only selected
  // trackers are asked. True when one handled it or grabbed it.
  bool WalkSimple(Walk walk, bool fromHead, unsigned buttons, int x, int y);
  void Retire(std::deque<std::unique_ptr<CMidTracker>>::iterator it);
  void EndGesture();

  CMidView* view_;
  std::deque<std::unique_ptr<CMidTracker>> list_;
  // Trackers taken off the list while their gesture runs.
  std::vector<std::unique_ptr<CMidTracker>> retired_;
  CMidTracker* grabbed_ = nullptr;
  int grabbedPosition_ = -1;
  bool leftward_ = false;
};

// The tracker chain of a displayable object, one tracker per view.
CMidTracker* FindTracker(const CMidiObject& object, const CMidView* view);
bool GetTrackerRect(const CMidiObject& object, const CMidView* view, RECT* rectangle);
void RemoveTracker(CMidiObject& object, CMidTracker* tracker);
// Every tracker of the object leaves its view's list and is destroyed (suspended views skipped).
void DetachObjectTrackers(CMidiObject& object);
