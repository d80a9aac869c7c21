/*
 * Converts between surface pixels and scroll-bar steps for one axis. Resize picks the step length
 * and the limit, and Move then shifts position and remainder within them, so Resize has to run
 * first. Both work on the caller's ScrollAxis and keep nothing themselves.
 */
#include "score/document/view_scroll.h"

#include <algorithm>
#include <cstdint>

namespace view_scroll {

namespace {
// Rounds toward minus infinity.
int FloorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
}  // namespace

void Resize(ScrollAxis& axis, int scaled, int client) {
  scaled = std::max(scaled, 0);
  client = std::max(client, 0);
  const int64_t grown = (int64_t{scaled} + 2 * int64_t{axis.multiplier} * client) / kMaxScrollUnits + 1;
  axis.multiplier = static_cast<int>(std::clamp<int64_t>(grown, 1, kMaxScrollUnits));
  const int m = axis.multiplier;
  // The added (m - 1) * client makes the origin at the limit equal scaled - client. With scaled
  // 100000, client 1000 and m 4, steps is 25750, limit 24750 and the last origin 99000.
  const int64_t total = int64_t{scaled} + int64_t{m - 1} * client;
  axis.steps = static_cast<int>(total / m);
  axis.lastRemainder = static_cast<int>(total - int64_t{m} * axis.steps);
  axis.client = client;
  axis.limit = std::max(axis.steps - client, 0);
  if (axis.position >= axis.limit) {
    axis.position = axis.limit;
    axis.remainder = axis.limit > 0 ? std::min(axis.remainder, axis.lastRemainder) : 0;
  }
}

ScrollMove Move(ScrollAxis& axis, int delta, bool tracked) {
  const int oldOrigin = axis.Origin();
  const int oldPosition = axis.position, oldRemainder = axis.remainder;
  const int m = axis.multiplier;
  if (tracked) {
    axis.position = std::clamp(axis.position + delta, 0, axis.limit);
    axis.remainder = axis.position == axis.limit && axis.limit > 0 ? axis.lastRemainder : 0;
  } else {
    const int moved = axis.remainder + delta;
    // Rounding down keeps the remainder in 0 ... m - 1 when moving back: with m 4 and remainder 1,
    // a delta of -3 gives one step back and remainder 2.
    const int steps = FloorDiv(moved, m);
    const int position = axis.position + steps;
    const int remainder = moved - m * steps;
    if (position < 0) {
      axis.position = 0;
      axis.remainder = 0;
    } else if (position > axis.limit || (position == axis.limit && remainder > axis.lastRemainder)) {
      axis.position = axis.limit;
      axis.remainder = axis.limit > 0 ? axis.lastRemainder : 0;
    } else {
      axis.position = position;
      axis.remainder = remainder;
    }
  }
  ScrollMove result;
  result.changed = axis.position != oldPosition || axis.remainder != oldRemainder;
  result.pixels = oldOrigin - axis.Origin();
  return result;
}

}  // namespace view_scroll
