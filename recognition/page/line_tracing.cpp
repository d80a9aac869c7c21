/*
 * Follows long strokes through the page's ink runs and evaluates profiles taken from it. A trace
 * picks the longest run inside a rectangle, along rows or columns, and FollowStroke then extends
 * both ends over gaps and onto neighbouring lines. Rows and columns share that code through a
 * function that delivers the next run. The fits and histograms are separate helpers working on
 * arrays of profile values, and none of the functions keeps state between calls.
 */
#include "recognition/page/line_tracing.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "recognition/page/run_length_page.h"

namespace {

using NextRunFn = int (*)(const RecognitionPage&, int&, int&, int);

// Half open: end is the first position after the run.
struct Run {
  int start = 0, end = 0;
  int length() const { return end - start; }
};

// The ink run at position p of a line, if p lies in ink.
bool InkAt(const RecognitionPage& page, NextRunFn next, int line, int p, Run& run) {
  // The run function gets p in s and hands back the run's own start there, so the run may begin
  // before p. A result of 0 means ink.
  int s = p, e = 0;
  if (next(page, s, e, line) != 0) return false;
  run = {s, e};
  return true;
}

// A stroke along lines (rows or columns): positions run along the line, `line` across.
struct Stroke {
  int lowPos = 0, lowLine = 0;    // left (top) end
  int highPos = 0, highLine = 0;  // right (bottom) end
};

// Gap bridging and stepping over to neighbouring lines, shared by both directions.
void FollowStroke(const RecognitionPage& page, NextRunFn next, int gap, Stroke& st) {
  const int u = page.unit;
  // Three quarters of sixthInch, the least useful run length: 50 gives 50 - 12 = 38.
  const int m = page.sixthInch - (page.sixthInch >> 2);
  if (gap > 0) {
    int x = st.lowPos - 1, e = 0;
    // The blank run before the stroke must be narrower than the gap and must not begin at the page
    // edge, where no ink can precede it.
    if (next(page, x, e, st.lowLine) == 1 && x > 0 && e - x < gap) {
      Run before;
      if (InkAt(page, next, st.lowLine, x - 1, before) &&
          before.length() > std::max(2 * u, st.highPos - st.lowPos) / 4)
        st.lowPos = before.start;
    }
    x = st.highPos;
    if (next(page, x, e, st.highLine) == 1 && e - st.highPos >= 1 && e - st.highPos < gap) {
      Run after;
      if (InkAt(page, next, st.highLine, e, after) &&
          after.length() > std::max(2 * u, st.highPos - st.lowPos) / 4)
        st.highPos = after.end;
    }
  }
  // Towards lower positions.
  for (;;) {
    const int p = st.lowPos, y = st.lowLine;
    Run r1, r2, best;
    int step = 0, k = 0;
    Run up, down;
    int upStep = 0, downStep = 0;
    if (InkAt(page, next, y - 1, p, r1)) {
      up = r1, upStep = -1;
      // The second line is looked at only through an inked first one, and preferred only if it
      // reaches more than m further.
      if (InkAt(page, next, y - 2, p, r2) && r2.start < r1.start - m) up = r2, upStep = -2;
    }
    if (InkAt(page, next, y + 1, p, r1)) {
      down = r1, downStep = 1;
      if (InkAt(page, next, y + 2, p, r2) && r2.start < r1.start - m) down = r2, downStep = 2;
    }
    if (upStep && (!downStep || up.length() >= down.length())) best = up, step = upStep;
    else if (downStep) best = down, step = downStep;
    else break;
    k = std::abs(step);
    // The demand doubles for a step of two lines. With m = 38, one step needs a run over 38 that
    // overlaps the stroke by more than 9, two steps over 76 and 19.
    const int t = m << (k - 1);
    // Since the run must start before p, each round moves the end outwards and the loop finishes.
    if (best.start >= p || best.length() <= t || best.end - p <= t / 4) break;
    st.lowPos = best.start;
    st.lowLine = y + step;
  }
  // Towards higher positions.
  for (;;) {
    const int p = st.highPos, y = st.highLine;
    Run r1, r2, best;
    int step = 0;
    Run up, down;
    int upStep = 0, downStep = 0;
    // highPos is exclusive, so the stroke's last inked position is p - 1.
    if (InkAt(page, next, y - 1, p - 1, r1)) {
      up = r1, upStep = -1;
      if (InkAt(page, next, y - 2, p - 1, r2) && r2.end > r1.end + m) up = r2, upStep = -2;
    }
    if (InkAt(page, next, y + 1, p - 1, r1)) {
      down = r1, downStep = 1;
      if (InkAt(page, next, y + 2, p - 1, r2) && r2.end > r1.end + m) down = r2, downStep = 2;
    }
    if (upStep && (!downStep || up.length() >= down.length())) best = up, step = upStep;
    else if (downStep) best = down, step = downStep;
    else break;
    const int t = m << (std::abs(step) - 1);
    if (best.end <= p || best.length() <= t || p - best.start <= t / 4) break;
    st.highPos = best.end;
    st.highLine = y + step;
  }
}

// Walks a line from `from` while below `to`, calling take(start, end) for each ink run.
template <typename Take>
void WalkRuns(const RecognitionPage& page, NextRunFn next, int line, int from, int to, Take take) {
  int p = from;
  while (p < to) {
    int s = p, e = 0;
    int kind = next(page, s, e, line);
    // Without progress the walk would never end. Runs are passed on whole and may reach past both
    // `from` and `to`.
    if (e <= p) break;
    if (kind == 0) take(s, e);
    p = e;
  }
}

}  // namespace

