/*
 * Keeps a curve as points in rising x and reads it as steps, each value holding until the next
 * point. SetPoint preserves the order, and ValueAt and RemoveRange depend on it because they stop
 * at the first x past their limit. Code that changes x through PointAt, or grows the list with
 * SetSize, must keep that order itself.
 */
#include "playback/graph_data.h"

#include <cmath>

void CGrCtGraphData::SetRanges(double x0, double x1, int32_t v0, int32_t v1) {
  xMin = x0, xMax = x1, valueMin = v0, valueMax = v1;
}

GraphPoint* CGrCtGraphData::PointAt(int i) {
  return i >= 0 && i < GetCount() ? &points_[static_cast<size_t>(i)] : nullptr;
}

GraphPoint CGrCtGraphData::GetPoint(int i) const {
  return i >= 0 && i < GetCount() ? points_[static_cast<size_t>(i)] : GraphPoint{};
}

double CGrCtGraphData::XAt(int i) const { return i >= 0 && i < GetCount() ? points_[static_cast<size_t>(i)].x : 0; }

bool CGrCtGraphData::IsDerived(int i) const {
  return i >= 0 && i < GetCount() && (points_[static_cast<size_t>(i)].flags & graph_point::kKindMask) != 0;
}

int32_t CGrCtGraphData::ValueAt(double x, int32_t fallback, int hint) const {
  if (points_.empty()) return fallback;
  // A hint of 0 or more picks the point by index and ignores x; a negative one asks for the
  // search.
  if (hint >= 0) return hint < GetCount() ? points_[static_cast<size_t>(hint)].value : fallback;
  int32_t value = fallback;
  for (const GraphPoint& p : points_) {
    // With points 0:10 and 4:20, x = 3 gives 10 and x = 4 gives 20; before the first point the
    // fallback applies.
    if (p.x > x) break;
    value = p.value;
  }
  return value;
}

int CGrCtGraphData::SetPoint(const GraphPoint& point) {
  size_t i = 0;
  for (; i < points_.size(); ++i) {
    GraphPoint& p = points_[i];
    // A point this close is overwritten but keeps its own x, so the order cannot change.
    if (std::fabs(p.x - point.x) < tolerance) {
      p.value = point.value;
      p.flags = point.flags;
      return static_cast<int>(i);
    }
    if (p.x > point.x) break;
  }
  points_.insert(points_.begin() + static_cast<std::ptrdiff_t>(i), point);
  modified = 1;
  return static_cast<int>(i);
}

int CGrCtGraphData::SetPoint(double x, int32_t value, uint8_t flags) {
  GraphPoint p;
  p.x = x, p.value = value, p.flags = flags;
  return SetPoint(p);
}

int CGrCtGraphData::RemoveRange(double x0, double x1) {
  int removed = 0;
  for (size_t i = 0; i < points_.size();) {
    // Both ends of the range are included.
    if (points_[i].x > x1) break;
    if (points_[i].x >= x0) {
      points_.erase(points_.begin() + static_cast<std::ptrdiff_t>(i));
      ++removed;
    } else {
      ++i;
    }
  }
  if (removed) modified = 1;
  return removed;
}

int CGrCtGraphData::SetRangeLinear(double x0, double x1, int32_t y0, int32_t y1) {
  // Widening avoids a division by zero; a point exactly at x0 then lies midway, so 10 to 20 gives
  // it 15.
  if (std::fabs(x1 - x0) < tolerance) {
    x0 -= tolerance / 2;
    x1 += tolerance / 2;
  }
  for (GraphPoint& p : points_) {
    if (p.x < x0 || p.x > x1) continue;
    // Adds no points, only revalues those in range: 0 to 5 over x 0 to 10 gives 3 at x = 5.
    p.value = y0 == y1 ? y0 : static_cast<int32_t>(std::trunc(y0 + (p.x - x0) * (y1 - y0) / (x1 - x0) + 0.5));
    modified = 1;
  }
  return 0;
}

void CGrCtGraphData::SetSize(int n) { points_.resize(static_cast<size_t>(n < 0 ? 0 : n)); }

void CGrCtGraphData::CopyRescaled(const CGrCtGraphData& source) {
  valueMin = source.valueMin, valueMax = source.valueMax;
  modified = source.modified;
  tolerance = source.tolerance;
  points_ = source.points_;
  const bool differ = source.xMin != xMin || source.xMax != xMax;
  if (!differ || points_.size() < 2) return;
  // The outer points are pinned to this graph's range, wherever they stood in the source; inner
  // ones scale, so 4 in 0 to 10 becomes 8 in 0 to 20.
  points_.front().x = xMin;
  points_.back().x = xMax;
  if (source.xMax == source.xMin || xMax == xMin) return;
  const double scale = (xMax - xMin) / (source.xMax - source.xMin);
  for (size_t i = 1; i + 1 < points_.size(); ++i) points_[i].x = xMin + scale * (points_[i].x - source.xMin);
}

void CGrCtGraphData::Assign(const CGrCtGraphData& source) {
  // The range must be taken over first: CopyRescaled then sees equal ranges and leaves every x as
  // it was.
  xMin = source.xMin, xMax = source.xMax;
  valueMin = source.valueMin, valueMax = source.valueMax;
  tolerance = source.tolerance;
  CopyRescaled(source);
}
