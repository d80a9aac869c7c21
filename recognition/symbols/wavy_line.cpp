/*
 * Decides whether a tall, narrow rectangle of the page holds a vertical wavy line and, if so, fits
 * the rectangle to it. Profiles first locate the inked band, then the left and right edges of the
 * stroke are traced row by row. Both traces must swing by similar amounts and at a regular spacing
 * that covers most of the height. One buffer serves all stages in turn, so each stage overwrites
 * the results of the one before.
 */
#include "recognition/symbols/wavy_line.h"

#include <algorithm>
#include <climits>
#include <vector>

#include "recognition/page/run_length_page.h"
#include "recognition/symbols/flag_counting.h"

namespace {

// The sums hold distances between neighbouring extrema, so the mean divides by one less than the
// count: maxima at 10, 30 and 50 give 40 / 2 = 20. Fewer than two extrema give a period of 0.
struct WlSeries {
  int maxima = 0, minima = 0;
  int maxSum = 0, minSum = 0;
  double maxPeriod() const { return maxima > 1 ? static_cast<double>(maxSum) / (maxima - 1) : 0; }
  double minPeriod() const { return minima > 1 ? static_cast<double>(minSum) / (minima - 1) : 0; }
};

// Alternating maxima and minima with hysteresis g; false when the series is flat.
bool WlExtrema(const int16_t* v, int n, WlSeries& out) {
  int lo = INT_MAX, hi = INT_MIN;
  for (int i = 0; i < n; ++i) {
    lo = std::min<int>(lo, v[i]);
    hi = std::max<int>(hi, v[i]);
  }
  // A total range below 4 divides to 0 and counts as flat. Otherwise the threshold is at least 2,
  // so one-pixel jitter never makes an extremum.
  int g = (hi - lo) / 4;
  if (g == 0) return false;
  g = std::max(g, 2);
  bool seekMax = true;
  int best = v[0], bestAt = 0, lastMax = -1, lastMin = -1;
  // Find the first direction: a rise first means a maximum comes first.
  for (int i = 1; i < n; ++i) {
    if (v[i] - v[0] > g) {
      seekMax = true;
      break;
    }
    if (v[0] - v[i] > g) {
      seekMax = false;
      break;
    }
  }
  for (int i = 1; i < n; ++i) {
    if (seekMax) {
      // On a plateau the last position wins. The extremum is counted only once the values have
      // moved back by more than g, so an unfinished swing at the end is not counted.
      if (v[i] >= best) {
        best = v[i];
        bestAt = i;
      } else if (best - v[i] > g) {
        if (lastMax >= 0) out.maxSum += bestAt - lastMax;
        lastMax = bestAt;
        ++out.maxima;
        seekMax = false;
        best = v[i];
        bestAt = i;
      }
    } else {
      if (v[i] <= best) {
        best = v[i];
        bestAt = i;
      } else if (v[i] - best > g) {
        if (lastMin >= 0) out.minSum += bestAt - lastMin;
        lastMin = bestAt;
        ++out.minima;
        seekMax = true;
        best = v[i];
        bestAt = i;
      }
    }
  }
  return true;
}

int WlRange(const int16_t* v, int from, int to) {
  if (from >= to) return 0;
  const auto [lo, hi] = std::minmax_element(v + from, v + to);
  return *hi - *lo;
}

}  // namespace

// Narrows xFrom and xTo to a run of kind 0, probing a quarter of the way in: for 100 to 140 the
// probe is at 110. If it hits a run of kind 1, only the run right after that is tried. Both become
// -1 when no run fits inside the limits.
void RowRunBetween(const RecognitionPage& page, int& xFrom, int& xTo, int row) {
  int x = xFrom + (xTo - xFrom) / 4, end = 0;
  const int kind = NextRowRun(page, x, end, row);
  if (kind == 0 && x >= xFrom && end - 1 <= xTo) {
    xFrom = x;
    xTo = end;
    return;
  }
  if (kind == 1 && end <= xTo) {
    int s = end, e = 0;
    if (NextRowRun(page, s, e, row) == 0 && s >= xFrom && e - 1 <= xTo) {
      xFrom = s;
      xTo = e;
      return;
    }
  }
  xFrom = xTo = -1;
}

