#include "recognition/symbols/time_signature_digits.h"

#include <algorithm>
#include <cstdlib>

#include "recognition/page/run_length_page.h"
#include "recognition/symbols/time_digit_shapes.h"

const int16_t kTimeSigUppers[] = {1, 2, 3, 4, 5, 6, 8, 9, 12, -1};
const int16_t kTimeSigLowers[] = {2, 4, 8, 16, -1};

namespace {

const TimeDigitParams& kTd = kTimeDigitParams;

// The run of row y holding x: true on ink. A background run reaches from the ink before x to the
// ink after it.
bool TdRun(const RecognitionPage& page, int x, int y, int& start, int& end) {
  int a = x, e = 0;
  const int kind = NextRowRun(page, a, e, y);
  start = a;
  end = e;
  return kind == 0;
}

// The run of column x holding y.
bool TdColumnRun(const RecognitionPage& page, int x, int y, int& start, int& end) {
  int a = y, e = 0;
  const int kind = NextColumnRun(page, a, e, x);
  start = a;
  end = e;
  return kind == 0;
}

bool TdBlack(const RecognitionPage& page, int x, int y) {
  if (x < 0 || y < 0 || x >= page.geometry.width || y >= page.geometry.height) return false;
  int s, e;
  return TdRun(page, x, y, s, e);
}

struct TdStats {
  int n = 0, min = 0, max = 0, mean = 0;
};

// A row (or column) profile of [x0, x1) x [y0, y1); a rectangle off the page gives zeros.
TdStats TdProfile(const RecognitionPage& page, bool rows, int x0, int y0, int x1, int y1, int16_t* buffer) {
  TdStats s;
  s.n = rows ? y1 - y0 : x1 - x0;
  if (s.n <= 0) {
    s.n = 0;
    return s;
  }
  if (x0 < 0 || y0 < 0 || x1 > page.geometry.width || y1 > page.geometry.height || x1 <= x0 || y1 <= y0) {
    std::fill(buffer, buffer + s.n, int16_t(0));
    return s;
  }
  const ShortRect r{I16(x0), I16(y0), I16(x1), I16(y1)};
  if (rows) RowProfile(page, r, s.min, s.max, s.mean, buffer, page.rowRuns.words);
  else ColumnProfile(page, r, s.min, s.max, s.mean, buffer, page.columnRuns.words);
  return s;
}

TdStats TdRows(const RecognitionPage& page, int x0, int y0, int x1, int y1, int16_t* buffer) {
  return TdProfile(page, true, x0, y0, x1, y1, buffer);
}
TdStats TdColumns(const RecognitionPage& page, int x0, int y0, int x1, int y1, int16_t* buffer) {
  return TdProfile(page, false, x0, y0, x1, y1, buffer);
}

bool TdWider(int h, int w) { return !(kTd.wideAspect * h > w); }  // 1.15 H not greater than W

}  // namespace

int ProfileMin(const int16_t* p, int from, int to, int* index) {
  int at = from;
  for (int i = from + 1; i <= to; ++i)
    if (p[i] < p[at]) at = i;
  if (index) *index = at;
  return p[at];
}

int ProfileMax(const int16_t* p, int from, int to, int* index) {
  int at = from;
  for (int i = from + 1; i <= to; ++i)
    if (p[i] > p[at]) at = i;
  if (index) *index = at;
  return p[at];
}

int ProfileMean(const int16_t* p, int from, int to) {
  if (from >= to) return 0;
  const int count = to - from + 1;
  long sum = 0;
  for (int i = from; i <= to; ++i) sum += p[i];
  return int((sum + count / 2) / count);
}

int IsInValueList(int value, const int16_t* list) {
  for (; *list > 0; ++list)
    if (*list == value) return 1;
  return 0;
}

int TwoTestRightHalf(const int16_t* p, int n, int w, int c) {
  return ProfileMean(p, 0, kTd.topQuarter.Of(n)) > kTd.twoRightTop.Of(w) &&
         ProfileMean(p, kTd.bottomEighth.Of(n), n - 1) > kTd.twoRightBottom.Of(w) &&
         ProfileMin(p, kTd.waistSkip.Of(n) + c, kTd.bottomEighth.Of(n)) <= kTd.twoRightWaist.Of(w);
}

int TwoTestBase(const int16_t* p, int n, int w) {
  return ProfileMean(p, kTd.bottomQuarter.Of(n), n - 1) >= kTd.twoBase.Of(w);
}

int TwoTestLeftHalf(const int16_t* p, int n, int w) {
  return ProfileMean(p, 1, kTd.topQuarter.Of(n)) >= kTd.twoLeftEnds.Of(w) &&
         ProfileMean(p, kTd.bottomQuarter.Of(n), n - 2) >= kTd.twoLeftEnds.Of(w) - 1;
}

int TwoTestLowerColumns(const int16_t* p, int n, int h, int M) {
  return M - ProfileMean(p, kTd.quarter.Of(n), kTd.threeQuarters.Of(n)) <= kTd.twoLowerColumns.Of(h);
}

int TwoTestDiagonal(const RecognitionPage& page, const ShortRect& rect, int y) {
  int decreases = 0, increases = 0, previous = -1;
  bool recorded = false;
  for (int row = y + 2, rows = 0; row < rect.bottom && rows < 128; ++row, ++rows) {
    int s = 0, e = 0;
    const bool black = TdRun(page, rect.left, row, s, e);
    if (black && !recorded) continue;
    const int d = black ? 0 : e - rect.left;
    if (recorded) {
      if (d < previous) ++decreases;
      else if (d > previous) ++increases;
    }
    recorded = true;
    previous = d;
  }
  return decreases >= increases + kTd.twoDiagonalSteps;
}

