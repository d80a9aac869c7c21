// The rubber band behind every rectangle or line the user drags in a page or score view: which
// handle of a rectangle a point grabs, the rectangle moved or resized by each mouse position, and
// the frame and line drawn in inverting modes, so that drawing them twice erases them.
#pragma once

#include <QColor>
#include <QPainter>

#include "platform/win_types.h"

class QWidget;

class SelectionTracker {
 public:
  // Handle codes of HitTest, also the tracking modes.
  enum Handle {
    kOutside = 0,
    kInside = 1,
    kLeft = 2,
    kRight = 3,
    kTop = 4,
    kBottom = 5,
    kTopLeft = 6,
    kBottomRight = 7,
    kTopRight = 8,
    kBottomLeft = 9,
    kNewRect = 10,
    kSegment = 11,
  };
  // How far the handles reach inside and outside the rectangle.
  static constexpr int kHandleSize = 16;

  SelectionTracker() = default;

  // Copies the rectangle and stops tracking; the user value stays.
  void SetRect(const RECT& rect);
  const RECT& Rect() const { return rect_; }
  bool IsEmpty() const { return rect_.left == rect_.right || rect_.top == rect_.bottom; }
  int Mode() const { return mode_; }
  int UserValue() const { return userValue_; }
  QPoint Anchor() const { return {anchorX_, anchorY_}; }
  // The window that captured the mouse while tracking, else null.
  QWidget* CaptureWindow() const { return capture_; }

  int HitTest(int x, int y) const;
  // Starts tracking with `code` (0 drags out a new rectangle by its bottom-right corner); the
  // mouse stays with `window` until End. Returns the tracking mode.
  int Begin(int x, int y, QWidget* window, int code, int userValue);
  void Move(int x, int y);
  // Stops tracking. With `normalise` the rectangle's sides are put in order; 0 when it is empty
  // then (collapsed to its top-left point), else 1.
  int End(bool normalise);

  // The frame in NOT-XOR mode; with `clip` only the parts of the frame inside the clip rectangle.
  // With `resetOrigin` the painter's translation is dropped while drawing.
  void DrawFrame(QPainter& painter, const RECT* clip, bool resetOrigin) const;
  // Erases the frame of `previous` (when given) and draws this one, both 4 pixels thick.
  void DrawDragFrame(QPainter& painter, const RECT* previous) const;
  // The segment from (left, top) to (right, bottom) with a solid pen in the raster mode.
  void DrawLine(QPainter& painter, int width, QColor color, QPainter::CompositionMode mode) const;

 private:
  RECT rect_;
  int anchorX_ = 0;
  int anchorY_ = 0;
  int mode_ = 0;
  int userValue_ = 0;
  QWidget* capture_ = nullptr;
};

// The rectangle with its sides in order.
RECT NormalizedRect(const RECT& rect);
