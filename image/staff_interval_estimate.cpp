/*
 * Samples 16-column strips in the middle half of the page and keeps those where five dark runs
 * follow each other at nearly equal distances. EstimateStaffIntervalOfRows moves a band of rows
 * down the page, adding to the kept strips and to a histogram of line distances, until at least
 * five strips are kept. The interval then comes from the smoothed histogram, and the angle from a
 * line fitted through points chained from strip to strip.
 */
#include "image/staff_interval_estimate.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kHistogram = 150;
constexpr int kMaxLines = 32;
constexpr int kMaxPoints = 20;
constexpr int kMaxStrips = 20;

struct StaffStrip {
  int points = 0;
  POINT point[kMaxPoints];
};

// The dark-row runs of one strip as lines (rows of the page), at most 32.
int StripLines(const int* counts, int rows, int bandStart, int longest, int* lines) {
  int n = 0;
  int start = -1;
  for (int row = 0; row < rows && n < kMaxLines; ++row) {
    // Nine of the 16 columns, more than half, must be black for a row to belong to a line.
    const bool dark = counts[row] >= 9;
    if (dark && start < 0) start = row;
    if (!dark && start >= 0) {
      // Rows 10 to 12 end at row 13 and give the middle (10 + 13 - 1) / 2 = 11. A run still open
      // at the last row is not recorded.
      if (row - start <= longest) lines[n++] = bandStart + (start + row - 1) / 2;
      start = -1;
    }
  }
  return n;
}

// Fits a line through the points: the angle, or 0.0 for a vertical set.
double FitAngle(const std::vector<POINT>& chain) {
  double sx = 0, sy = 0, sxy = 0, sxx = 0;
  const double n = static_cast<double>(chain.size());
  for (const POINT& p : chain) {
    sx += p.x;
    sy += p.y;
    sxy += static_cast<double>(p.x) * p.y;
    sxx += static_cast<double>(p.x) * p.x;
  }
  const double denominator = n * sxx - sx * sx;
  if (denominator == 0) return 0.0;
  return -std::atan((n * sxy - sx * sy) / denominator) * 57.29577950560105;
}

}  // namespace

void StripBlackCounts(const uint8_t* strip, int* counts, int rows, ptrdiff_t stride) {
  for (int row = 0; row < rows; ++row, strip += stride)
    counts[row] = 16 - std::popcount(static_cast<unsigned>(strip[0])) - std::popcount(static_cast<unsigned>(strip[1]));
}

int FindNearestByY(const POINT* points, int count, POINT* point) {
  int best = -1;
  int distance = 0;
  for (int i = 0; i < count; ++i) {
    const int d = std::abs(points[i].y - point->y);
    if (best < 0 || d < distance) {
      best = i;
      distance = d;
    }
  }
  if (best < 0) return INT32_MAX;
  *point = points[best];
  return distance;
}

double EstimateStaffIntervalOfRows(const uint8_t* top, ptrdiff_t step, int width, int height, int wanted, int* interval,
                                   int dpi) {
  if (interval) *interval = 0;
  if (!top || width <= 0 || height <= 0) return 0.0;
  const int longest = dpi / 5 + 1;
  const int bandHeight = std::min(height / 2, 1024);
  const int firstColumn = (width / 4) & ~7;
  const int stripEnd = width - width / 4;
  if (bandHeight <= 0) return 0.0;

  int histogram[kHistogram] = {};
  std::vector<StaffStrip> kept;
  std::vector<int> counts(static_cast<size_t>(bandHeight));
  int lines[kMaxLines];
  for (int bandStart = height / 8;;) {
    for (int x = firstColumn; x + 16 <= stripEnd && kept.size() < kMaxStrips; x += 17) {
      StripBlackCounts(top + bandStart * step + x / 8, counts.data(), bandHeight, step);
      const int n = StripLines(counts.data(), bandHeight, bandStart, longest, lines);
      for (int i = 1; i < n; ++i) {
        const int d = lines[i] - lines[i - 1];
        if (d > 0 && d < kHistogram) ++histogram[d];
      }
      StaffStrip strip;
      for (int k = 1; k <= n - 4 && strip.points < kMaxPoints; ++k) {
        const int r = lines[k] - lines[k - 1];
        bool staff = true;
        // Five lines whose gaps all stay close to the first one: rows 100, 120, 141, 160 and 181
        // have gaps 20, 21, 19 and 21, and row 120, the second line, stands for the staff.
        for (int j = k + 1; j <= k + 3; ++j) staff = staff && std::abs(lines[j] - lines[j - 1] - r) <= 3;
        if (staff) strip.point[strip.points++] = POINT{x, lines[k]};
      }
      if (strip.points) kept.push_back(strip);
    }
    // A chain takes at most one point from a strip and needs five, so fewer strips could never
    // give an angle.
    if (kept.size() >= 5) break;
    // Half a band on, and at least a row (a one-row band would never move).
    bandStart = std::max(bandStart + 1, (bandStart + bandStart + bandHeight) / 2);
    if (bandStart + bandHeight >= height - height / 8) return 0.0;
  }

  if (wanted && interval) {
    // Each position with its four neighbours, and itself once more.
    const auto smoothed = [&histogram](int i) {
      int sum = histogram[i];
      for (int j = i - 2; j <= i + 2; ++j)
        if (j > 0 && j < kHistogram) sum += histogram[j];
      return sum;
    };
    int best = smoothed(0);
    for (int i = 1; i < kHistogram; ++i) {
      // With 3 gaps of 20 and 4 of 21, distance 20 scores 3 + 7 and 21 scores 4 + 7, so 21 wins.
      // Equal scores keep the smaller distance.
      if (smoothed(i) > best) {
        best = smoothed(i);
        *interval = i;
      }
    }
  }

  size_t anchor = 0;
  for (size_t s = 1; s < kept.size(); ++s)
    if (kept[s].points > kept[anchor].points) anchor = s;
  int bestScore = 0;
  std::vector<POINT> bestChain, chain;
  for (int p = 0; p < kept[anchor].points; ++p) {
    chain.assign(1, kept[anchor].point[p]);
    // Both directions start from the anchor's point. Each hit becomes the row to look for next, so
    // a slanted staff is followed; a strip with nothing within 15 rows is passed over.
    for (int direction : {-1, 1}) {
      POINT current = kept[anchor].point[p];
      for (ptrdiff_t s = static_cast<ptrdiff_t>(anchor) + direction; s >= 0 && s < static_cast<ptrdiff_t>(kept.size());
           s += direction) {
        POINT nearest = current;
        if (FindNearestByY(kept[s].point, kept[s].points, &nearest) < 16) {
          chain.push_back(nearest);
          current = nearest;
        }
      }
    }
    if (static_cast<int>(chain.size()) > bestScore) {
      bestScore = static_cast<int>(chain.size());
      bestChain = chain;
    }
  }
  // An interval stored above stays in place even when the chain is too short for an angle.
  if (bestScore <= 4) return 0.0;
  return FitAngle(bestChain);
}