int LoopTestColumns(const int16_t* p, int n, int w, int M) {
  int full = 0;
  for (int i = 0; i < n; ++i) full += p[i] == w;
  if (full > kTd.loopFullColumns.Of(n) + 1 || M < kTd.loopTallest.Of(w)) return 0;
  int i1 = 0, i2 = 0;
  const int g1 = ProfileMax(p, 0, kTd.half.Of(n), &i1);
  const int g2 = ProfileMax(p, kTd.half.Of(n) + 1, n - 1, &i2);
  const int g = std::min(g1, g2);
  // The hole's depth is a share of the tallest column, the digit's own height, not of the
  // rectangle's: a rectangle that keeps the rows of an outer staff line (a page turned back by
  // shears) or a blurred line's fringe is up to 5 rows taller than the digit, and the rule then
  // asked abcm2ps's 6 of 6/8, whose hook and loop put three strokes across its middle columns,
  // for a deeper hole than it has (10 of 11 blurred, 11 of 12 turned; 12 of 10 clean; read as 4).
  // Measured: that blurred page 0.099 -> 0.990 played F1, no other page of either set changed.
  return M - g <= kTd.loopPeaks.Of(w) && g - ProfileMin(p, i1, i2) >= kTd.loopHole.Of(M);
}

int LoopTestRightHalf(const int16_t* p, int n, int w, int c) {
  return ProfileMean(p, 2, c - 2) >= kTd.loopRightTop.Of(w) && ProfileMean(p, c + 2, n - 2) >= kTd.loopSides.Of(w) &&
         ProfileMean(p, kTd.bottomQuarter.Of(n), n - 2) > kTd.loopRightBottom.Of(w);
}

int LoopTestLeftHalf(const int16_t* p, int n, int w) {
  return ProfileMean(p, 2, kTd.topQuarter.Of(n)) >= kTd.loopSides.Of(w) &&
         ProfileMean(p, kTd.bottomQuarter.Of(n), n - 2) >= kTd.loopSides.Of(w);
}

int SixTestRightGap(const int16_t* p, int n, int w, int c) {
  return ProfileMin(p, kTd.quarter.Of(n), c) <= kTd.sixRightGap.Of(w);
}

int NineTestRightQuarter(const int16_t* p, int n, int w, int m) {
  return w - ProfileMin(p, kTd.topQuarter.Of(n), kTd.nineRightEnd.Of(n)) <= kTd.nineRightQuarter.Of(m);
}

int NineTestThirdQuarter(const int16_t* p, int n) {
  int rises = 0, falls = 0;
  bool riseAfterFall = false;
  for (int i = kTd.topQuarter.Of(n), end = std::min(n - 1, kTd.nineThirdEnd.Of(n)); i < end; ++i) {
    if (p[i + 1] > p[i]) {
      if (falls) riseAfterFall = true;
      else ++rises;
    } else if (p[i + 1] < p[i]) {
      ++falls;
    }
  }
  return !(rises >= 2 && falls >= 2 && !riseAfterFall);
}

int EightTestLeftHalf(const int16_t* p, int n, int w) {
  return ProfileMin(p, kTd.topQuarter.Of(n), kTd.bottomQuarter.Of(n)) > kTd.eightLeftHalf.Of(w);
}

int EightTestWaist(const int16_t* p, int n) {
  bool fallen = false;
  for (int i = kTd.topQuarter.Of(n); i < kTd.bottomQuarter.Of(n); ++i) {
    if (p[i] > p[i + 1]) fallen = true;
    else if (p[i] < p[i + 1] && fallen) return 1;
  }
  return 0;
}

int FiveTestLeftHalf(const int16_t* p, int n, int w, int /*M*/, int c) {
  if (std::min(ProfileMin(p, kTd.quarter.Of(n), c), ProfileMin(p, c, kTd.bottomQuarter.Of(n))) >
      kTd.fiveLeftWaist.Of(w))
    return 0;
  int upper = 0, lower = 0;
  ProfileMax(p, kTd.eighth.Of(n), c - kTd.eighth.Of(n), &upper);
  ProfileMax(p, c + kTd.eighth.Of(n), kTd.bottomEighth.Of(n), &lower);
  return upper <= kTd.fiveUpperPeak.Of(n) && lower >= kTd.fiveLowerPeak.Of(n);
}

int FiveTestRightHalf(const int16_t* p, int n, int w, int /*M*/, int c) {
  return ProfileMin(p, kTd.quarter.Of(n), c - kTd.waistSkip.Of(n)) <= kTd.fiveRightTop.Of(w);
}

int FourTestRows(const int16_t* p, int n, int w, int /*M*/, int c) {
  const int e = kTd.fourEnds.Of(n);
  const bool a = ProfileMean(p, c + e, n - e - 1) >= kTd.fourStem.Of(n) ||
                 ProfileMean(p, c, c + e - 1) >= kTd.fourBar.Of(n);
  const auto fits = [&](int v) { return v > kTd.fourBarLow.Of(w) && v <= kTd.fourBarHigh.Of(w); };
  const bool b = fits(ProfileMean(p, kTd.fourFootTop.Of(n), kTd.fourFootBottom.Of(n))) ||
                 fits(ProfileMean(p, kTd.fourFootHigher.Of(n), kTd.fourFootTop.Of(n))) ||
                 fits(ProfileMin(p, std::max(0, n - 5), n - 1));
  const bool cc = ProfileMax(p, c + e, n - e - 1) >= kTd.fourStroke.Of(w);
  return a && b && cc;
}

