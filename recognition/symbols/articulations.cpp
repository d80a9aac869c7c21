/*
 * Finds articulation marks by following runs of ink instead of comparing shapes. A detector builds
 * windows above or below the stem-and-heads area, passes them to a stroke tracer or to the blob
 * finder, and turns a hit into a bit and a stored rectangle. The tracers clip their window to the
 * page, start from ink inside it and reject candidates by proportions measured in the staff space
 * S and the head width w. The stroke buffers are shared by the calls of one thread and the profile
 * buffer by successive measurements, so their contents last only until the next use.
 */
#include "recognition/symbols/articulations.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "recognition/page/run_length_page.h"
#include "recognition/symbols/solid_blob.h"

namespace {

// Size of the fixed stroke arrays: FollowStroke stops at this length, while a leg in TraceAccent
// that reaches it rejects the candidate.
constexpr int kMaxStrokeRows = 512;

// Does not clip, so a window built here has to go through ClipToPage before its pixels are read.
ShortRect Window(int left, int top, int right, int bottom) {
  return ShortRect{I16(left), I16(top), I16(right), I16(bottom)};
}

// The stroke rows of a tracer: (start, end) of the run in each row, end exclusive.
struct Stroke {
  // TraceAccent fills the same arrays by column: there start is the top row of the run and end its
  // last ink row, inclusive.
  int16_t start[kMaxStrokeRows];
  int16_t end[kMaxStrokeRows];
  // Entries in use; entry 0 lies at the apex or tip and later ones lead away from it.
  int n = 0;
};

// Integer third of a run, 0 for runs shorter than three pixels, which leaves a single column to
// search.
int Thirds(int a, int b) { return std::max(0, (b - a) / 3); }

// Follows one stroke of a wedge away from the apex; left: follow the left third of each run.
void FollowStroke(const RecognitionPage& page, int xa, int apexRow, int step, int rowsMax, int w, bool left,
                  Stroke& st) {
  st.n = 0;
  int x = xa;
  for (int r = apexRow; st.n < rowsMax && st.n < kMaxStrokeRows; r += step) {
    int s = 0, e = 0;
    if (!RowRunAt(page, x, r, s, e)) break;
    // A run wider than two head widths is taken as something crossing the stroke, so the previous
    // row's run is repeated to carry the trace over it. With w = 20 a run of 41 is replaced. On
    // the first row there is nothing to repeat and the stroke stays empty.
    if (e - s > 2 * w) {
      if (st.n == 0) break;
      s = st.start[st.n - 1];
      e = st.end[st.n - 1];
    }
    st.start[st.n] = I16(s);
    st.end[st.n] = I16(e);
    ++st.n;
    // For s = 10 and e = 19 the third is 3: a left stroke goes on from columns 10 to 13, a right
    // stroke from 15 to 18.
    const int third = Thirds(s, e);
    // The next x: the column of the widest reach away from the apex over a third of the run.
    const int first = left ? s : e - 1 - third, last = left ? s + third : e - 1;
    x = step < 0 ? ColumnOfWidestUpReach(page, first, last, r, left ? -1 : 1, 2 * w + 1)
                 : ColumnOfWidestDownReach(page, first, last, r, left ? -1 : 1, 2 * w + 1);
  }
}

// Rewards outward movement with 8 per column, a standstill with 1, and charges 10 per column
// inward. Moves of 1, 0 and 1 give 17, while an upright stroke of 10 rows gets only 9 and fails
// the caller's limit of 2 per row.
int StrokeScore(const Stroke& st, int n, bool left) {
  int score = 0;
  for (int k = 1; k < n; ++k) {
    const int move = left ? st.start[k - 1] - st.start[k] : st.end[k] - st.end[k - 1];  // outward > 0
    score += move > 0 ? 8 * move : move == 0 ? 1 : 10 * move;
  }
  return score;
}

// Runs of the stroke that the line from the apex centre to the mean middle of its last two runs
// passes through.
int RunsOnLine(const Stroke& st, int n, int xa) {
  // The mean below reads entries n - 2 and n - 1.
  if (n < 2) return 0;
  const int xm = (st.start[n - 2] + st.end[n - 2] + st.start[n - 1] + st.end[n - 1]) / 4;
  int hits = 0;
  for (int k = 0; k < n; ++k) {
    const int x = xa + k * (xm - xa) / n;
    // One column of tolerance on either side: end is exclusive, so x may equal it.
    if (x >= st.start[k] - 1 && x <= st.end[k]) ++hits;
  }
  return hits;
}

}  // namespace

