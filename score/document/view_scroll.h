// The scrolling arithmetic of a score view along one axis. A surface longer than a scroll bar can
// count (32,767) scrolls in steps of several pixels: the view keeps the multiplier (pixels a step),
// the pixels beyond the last whole step (remainder) and how far the last step at the end reaches.
#pragma once

namespace view_scroll {

constexpr int kMaxScrollUnits = 32767;

struct ScrollAxis {
  int multiplier = 1;     // pixels a scroll-bar step, at least 1
  int remainder = 0;      // pixels beyond the last whole step, 0 ... multiplier - 1
  int lastRemainder = 0;  // length of the last step at the end of the axis
  int position = 0;       // scroll-bar position in steps
  int steps = 0;          // scroll range total in steps
  int limit = 0;          // largest position: steps - client, at least 0
  int client = 0;         // client size in pixels the sizes were made for

  // The surface position of the window's edge: multiplier x position + remainder.
  int Origin() const { return multiplier * position + remainder; }
  // (multiplier - 1) x position + remainder: what a class-library scroll position lacks.
  int OriginOffset() const { return (multiplier - 1) * position + remainder; }
  // The scaled surface length set by the last Resize, for the present client length.
  int Extent(int clientLength) const { return multiplier * steps + lastRemainder - clientLength * (multiplier - 1); }
};

// New multiplier, steps and last-step remainder for a surface of `scaled` pixels in a window of
// `client` pixels (the multiplier grows from its previous value); the position is clamped to the
// new limit. A zero surface gives a range of 0.
void Resize(ScrollAxis& axis, int scaled, int client);

// The result of a move: whether anything changed and by how many pixels the picture moved (the
// old surface position minus the new one).
struct ScrollMove {
  bool changed = false;
  int pixels = 0;
};
// A tracked move counts steps (the thumb dragged): the remainder becomes 0, or the last-step
// remainder at the limit. An untracked move counts pixels and keeps the remainder; before the
// start the axis stops at 0, past the end at the limit with the last-step remainder.
ScrollMove Move(ScrollAxis& axis, int delta, bool tracked);

// Pixels of a page and of a line for a client length.
inline int PageAmount(int client) { return client - 20 > 20 ? client - 20 : 20; }
inline int LineAmount(int client) { return client / 10 > 10 ? client / 10 : 10; }

}  // namespace view_scroll