int OneTestRows(const int16_t* p, int n, int w, int /*M*/, int c, int unit) {
  const int e = kTd.oneEnds.Of(n), k = kTd.oneStem.Of(n);
  const int a = ProfileMean(p, e, c - e), b = ProfileMean(p, c + e, n - e - 1);
  return a >= k && b >= k && a > b + unit / 2 &&
         ProfileMax(p, c + e, n - e - 1) - ProfileMin(p, c + e, n - e - 1) <= kTd.oneFlat.Of(w);
}

int HalfLoopShape(const RecognitionPage& page, const ShortRect& rect, int a, bool upper) {
  const int left = rect.left, right = rect.right, top = rect.top, bottom = rect.bottom;
  const int H = bottom - top, cx = (left + right) / 2;
  if (H <= 0 || right <= left) return kNoLoopShape;
  // 1. The probe column.
  int f = -1, s = 0, e = 0;
  if (!TdRun(page, cx, a - H / 2, s, e)) {
    f = cx;
  } else {
    if (s <= left + 1 && e >= right - 1) return kNoLoopShape;
    int ws = 0, we = 0;
    if (s > left + 1 && !TdRun(page, s - 1, a - H / 2, ws, we) && ws > left) f = (ws + we) / 2;
    if (f < 0 && e < right - 1) {
      TdRun(page, e, a - H / 2, ws, we);
      if (we < right) {
        f = (ws + we) / 2;
      } else {
        // One stroke crosses the probe row with background out to both edges: the half of a
        // digit whose loop lies in its other half (abcm2ps's 6 above, its 9 below, whose
        // strokes cross the probe row alone). The wider background is the open side, traced
        // from its centre. Giving no shape here lost every such 6 and 9 (read as 4 or 3).
        if (s <= left + 1) return kNoLoopShape;
        f = s - left > right - e ? (left + s) / 2 : (e + right) / 2;
      }
    }
    if (f < 0) return kNoLoopShape;
  }
  // 2. The entry row above the bottom stroke.
  // A staff line across the half is no stroke of the digit: its rows are passed and the search
  // for the stroke starts again above it. abcm2ps's digits are as tall as two spaces, so the
  // middle line crosses each at the bottom of its upper half; entered there, the 6's upper half
  // was traced inside its loop and gave no shape (read as 4).
  const auto across = [&](int y) {
    int s0 = 0, e0 = 0;
    return TdRun(page, f, y, s0, e0) && s0 <= left && e0 >= right;
  };
  // A row of a line that steps inside the half (a page turned back by shears) is the line's too:
  // ink at f from one edge, white on to the other edge, next to a row across. Not in the design,
  // which passes only rows across: entered at the step, abcm2ps's 6 of 6/8 on a turned fresh page,
  // whose loop ends a row above the step, was traced out through the white row under the loop and
  // its lower half called open (read as 4; the whole page played a bar off). Measured, played F1:
  // that copy 0.099 -> 0.871; no other copy of the tuned or fresh pages changed.
  const auto lineRow = [&](int y) {
    if (across(y)) return true;
    int s0 = 0, e0 = 0, ws = 0, we = 0;
    if (!TdRun(page, f, y, s0, e0)) return false;
    const bool fromLeft = s0 <= left && e0 < right && !TdRun(page, e0, y, ws, we) && we >= right;
    const bool fromRight = e0 >= right && s0 > left && !TdRun(page, s0 - 1, y, ws, we) && ws <= left;
    return (fromLeft || fromRight) && ((y > 0 && across(y - 1)) || (y + 1 < page.geometry.height && across(y + 1)));
  };
  int g = a;
  for (int from = a, line = 0;; from = g) {
    while (g > top && from - g < H / 4 && !TdBlack(page, f, g)) --g;
    if (from - g >= H / 4) g = from;
    if (line++ || !lineRow(g)) break;
    while (g > top && lineRow(g)) --g;
  }
  while (g > top && TdBlack(page, f, g)) --g;
  // 3. Up to the top stroke.
  int x = f, i = g, lastStart = f;
  for (; i > top; --i) {
    int ws = 0, we = 0;
    if (TdRun(page, x, i, ws, we)) break;
    if (ws < left) return 0x300;
    if (we > right) return 3;
    lastStart = ws;
    x = (ws + we) / 2;
  }
  // 4. Down along both strokes.
  constexpr int kRows = 128;
  int ls[kRows], le[kRows], rs[kRows], re[kRows];
  int k = 0, clipped = 0;
  x = lastStart;
  for (int row = i + 1; row < bottom && k < kRows; ++row) {
    int ws = 0, we = 0;
    if (TdRun(page, x, row, ws, we)) break;
    if (ws <= left) return 0x300;
    if (we >= right) return 3;
    int bs = 0, be = 0;
    TdRun(page, ws - 1, row, bs, be);
    int gs = 0, ge = 0;
    if (bs > 0 && !TdRun(page, bs - 1, row, gs, ge) && gs > left && gs > 0) {
      int s2 = 0, e2 = 0;
      TdRun(page, gs - 1, row, s2, e2);
      bs = s2;
    }
    if (bs < left) bs = left, ++clipped;
    if (be > right) be = right, ++clipped;
    int cs = 0, ce = 0;
    TdRun(page, we, row, cs, ce);
    if (!TdRun(page, ce, row, gs, ge) && ge < right) {
      int s2 = 0, e2 = 0;
      TdRun(page, ge, row, s2, e2);
      ce = e2;
    }
    ls[k] = bs, le[k] = be, rs[k] = std::max(cs, left), re[k] = std::min(ce, right);
    ++k;
    x = (ws + we) / 2;
  }
  // 5.
  if (clipped >= k || k <= 3) return kNoLoopShape;
  // 6. Stroke widths nearest the middle of the digit.
  const int from = upper ? std::max(0, k / 2 - 1) : 0, to = upper ? k - 1 : std::min(k - 1, k / 2 + 1);
  const int n = to - from + 1;
  long sumL = 0, sumR = 0;
  int minL = INT32_MAX, minR = INT32_MAX;
  for (int r = from; r <= to; ++r) {
    sumL += le[r] - ls[r];
    sumR += re[r] - rs[r];
    minL = std::min(minL, le[r] - ls[r]);
    minR = std::min(minR, re[r] - rs[r]);
    if (r > from) {
      minL = std::min(minL, upper ? le[r - 1] - ls[r] : le[r] - ls[r - 1]);
      minR = std::min(minR, upper ? re[r] - rs[r - 1] : re[r - 1] - rs[r]);
    }
  }
  const int B = int((sumL + n / 2) / n), C = int((sumR + n / 2) / n);
  const int E = std::max(2, ((B + C) / 2 + 1) / 3);
  int code = 0;
  if (minL < minR - E || B <= C - E) code = 0x200;
  else if (minR < minL - E || C <= B - E) code = 2;
  // 7. The strokes close toward both ends of the loop.
  const int m = k / 2;
  int toward = 0, against = 0;
  const auto compare = [&](int d, bool wantSmaller) {
    if (d == 0) return;
    if ((d < 0) == wantSmaller) ++toward;
    else ++against;
  };
  for (int r = m - 1; r >= 0; --r) {  // lower row r + 1 against row r
    compare(ls[r + 1] - ls[r], true);
    compare(le[r + 1] - le[r], true);
    compare(rs[r + 1] - rs[r], false);
    compare(re[r + 1] - re[r], false);
  }
  for (int r = m; r <= k - 2; ++r) {
    compare(ls[r + 1] - ls[r], false);
    compare(le[r + 1] - le[r], false);
    compare(rs[r + 1] - rs[r], true);
    compare(re[r + 1] - re[r], true);
  }
  return against > toward ? kNoLoopShape : code;
}

