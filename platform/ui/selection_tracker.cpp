/*
 * Tracks one rectangle or line while the mouse drags it. HitTest turns a point into a handle code,
 * Begin takes that code as the mode, Move applies each mouse position to the sides the mode names,
 * and End clears the mode. The sides may cross during a drag, so the frame drawing sorts a copy
 * and leaves rect_ alone. The drawing methods only read the state, and a second identical
 * inverting draw undoes the first.
 */
#include "platform/ui/selection_tracker.h"

#include <QWidget>
#include <algorithm>
#include <utility>

RECT NormalizedRect(const RECT& rect) {
  RECT r = rect;
  if (r.left > r.right) std::swap(r.left, r.right);
  if (r.top > r.bottom) std::swap(r.top, r.bottom);
  return r;
}

void SelectionTracker::SetRect(const RECT& rect) {
  rect_ = rect;
  anchorX_ = anchorY_ = 0;
  mode_ = 0;
}

// During a drag the answer is the mode, wherever the point lies, so the handle can't change
// midway. Otherwise the right and bottom handles are tested first and win on small rectangles:
// with sides at 0 and 20, inner.right is 4, so x from 4 to 35 grabs the right side and x from -16
// to 3 the left.
int SelectionTracker::HitTest(int x, int y) const {
  if (mode_ != 0) return mode_;
  if (IsEmpty()) return kOutside;
  const int s = kHandleSize;
  if (x < rect_.left - s || x >= rect_.right + s || y < rect_.top - s || y >= rect_.bottom + s) return kOutside;
  const RECT inner{rect_.left + s, rect_.top + s, rect_.right - s, rect_.bottom - s};
  if (x >= inner.left && x < inner.right && y >= inner.top && y < inner.bottom) return kInside;
  if (x >= inner.right) return y >= inner.bottom ? kBottomRight : y < inner.top ? kTopRight : kRight;
  if (x <= inner.left) return y >= inner.bottom ? kBottomLeft : y < inner.top ? kTopLeft : kLeft;
  return y >= inner.bottom ? kBottom : kTop;
}

int SelectionTracker::Begin(int x, int y, QWidget* window, int code, int userValue) {
  if (code == kOutside) {
    rect_ = {x, y, x, y};
    mode_ = kBottomRight;
  } else if (code >= kNewRect) {
    // Both drag-out modes start from an empty rectangle at the point; the lower codes keep the
    // rectangle they grab.
    rect_ = {x, y, x, y};
    mode_ = code;
  } else {
    mode_ = code;
  }
  // Qt's implicit grab keeps the mouse with the pressed window.
  capture_ = window;
  anchorX_ = x;
  anchorY_ = y;
  userValue_ = userValue;
  return mode_;
}

void SelectionTracker::Move(int x, int y) {
  switch (mode_) {
    case 0: return;
    case kInside:
      rect_.left += x - anchorX_;
      rect_.right += x - anchorX_;
      rect_.top += y - anchorY_;
      rect_.bottom += y - anchorY_;
      break;
    case kLeft: rect_.left = x; break;
    case kRight: rect_.right = x; break;
    case kTop: rect_.top = y; break;
    case kBottom: rect_.bottom = y; break;
    case kTopLeft: rect_.left = x, rect_.top = y; break;
    case kBottomRight:
    case kNewRect: rect_.right = x, rect_.bottom = y; break;
    case kTopRight: rect_.right = x, rect_.top = y; break;
    case kBottomLeft: rect_.left = x, rect_.bottom = y; break;
    // The anchor moves along after every step, so each segment joins the last two positions: Begin
    // at (5, 5), then Move to (8, 9) and (12, 9), leaves (8, 9)-(12, 9).
    case kSegment: rect_ = {anchorX_, anchorY_, x, y}; break;
    default: break;
  }
  // kInside adds the distance since the last call; with a fixed anchor the shift would be counted
  // again at each step.
  anchorX_ = x;
  anchorY_ = y;
}