int TraceWedge(const RecognitionPage& page, const ArticulationInput& in, const ShortRect& windowIn, int opensUp,
               bool fermata, ShortRect& mark, int& leftWidth, int& rightWidth) {
  leftWidth = rightWidth = 0;
  ShortRect R = windowIn;
  if (!ClipToPage(page, R)) return 0;
  // Runs of t or more end the apex search. The lower bound of 1 for w keeps this limit positive.
  const int w = std::max(1, in.w), S = in.S, t = 3 * w;
  // Candidates are the ink runs that cross this centre column; the apex itself may lie beside it.
  const int c = (R.left + R.right) / 2;
  const int apexStep = opensUp ? 1 : -1;  // toward the apex
  const int Hr = R.bottom - R.top;
  // Overwritten for each candidate; FollowStroke resets the count before filling them.
  static thread_local Stroke leftStroke, rightStroke;
  for (int y = R.top; y < R.bottom;) {
    int vs = 0, ve = 0;
    // On white, jump to the end of the gap. The test ye <= y ends the loop if no progress is made.
    if (!ColumnRunAt(page, c, y, vs, ve)) {
      int ys = y, ye = 0;
      NextColumnRun(page, ys, ye, c);
      if (ye <= y || ye >= R.bottom) break;
      y = ye;
      continue;
    }
    y = ve;  // the next candidate starts below this run
    // Apex search.
    int row = opensUp ? ve - 1 : vs, x = c, apexRow = -1, apexS = 0, apexE = 0;
    // Walks from the run's end toward the apex, one row at a time, and remembers the last row
    // whose run is narrower than t. White or a wide run ends the walk, and the guard limits it to
    // a little more than the window's height.
    for (int guard = 0; guard < Hr + 2; ++guard) {
      int s = 0, e = 0;
      if (!RowRunAt(page, x, row, s, e) || e - s >= t) break;
      apexRow = row;
      apexS = s;
      apexE = e;
      x = opensUp ? ColumnOfWidestDownReach(page, s, e - 1, row, 0, t) : ColumnOfWidestUpReach(page, s, e - 1, row, 0, t);
      row += apexStep;
    }
    // A true apex is narrow: with w = 20 its run may be at most 11 columns wide.
    if (apexRow < 0 || apexE - apexS > w / 2 + 1) continue;
    const int xa = (apexS + apexE - 1) / 2;
    if (xa < R.left || xa >= R.right) continue;
    // Strokes away from the apex.
    const int away = -apexStep;
    FollowStroke(page, xa, apexRow, away, Hr, w, true, leftStroke);
    FollowStroke(page, xa, apexRow, away, Hr, w, false, rightStroke);
    const int jl = leftStroke.n, jr = rightStroke.n;
    // The common length is made even so that n / 2 is an exact middle. The shorter stroke must
    // have at least two thirds of the longer one's rows: 20 against 30 passes, 19 against 30 does
    // not.
    int n = std::min(jl, jr);
    n -= n & 1;
    if (n < 2 || 3 * jl < 2 * jr || 3 * jr < 2 * jl) continue;
    if (n < (fermata ? S / 2 : S)) continue;
    // Opening at the far end, measured between the outer edges. For w = 20 a wedge may open 10 to
    // 60 columns and a fermata 20 to 80.
    const int spread = rightStroke.end[n - 1] - 1 - leftStroke.start[n - 1];
    const int spreadLo = fermata ? w : w / 2, spreadHi = fermata ? 4 * w : 3 * w;
    if (spread < spreadLo || spread > spreadHi) continue;
    if (xa < leftStroke.start[n - 1] || xa >= rightStroke.end[n - 1]) continue;
    // The strokes may run out of the window, but the middle of the mark has to lie inside it.
    const int midRow = apexRow + away * (n / 2);
    if (midRow < R.top || midRow >= R.bottom) continue;
    int balanced = 0;
    for (int k = 0; k < n; ++k) {
      // A row is balanced when neither side reaches more than twice as far from the apex as the
      // other: 3 and 6 count, 2 and 5 do not. More than half of the rows must be balanced.
      const int a = xa - leftStroke.start[k], b = rightStroke.end[k] - 1 - xa;
      if (a >= 0 && b >= 0 && a <= 2 * b && b <= 2 * a) ++balanced;
    }
    if (2 * balanced <= n) continue;
    if (StrokeScore(leftStroke, n, true) < 2 * n || StrokeScore(rightStroke, n, false) < 2 * n) continue;
    // A fermata's strokes are an arc: only a wedge's must lie on lines.
    if (!fermata && (3 * RunsOnLine(leftStroke, n, xa) < 2 * n || 3 * RunsOnLine(rightStroke, n, xa) < 2 * n)) continue;
    ShortRect r = opensUp ? Window(leftStroke.start[n - 1], apexRow - n, rightStroke.end[n - 1] - 1, apexRow)
                       : Window(leftStroke.start[n - 1], apexRow, rightStroke.end[n - 1] - 1, apexRow + n);
    if (2 * (r.right - r.left) > 3 * (R.right - R.left)) continue;
    int differing = 0, firstDiffer = -1;
    for (int k = 0; k < n; ++k) {
      // Each row adds up to 2, one for differing starts and one for differing ends.
      const int d = (leftStroke.start[k] != rightStroke.start[k]) + (leftStroke.end[k] != rightStroke.end[k]);
      differing += d;
      if (d && firstDiffer < 0) firstDiffer = k;
    }
    // Also guards the means below: without a difference this branch is taken, so past it
    // firstDiffer is valid and the row count is at least 1. For n = 20, up to 11 differences still
    // mean a single stroke.
    if (5 * differing < 3 * n) {
      leftWidth = rightWidth = -1;  // one stroke, not two
      mark = r;
      return 1;
    }
    // Rows before the first difference belong to both strokes and are left out: with n = 20 and
    // firstDiffer = 4 the sums cover 16 rows.
    long sl = 0, sr = 0;
    const int rows = n - firstDiffer;
    for (int k = firstDiffer; k < n; ++k) {
      sl += leftStroke.end[k] - leftStroke.start[k];
      sr += rightStroke.end[k] - rightStroke.start[k];
    }
    // Where the strokes still share a run, each side's width is its half of it.
    leftWidth = static_cast<int>((2 * sl + 1) / (2 * rows));
    rightWidth = static_cast<int>((2 * sr + 1) / (2 * rows));
    if (fermata) {
      if (leftWidth > 2 * rightWidth || rightWidth > 2 * leftWidth) continue;
      // The dot between the arc's strokes, from its middle toward its open side.
      const int arcWidth = r.right - r.left;
      // The search reaches a quarter of the height past the open end. With the apex at row 100, n
      // = 20 and the arc opening downward, it runs from row 110 to row 125. Without a dot the
      // candidate is dropped and the next one tried.
      const int from = apexRow + away * (n / 2), to = apexRow + away * (n + n / 4);
      ShortRect dotArea = Window(r.left + 1, std::min(from, to), r.right, std::max(from, to) + 1);
      ShortRect dot;
      if (!ClipToPage(page, dotArea) ||
          !FindSolidBlob(page, dotArea, in.profile, in.edges, 2, std::max(2, arcWidth), 0, dot))
        continue;
      // The reported mark covers arc and dot together.
      r = Window(std::min(r.left, dot.left), std::min(r.top, dot.top), std::max(r.right, dot.right), std::max(r.bottom, dot.bottom));
    }
    mark = r;
    return 1;
  }
  return 0;
}