int ClassifyLoopDigit(const RecognitionPage& page, const ShortRect& rect, int& strong) {
  strong = 0;
  const int middle = (rect.top + rect.bottom) / 2;
  const ShortRect upperHalf{rect.left, rect.top, rect.right, I16(middle)};
  const ShortRect lowerHalf{rect.left, I16(middle + 1), rect.right, rect.bottom};
  const int u = HalfLoopShape(page, upperHalf, middle - 1, true);
  const int d = HalfLoopShape(page, lowerHalf, rect.bottom - 1, false);
  if (u == kNoLoopShape || d == kNoLoopShape) return 0;
  const int uL = (u >> 8) & 3, uR = u & 3, dL = (d >> 8) & 3, dR = d & 3;
  if (uL && dL && !uR && !dR) {
    strong = uL == 3 && dL == 3;
    return 3;
  }
  if (uL == 3 && !dL && !uR && !dR) return 3;
  if (!u && !d) {
    strong = 1;
    return 8;
  }
  if (uR == 2 && dL == 2 && !uL && !dR) return 8;
  if (uR && uL != 3 && dR != 3 && dL != 3) {
    strong = uR == 3;
    return 6;
  }
  if (dL && !dR && !u) {
    strong = dL == 3;
    return 9;
  }
  return 0;
}

int FiveTestTopBar(const RecognitionPage& page, const ShortRect& rect, int /*c*/) {
  const int H = rect.bottom - rect.top, r = rect.top + (H + 2) / 4, x = (rect.left + rect.right + 1) / 2 - 1;
  bool open = false;
  for (int y = r - 2; y <= r + 2 && !open; ++y) {
    int s = 0, e = 0;
    if (!TdRun(page, x, y, s, e) && s > rect.left && e >= rect.right) open = true;
  }
  if (!open) return 0;
  const ShortRect lowerHalf{rect.left, I16((rect.top + rect.bottom) / 2 + 1), rect.right, rect.bottom};
  const int code = HalfLoopShape(page, lowerHalf, rect.bottom - 1, false);
  return code != kNoLoopShape && ((code >> 8) & 3) && !(code & 3) ? 5 : 0;
}