// Starts from the longest row run met in the rectangle, the first among equals, and follows it
// beyond the rectangle. The answer is 1 even without ink; both points at 0, 0 tell that case. The
// x of `right` is exclusive.
int TraceHorizontalLine(const RecognitionPage& page, const ShortRect& r, int gap, POINT& left, POINT& right, int16_t*) {
  Stroke st;
  int best = 0;
  for (int y = r.top; y < r.bottom; ++y) {
    WalkRuns(page, NextRowRun, y, r.left, r.right, [&](int s, int e) {
      if (e - s > best) {
        best = e - s;
        st = {s, y, e, y};
      }
    });
  }
  if (best == 0) {
    left = right = POINT{0, 0};
    return 1;
  }
  FollowStroke(page, NextRowRun, gap, st);
  left = POINT{st.lowPos, st.lowLine};
  right = POINT{st.highPos, st.highLine};
  return 1;
}

// Works like the horizontal trace with the axes exchanged, but weighs how much of a run belongs to
// the rectangle before choosing it.
int TraceVerticalLine(const RecognitionPage& page, const ShortRect& r, int gap, POINT& top, POINT& bottom, int16_t*) {
  Stroke st;
  int best = 0;
  const int y0 = r.top, y1 = r.bottom;
  for (int x = r.left; x < r.right; ++x) {
    WalkRuns(page, NextColumnRun, x, y0, y1, [&](int s, int realEnd) {
      // A run reaching below the rectangle weighs only half of that part.
      const int e = s >= y0 && realEnd > y1 ? (y1 + realEnd) / 2 : realEnd;
      // The run must span the rectangle, or have more of its length inside than outside, measured
      // with the weighted end.
      const bool inside = (s <= y0 && e >= y1) || (s >= y0 && y1 - s > e - y1) ||
                          (e <= y1 && e - y0 > y0 - s);
      if (e - s > best && inside) {
        best = e - s;
        // The stroke keeps the true end; the weighted one serves the choice only.
        st = {s, x, realEnd, x};
      }
    });
  }
  if (best == 0) {
    top = bottom = POINT{0, 0};
    return 1;
  }
  FollowStroke(page, NextColumnRun, gap, st);
  // Here the line is the x coordinate and the position is y.
  top = POINT{st.lowLine, st.lowPos};
  bottom = POINT{st.highLine, st.highPos};
  return 1;
}

namespace {

// The points of a fit and their count N (one more than the number of points).
int FitPoints(const int16_t* values, int count) {
  // Index 0 is not read and the first zero ends the points: values 5, 6, 0 from index 1 on give 3.
  int i = 1;
  while (i < count && values[i] != 0) ++i;
  return i;
}

bool EnoughPoints(const RecognitionPage& page, int n, int count) {
  // With count 200 and unit 4, n must be at least 50.
  return n >= std::max(count / 4, 2 * static_cast<int>(page.unit));
}

}  // namespace

// Least squares line through the values over their index. On 0 the output arguments are left
// untouched, so the caller has to check the result first.
int FitLine(const RecognitionPage& page, const int16_t* values, int count, float& slope, float& intercept,
            float& residual) {
  const int n = FitPoints(values, count);
  if (!EnoughPoints(page, n, count)) return 0;
  double si = 0, sii = 0, sv = 0, siv = 0;
  for (int i = 1; i < n; ++i) {
    si += i;
    sii += double(i) * i;
    sv += values[i];
    siv += double(i) * values[i];
  }
  const double det = n * sii - si * si;
  // Without points n is 1 and the determinant 0.
  if (std::fabs(det) < 1e-10) return 0;
  const double k = (n * siv - si * sv) / det;
  const double c = (sii * sv - si * siv) / det;
  double sq = 0;
  for (int i = 1; i < n; ++i) {
    double d = values[i] - (k * i + c);
    sq += d * d;
  }
  slope = static_cast<float>(k);
  intercept = static_cast<float>(c);
  residual = static_cast<float>(sq / n);
  return n;
}