// Changes rect only on success; the buffer contents are overwritten either way.
bool IsWavyVerticalLine(const RecognitionPage& page, RECT& rect, int16_t* buffer, int capacity, int period) {
  const int w = rect.right - rect.left, h = rect.bottom - rect.top;
  if (w <= 0 || h < 2 * w || !buffer) return false;
  // Half the width is cut from each end: a rectangle 20 wide from 100 to 200 is examined from 110
  // to 190.
  const int top = std::max(0, static_cast<int>(rect.top + w / 2));
  const int bottom = std::min<int>(page.geometry.height, rect.bottom - w / 2);
  const int left = std::max(0, static_cast<int>(rect.left));
  const int right = std::min<int>(page.geometry.width, rect.right);
  if (bottom <= top || right <= left || capacity < bottom - top || capacity < right - left) return false;
  int mn = 0, mx = 0, mean = 0;
  RowProfile(page, ShortRect{I16(left), I16(top), I16(right), I16(bottom)}, mn, mx, mean, buffer, page.rowRuns.words);
  int first = -1;
  for (int i = 0; i < bottom - top; ++i)
    if (buffer[i] > 0) {
      first = top + i;
      break;
    }
  if (first < 0) return false;
  ColumnProfile(page, ShortRect{I16(left), I16(first), I16(right), I16(bottom)}, mn, mx, mean, buffer,
                page.columnRuns.words);
  const int cols = right - left;
  const int peak = static_cast<int>(std::max_element(buffer, buffer + cols) - buffer);
  // Counting height from the first inked row keeps blank rows above the line from raising the
  // column threshold.
  const int third = (bottom - first) / 3;
  int a = peak, b = peak;
  while (a > 0 && buffer[a] > third) --a;
  while (b < cols - 1 && buffer[b] > third) ++b;
  // The dense core is widened by half its width on both sides to take in the swings: columns 8 to
  // 16 become 4 to 20.
  const int half = (b - a) / 2;
  const int bandLeft = left + a - half, bandRight = left + b + half;
  const int bandWidth = bandRight - bandLeft;
  if (h < 3 * bandWidth) return false;
  const auto runInside = [&](int y, int& s, int& e) {
    s = bandLeft;
    e = bandRight;
    RowRunBetween(page, s, e, y);
    return s >= 0;
  };
  int newTop = top, newBottom = bottom - 1, s = 0, e = 0;
  while (newTop <= newBottom && !runInside(newTop, s, e)) ++newTop;
  while (newBottom >= newTop && !runInside(newBottom, s, e)) --newBottom;
  const int n = newBottom - newTop + 1;
  // The left and right edge arrays lie one after the other in the buffer, hence 2 * n.
  if (n < bandWidth || n <= 0 || capacity < 2 * n) return false;
  int16_t* lefts = buffer;
  int16_t* rights = buffer + n;
  for (int i = 0; i < n; ++i) {
    if (runInside(newTop + i, s, e)) {
      lefts[i] = static_cast<int16_t>(s);
      rights[i] = static_cast<int16_t>(e);
    } else {
      lefts[i] = rights[i] = -1;
    }
  }
  CleanProfile(lefts, n, SHRT_MAX, false);
  CleanProfile(rights, n, SHRT_MAX, false);
  // A tenth of the rows at each end is ignored, so ragged tips do not distort the comparison of
  // the two swings.
  const int tenth = n / 10;
  const int r1 = WlRange(lefts, tenth, n - tenth), r2 = WlRange(rights, tenth, n - tenth);
  if (r1 > 2 * r2 || r2 > 2 * r1) return false;
  WlSeries series[2];
  if (!WlExtrema(lefts, n, series[0]) || !WlExtrema(rights, n, series[1])) return false;
  for (const WlSeries& sr : series) {
    if (sr.maxima < 2 || sr.minima < 2) return false;
    const double p1 = sr.maxPeriod(), p2 = sr.minPeriod();
    if (p1 > 2 * p2 || p2 > 2 * p1) return false;
    // The mean spacing may be at most one and a half times period, so 20 allows up to 30.
    if (p1 * 2 > 3.0 * period || p2 * 2 > 3.0 * period) return false;
    // The waves must span at least four fifths of the height: with n = 100, four maxima spaced 16
    // apart give 5 * 16 = 80 and just pass.
    if ((sr.maxima + 1) * p1 * 5 < 4.0 * n || (sr.minima + 1) * p2 * 5 < 4.0 * n) return false;
  }
  rect = RECT{bandLeft, newTop, bandRight, newBottom};
  return true;
}

int WavyLineBarlineTest::IsWavyBarlineCandidate(const RecognitionPage& page, const ShortRect& r) {
  const int w = r.right - r.left, h = r.bottom - r.top;
  if (w <= 0 || h <= 0) return 0;
  // The traced rows never exceed h and the columns never exceed w, so twice the larger side holds
  // both edge arrays. The buffer only grows and is reused between calls.
  const size_t needed = 2 * static_cast<size_t>(std::max(w, h)) + 2;
  if (buffer_.size() < needed) buffer_.resize(needed);
  RECT rect{r.left, r.top, r.right, r.bottom};
  // A fifth of the height serves as period, and the fitted rectangle stays in the local copy.
  return IsWavyVerticalLine(page, rect, buffer_.data(), static_cast<int>(buffer_.size()), h / 5) ? 1 : 0;
}