// Finds a wedge whose tip points right. From an ink run on the centre column it walks right to the
// tip, then follows an upper and a lower leg back to the left and tests their length, slope and
// straightness. Returns 1 with the mark set at the first candidate that passes, or 0 with the mark
// untouched.
int TraceAccent(const RecognitionPage& page, const ShortRect& windowIn, int S, int w, ShortRect& mark) {
  ShortRect R = windowIn;
  if (!ClipToPage(page, R)) return 0;
  const int Wr = R.right - R.left, Hr = R.bottom - R.top;
  const int c = (R.left + R.right) / 2;
  static thread_local Stroke upper, lower;
  for (int y = R.top; y < R.bottom;) {
    int s = 0, e = 0;
    if (!ColumnRunAt(page, c, y, s, e)) {
      int ys = y, ye = 0;
      NextColumnRun(page, ys, ye, c);
      if (ye <= y || ye >= R.bottom) return 0;
      y = ye;
      continue;
    }
    y = e;
    int rs = 0, re = 0;
    // Drops runs that begin above the window or end more than S below it, and those whose top row
    // belongs to a line over twice the window's width.
    if (s < R.top || e > R.bottom + S || !RowRunAt(page, c, s, rs, re) || re - rs > 2 * Wr) continue;
    // Tip search to the right.
    int m = c, g = (s + e) / 2, xt = -1, tipRow = 0;
    // Moves one column right per turn, along the row whose ink reaches farthest right. Of the two
    // rows proposed, the one nearer the middle of the column's run is taken. When the ink ends, xt
    // and tipRow hold the last column and its middle row.
    while (true) {
      int hs = 0, he = 0, cs = 0, ce = 0;
      if (!RowRunAt(page, m, g, hs, he) || he - hs > 2 * Wr) break;
      if (!ColumnRunAt(page, m, g, cs, ce)) break;
      xt = m;
      const int middle = (cs + ce - 1) / 2;
      tipRow = middle;
      const int g0 = RowOfWidestRightReach(page, m, cs, ce - 1, 0, 2 * Hr);
      const int g1 = RowOfWidestRightReach(page, m, cs, ce - 1, 1, 2 * Hr);
      g = std::abs(g0 - middle) <= std::abs(g1 - middle) ? g0 : g1;
      ++m;
    }
    if (xt < 0) continue;
    // The legs to the left of the tip.
    auto leg = [&](Stroke& st, bool isUpper) {
      st.n = 0;
      int a = tipRow, b = tipRow;
      for (int x = xt; x >= 0; --x) {
        if (st.n >= 2 * Wr + 1 || st.n >= kMaxStrokeRows) return false;
        const int r = isUpper ? RowOfWidestLeftReach(page, x, a, (a + b) / 2, 0, 2 * Hr)
                              : RowOfWidestLeftReach(page, x, (a + b) / 2, b, 1, 2 * Hr);
        int cs = 0, ce = 0;
        // A column run of half the window's height or more ends the leg, as the stroke has met
        // something larger.
        if (!ColumnRunAt(page, x, r, cs, ce) || 2 * (ce - cs) >= Hr) break;
        st.start[st.n] = I16(cs);
        st.end[st.n] = I16(ce - 1);
        ++st.n;
        a = cs;
        b = ce - 1;
      }
      return true;
    };
    if (!leg(upper, true) || !leg(lower, false)) continue;
    const int nu = upper.n, nl = lower.n;
    int n = std::min(nu, nl);
    n -= n & 1;
    if (n < 2) continue;
    // Legs of equal length may have followed the same stroke, so they must differ enough: for 12
    // columns at least 8 differing ends are needed.
    if (nu == nl) {
      int differing = 0;
      for (int k = 0; k < nu; ++k) differing += (upper.start[k] != lower.start[k]) + (upper.end[k] != lower.end[k]);
      if (3 * differing < 2 * nu) continue;
    }
    if (nu > 2 * nl || nl > 2 * nu) continue;
    // With w = 20 the mark must be 15 to 60 columns long.
    if (n < w - w / 4 || n > 3 * w) continue;
    if (xt - n > R.right || xt - n / 2 < R.left || xt - n / 2 > R.right) continue;
    // The legs must really diverge: the upper edge rises and the lower edge falls from the tip to
    // the middle and again to the far end.
    if (!(upper.start[0] > upper.start[n / 2] && upper.start[n / 2] > upper.start[n - 1])) continue;
    if (!(lower.end[0] < lower.end[n / 2] && lower.end[n / 2] < lower.end[n - 1])) continue;
    int su = 0, sd = 0;
    for (int k = 1; k < n; ++k) {
      const int rise = upper.start[k - 1] - upper.start[k];
      su += rise > 0 ? 12 * rise : rise == 0 ? 2 : 14 * rise;
      const int fall = lower.end[k] - lower.end[k - 1];
      sd += fall > 0 ? 11 * fall : fall == 0 ? 2 : 12 * fall;
    }
    // A flat leg gets 2 per step and so stays below the limit. For n = 20 it scores 38 against a
    // limit of 60, while five one-row rises among the 19 steps bring the upper leg to 88.
    if (su <= 3 * n || sd <= 3 * n) continue;
    // At least three quarters of the columns must be met by the line from the tip to the mean
    // middle of the leg's last two columns. Both run ends are inclusive here.
    auto onLine = [&](const Stroke& st) {
      const int ye = (st.start[n - 2] + st.end[n - 2] + st.start[n - 1] + st.end[n - 1]) / 4;
      int hits = 0;
      for (int k = 0; k < n; ++k) {
        const int v = tipRow - (k * (tipRow - ye)) / n;
        if (v >= st.start[k] && v <= st.end[k]) ++hits;
      }
      return 4 * hits >= 3 * n;
    };
    if (!onLine(upper) || !onLine(lower)) continue;
    mark = Window(xt - n, upper.start[n - 1], xt, lower.end[n - 1]);
    return 1;
  }
  return 0;
}