int FourTestShape(const RecognitionPage& page, const ShortRect& rect, int yB) {
  const int left = rect.left, right = rect.right, top = rect.top, bottom = rect.bottom;
  const int W = right - left, H = bottom - top, q = (3 * W + 4) / 8;
  // 1. The row where the white right of the diagonal begins furthest left.
  int bestStart = right - 1, bestRow = top;
  for (int y = top; y <= top + (H + 5) / 10; ++y) {
    int s = 0, e = 0;
    if (TdRun(page, right - 1, y, s, e)) continue;
    if (s > bestStart) break;
    if (s < bestStart) bestStart = s, bestRow = y;
  }
  // 2. Down the diagonal to where it leaves the left part.
  int rowA = -1;
  for (int y = bestRow; y < yB; ++y) {
    int s = 0, e = 0;
    if (!TdRun(page, right - 1, y, s, e)) {
      if (s > left + q) {
        rowA = y;
        break;
      }
      continue;
    }
    if (s <= left + q || e > right + ((W + 2) >> 2)) continue;
    int ws = 0, we = 0;
    if (s > 0 && !TdRun(page, s - 1, y, ws, we) && ws > left + q) {
      rowA = y;
      break;
    }
  }
  if (rowA < 0) return 0;
  // 3. The crossbar.
  const int xc = left + (3 * W + 2) / 4;
  int stop = -1;
  for (int y = rowA + 1; y < yB; ++y) {
    int s = 0, e = 0;
    if (!TdRun(page, xc, y, s, e)) {
      if (s <= left && e >= right) continue;
      stop = y;
      break;
    }
    if (s > left && e < right + W / 4) {
      stop = y;
      break;
    }
    if (e >= right) continue;
    if (s > left - W / 4) {
      stop = y;
      break;
    }
  }
  if (stop < 0) return 0;
  const int S = stop > rowA + 1 ? stop : rowA;
  // 4. The diagonal's left edge, followed down.
  constexpr int kRows = 128;
  int u[kRows], j[kRows];
  int nu = 0, nj = 0, x = right - 1;
  for (int y = S; y < yB && nu < kRows; ++y) {
    int s = 0, e = 0;
    int value = x;
    if (TdRun(page, x, y, s, e)) {
      const int leftReach = x - s, rightReach = e - x;
      if (std::min(leftReach, rightReach) >= (W + 2) / 4) break;
      if (leftReach < rightReach) {
        int ws = 0, we = 0;
        TdRun(page, s - 1, y, ws, we);
        value = ws;
      } else {
        value = e;
      }
    } else {
      value = s;
    }
    if (value < left) {
      u[nu++] = left;
    } else {
      x = value;
      u[nu++] = value;
    }
  }
  // 5. The first ink from the left.
  for (int y = S; y <= yB && nj < kRows; ++y) {
    int s = 0, e = 0;
    if (TdRun(page, left, y, s, e) || e >= right) j[nj++] = right;
    else j[nj++] = e;
  }
  // 6.
  if (nu < 4) return 0;
  int toward = 0, against = 0, previous = u[0];
  for (int i = 1; i < nu; ++i) {
    if (u[i] == left) {
      ++against;
      continue;
    }
    if (u[i] <= previous) ++toward;
    else ++against;
    previous = u[i];
  }
  for (int i = 1; i < nj; ++i) {
    if (j[i] < j[i - 1]) ++toward;
    else if (j[i] > j[i - 1]) ++against;
  }
  const int T = nu + nj;
  if (toward <= (T + 4) / 8 || against >= (T + 2) / 4) return 0;
  return toward >= against + std::max(2, (T + 8) / 16) ? 4 : 0;
}

namespace {

int ClassifyDigitByRules(const RecognitionPage& page, const ShortRect& rect, int16_t* buffer, int yB,
                         bool thinThree) {
  const int left = rect.left, right = rect.right, top = rect.top, bottom = rect.bottom;
  const int W = right - left, H = bottom - top;
  if (W <= 0 || H <= 0) return 0;
  const int mid = yB - top, half = W >> 1, quarter = W >> 2, centre = (left + right) / 2;
  int16_t* p = buffer;
  // 1. Two.
  if (TdRows(page, centre, top, right, bottom, p).n && TwoTestRightHalf(p, H, half, mid) &&
      TdRows(page, left, top, right, bottom, p).n && TwoTestBase(p, H, W) &&
      TdRows(page, left, top, centre, bottom, p).n && TwoTestLeftHalf(p, H, half)) {
    const TdStats lower = TdColumns(page, left, (top + bottom) / 2, right, bottom, p);
    if (TwoTestLowerColumns(p, W, H / 2, lower.max) && TwoTestDiagonal(page, rect, yB)) return 2;
  }
  // 2. The loop digits.
  const TdStats columns = TdColumns(page, left, top, right, bottom, p);
  const int tallest = columns.max;
  if (LoopTestColumns(p, W, H, columns.max) && TdRows(page, centre, top, right, bottom, p).n &&
      LoopTestRightHalf(p, H, half, mid)) {
    const int six = SixTestRightGap(p, H, half, mid);
    const TdStats rq = TdRows(page, (centre + right) / 2, top, right, bottom, p);
    int nine = NineTestRightQuarter(p, H, quarter, rq.mean);
    TdRows(page, centre, top, (centre + right) / 2, bottom, p);
    nine = nine && NineTestThirdQuarter(p, H);
    TdRows(page, left, top, centre, bottom, p);
    const int eight = EightTestLeftHalf(p, H, half);
    TdRows(page, left, top, (left + centre) / 2, bottom, p);
    const int waist = EightTestWaist(p, H);
    TdRows(page, left, top, centre, bottom, p);
    if (LoopTestLeftHalf(p, H, half)) {
      int strong = 0;
      int t = ClassifyLoopDigit(page, rect, strong);
      if (t == 6) {
        if (six) return 6;
        t = strong ? 0 : 8;
      }
      if (t == 8) return eight && waist ? 8 : eight ? 6 : 3;
      if (t == 9) return nine ? 9 : 3;
      if (t) return t;
    }
  }
  // 3. Five.
  const TdStats lh = TdRows(page, left, top, centre, bottom, p);
  if (FiveTestLeftHalf(p, H, half, lh.max, mid) && TdRows(page, centre, top, right, bottom, p).n &&
      FiveTestRightHalf(p, H, half, lh.max, mid) && FiveTestTopBar(page, rect, mid) == 5)
    return 5;
  // A 3 drawn without ball ends (abcm2ps), asked for by the search at a staff's start only: its
  // left columns hold only the thin arcs and the cross bar, so neither the column peaks nor the
  // left half's top quarter pass the loop tests (left peak 13 of a tallest 30, top quarter 2.6 of
  // 3 at 18 pt). Taken when the right half passes the loop rule, the loop tracer finds both
  // halves open to the left (a strong 3) and the rectangle fits the glyph: at most an eighth of
  // its columns at the edges hold no more than the least column (the staff lines' ink).
  // abcm2ps's 3 leaves 1 of 28; a 3 in a rectangle kept as wide as a 16 under it leaves 16 of 44.
  // This rule is not in the design: without it no system of an abcm2ps choir page in 3/4 voted a
  // time and every measure's length cascaded in playback (played F1 0.336, 0.992 re-aligned).
  // Asked for everywhere, it read a LilyPond chord after a barline as 6 over 3 (6/8).
  if (thinThree && TdRows(page, centre, top, right, bottom, p).n && LoopTestRightHalf(p, H, half, mid)) {
    const TdStats cols = TdColumns(page, left, top, right, bottom, p);
    int blank = 0;
    for (int i = 0; i < W && p[i] <= cols.min; ++i) ++blank;
    for (int i = W - 1; i >= 0 && p[i] <= cols.min; --i) ++blank;
    int strong = 0;
    if (blank <= W / 8 && ClassifyLoopDigit(page, rect, strong) == 3 && strong) return 3;
  }
  // 4. Four and one.
  TdRows(page, left, top, (left + centre) / 2, bottom, p);
  if (ProfileMean(p, (H + 4) / 8, mid / 2) > kTd.narrowLeftQuarter.Of(quarter) || tallest < kTd.narrowTallest.Of(H))
    return 0;
  const TdStats whole = TdRows(page, left, top, right, bottom, p);
  if (FourTestRows(p, H, W, whole.max, mid)) return FourTestShape(page, rect, yB);
  return OneTestRows(p, H, W, whole.max, mid, page.unit) ? 1 : 0;
}

}  // namespace

