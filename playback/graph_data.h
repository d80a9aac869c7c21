// The points of a controller graph: (x, value, flags) in ascending x, with the ranges x and the
// value may move in, the value in force before the first point and a modified mark. The tempo
// buffer fills one for the stave it shows; the graph panes hold one each.
#pragma once

#include <cstdint>
#include <vector>

struct GraphPoint {
  double x = 0;
  int32_t value = 0;
  uint8_t flags = 0;  // bits 0-1 kind (0 user, 1 gradual change, 2 fixed), bit 2 edited, bits 3-6 staff
  int32_t pixelX = 0, pixelY = 0;
};

namespace graph_point {
constexpr uint8_t kKindMask = 0x03, kUser = 0, kGradual = 1, kFixed = 2, kEdited = 0x04;
constexpr int kStaffShift = 3;
constexpr uint8_t kStaffMask = 0x78, kMark = 0x80;
}  // namespace graph_point

class CGrCtGraphData {
 public:
  void SetRanges(double xMin, double xMax, int32_t valueMin, int32_t valueMax);
  int GetCount() const { return static_cast<int>(points_.size()); }
  GraphPoint* PointAt(int i);
  GraphPoint GetPoint(int i) const;
  double XAt(int i) const;
  bool IsDerived(int i) const;
  // The value of the last point at or before x (default before the first); with a hint index, that
  // point's value.
  int32_t ValueAt(double x, int32_t defaultValue, int hint = -1) const;
  // Replaces the point within the tolerance of x (value and flags), else inserts it in order and
  // marks the list modified; the point's index.
  int SetPoint(const GraphPoint& point);
  int SetPoint(double x, int32_t value, uint8_t flags);
  // Removes the points with x0 <= x <= x1; how many.
  int RemoveRange(double x0, double x1);
  int SetRangeLinear(double x0, double x1, int32_t y0, int32_t y1);
  void SetSize(int n);
  void RemoveAll() { points_.clear(); }
  // Takes the source's points with their x mapped from its x range onto this list's.
  void CopyRescaled(const CGrCtGraphData& source);
  void Assign(const CGrCtGraphData& source);

  double xMin = 0, xMax = 0;
  int32_t valueMin = 0, valueMax = 0;
  int32_t modified = 0;
  int32_t defaultValue = 0;
  double tolerance = 1.0 / 256;

 private:
  std::vector<GraphPoint> points_;
};