// Finds a horizontal bar with a leg hanging from each end. The row profile gives the bar's height,
// a column profile over a widened strip its width, and vertical probes the legs.
int TraceBracket(const RecognitionPage& page, const ShortRect& windowIn, int w, std::span<int16_t> profile, ShortRect& mark) {
  ShortRect R = windowIn;
  if (!ClipToPage(page, R)) return 0;
  const int Wr = R.right - R.left, Hr = R.bottom - R.top;
  // One buffer serves both profiles, so it must hold the window's rows as well as the columns of
  // the strip widened by a third on each side.
  if (static_cast<size_t>(std::max(Hr, Wr + 2 * (Wr / 3))) > profile.size()) return 0;
  int mn = 0, mx = 0, mean = 0;
  RowProfile(page, R, mn, mx, mean, profile.data(), page.rowRuns.words);
  int bandBottom = -1;
  // Searching upward from the bottom selects the lowest band whose rows are at least half ink.
  for (int i = Hr - 1; i >= 0; --i)
    if (2 * profile[i] >= Wr) {
      bandBottom = i;
      break;
    }
  if (bandBottom < 0) return 0;
  int bandTop = bandBottom;
  while (bandTop > 0 && 2 * profile[bandTop - 1] >= Wr) --bandTop;
  const int top = R.top + bandTop, bottom = R.top + bandBottom + 1, bandHeight = bottom - top;
  ShortRect wide = Window(R.left - Wr / 3, top, R.right + Wr / 3, bottom);
  if (!ClipToPage(page, wide)) return 0;
  // Overwrites the row profile, so the band's limits must be settled before this call.
  ColumnProfile(page, wide, mn, mx, mean, profile.data(), page.columnRuns.words);
  const int cols = wide.right - wide.left, middle = cols / 2;
  // The bar has to pass through the middle of the strip; its ends are then found by walking
  // outward from there.
  if (2 * profile[middle] < bandHeight) return 0;
  int l = middle, r = middle;
  while (l > 0 && 2 * profile[l - 1] >= bandHeight) --l;
  while (r + 1 < cols && 2 * profile[r + 1] >= bandHeight) ++r;
  const int barLeft = wide.left + l, barRight = wide.left + r + 1, barWidth = barRight - barLeft;
  if (barWidth < w) return 0;
  // Legs: vertical runs from the bar reaching more than twice its height below its top.
  const int probeRow = (top + bottom) / 2, quarter = std::max(1, barWidth / 4);
  int lowest = bottom;
  // A leg is a column run through the bar that ends more than two bar heights below its top: with
  // top 100 and height 6, beyond row 112. The deepest end becomes the bottom of the mark.
  auto legAt = [&](int x) {
    int s = 0, e = 0;
    if (!ColumnRunAt(page, x, probeRow, s, e) || e <= top + 2 * bandHeight) return false;
    lowest = std::max(lowest, e);
    return true;
  };
  bool leftLeg = false, rightLeg = false;
  for (int x = barLeft; x < barLeft + quarter && !leftLeg; ++x) leftLeg = legAt(x);
  // For a bar 40 wide the legs must stand in the outer 10 columns on each side; one in the 20
  // between them refuses the shape.
  for (int x = barLeft + quarter; x < barRight - quarter; ++x)
    if (legAt(x)) return 0;
  for (int x = barRight - 1; x >= barRight - quarter && !rightLeg; --x) rightLeg = legAt(x);
  if (!leftLeg || !rightLeg) return 0;
  mark = Window(barLeft, top, barRight, lowest);
  return 1;
}