int ClassifyTimeSigDigit(const RecognitionPage& page, const ShortRect& rect, int16_t* buffer, int /*yA*/, int yB,
                         int /*yC*/, bool thinThree) {
  const int d = ClassifyDigitByRules(page, rect, buffer, yB, thinThree);
  ReportTimeDigitSample(page, rect, yB, d);
  return d;
}

int RecognizeTimeSigNumber(const RecognitionPage& page, ShortRect rect, int16_t* buffer, int yA, int yB, int yC,
                           bool thinThree) {
  int W = rect.right - rect.left, H = rect.bottom - rect.top;
  if (W <= 0 || H <= 0) return 0;
  if (TdWider(H, W)) {
    TightenGlyphColumns(page, rect, yB);
    W = rect.right - rect.left;
    H = rect.bottom - rect.top;
  }
  if (!(kTd.wideAspect * H < W)) return ClassifyTimeSigDigit(page, rect, buffer, yA, yB, yC, thinThree);
  // A 1 followed by a digit.
  int16_t* p = buffer;
  TdColumns(page, rect.left, rect.top, rect.right, rect.bottom, p);
  const int third = (W + 1) / 3;
  int i = 0;
  if (ProfileMax(p, 0, std::min(third, W - 1), &i) < kTd.pairOne.Of(H)) return 0;
  int j = 0;
  if (ProfileMin(p, i, std::min(i + third, W - 1), &j) > kTd.pairGap.Of(H)) return 0;
  ShortRect rest = rect;
  rest.left = I16(rect.left + j);
  if (TdWider(rest.bottom - rest.top, rest.right - rest.left)) return 0;
  const int d = ClassifyTimeSigDigit(page, rest, buffer, yA, yB, yC, thinThree);
  return d < 1 ? d : d + 10;
}

void SplitTimeSigGlyph(const StaffRecord& staff, const RecognitionPage& page, const ShortRect& rect,
                       ShortRect& upper, ShortRect& lower, int* lines, bool steps) {
  int32_t a[6], b[6];
  a[0] = rect.left;
  b[0] = rect.right - 1;
  GetStaffLinesAt(a, staff);
  GetStaffLinesAt(b, staff);
  for (int k = 0; k < 5; ++k) lines[k] = (a[1 + k] + b[1 + k]) >> 1;
  upper = ShortRect{rect.left, rect.top, rect.right, I16(lines[2] + 1)};
  lower = ShortRect{rect.left, I16(lines[2]), rect.right, rect.bottom};
  TrimGlyphColumns(page, upper);
  TrimGlyphRows(page, upper, steps);
  TrimGlyphColumns(page, lower);
  TrimGlyphRows(page, lower, steps);
}

