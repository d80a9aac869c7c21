/*
 * Recognises dynamic marks such as p, mf or sfz from boxes around ink on the page, and keeps the
 * results in one list per mark. CMarkCandidate::Classify grows a box to the whole sign, measures
 * its moment invariants and black area, and asks the dynamics lists, then optionally the pedal
 * lists, for a distance; the list with the smallest one stores the box. CDynamicsList::Distance
 * goes from cheap to costly: size in stave spacings, distance of the invariants, then a shape test
 * on runs and profiles. The candidate owns one scratch buffer and wires it into the lists, so each
 * new profile destroys the previous one. OutputAll finally writes a list's items as score records.
 */
#include "recognition/symbols/mark_lists.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "recognition/page/run_length_page.h"
#include "recognition/page/staff_list.h"
#include "recognition/symbols/localizer_base.h"
#include "recognition/symbols/region_moments.h"
#include "score/model/playback_tables.h"
#include "score/model/record_cursor_kinds.h"
#include "score/model/record_fields.h"
#include "score/model/score.h"
#include "score/model/score_store.h"

namespace {

// What the dynamics lists compare against: palette id, references, limit and "dyns" value.
struct MlDynamicEntry {
  int paletteId;
  // Targets for the six invariants, in the thousandths that CMarkCandidate::Measure produces, so
  // 290 means 0.290.
  int references[6];
  // The greatest distance still accepted; a distance equal to it passes.
  int limit;
  int value;
};

// MlEntry indexes this table with the enumerator's number, so the rows have to stay in the order
// of DynamicMark, just like the index table in MarkListIndex.
constexpr MlDynamicEntry kMlDynamics[] = {
    {16509, {290, 163, 21, 8, 0, 1}, 60, 4},    // pp
    {16510, {265, 136, 66, 21, 0, 7}, 60, 5},   // p
    {16511, {287, 178, 59, 12, 0, 1}, 50, 6},   // mp
    {16558, {257, 85, 64, 27, 1, 7}, 55, 15},   // fp
    {16512, {253, 137, 88, 28, 1, 6}, 62, 7},   // mf
    {16513, {297, 259, 23, 24, 0, 12}, 50, 8},  // f
    {16514, {250, 164, 11, 10, 0, 0}, 25, 9},   // ff (its second set)
    {16516, {262, 170, 59, 17, 0, 0}, 60, 11},  // sfz
    {16517, {285, 158, 34, 11, 0, 0}, 20, 12},  // sf
};
// The other reference set of ff. Distance takes the nearer of the two sets before it applies the
// limit of 25.
constexpr int kMlFfFirst[6] = {265, 156, 11, 12, 0, 4};

const MlDynamicEntry& MlEntry(DynamicMark m) { return kMlDynamics[static_cast<int>(m)]; }

// Edges count as part of both rectangles, so boxes that only touch meet: one ending at x = 10
// meets one starting at x = 10.
bool MlMeets(const RECT& a, const RECT& b) {
  return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

// Thresholds are cut to whole pixels, not rounded: 0.8 of a spacing of 12 is 9.6 and gives 9.
int MlTrunc(double factor, int s) { return static_cast<int>(factor * s); }

// Reads of the page for the shape tests; boxes are inclusive of their right and bottom edges
// where a test walks rows or columns, and profiles span [left, right) x [top, bottom).
class MlPage {
 public:
  // The buffer is borrowed and shared by Columns and Rows. A pointer from buffer() stays valid,
  // but its contents change with the next profile, including one taken inside a nested shape test.
  MlPage(const RecognitionPage& page, int16_t* buffer, int capacity) : page_(page), buf_(buffer), cap_(capacity) {}

  int width() const { return page_.geometry.width; }
  int height() const { return page_.geometry.height; }
  int16_t* buffer() const { return buf_; }

  // Black count of each column x in [l, r) over rows [t, b); the number of entries.
  int Columns(int l, int t, int r, int b) const { return Profile(l, t, r, b, true); }
  int Rows(int l, int t, int r, int b) const { return Profile(l, t, r, b, false); }

  // No ink in column x over rows t..b (both included).
  bool ColumnWhite(int x, int t, int b) const {
    // Columns off the page count as white, which is what stops the growing loops at the page edge.
    // The run's end is exclusive, so a white run over rows 5..9 has end 10 and covers b = 9.
    if (x < 0 || x >= width()) return true;
    int y = std::max(0, t), end = 0;
    return NextColumnRun(page_, y, end, x) == 1 && end > b;
  }
  bool RowWhite(int y, int l, int r) const {
    if (y < 0 || y >= height()) return true;
    int x = std::max(0, l), end = 0;
    return NextRowRun(page_, x, end, y) == 1 && end > r;
  }
  bool Ink(int x, int y) const {
    if (x < 0 || y < 0 || x >= width() || y >= height()) return false;
    int at = x, end = 0;
    return NextRowRun(page_, at, end, y) == 0;
  }
  // The ink run of row y at or after x before `limit`: its start and end (exclusive); false when none.
  bool RunFrom(int y, int x, int limit, int& start, int& end) const {
    if (y < 0 || y >= height() || x >= width()) return false;
    int at = std::max(0, x), e = 0;
    if (NextRowRun(page_, at, e, y) == 0) {
      start = at;
      end = e;
    } else {
      // Here x lies in a white run, so the ink can only begin where that run ends; a white run
      // reaching the page edge means there is no ink left. The end handed back is not clipped to
      // `limit`, so callers that add up widths have to clip it themselves.
      if (e <= std::max(0, x) || e >= width()) return false;
      start = e;
      int s2 = e, e2 = 0;
      NextRowRun(page_, s2, e2, y);
      end = e2;
    }
    return start < limit;
  }
  // The white gap of row y around x: [start, end); false when (x, y) is ink.
  bool GapAt(int y, int x, int& start, int& end) const {
    if (y < 0 || y >= height() || x < 0 || x >= width()) return false;
    int at = x, e = 0;
    if (NextRowRun(page_, at, e, y) == 0) return false;
    start = at;
    end = e;
    return true;
  }
  // The ink runs of column x within rows [t, b), clipped: start, end pairs.
  int ColumnRuns(int x, int t, int b, int* runs, int maxRuns) const {
    int n = 0;
    if (x < 0 || x >= width()) return 0;
    int y = std::max(0, t);
    while (y < b && n < maxRuns) {
      int a = y, e = 0;
      if (NextColumnRun(page_, a, e, x) == 0) {
        runs[2 * n] = std::max(a, t);
        runs[2 * n + 1] = std::min(e, b);
        ++n;
      }
      // A run that does not advance past y would keep the loop going forever.
      if (e <= y) break;
      y = e;
    }
    return n;
  }
  // First ink row of column x in [t, b), -1 when none.
  int FirstInkDown(int x, int t, int b) const {
    int runs[2];
    return ColumnRuns(x, t, b, runs, 1) ? runs[0] : -1;
  }
  // First ink column of row y in [l, r), -1 when none.
  int FirstInkRight(int y, int l, int r) const {
    int s = 0, e = 0;
    return RunFrom(y, l, r, s, e) ? s : -1;
  }

 private:
  // Entry 0 always belongs to l or t, even when that lies off the page: with l = -3 the first
  // three entries stay zero and the page's column 0 lands in entry 3. The count returned is the
  // requested length cut to the capacity, and entries outside the page read as no ink.
  int Profile(int l, int t, int r, int b, bool columns) const {
    const int n = std::max(0, columns ? r - l : b - t);
    const int count = std::min(n, cap_);
    std::fill(buf_, buf_ + count, int16_t{0});
    const int x0 = std::max(0, l), y0 = std::max(0, t), x1 = std::min(width(), r), y1 = std::min(height(), b);
    if (x0 >= x1 || y0 >= y1) return count;
    const ShortRect clip{I16(x0), I16(y0), I16(x1), I16(y1)};
    int mn = 0, mx = 0, mean = 0;
    int16_t* at = buf_ + (columns ? x0 - l : y0 - t);
    const int room = count - static_cast<int>(at - buf_);
    if (room <= 0) return count;
    // The profile routines are not told how much room is left, so a span that does not fit is not
    // started at all and the profile stays zero.
    if ((columns ? x1 - x0 : y1 - y0) > room) return count;
    if (columns)
      ColumnProfile(page_, clip, mn, mx, mean, at, page_.columnRuns.words);
    else
      RowProfile(page_, clip, mn, mx, mean, at, page_.rowRuns.words);
    return count;
  }

  const RecognitionPage& page_;
  int16_t* buf_;
  int cap_;
};

// Returns 0 when there is no such stave; Distance refuses a spacing of 0 before any threshold is
// derived from it.
int MlSpacing(const RecognitionPage& page, int stave) {
  const StaffList* list = page.staffList;
  if (!list || stave < 0 || stave >= list->count) return 0;
  return list->staves[stave].spacing;
}


// The p test: a stem with a bowl closed on its left, nothing hanging below the bowl.
bool MlIsP(const MlPage& pg, RECT box, int s) {
  // The first empty column from the third on cuts the box, so ink beyond a gap is ignored. In the
  // column profile the first peak is the first column to reach the maximum, and at least 0.8
  // spacing; the second needs only 0.8 of that threshold but must stand more than half a spacing
  // further right. With a spacing of 10 the thresholds are 8 and 6.
  if (s <= 0) return false;
  int16_t* P = pg.buffer();
  int thr = MlTrunc(0.8, s);
  int w = pg.Columns(box.left, box.top, box.right, box.bottom);
  for (int j = 2; j < w; ++j)
    if (P[j] == 0) {
      box.right = box.left + j;
      w = j;
      break;
    }
  // The maximum is sought in columns 2 to w - 3, so that a peak has two neighbours on each side;
  // five columns are the fewest that leave one to look at.
  if (w < 5) return false;
  int maxv = 0;
  for (int j = 2; j <= w - 3; ++j) maxv = std::max<int>(maxv, P[j]);
  int peaks[2] = {-1, -1}, count = 0;
  for (int j = 2; j < w; ++j) {
    const int v = P[j];
    if (count == 0) {
      if (v == maxv && v >= thr && j <= w - 3) {
        peaks[count++] = j;
        thr = MlTrunc(0.8, thr);
      }
      continue;
    }
    const bool peak = j <= w - 3 ? v >= P[j - 1] && v >= P[j - 2] && v >= P[j + 1] && v >= P[j + 2]
                                 : v >= P[j - 1] && v >= P[j - 2];
    if (!peak || v < thr || (j - peaks[count - 1]) * 2 <= s) continue;
    // A third peak, or a second one taller than the first, rules out a p. The taller case can only
    // arise in the last two columns, which the maximum above leaves out.
    if (v > P[peaks[0]] || count == 2) return false;
    peaks[count++] = j;
  }
  if (count < 2) return false;
  const int j1 = peaks[0], j2 = peaks[1];
  const int x2 = box.left + j2;
  // The bowl's right side ends in the upper part; nothing starts below it too high.
  const int mid = (box.top + box.bottom) / 2;
  // Looks at the ink in the column of the second peak. The last run starting in the upper half is
  // taken as the bowl's side and may end at most a quarter of the height below the middle; the
  // next run may start only in the last 0.3 spacing. For rows 100 to 140 and a spacing of 10, the
  // side must end by row 130 and further ink start at 137 or lower.
  int runs[64];
  const int n = pg.ColumnRuns(x2, box.top, box.bottom, runs, 32);
  int k = -1;
  for (int i = 0; i < n; ++i)
    if (runs[2 * i] <= mid) k = i;
  if (k < 0) return false;
  const int endRow = runs[2 * k + 1];
  if (endRow > mid + (box.bottom - box.top) / 4) return false;
  if (k + 1 < n && runs[2 * k + 2] < box.bottom - MlTrunc(0.3, s)) return false;
  // The hole of the bowl.
  const int holeRow = (box.top + endRow) / 2;
  const int hx = box.left + (j1 + j2) / 2;
  int gs = 0, ge = 0;
  // When the point between the peaks is ink, the hole is taken on the far side of that run: to its
  // right if the run lies nearer the first peak, otherwise to its left.
  if (!pg.GapAt(holeRow, hx, gs, ge)) {
    // The black run holding the point, from its start.
    int rs = hx, re = 0;
    while (rs > 0 && pg.Ink(rs - 1, holeRow)) --rs;
    if (!pg.RunFrom(holeRow, rs, box.right + 1, rs, re)) return false;
    const int runMid = (rs + re) / 2;
    if (std::abs(runMid - (box.left + j1)) < std::abs(runMid - (box.left + j2))) {
      if (!pg.GapAt(holeRow, re, gs, ge)) return false;
    } else {
      if (rs <= 0 || !pg.GapAt(holeRow, rs - 1, gs, ge)) return false;
    }
  }
  if (gs <= box.left + j1 || ge > box.right) return false;
  // Up the hole to the top: a closed, narrow, steady gap.
  int gx = (gs + ge) / 2, prevS = gs, prevE = ge;
  // Walks up from just under the bowl's side, each row's gap centre giving the column to test in
  // the row above. The walk fails if the gap leaves the box on the left, is too often at least as
  // wide on both sides as the row before, or suddenly exceeds the mean width by more than 3.3. Ink
  // within the first two rows restarts the count, later ink closes the hole. With a spacing of 10
  // it ends after 9 rows, and fewer than 4 are not enough.
  int counted = 0, open = 0;
  double sum = 0;
  for (int y = endRow; y >= box.top; --y) {
    int a = 0, b = 0;
    if (pg.GapAt(y, gx, a, b)) {
      if (a < box.left) return false;
      if (counted > 0 && a <= prevS && b >= prevE && ++open * 10 > 6 * s) return false;
      const int width = b - a;
      if (counted >= 4 && width > sum / counted + 3.3) return false;
      ++counted;
      sum += width;
      prevS = a;
      prevE = b;
      gx = (a + b) / 2;
      if (counted * 10 > 8 * s) break;
    } else {
      if (counted > 2) break;
      counted = 0;
      sum = 0;
    }
  }
  if (counted <= 3 || static_cast<int>(sum / counted) == 0) return false;
  // The stem's left edge stays put below the middle.
  int moves = 0, last = -1;
  // Only steps of the left edge to the right are counted, and rows without ink are skipped. At
  // most 0.2 spacing of such steps is allowed, 2 for a spacing of 10.
  for (int y = mid; y < box.bottom; ++y) {
    const int x = pg.FirstInkRight(y, box.left, box.right + 1);
    if (x < 0) continue;
    if (last >= 0 && x > last) ++moves;
    last = x;
  }
  return moves * 10 <= 2 * s;
}

// The m test on the left half: three strokes whose tops lie level.
bool MlIsM(const MlPage& pg, const RECT& box, int s) {
  // Strokes are local maxima of the column profile at least 0.8 spacing high and more than 0.3
  // spacing apart. Halfway between two strokes, ink must begin within 0.3 spacing below the top of
  // the first stroke, which is the arch joining them. An empty column before the third stroke
  // fails, and so does a fourth stroke.
  if (s <= 0) return false;
  const int16_t* P = pg.buffer();
  const int right = (box.left + box.right) / 2 + 1;
  const int w = pg.Columns(box.left, box.top, right, box.bottom);
  if (w <= 2) return false;
  const int thr = MlTrunc(0.8, s);
  int strokes = 0, prev = -1, firstTop = -1;
  for (int j = 2; j + 2 < w; ++j) {
    if (strokes > 0 && P[j] == 0 && strokes < 3) return false;
    const int v = P[j];
    if (v < thr || v < P[j - 1] || v < P[j - 2] || v < P[j + 1] || v < P[j + 2]) continue;
    if (prev >= 0 && (j - prev) * 10 <= 3 * s) continue;
    if (strokes == 3) return false;
    if (strokes == 0) {
      firstTop = pg.FirstInkDown(box.left + j, box.top, box.bottom);
    } else {
      const int y = pg.FirstInkDown(box.left + (j + prev) / 2, firstTop, box.bottom);
      if (y < 0 || (y - firstTop) * 10 > 3 * s) return false;
    }
    ++strokes;
    prev = j;
  }
  return strokes == 3;
}

// The f test: a thin top, or a stroke followed down from the hook.
bool MlIsF(const MlPage& pg, const RECT& box, int s) {
  // The row profile covers only the part right of the box's first quarter, and an empty row there
  // fails at once. `thick` survives only if every row has at least 0.3 spacing of ink, in which
  // case the stroke need not be followed.
  if (s <= 0) return false;
  const int mid = (box.left + box.right) / 2;
  const int16_t* R = pg.buffer();
  const int h = pg.Rows((box.left + mid) / 2, box.top, box.right, box.bottom);
  bool thick = true;
  for (int i = 0; i < h; ++i) {
    if (R[i] == 0) return false;
    if (R[i] * 10 < 3 * s) thick = false;
  }
  int counted = 0;
  for (int y = box.top; (y - box.top) * 2 < s && y < box.bottom; ++y) {
    int rs = 0, re = 0;
    if (!pg.RunFrom(y, box.left, box.right + 1, rs, re) || rs > mid) continue;
    int ns = 0, ne = 0;
    const bool next = pg.RunFrom(y, re, box.right + 1, ns, ne);
    // Counts rows in the top half spacing whose left half is already busy: a wide run, a second
    // run starting left of the middle, or a second run close to the right edge. More than 0.3
    // spacing of such rows means the top is too heavy for an f.
    const bool whiteAtLeft = !pg.Ink(box.left, y);
    if ((re - rs) * 10 >= 3 * s || (next && ns <= mid) || (whiteAtLeft && next && (box.right - ns) * 2 <= s))
      ++counted;
  }
  if (counted * 10 > 3 * s) return false;
  if (thick) return true;
  // Follow the stroke down from the last run of the top row.
  int rs = -1, re = -1;
  for (int x = box.left; x <= box.right;) {
    int a = 0, b = 0;
    if (!pg.RunFrom(box.top, x, box.right + 1, a, b)) break;
    rs = a;
    re = b;
    x = b;
  }
  if (rs < 0) return false;
  int rows = 0, sum = 0, widest = 0;
  for (int y = box.top; y < box.bottom && rows < box.bottom - box.top; ++y) {
    // Each row continues with the run lying under the centre of the previous one, so the walk
    // follows a slanting stroke and ends where that centre meets white. The mean and the greatest
    // width then decide; for a spacing of 10 they must reach 3 and 4.
    if (y > box.top) {
      const int c = (rs + re) / 2;
      if (!pg.Ink(c, y)) break;
      int x = c;
      while (x > 0 && pg.Ink(x - 1, y)) --x;
      int a = 0, b = 0;
      pg.RunFrom(y, x, box.right + 1, a, b);
      rs = a;
      re = b;
    }
    ++rows;
    sum += re - rs;
    widest = std::max(widest, re - rs);
  }
  return rows > 0 && sum / rows >= static_cast<int>(0.3 * s) && widest >= static_cast<int>(0.4 * s);
}

// The f profile test: no full-height column, ink on every row, a crossbar, few thin rows.
bool MlFProfile(const MlPage& pg, const RECT& box, int s) {
  const int16_t* P = pg.buffer();
  const int h = box.bottom - box.top;
  const int w = pg.Columns(box.left, box.top, box.right, box.bottom);
  for (int j = 0; j < w; ++j)
    if (P[j] >= h) return false;
  // The same buffer now holds row counts, so P[i] below is the ink of row i. The column check had
  // to be finished before this call.
  const int n = pg.Rows(box.left, box.top, box.right, box.bottom);
  int maxv = 0, thin = 0;
  for (int i = 0; i < n; ++i) {
    if (P[i] == 0) return false;
    maxv = std::max<int>(maxv, P[i]);
    if (P[i] * 10 < 2 * s) ++thin;
  }
  return maxv * 2 >= s && thin <= s;
}

// Wants ink in every row and column, a tallest column at least 3 pixels short of the box height,
// and at least a fifth of the box black. A box of 30 by 25 needs 150 black pixels.
bool MlFfTest(const MlPage& pg, const RECT& box, int area) {
  const int16_t* P = pg.buffer();
  const int w = box.right - box.left, h = box.bottom - box.top;
  const int n = pg.Rows(box.left, box.top, box.right, box.bottom);
  for (int i = 0; i < n; ++i)
    if (P[i] == 0) return false;
  const int m = pg.Columns(box.left, box.top, box.right, box.bottom);
  int maxv = 0;
  for (int j = 0; j < m; ++j) {
    if (P[j] == 0) return false;
    maxv = std::max<int>(maxv, P[j]);
  }
  return maxv < h - 2 && area * 5 >= w * h;
}

// The f and the p of fp: the p from the first ink right of the middle on the last row.
bool MlFpSplit(const MlPage& pg, const RECT& box, int s) {
  const int mid = (box.left + box.right) / 2, y = box.bottom - 1;
  int pl = mid, a = 0, b = 0;
  if (!pg.Ink(mid, y) && pg.RunFrom(y, mid, box.right, a, b)) pl = a;
  int pt = box.top, pb = box.bottom;
  // Skips top rows whose white at the right edge is at least a tenth of a spacing wide, so that
  // the p's box starts where its ink comes near that edge.
  for (; pt < pb; ++pt) {
    int gs = 0, ge = 0;
    if (!pg.GapAt(pt, box.right - 1, gs, ge) || (box.right - gs) * 10 < s) break;
  }
  while (pb > pt && pg.RowWhite(pb - 1, pl, box.right)) --pb;
  if (!MlIsP(pg, RECT{pl, pt, box.right, pb}, s)) return false;
  const int16_t* P = pg.buffer();
  // Taken after MlIsP because that test overwrites the buffer. In the part left of the p, ink may
  // rise by at most one spacing between neighbouring columns; a jump from 4 to 15 fails with a
  // spacing of 10.
  const int n = pg.Columns(box.left, box.top, pl, box.bottom);
  for (int j = 1; j < n; ++j)
    if (P[j] - P[j - 1] > s) return false;
  return true;
}

// The s-z test of sfz: a small s at the left whose strokes narrow towards the middle, an f beside.
bool MlIsSz(const MlPage& pg, const RECT& box, int s) {
  const int mid = (box.left + box.right) / 2, hm = (box.left + mid) / 2;
  const int16_t* P = pg.buffer();
  const auto inkInHalf = [&](int y) {
    int count = 0;
    for (int x = box.left; x < mid;) {
      int a = 0, b = 0;
      if (!pg.RunFrom(y, x, mid, a, b)) break;
      count += std::min(b, mid) - a;
      x = b;
    }
    return count;
  };
  const auto beginsWhiteFar = [&](int y, int beyond, int* first) {
    if (pg.Ink(box.left, y)) return false;
    const int x = pg.FirstInkRight(y, box.left, box.right + 1);
    if (first) *first = x < 0 ? box.right : x;
    return x < 0 || x > beyond;
  };
  // The s starts at the first row with more than 0.2 spacing of ink in the left half whose first
  // ink is not beyond the quarter point.
  int st = box.top;
  for (; st < box.bottom; ++st)
    if (inkInHalf(st) * 10 > 2 * s && !beginsWhiteFar(st, hm, nullptr)) break;
  if (st >= box.bottom) return false;
  int sb = box.bottom, farRow = -1, farX = -1;
  // The s ends at the first row whose ink begins beyond the quarter point. If none is met before
  // the last 0.2 spacing of the box, the row where the white at the left reached furthest is taken
  // instead.
  for (int y = st + MlTrunc(0.5, s); y < box.bottom; ++y) {
    int first = 0;
    if (beginsWhiteFar(y, hm, &first)) {
      sb = y;
      break;
    }
    if (!pg.Ink(box.left, y) && first > farX) {
      farX = first;
      farRow = y;
    }
    if ((box.bottom - y) * 10 < 2 * s && farRow >= 0) {
      sb = farRow;
      break;
    }
  }
  if (sb <= st) return false;
  // Right edge: the narrowest columns just left of the middle.
  const int from = static_cast<int>(mid - 0.3 * s);
  int n = pg.Columns(from, st, mid, sb);
  if (n <= 0) return false;
  int minv = INT_MAX;
  for (int j = 0; j < n; ++j) minv = std::min<int>(minv, P[j]);
  // From the middle leftwards, finds the nearest block of thinnest columns and takes its left end
  // as the right edge of the s.
  int j = n - 1;
  while (j >= 0 && P[j] != minv) --j;
  while (j > 0 && P[j - 1] == minv) --j;
  int se = from + j;
  const int cl = (box.left + se) / 2;
  n = pg.Columns(cl, st, se, sb);
  bool empty = false;
  for (int k = 0; k < n; ++k) empty |= P[k] == 0;
  // An empty column in the right half of the s moves that edge left to it, unless a column filled
  // from top to bottom comes first, which fails the test.
  if (empty)
    for (int k = 0; k < n; ++k) {
      if (P[k] >= sb - st) return false;
      if (P[k] == 0) {
        se = cl + k;
        break;
      }
    }
  int sl = box.left;
  while (sl > 0 && !pg.ColumnWhite(sl - 1, st, sb - 1) && se - sl <= 2 * s) --sl;
  // Row walk: the middle strokes stay narrower than the bottom's.
  int rs = 0, re = 0;
  if (!pg.RunFrom(st, sl, box.right + 1, rs, re)) return false;
  int widest[3] = {0, 0, 0};
  // Follows one stroke down through the s and sorts its widths into top, middle and bottom zones.
  // With a spacing of 10 the first three rows are the top and the last two the bottom. A middle
  // row that sets a new middle maximum and is as wide as the top's widest fails, and the bottom
  // must end up wider than the middle.
  for (int y = st; y < sb; ++y) {
    if (y > st) {
      int a = 0, b = 0;
      if (pg.Ink(rs, y)) {
        int x = rs;
        while (x > 0 && pg.Ink(x - 1, y)) --x;
        pg.RunFrom(y, x, box.right + 1, a, b);
      } else if (!pg.RunFrom(y, rs, box.right + 1, a, b)) {
        break;
      }
      rs = a;
      re = b;
    }
    if ((re - se) * 10 > 2 * s) break;
    const int zone = (y - st) * 10 < 3 * s ? 0 : (sb - y) * 10 < 3 * s ? 2 : 1;
    const int width = re - rs;
    if (zone == 1 && width > widest[1] && width >= widest[0]) return false;
    widest[zone] = std::max(widest[zone], width);
  }
  if (widest[2] == 0 || widest[1] >= widest[2]) return false;
  if (!MlIsF(pg, box, s)) return false;
  const int sw = se - sl, sh = sb - st;
  return sw * 10 >= 8 * s && sw * 10 <= 14 * s && sh * 10 >= 8 * s && sh * 10 <= 15 * s;
}

// Straight-line distance over the six invariants. With the flag set the fourth reference also
// serves for the fifth and sixth, so sf is compared with 285, 158, 34, 11, 11, 11.
double MlDistance(const int32_t* invariants, const int* refs, bool subtractFourth) {
  double sum = 0;
  for (int k = 0; k < 6; ++k) {
    const int ref = subtractFourth && k >= 3 ? refs[3] : refs[k];
    const double d = static_cast<double>(invariants[k] - ref);
    sum += d * d;
  }
  return std::sqrt(sum);
}

}  // namespace

// Negative means "not this mark". Classify and Ask accept only distances from 0 up, so a plain
// list can hold items but never win a box.
int CMarkList::Distance(const RECT&, int, const CMarkCandidate&) { return -1; }

void CMarkList::AddItem(int stave, const RECT& box, int distance) {
  Append(std::make_unique<MarkItem>(stave, box, distance));
}

// On a hit the caller's box is overwritten with the stored one; a caller that still needs its own
// box has to pass a copy, as MeetsKnownItem does.
bool CMarkList::FindIntersectingItem(RECT* box) const {
  for (const auto& item : items_)
    if (MlMeets(item->rect, *box)) {
      *box = item->rect;
      return true;
    }
  return false;
}

// The page and the buffer are kept but not owned, so both have to outlive every Distance call on
// this list.
void CMarkList::Wire(const RecognitionPage* page, int16_t* buffer, int capacity) {
  page_ = page;
  buffer_ = buffer;
  capacity_ = capacity;
}

CDynamicsList::CDynamicsList(DynamicMark mark) : CMarkList(MlEntry(mark).paletteId, MlEntry(mark).limit), mark_(mark) {
  std::copy(std::begin(MlEntry(mark).references), std::end(MlEntry(mark).references), references);
}

int CDynamicsList::value() const { return MlEntry(mark_).value; }

int CDynamicsList::Distance(const RECT& box, int stave, const CMarkCandidate& object) {
  if (!page_ || !buffer_) return -1;
  const int s = MlSpacing(*page_, stave);
  if (s <= 0) return -1;
  // Boxes include their right and bottom edges here, so w and h are one less than the pixels
  // covered. The gates work in tenths of a spacing: with a spacing of 10, a p needs w from 10 to
  // 27, h of at least 14 and a non-zero sixth invariant.
  const int w = box.right - box.left, h = box.bottom - box.top;
  const auto atLeast = [s](int v, int tenths) { return v * 10 >= tenths * s; };
  bool gate = false;
  switch (mark_) {
    case DynamicMark::kPp: gate = atLeast(w, 24) && atLeast(h, 14); break;
    case DynamicMark::kP: gate = w >= s && w * 10 < 28 * s && atLeast(h, 14) && object.invariants[5] != 0; break;
    case DynamicMark::kMp: gate = atLeast(w, 26) && w * 10 <= 38 * s && atLeast(h, 15); break;
    case DynamicMark::kFp:
    case DynamicMark::kMf:
    case DynamicMark::kSfz: gate = w >= 2 * s && h >= 2 * s; break;
    case DynamicMark::kF: gate = w >= s && h >= 2 * s && h <= 4 * s && 3 * h > 2 * w; break;
    case DynamicMark::kFf: gate = w >= 2 * s && atLeast(h, 21) && 3 * h >= 2 * w; break;
    case DynamicMark::kSf: gate = atLeast(w, 28) && atLeast(h, 28); break;
  }
  if (!gate) return -1;
  const bool fourth = mark_ == DynamicMark::kSfz || mark_ == DynamicMark::kSf;
  double d = MlDistance(object.invariants, references, fourth);
  if (mark_ == DynamicMark::kFf) d = std::min(d, MlDistance(object.invariants, kMlFfFirst, false));
  if (d > limit) return -1;
  const MlPage pg(*page_, buffer_, capacity_);
  const int mid = (box.left + box.right) / 2;
  bool shape = true;
  switch (mark_) {
    // The right half must be a p first. The left p then ends at the thinnest column between the
    // middle and the three-quarter point, measured without the lowest quarter of the rows. For x
    // from 100 to 140 the cut is sought in columns 120 to 129.
    case DynamicMark::kPp: {
      if (!MlIsP(pg, RECT{mid, box.top, box.right, box.bottom}, s)) return -1;
      const int16_t* P = pg.buffer();
      const int n = pg.Columns(mid, box.top, (box.right + mid) / 2, (box.bottom + (box.bottom + box.top) / 2) / 2);
      int at = 0;
      for (int j = 1; j < n; ++j)
        if (P[j] < P[at]) at = j;
      shape = n > 0 && MlIsP(pg, RECT{box.left, box.top, mid + at, box.bottom}, s);
      break;
    }
    case DynamicMark::kP: shape = MlIsP(pg, box, s); break;
    case DynamicMark::kMp: shape = MlIsM(pg, box, s) && MlIsP(pg, RECT{mid, box.top, box.right, box.bottom}, s); break;
    case DynamicMark::kFp: shape = MlFpSplit(pg, box, s); break;
    case DynamicMark::kMf: shape = MlIsM(pg, box, s) && MlIsF(pg, box, s); break;
    case DynamicMark::kF: shape = MlFProfile(pg, box, s); break;
    case DynamicMark::kFf: shape = MlFfTest(pg, box, object.area); break;
    case DynamicMark::kSfz: shape = MlIsSz(pg, box, s); break;
    // No shape test here: size and invariants alone decide.
    case DynamicMark::kSf: break;
  }
  return shape ? static_cast<int>(d) : -1;
}

int CDynamicsList::OutputAll(ScoreHeader* header, int row) {
  // The velocity is looked up from the kind byte of the same record, so the kind has to be in
  // place before this callback runs.
  return WriteMarkRecords(header, row, "dyns", value(), [](uint8_t* rec) {
    rec[dynamic::kVelocity] = static_cast<uint8_t>(GetDynamicVelocity(rec[dynamic::kKind]));
  });
}

int MarkListIndex(DynamicMark m) {
  // The dynamics do not fill the slots without a break: sfz and sf sit at 11 and 12, and 9 and 10
  // belong to other lists.
  constexpr int kIndex[] = {2, 3, 4, 5, 6, 7, 8, 11, 12};
  return kIndex[static_cast<int>(m)];
}

CMarkLists::CMarkLists() {
  // Every slot gets a plain list first, so none is null; the dynamics then replace theirs. The
  // second loop relies on kSf being the last enumerator.
  for (auto& list : lists_) list = std::make_unique<CMarkList>();
  for (int m = 0; m <= static_cast<int>(DynamicMark::kSf); ++m)
    lists_[MarkListIndex(static_cast<DynamicMark>(m))] = std::make_unique<CDynamicsList>(static_cast<DynamicMark>(m));
}

// Hands the previous list back to the caller. The candidate's constructor wires the lists it finds
// in place, so a list that needs the page should be installed before a candidate is built.
std::unique_ptr<CMarkList> CMarkLists::Install(int i, std::unique_ptr<CMarkList> list) {
  lists_[i].swap(list);
  return list;
}

void CMarkLists::Clear() {
  for (auto& list : lists_) list->Clear();
}

CMarkCandidate::CMarkCandidate(const RecognitionPage& page, CMarkLists& lists, bool askPedals)
    : CMarkList(0, 80), page_(page), lists_(lists), askPedals_(askPedals) {
  // As long as the longer page side, so a profile along a full row or column fits.
  scratch_.assign(static_cast<size_t>(std::max<int>(page.geometry.width, page.geometry.height)) + 8, 0);
  Wire(&page, scratch_.data(), static_cast<int>(scratch_.size()));
  for (int i = 0; i < CMarkLists::kCount; ++i) lists_.List(i).Wire(&page, scratch_.data(), static_cast<int>(scratch_.size()));
  for (CMarkList* pedal : lists_.pedals)
    if (pedal) pedal->Wire(&page, scratch_.data(), static_cast<int>(scratch_.size()));
}

// Shares the owner's page and lists but is not wired to a buffer. It serves to hold a second
// measurement for Distance; GrowBox reads profiles and has to be called on the owner.
CMarkCandidate::CMarkCandidate(const CMarkCandidate& owner, MeasureOnly)
    : CMarkList(0, 80), page_(owner.page_), lists_(owner.lists_), askPedals_(owner.askPedals_) {}

bool CMarkCandidate::MeetsKnownItem(const RECT& box) const {
  RECT r = box;
  for (int i = 0; i < CMarkLists::kCount; ++i)
    if (lists_.List(i).FindIntersectingItem(&r)) return true;
  return false;
}

void CMarkCandidate::Measure(const RECT& box) {
  RegionMoments m;
  // The box includes its last column and row while the moments take exclusive ends, hence the + 1.
  // Values are cut to thousandths: 0.2659 becomes 265.
  m.Compute(page_, box.left, box.top, box.right + 1, box.bottom + 1);
  const double values[6] = {m.Invariant1(), m.Invariant2(), m.Invariant3(),
                            m.Invariant4(), m.Invariant5(), m.Invariant6()};
  for (int k = 0; k < 6; ++k) invariants[k] = static_cast<int32_t>(values[k] * 1000);
  area = m.blackCount;
}

CMarkList* CMarkCandidate::Ask(const std::vector<CMarkList*>& lists, const RECT& box, int stave,
                               const CMarkCandidate& object, int* best) const {
  CMarkList* winner = nullptr;
  for (CMarkList* list : lists) {
    const int d = list->Distance(box, stave, object);
    // `best` comes in as the limit to beat and leaves as the winner's distance. On a tie the list
    // asked first keeps the box.
    if (d >= 0 && d < *best) {
      *best = d;
      winner = list;
    }
  }
  return winner;
}

bool CMarkCandidate::Classify(const RECT& box, int stave) {
  for (const auto& item : items_)
    if (item->stave == stave && RectContains(item->rect, box)) return false;
  if (MeetsKnownItem(box)) return false;
  RECT grown = box;
  if (!GrowBox(grown, stave)) {
    // A box that cannot be grown is remembered as well, at the size it had reached, so later boxes
    // inside it on this stave are turned away at the top.
    AddItem(stave, grown);
    return false;
  }
  if (MeetsKnownItem(grown)) return false;
  AddItem(stave, grown);
  Measure(grown);

  const auto dyn = [this](DynamicMark m) -> CMarkList* { return &lists_.Dynamics(m); };
  int best = limit;
  CMarkList* winner = nullptr;
  const DynamicMark order[] = {DynamicMark::kPp, DynamicMark::kP,  DynamicMark::kMp,  DynamicMark::kFp, DynamicMark::kMf,
                               DynamicMark::kF,  DynamicMark::kFf, DynamicMark::kSfz, DynamicMark::kSf};
  std::vector<CMarkList*> asked;
  for (DynamicMark m : order) asked.push_back(dyn(m));
  if (askPedals_)
    for (CMarkList* pedal : lists_.pedals)
      if (pedal) asked.push_back(pedal);
  for (CMarkList* list : asked) {
    const int d = list->Distance(grown, stave, *this);
    if (d >= 0 && d < best) {
      best = d;
      winner = list;
    }
    // Tried only at the moment p takes the lead. If pp, asked before it, is at least as close, the
    // longer reading is not looked for here.
    if (list != dyn(DynamicMark::kP) || winner != list) continue;
    // A p may end a longer mark: try the box widened to the left by its own width.
    RECT extended{2 * grown.left - grown.right, grown.top, grown.right, grown.bottom};
    GrowBox(extended, stave);
    // Measured in a separate object so that this one keeps the figures of `grown` for the lists
    // still to be asked. The search starts again from the full limit, so a longer mark wins even
    // when its distance is larger than that of the p.
    CMarkCandidate fresh(*this, MeasureOnly{});
    fresh.Measure(extended);
    int bestExtended = limit;
    CMarkList* longer = Ask({dyn(DynamicMark::kPp), dyn(DynamicMark::kMp), dyn(DynamicMark::kFp)}, extended, stave,
                            fresh, &bestExtended);
    if (longer) {
      longer->AddItem(stave, extended, bestExtended);
      return true;
    }
  }
  if (!winner || best >= limit) return false;
  winner->AddItem(stave, grown, best);
  return true;
}

bool CMarkCandidate::GrowBox(RECT& box, int stave) const {
  const StaffList* list = page_.staffList;
  if (!list || list->count <= 0 || stave < 0 || stave >= list->count) return false;
  const MlPage pg(page_, buffer_, capacity_);
  const int s = list->staves[stave].spacing;
  const int m = 4 * s;
  const int x = (box.left + box.right) / 2;
  // Entry 0 carries the x at which the lines are wanted, and entries 1 to 5 are read as the
  // heights of the five lines from the top.
  int32_t first[6] = {x}, last[6] = {x}, own[6] = {x};
  GetStaffLinesAt(first, list->staves[0]);
  GetStaffLinesAt(last, list->staves[list->count - 1]);
  GetStaffLinesAt(own, list->staves[stave]);
  // Boxes more than four spacings above the first stave or below the last one are refused.
  if (first[1] - box.bottom > 4 * list->staves[0].spacing) return false;
  if (box.top - last[5] > 4 * list->staves[list->count - 1].spacing) return false;
  const int lastColumn = pg.width() - 1, lastRow = pg.height() - 1;
  while (pg.ColumnWhite(box.left, box.top, box.bottom))
    if (++box.left >= box.right) return false;
  // Each side grows against the current extent of the others, so the order of the steps affects
  // the result. Growing beyond four spacings gives up, since the ink then belongs to something
  // larger than a mark.
  const auto growRight = [&]() {
    while (!pg.ColumnWhite(box.right + 1, box.top, box.bottom)) {
      ++box.right;
      if (box.right - box.left > m) return false;
      if (box.right > lastColumn) break;
    }
    return true;
  };
  const auto rowWhiteForTop = [&](int y) {
    if (pg.RowWhite(y, box.left, box.right)) return true;
    int rs = 0, re = 0;
    if (!pg.RunFrom(y, box.left, box.right + 1, rs, re)) return true;
    int ns = 0, ne = 0;
    // A row whose only ink is a single run under 0.2 spacing counts as white, so a thin stroke
    // rising from the sign does not pull the top up.
    return (re - rs) * 10 < 2 * s && !pg.RunFrom(y, re, box.right + 1, ns, ne);
  };
  const auto growTop = [&]() {
    while (box.top > 0 && !rowWhiteForTop(box.top - 1))
      if (box.bottom - --box.top > m) return false;
    return true;
  };
  if (!growRight()) return false;
  while (box.left > 0 && !pg.ColumnWhite(box.left - 1, box.top, box.bottom))
    if (box.right - --box.left > m) return false;
  while (box.bottom < lastRow && !pg.RowWhite(box.bottom + 1, box.left, box.right))
    if (++box.bottom - box.top > m) return false;
  if (!growTop()) return false;
  // A box with the stave's bottom line running through it is refused.
  if (box.top < own[5] && own[5] < box.bottom) return false;
  const int16_t* R = pg.buffer();
  const int n = pg.Rows(box.left, box.top, box.right + 1, box.bottom + 1);
  int lastEmpty = -1;
  bool anyEmpty = false;
  for (int i = 0; i < n; ++i) anyEmpty |= R[i] == 0;
  if (anyEmpty) {
    // Moves the top down to the last empty row in the upper half, which drops separate ink above
    // the sign; the white rows are then trimmed away.
    for (int i = 0; i < (box.bottom - box.top) / 2 && i < n; ++i)
      if (R[i] == 0) lastEmpty = i;
    if (lastEmpty >= 0) box.top += lastEmpty;
  }
  while (box.top < box.bottom && pg.RowWhite(box.top, box.left, box.right)) ++box.top;
  while (box.top < box.bottom - 1 && pg.RowWhite(box.bottom, box.left, box.right)) --box.bottom;
  // The rows have changed, so the right side is grown and trimmed once more, and then the top. A
  // sign lower than one spacing is refused, with the box left as changed.
  if (!growRight()) return false;
  while (pg.ColumnWhite(box.right, box.top, box.bottom))
    if (--box.right <= box.left) return false;
  if (!growTop()) return false;
  return box.bottom - box.top >= s;
}