// Finds a short thick bar, taking the first band of inked rows met when going away from the notes.
// Its thickness, width, overhang and freedom from attached strokes are then tested.
int TraceTenutoBar(const RecognitionPage& page, const ShortRect& windowIn, bool below, int S, int w,
                   std::span<int16_t> profile, ShortRect& mark) {
  ShortRect R = windowIn;
  if (!ClipToPage(page, R)) return 0;
  ShortRect wide = Window(R.left - w / 2, R.top, R.right + w / 2, R.bottom);
  if (!ClipToPage(page, wide)) return 0;
  const int Wr = wide.right - wide.left, Hr = wide.bottom - wide.top;
  if (static_cast<size_t>(std::max(Wr, Hr)) > profile.size()) return 0;
  int mn = 0, mx = 0, mean = 0;
  RowProfile(page, wide, mn, mx, mean, profile.data(), page.rowRuns.words);
  // Clearing these rows lets a line end a band just as white rows do.
  for (int i = 0; i < Hr; ++i)
    if (profile[i] >= Wr - 2) profile[i] = 0;  // staff lines
  int first = -1, last = -1;
  const int step = below ? 1 : -1;
  for (int i = below ? 0 : Hr - 1; i >= 0 && i < Hr; i += step) {
    if (2 * profile[i] > w) {
      if (first < 0) first = i;
      last = i;
    } else if (first >= 0) {
      break;
    }
  }
  if (first < 0) return 0;
  // Going upward, first is the lower row, hence the min and max.
  const int bandTop = R.top + std::min(first, last), bandBottom = R.top + std::max(first, last) + 1;
  const int bandHeight = bandBottom - bandTop;
  // With S = 30 the bar may be 2 to 20 rows thick.
  if (bandHeight < 2 || bandHeight > (2 * S) / 3) return 0;
  ShortRect band = Window(wide.left, below ? bandTop : bandTop - 1, wide.right, below ? bandBottom + 1 : bandBottom);
  if (!ClipToPage(page, band)) return 0;
  ColumnProfile(page, band, mn, mx, mean, profile.data(), page.columnRuns.words);
  int tallest = 0;
  for (int i = 1; i < Wr; ++i)
    if (profile[i] > profile[tallest]) tallest = i;
  // A column belongs to the bar when it exceeds the minimum by about a quarter of the range: with
  // 8 and 0 the level is 2.
  const int level = (mx + 3 * mn) / 4;
  int l = tallest, r = tallest;
  while (l > 0 && profile[l - 1] > level) --l;
  while (r + 1 < Wr && profile[r + 1] > level) ++r;
  const int barLeft = wide.left + l, barRight = wide.left + r + 1, width = barRight - barLeft;
  // For w = 20 the accepted widths are 15 to 40.
  if (width < w - w / 4 || width > 2 * w) return 0;
  const int centre = (barLeft + barRight) / 2;
  if (centre < R.left || centre >= R.right) return 0;
  // The strip was widened to see the whole bar, but it may stick out of the original window by
  // only w / 3 + 1 on each side.
  const int outLeft = std::max(0, R.left - barLeft), outRight = std::max(0, barRight - R.right), out = w / 3 + 1;
  if (outLeft > out || outRight > out || outLeft + outRight > 2 * out) return 0;
  // No stroke may leave the bar: probes at its ends and inside it.
  const int probeRow = (bandTop + bandBottom) / 2, stepX = std::max(1, w / 4);
  // Probes the first and last column of each step. A vertical run more than 2 rows taller than the
  // band shows a stroke crossing or joining the bar.
  for (int x = barLeft; x < barRight; x += stepX) {
    for (int px : {x, std::min(x + stepX - 1, barRight - 1)}) {
      int s = 0, e = 0;
      if (ColumnRunAt(page, px, probeRow, s, e) && e - s > bandHeight + 2) return 0;
    }
  }
  mark = Window(barLeft, bandTop, barRight, bandBottom);
  return 1;
}