int SelectionTracker::End(bool normalise) {
  mode_ = 0;
  capture_ = nullptr;
  if (!normalise) return 1;
  rect_ = NormalizedRect(rect_);
  if (IsEmpty()) {
    rect_.right = rect_.left;
    rect_.bottom = rect_.top;
    return 0;
  }
  return 1;
}

namespace {

// A black pen in NOT-XOR mode inverts what it covers.
void PrepareInvertingPen(QPainter& painter) {
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setCompositionMode(QPainter::RasterOp_NotSourceXorDestination);
  // Width 0 makes a cosmetic pen, one device pixel wide under any scaling.
  painter.setPen(QPen(Qt::black, 0));
  painter.setBrush(Qt::NoBrush);
}

// One horizontal or vertical run of pixels from a to b, both included.
void InvertRun(QPainter& painter, QPoint a, QPoint b) {
  if (a == b) painter.drawPoint(a);
  else painter.drawLine(a, b);
}

}  // namespace

void SelectionTracker::DrawFrame(QPainter& painter, const RECT* clip, bool resetOrigin) const {
  if (IsEmpty()) return;
  painter.save();
  if (resetOrigin) painter.resetTransform();
  PrepareInvertingPen(painter);
  const RECT r = NormalizedRect(rect_);
  // Each side as a run of its own pixels, the corners belonging to the horizontal sides, so that
  // every pixel of the frame is inverted once.
  const int right = r.right - 1, bottom = r.bottom - 1;
  int x0 = r.left, x1 = right, y0 = r.top, y1 = bottom;
  if (clip) {
    // One pixel wider on each side: a clip from 10 to 20 lets columns 9 to 20 through.
    const RECT c{clip->left - 1, clip->top - 1, clip->right + 1, clip->bottom + 1};
    x0 = std::max(x0, c.left), x1 = std::min(x1, c.right - 1);
    y0 = std::max(y0, c.top), y1 = std::min(y1, c.bottom - 1);
  }
  if (x0 <= x1 && y0 <= y1) {
    if (y0 == r.top) InvertRun(painter, {x0, r.top}, {x1, r.top});
    // In a frame one pixel high both sides are the same row, and a second inversion would wipe out
    // the first.
    if (y1 == bottom && bottom != r.top) InvertRun(painter, {x0, bottom}, {x1, bottom});
    const int vy0 = std::max(y0, r.top + 1), vy1 = std::min(y1, bottom - 1);
    if (vy0 <= vy1) {
      if (x1 == right) InvertRun(painter, {right, vy0}, {right, vy1});
      if (x0 == r.left && r.left != right) InvertRun(painter, {r.left, vy0}, {r.left, vy1});
    }
  }
  painter.restore();
}

void SelectionTracker::DrawDragFrame(QPainter& painter, const RECT* previous) const {
  auto frame = [&painter](const RECT& rect) {
    const RECT r = NormalizedRect(rect);
    if (r.right == r.left || r.bottom == r.top) return;
    const QRect outer(r.left, r.top, r.right - r.left, r.bottom - r.top);
    const QRect inner = outer.adjusted(4, 4, -4, -4);
    QRegion band(outer);
    // A 10 by 10 rectangle keeps a 2 by 2 hole; at 8 by 8 nothing is left inside and the band is
    // solid.
    if (inner.isValid()) band -= QRegion(inner);
    for (const QRect& part : band) painter.fillRect(part, Qt::black);
  };
  painter.save();
  painter.setCompositionMode(QPainter::RasterOp_NotSourceXorDestination);
  if (previous) frame(*previous);
  frame(rect_);
  painter.restore();
}

void SelectionTracker::DrawLine(QPainter& painter, int width, QColor color, QPainter::CompositionMode mode) const {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setCompositionMode(mode);
  painter.setPen(QPen(color, std::max(1, width), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  // The corners are used unsorted: sorting would turn a line from (0, 10) to (10, 0) onto the
  // other diagonal.
  painter.drawLine(QPoint(rect_.left, rect_.top), QPoint(rect_.right, rect_.bottom));
  painter.restore();
}