// The same contract as FitLine, for a * i * i + b * i + c.
int FitParabola(const RecognitionPage& page, const int16_t* values, int count, float& a, float& b, float& c,
                float& residual) {
  const int n = FitPoints(values, count);
  if (!EnoughPoints(page, n, count)) return 0;
  double s1 = 0, s2 = 0, s3 = 0, s4 = 0, sv = 0, s1v = 0, s2v = 0;
  for (int i = 1; i < n; ++i) {
    const double x = i, v = values[i];
    s1 += x;
    s2 += x * x;
    s3 += x * x * x;
    s4 += x * x * x * x;
    sv += v;
    s1v += x * v;
    s2v += x * x * v;
  }
  // Normal equations [s4 s3 s2; s3 s2 s1; s2 s1 N] (a b c) = (s2v s1v sv), by Cramer's rule.
  auto det3 = [](double m00, double m01, double m02, double m10, double m11, double m12, double m20,
                 double m21, double m22) {
    return m00 * (m11 * m22 - m12 * m21) - m01 * (m10 * m22 - m12 * m20) + m02 * (m10 * m21 - m11 * m20);
  };
  const double det = det3(s4, s3, s2, s3, s2, s1, s2, s1, n);
  if (std::fabs(det) < 1e-10) return 0;
  // For each coefficient the right-hand side replaces its column: first a, then b, then c.
  const double ra = det3(s2v, s3, s2, s1v, s2, s1, sv, s1, n) / det;
  const double rb = det3(s4, s2v, s2, s3, s1v, s1, s2, sv, n) / det;
  const double rc = det3(s4, s3, s2v, s3, s2, s1v, s2, s1, sv) / det;
  double sq = 0;
  for (int i = 1; i < n; ++i) {
    double d = values[i] - (ra * i * i + rb * i + rc);
    sq += d * d;
  }
  a = static_cast<float>(ra);
  b = static_cast<float>(rb);
  c = static_cast<float>(rc);
  residual = static_cast<float>(sq / n);
  return n;
}

// Sets counts[k] to the number of columns whose value is at least k; a value of 3 raises entries 0
// to 3, a negative one none. `values` starts at r.left, so `first` must not lie before it, and
// `counts` needs one entry per row of r.
int CountColumnsReaching(const ShortRect& r, int first, int end, const int16_t* values, int* counts) {
  if (r.bottom < r.top) return 0;
  std::fill(counts, counts + (r.bottom - r.top), 0);
  for (int c = first; c < end && c < r.right; ++c)
    for (int k = 0; r.top + k < r.bottom && k <= values[c - r.left]; ++k) ++counts[k];
  return 0;
}

// Counts how many columns have each value from 0 to the height and returns the largest count.
// Spacing and peak are reset to 0 here, and HistogramPeakValue reads both, so they must be filled
// in between.
int ProfileHistogram(const ShortRect& r, const int16_t* profile, ProfileHistogramRecord& record) {
  const int h = r.bottom - r.top;
  record.rect = r;
  record.spacing = 0;
  record.peak = 0;
  record.counts.assign(std::max(h, 0) + 1, 0);
  for (int c = 0; c < r.right - r.left; ++c) {
    const int v = profile[c];
    if (v >= 0 && v <= h) ++record.counts[v];
  }
  if (h < 3 || h > 32759) return 0;
  int best = 0;
  // Values 0, 1 and the full height are left out of the maximum, so blank and solid columns cannot
  // decide it.
  for (int v = 2; v < h; ++v) best = std::max<int>(best, record.counts[v]);
  return best;
}

// Looks for a frequent profile value while lowering the count it demands, and stops once the value
// is no more than one and a quarter spacings. 4087 is both the start value and the answer for a
// spacing too large.
int HistogramPeakValue(const ProfileHistogramRecord& record) {
  const int s = record.spacing, peak = record.peak;
  const int limit = s + (s >> 2);
  if (limit + 8 >= 4095) return 4087;
  const int h = std::min<int>(record.rect.bottom - record.rect.top, static_cast<int>(record.counts.size()) - 1);
  auto count = [&](int v) { return static_cast<int>(record.counts[v]); };
  int level = peak - (peak >> 2);
  int r = 4087;
  while (level >= (peak >> 1)) {
    // Lowered before the scan: a peak of 40 starts at 30 and scans at 25, 20 and 15.
    level -= peak >> 3;
    int found = -1;
    for (int v = 2; v < h; ++v)
      if (count(v) > level) {
        found = v;
        break;
      }
    // The candidate is the most frequent value in the unbroken stretch after the first hit; the
    // hit itself is not considered.
    int next = -1;
    if (found >= 0 && found + 1 < h) {
      next = found + 1;
      for (int v = found + 2; v < h && count(v) > level; ++v)
        if (count(v) > count(next)) next = v;
    }
    // If a lower level brings nothing new, the result still drops by one.
    r = (next < 0 || next == r) ? r - 1 : next;
    if (r <= limit) break;
    // A peak below 8 cannot lower the level: one pass decides.
    if ((peak >> 3) == 0) break;
  }
  return r;
}