void TrimGlyphRows(const RecognitionPage& page, ShortRect& rect, bool steps) {
  const int left = rect.left, right = rect.right, H = rect.bottom - rect.top;
  if (H <= 0 || right <= left) return;
  const int c = (H + 5) / 10, x = (left + right) / 2;
  // A run at x that spans the glyph's width.
  const auto spans = [&](int y, bool black) {
    int s = 0, e = 0;
    return TdRun(page, x, y, s, e) == black && s <= left && e >= right;
  };
  // With `steps`, a line row that steps to the row before or after inside the glyph: its ink from
  // one edge, white on to the other edge, and the other row's ink from there to the other edge. A
  // page turned back by shears (the road's skew retry) leaves its lines in such steps every 80 or
  // so columns; not in the design, which traced the rows of such a line as the digit's and read
  // abcm2ps's 8 of 9/8 on the turned page 14 as nothing (9/8 on the page before it turned).
  const auto stepped = [&](int y) {
    if (!steps) return false;
    for (const int dy : {-1, 1}) {
      if (y + dy < 0 || y + dy >= page.geometry.height) continue;
      int s = 0, e = 0, s2 = 0, e2 = 0;
      int ws = 0, we = 0;
      if (TdRun(page, left, y, s, e) && s <= left && e < right && !TdRun(page, e, y, ws, we) && we >= right &&
          TdRun(page, e, y + dy, s2, e2) && e2 >= right)
        return true;
      if (TdRun(page, right - 1, y, s, e) && e >= right && s > left && !TdRun(page, s - 1, y, ws, we) &&
          ws <= left && TdRun(page, s - 1, y + dy, s2, e2) && s2 <= left)
        return true;
    }
    return false;
  };
  // With `steps`, the outer fringe row of a line at the rectangle's edge: the row inward spans the
  // glyph, the row outward is clear, and its own ink comes in from beyond an edge (the shears leave
  // a line's outer row in pieces at both ends with a white middle). Not in the design, which stops
  // at such a row and traced the line as the digit's: abcm2ps's lower 8 of 6/8 on a turned fresh
  // page read as nothing, and no time signature was kept. Measured, played F1: that copy 0.000 ->
  // 0.941; no other copy of the tuned or fresh pages changed. Taken with ink anywhere in the row,
  // a noisy copy's specks beyond a line passed for its fringe and a LilyPond chord read as 6/2
  // (08_noise 0.982 -> 0.168).
  const auto fringe = [&](int y, int inward) {
    const int out = y - inward;
    if (!steps || y + inward < rect.top || y + inward >= rect.bottom || out < 0 || out >= page.geometry.height ||
        !spans(y + inward, true) || !spans(out, false))
      return false;
    int s = 0, e = 0;
    return (TdRun(page, left, y, s, e) && s < left) || (TdRun(page, right - 1, y, s, e) && e > right);
  };
  // The glyph rectangle reaches past the outer staff line (the search adds half a unit): white
  // rows before the line are passed first and counted with the white rows after it. Without
  // this the line stayed in the digit, and where a digit stands clear of the line (abcm2ps's 8
  // leaves a white row above line 5) the row between them was traced as the loop's inside.
  // A line that begins with a step row ends with one: both are passed beside the c rows the line
  // may fill. A line whose outer row spans the glyph is traced as the design has it.
  int y = rect.top, fromTop = 0, leadTop = 0, stepTop = 0;
  while (y < rect.bottom && leadTop < c && spans(y, false)) ++leadTop, ++y;
  if (y < rect.bottom && !spans(y, true) && (stepped(y) || fringe(y, 1))) ++stepTop, ++y;
  while (y < rect.bottom && fromTop < c && spans(y, true)) ++fromTop, ++y;
  if (y < rect.bottom && stepTop && stepped(y)) ++stepTop, ++y;
  if (y + 1 < rect.bottom && spans(y + 1, false)) ++y;
  while (y < rect.bottom && spans(y, false)) ++fromTop, ++y;
  fromTop += leadTop + stepTop;
  int z = rect.bottom - 1, fromBottom = 0, leadBottom = 0, stepBottom = 0;
  while (z >= rect.top && leadBottom < c && spans(z, false)) ++leadBottom, --z;
  if (z >= rect.top && !spans(z, true) && (stepped(z) || fringe(z, -1))) ++stepBottom, --z;
  while (z >= rect.top && fromBottom < c && spans(z, true)) ++fromBottom, --z;
  if (z >= rect.top && stepBottom && stepped(z)) ++stepBottom, --z;
  if (z - 1 >= rect.top && spans(z - 1, false)) --z;
  while (z >= rect.top && spans(z, false)) ++fromBottom, --z;
  fromBottom += leadBottom + stepBottom;
  if (std::max(fromTop, fromBottom) < (H + 3) / 6 && y <= z) {
    rect.top = I16(y);
    rect.bottom = I16(z + 1);
  }
}