namespace {

struct Windows {
  ShortRect above1, above2, belowFermata, belowAccent;
};

// Windows reach 6 S beyond the outer of the area's edge and the stave line. With S = 20, A.top =
// 300 and yt = 250, above1 spans rows 130 to 250, clear of the stave, and above2 spans 130 to 300,
// down to the notes.
Windows MakeWindows(const ArticulationInput& in) {
  const ShortRect& A = in.area;
  const int S = in.S;
  Windows w;
  const int b1 = std::min<int>(A.top, in.yt);
  w.above1 = Window(A.left, b1 - 6 * S, A.right, b1);
  w.above2 = Window(A.left, std::min<int>(A.top - 6 * S, in.yt - 6 * S), A.right, A.top);
  const int lowEnd = std::max<int>(A.bottom, in.yb) + 6 * S;
  w.belowFermata = Window(A.left, std::max<int>(A.bottom, in.yb), A.right, lowEnd);
  w.belowAccent = Window(A.left, A.bottom, A.right, lowEnd);
  return w;
}

// A wedge counts only with two strokes of positive width.
bool WedgeMark(const RecognitionPage& page, const ArticulationInput& in, const ShortRect& window, int opensUp,
               bool fermata, ShortRect& mark) {
  // The mark may be filled even when the result is false, so callers must go by the result; Take
  // does.
  int lw = 0, rw = 0;
  return TraceWedge(page, in, window, opensUp, fermata, mark, lw, rw) && lw > 0 && rw > 0;
}

// The bit when found, with its rectangle stored.
int Take(bool found, const ShortRect& mark, ShortRect& out, int bit) {
  // The output keeps its old value when nothing is found. The mark comes by reference, so it shows
  // what the tracer wrote while the other argument was evaluated.
  if (!found) return 0;
  out = mark;
  return bit;
}

}  // namespace

// The arc has its apex at the top above the notes and at the bottom below them. Both sides are
// tried, so both bits can be set.
int DetectFermata(const RecognitionPage& page, const ArticulationInput& in, ShortRect& above, ShortRect& below) {
  const Windows wins = MakeWindows(in);
  ShortRect r;
  int bits = Take(WedgeMark(page, in, wins.above1, 0, true, r), r, above, mark_bits::kFermataAbove);
  bits |= Take(WedgeMark(page, in, wins.belowFermata, 1, true, r), r, below, mark_bits::kFermataBelow);
  return bits;
}

// Both signs are looked for above the notes. The bracket must also stay clear of the stave, while
// the wedge may reach down to the area.
int DetectBowings(const RecognitionPage& page, const ArticulationInput& in, ShortRect& above, ShortRect& below) {
  const Windows wins = MakeWindows(in);
  ShortRect r;
  int bits = Take(TraceBracket(page, wins.above1, in.w, in.profile, r), r, above, mark_bits::kDownBow);
  bits |= Take(WedgeMark(page, in, wins.above2, 1, false, r), r, below, mark_bits::kUpBow);
  return bits;
}

// The same tracer serves both sides, since the sign points right in either place.
int DetectAccent(const RecognitionPage& page, const ArticulationInput& in, ShortRect& above, ShortRect& below) {
  const Windows wins = MakeWindows(in);
  ShortRect r;
  int bits = Take(TraceAccent(page, wins.above2, in.S, in.w, r), r, above, mark_bits::kAccentAbove);
  bits |= Take(TraceAccent(page, wins.belowAccent, in.S, in.w, r), r, below, mark_bits::kAccentBelow);
  return bits;
}