void TrimGlyphColumns(const RecognitionPage& page, ShortRect& rect) {
  const int W = rect.right - rect.left, H = rect.bottom - rect.top;
  if (W <= 0 || H <= 0) return;
  const int g = (H + 4) / 8, mid = (rect.top + rect.bottom) / 2;
  const int upperRow = rect.top + (H >> 2), lowerRow = rect.bottom - (H >> 2);
  // A column's white reaches the glyph's top (bottom) when it starts (ends) within g of it, the
  // row g away included (the design had it excluded): the search's rectangle reaches half a unit
  // past the outer staff line, and on a page turned 0.7 degrees, where the line lies a row
  // further in at the glyph, no column was empty, so the stubs of the slanted lines stayed in
  // the glyph and split it at the wrong middle (LilyPond's 3 of 3/8 and abcm2ps's 6 of 6/8 at
  // 14 pt read as nothing there).
  const auto emptyAbove = [&](int x) {
    int s = 0, e = 0;
    return x >= 0 && x < page.geometry.width && !TdColumnRun(page, x, upperRow, s, e) && s <= rect.top + g &&
           e > mid - g;
  };
  const auto emptyBelow = [&](int x) {
    int s = 0, e = 0;
    return x >= 0 && x < page.geometry.width && !TdColumnRun(page, x, lowerRow, s, e) && s < mid + g &&
           e >= rect.bottom - g;
  };
  const int last = page.geometry.width - 1;
  int tally = 0;
  int l = rect.left;
  while (l < rect.right - 1 && emptyAbove(l)) ++l, --tally;
  while (l < rect.right - 1 && emptyBelow(l)) ++l, --tally;
  while (l > 0 && !emptyAbove(l - 1) && l > rect.left - W) --l, ++tally;
  while (l > 0 && !emptyBelow(l - 1) && l > rect.left - W) --l, ++tally;
  int r = rect.right - 1;
  while (r > l && emptyAbove(r)) --r, --tally;
  while (r > l && emptyBelow(r)) --r, --tally;
  while (r < last && !emptyAbove(r + 1) && r < rect.right + W) ++r, ++tally;
  while (r < last && !emptyBelow(r + 1) && r < rect.right + W) ++r, ++tally;
  const int limit = (W + 2) / 5;
  if ((tally >= -limit && tally <= limit) || (tally > 0 && r - l < H)) {
    rect.left = I16(l);
    rect.right = I16(r + 1);
  }
}

void TightenGlyphColumns(const RecognitionPage& page, ShortRect& rect, int yB) {
  const int c = ((rect.bottom - rect.top) + 5) / 10;
  int newLeft = INT32_MAX, newRight = INT32_MIN;
  const auto use = [&](int y) {
    int s = 0, e = 0;
    if (!TdRun(page, rect.left, y, s, e) && s <= rect.left) newLeft = std::min(newLeft, e);
    if (!TdRun(page, rect.right - 1, y, s, e) && e >= rect.right) newRight = std::max(newRight, s);
  };
  for (int y = rect.top + c + 1; y < yB - c; ++y) use(y);
  for (int y = yB + c + 1; y < rect.bottom - c; ++y) use(y);
  if (newLeft == INT32_MAX) newLeft = rect.right - 1;
  if (newRight == INT32_MIN) newRight = rect.left;
  if (newLeft < newRight) {
    rect.left = I16(newLeft);
    rect.right = I16(newRight + 1);
  }
}

int RecognizeTimeSigPair(const RecognitionPage& page, const StaffRecord& staff, const ShortRect& rect, int& upper,
                         int& lower, int16_t* buffer, bool thinThree, bool shapes) {
  ShortRect up{}, low{};
  int lines[5];
  SplitTimeSigGlyph(staff, page, rect, up, low, lines);
  upper = RecognizeTimeSigNumber(page, up, buffer, lines[0], lines[1], lines[2], thinThree);
  lower = RecognizeTimeSigNumber(page, low, buffer, lines[2], lines[3], lines[4], thinThree);
  // A digit that reads as nothing is read once more with its rows trimmed past lines that step
  // inside it (TrimGlyphRows). Only then: the digit rules sit near their limits on such pages,
  // and the stepped trim read LilyPond's 8 of 3/8 and abcm2ps's 6 of 6/8 on the turned pages 01
  // and 47, read before with the line's rows in them, as nothing and as 4.
  if (upper <= 0 || lower <= 0) {
    ShortRect up2{}, low2{};
    SplitTimeSigGlyph(staff, page, rect, up2, low2, lines, true);
    if (upper <= 0) upper = RecognizeTimeSigNumber(page, up2, buffer, lines[0], lines[1], lines[2], thinThree);
    if (lower <= 0) lower = RecognizeTimeSigNumber(page, low2, buffer, lines[2], lines[3], lines[4], thinThree);
  }
  // With `shapes`, a number the rules read as nothing in either pass is read once more from its shape
  // (ReadTimeDigitShape), taken only when the network is sure and the glyph is no wider than a
  // digit is (a 12 is not). Not in the design, whose rules were drawn from one music font's digits:
  // another typeface's 2 or 3, drawn heavier, slanted or with a brush, passed none of them, no time
  // signature was kept and every measure was taken as 4/4. Measured on strips of eight typefaces
  // (tools/recognize/crops/make_time_digits.py): digits read, typefaces trained on, abcm2ps 0.671
  // -> 0.814, LilyPond 0.533 -> 0.933; Leland, never trained on, 0.763 -> 0.868; no glyph after a
  // barline of the tuned pages taken for a digit. Page set: no tuned page copy changes; the noisy
  // copy of the held-out page 40 plays 0.079 -> 0.982.
  const auto shape = [&](const ShortRect& r, int yB) {
    const int w = r.right - r.left, h = r.bottom - r.top;
    return shapes && h > 0 && w > 0 && 10 * w <= 11 * h ? ReadTimeDigitShape(page, r, yB) : 0;
  };
  if (upper <= 0) upper = shape(up, lines[1]);
  if (lower <= 0) lower = shape(low, lines[3]);
  if (upper > 0 && !IsInValueList(upper, kTimeSigUppers)) upper = 0;
  if (lower == 3 || lower == 6) lower = 8;
  if (lower > 0 && !IsInValueList(lower, kTimeSigLowers)) {
    lower = 0;
    return 0;
  }
  return upper && lower ? 1 : 0;
}