int DetectSoftAccent(const RecognitionPage& page, const ArticulationInput& in, ShortRect& above, ShortRect& below) {
  const Windows wins = MakeWindows(in);
  ShortRect r;
  // Below the notes the wedge opens upward, above them downward.
  int bits = Take(WedgeMark(page, in, wins.belowAccent, 1, false, r), r, below, mark_bits::kSoftAccentBelow);
  bits |= Take(WedgeMark(page, in, wins.above2, 0, false, r), r, above, mark_bits::kSoftAccentAbove);
  return bits;
}

// These windows start at the area's own edges and are only 3 S high; the stave lines play no part
// in them.
int DetectTenuto(const RecognitionPage& page, const ArticulationInput& in, ShortRect& above, ShortRect& below) {
  const ShortRect& A = in.area;
  const int S = in.S;
  ShortRect r;
  int bits = Take(TraceTenutoBar(page, Window(A.left, A.bottom, A.right, A.bottom + 3 * S), true, S, in.w, in.profile, r), r, below,
                  mark_bits::kTenutoBelow);
  bits |= Take(TraceTenutoBar(page, Window(A.left, A.top - 3 * S, A.right, A.top), false, S, in.w, in.profile, r), r, above,
               mark_bits::kTenutoAbove);
  return bits;
}

// Looks below first and returns at once on a hit, so at most one bit is set. For S = 40 the window
// is 60 rows high and the blob finder is given 5 and 30 as its size arguments.
int DetectStaccato(const RecognitionPage& page, const ArticulationInput& in, ShortRect& above, ShortRect& below) {
  const ShortRect& A = in.area;
  const int S = in.S;
  const int d = S > 27 ? (S + 4) / 8 : 4;
  const int M = S - (S + 2) / 4;
  const int f = S + (S + 1) / 2;
  ShortRect r;
  ShortRect win = Window(A.left, A.bottom, A.right, A.bottom + f);
  if (ClipToPage(page, win) && FindSolidBlob(page, win, in.profile, in.edges, d, M, d, r)) {
    below = r;
    return mark_bits::kStaccatoBelow;
  }
  win = Window(A.left, A.top - f, A.right, A.top);
  if (ClipToPage(page, win) && FindSolidBlob(page, win, in.profile, in.edges, d, M, d, r)) {
    above = r;
    return mark_bits::kStaccatoAbove;
  }
  return 0;
}
