/*
 * Finds a compact blob in a rectangle by narrowing candidates step by step. Row ink counts give
 * bands of rows, sample columns on a band's middle row give runs, and each new run is handed to
 * TryBlob, which grows it vertically, trims it, traces its outline and tests size, balance and
 * roundness. The first candidate that passes ends the search. The remaining functions measure how
 * far a run reaches to one side of a point and pick the row or column where it reaches furthest.
 * Both halves read the page through the bounds-checked run lookups.
 */
#include "recognition/symbols/solid_blob.h"

#include <algorithm>

#include "recognition/page/run_length_page.h"

// Coordinates off the page give false before any run is read, so callers may probe beyond the
// edges.
bool RowRunAt(const RecognitionPage& page, int x, int y, int& start, int& end) {
  if (x < 0 || y < 0 || x >= page.geometry.width || y >= page.geometry.height) return false;
  start = x;
  return NextRowRun(page, start, end, y) == 0 && end > start;
}

bool ColumnRunAt(const RecognitionPage& page, int x, int y, int& start, int& end) {
  if (x < 0 || y < 0 || x >= page.geometry.width || y >= page.geometry.height) return false;
  start = y;
  return NextColumnRun(page, start, end, x) == 0 && end > start;
}

// The rectangle is changed in place even when the result is false.
bool ClipToPage(const RecognitionPage& page, ShortRect& r) {
  r.left = static_cast<int16_t>(std::max<int>(r.left, 0));
  r.top = static_cast<int16_t>(std::max<int>(r.top, 0));
  r.right = static_cast<int16_t>(std::min<int>(r.right, page.geometry.width));
  r.bottom = static_cast<int16_t>(std::min<int>(r.bottom, page.geometry.height));
  return r.left < r.right && r.top < r.bottom;
}

namespace {

// Does row y belong to the blob? The window [wl, wr] narrows to a fitting run.
bool BlobRow(const RecognitionPage& page, int y, int m, int M, int& wl, int& wr) {
  for (int x = wl; x <= wr;) {
    int s = 0, e = 0;
    if (!RowRunAt(page, x, y, s, e)) {
      int xs = x, xe = 0;
      if (x < 0 || x >= page.geometry.width) return false;
      NextRowRun(page, xs, xe, y);
      // A white run that does not advance x ends the scan; otherwise the loop would not finish.
      if (xe <= x) return false;
      x = xe;
      continue;
    }
    const int len = e - s;
    if (len > 2) {
      // The window becomes the whole fitting run, which lets it follow the blob sideways from row
      // to row.
      if (len >= m && len <= M) {
        wl = s;
        wr = e - 1;
      }
      // A run outside m..M can still keep the row, with the window unchanged: for m = 6 a run of 4
      // passes and one of 3 does not, and a run longer than M, such as a staff line, passes too.
      if (len > m / 2) return true;
    }
    x = e;
  }
  return false;
}

// A move toward the blob's inside adds to the deviation, one away from it counts an outward step.
void Tally(int inward, long& deviation, long& outward) {
  // Deviation grows by the size of the move, but an outward move counts once however long it is.
  if (inward > 0) deviation += inward;
  else if (inward < 0) ++outward;
}

// Rows of k2 .. mid (upper) or mid .. k2' - 1 (lower) whose edge reaches column x.
int RowReaching(const int16_t* edges, int from, int to, int step, int x, bool leftEdge) {
  for (int i = from; step > 0 ? i <= to : i >= to; i += step) {
    const int edge = edges[2 * i + (leftEdge ? 0 : 1)];
    if (leftEdge ? edge <= x : edge >= x) return i;
  }
  return -1;
}

// The blob around sample column cx of the band; 0 when rejected. `innerRight` is set once the
// candidate reached the extent checks.
int TryBlob(const RecognitionPage& page, const ShortRect& rect, std::span<int16_t> edges, int m, int M, int b,
            int middle, int cx, int& innerRight, ShortRect& found) {
  const int height = page.geometry.height;
  // Vertical extent.
  int top = middle, bottom = middle;
  {
    int wl = cx, wr = cx;
    // Growth may leave the rectangle by up to its own height: for rows 100 to 140 it stops at 60
    // above and 179 below.
    for (int y = middle; y >= 2 * rect.top - rect.bottom && y >= 0; --y) {
      if (!BlobRow(page, y, m, M, wl, wr)) break;
      top = y;
    }
    // The upward pass moved the window, so the downward pass starts again from the sample column.
    wl = wr = cx;
    for (int y = middle; y < 2 * rect.bottom - rect.top && y < height; ++y) {
      if (!BlobRow(page, y, m, M, wl, wr)) break;
      bottom = y;
    }
  }
  // Refinement at column cx: white rows and staff-line rows at the ends are trimmed.
  auto longOrWhite = [&](int y) {
    int s = 0, e = 0;
    return !RowRunAt(page, cx, y, s, e) || e - s > M;
  };
  int k1 = top;
  {
    int s = 0, e = 0;
    while (k1 < middle && !RowRunAt(page, cx, k1, s, e)) ++k1;
  }
  int k2 = k1;
  while (k2 < middle && longOrWhite(k2)) ++k2;
  // If the outermost row has ink at cx, only the trimmed height counts. If it is white there, the
  // rows beyond stay in the outer height, which the test below limits to a quarter more than h.
  const int outerTop = k1 == top ? k2 : top;
  int j1 = bottom;
  {
    int s = 0, e = 0;
    while (j1 > middle && !RowRunAt(page, cx, j1, s, e)) --j1;
  }
  int k2b = j1;
  while (k2b > middle && longOrWhite(k2b)) --k2b;
  const int outerBottom = j1 == bottom ? k2b : bottom;
  const int h = k2b - k2 + 1;
  if (h < m || outerBottom - outerTop + 1 > h + h / 4) return 0;
  // Edge trace of rows k2 .. k2b - 1, bounded by the caller's buffer.
  const int rows = k2b - k2;
  // Each traced row stores a left and a right edge, so the buffer must hold two values per row.
  // Two rows are also the least that give a second outermost edge on both sides.
  if (rows < 2 || 2 * static_cast<size_t>(rows) > edges.size()) return 0;
  int16_t* e = edges.data();
  const int mid = k2 + (k2b - k2) / 2;
  int prevL = cx, prevR = cx, wide = 0;
  long deviation = 0, outward = 0;
  for (int y = k2; y < k2b; ++y) {
    int s = 0, en = 0;
    if (!RowRunAt(page, cx, y, s, en)) return 0;
    int L = s, R = en - 1;
    // A row this wide hides the blob's own edges, so it repeats those of the row before. Too many
    // such rows reject the candidate after the loop.
    if (R - L > M) {
      ++wide;
      L = prevL;
      R = prevR;
    }
    // Above the middle a blob should widen, below it should shrink. A left edge going from 50 to
    // 48 is thus one outward step in the upper rows, but a deviation of 2 in the lower ones.
    const int sign = y <= mid ? 1 : -1;  // the lower rows mirror the upper ones
    Tally(sign * (L - prevL), deviation, outward);
    Tally(sign * (prevR - R), deviation, outward);
    e[2 * (y - k2)] = static_cast<int16_t>(L);
    e[2 * (y - k2) + 1] = static_cast<int16_t>(R);
    prevL = L;
    prevR = R;
  }
  if (2 * wide >= h) return 0;
  // Extent from the second outermost edges.
  int l1 = 32767, l2 = 32767, r1 = -32768, r2 = -32768;
  // Taking the second outermost value keeps one protruding row from setting the extent: left edges
  // 40, 42, 41 give l1 = 40 and l2 = 41.
  for (int i = 0; i < rows; ++i) {
    const int L = e[2 * i], R = e[2 * i + 1];
    if (L < l1) {
      l2 = l1;
      l1 = L;
    } else if (L < l2) {
      l2 = L;
    }
    if (R > r1) {
      r2 = r1;
      r1 = R;
    } else if (R > r2) {
      r2 = R;
    }
  }
  const int innerL = l2, innerR = r2, largestRight = r1;
  innerRight = innerR;
  const int cxNew = innerL + (innerR - innerL) / 2;
  const int W = innerR - innerL + 1;
  // The longer side must be less than twice the shorter: 11 by 20 passes, 10 by 20 does not.
  if (2 * std::min(W, h) <= std::max(W, h)) return 0;
  const int midL = e[2 * (mid - k2)], midR = e[2 * (mid - k2) + 1];
  const int a = cxNew - midL, r = midR - cxNew, w = midR - midL + 1;
  // The middle row must lie roughly evenly about the centre: overhangs of 6 and 3 pass, 7 and 3 do
  // not.
  if (2 * std::min(a, r) < std::max(a, r)) return 0;
  if (W >= w + w / 2) return 0;
  if (W < m || W > M || h < m || h > M) return 0;
  if (b > 0 && !(innerR < rect.right - b)) return 0;
  // Column trace.
  const int upperLast = mid - k2, lowerFirst = mid - k2, lowerLast = rows - 1;
  int prevTop = mid, prevBottom = mid;
  // The same tally is now made column by column: up to the centre the top should rise and the
  // bottom fall, and after it the reverse. A column reached from one half only uses that row for
  // both edges.
  for (int x = innerL; x <= innerR; ++x) {
    const bool leftHalf = x <= cxNew;
    int t = RowReaching(e, 0, upperLast, 1, x, leftHalf);
    int bt = RowReaching(e, lowerLast, lowerFirst, -1, x, leftHalf);
    if (t < 0 && bt < 0) {
      deviation += 2;
      continue;
    }
    if (t < 0) t = bt;
    if (bt < 0) bt = t;
    t += k2;
    bt += k2;
    const int sign = leftHalf ? 1 : -1;
    Tally(sign * (t - prevTop), deviation, outward);
    Tally(sign * (prevBottom - bt), deviation, outward);
    prevTop = t;
    prevBottom = bt;
  }
  const double P = 2.0 * (W + h);
  const double D = static_cast<double>(deviation), S = static_cast<double>(outward);
  // With W = h = 10, P is 40, so D may be at most 12, S must be at least 7 and exceed D by 2. D =
  // 4 with S = 7 passes, D = 6 with S = 7 fails.
  if (!(deviation == 0 || (D / P <= 0.3 && S / P >= 0.16 && (S - D) / P >= 0.05))) return 0;
  // This is the only write to `found`, so rejected candidates leave it alone. Its right is the
  // last column itself, while its bottom is one past the last row.
  found = ShortRect{static_cast<int16_t>(innerL), static_cast<int16_t>(k2), static_cast<int16_t>(innerR),
                 static_cast<int16_t>(k2b + 1)};
  return largestRight;
}

}  // namespace

int FindSolidBlob(const RecognitionPage& page, const ShortRect& rectIn, std::span<int16_t> profile,
                  std::span<int16_t> edges, int m, int M, int b, ShortRect& found) {
  ShortRect rect = rectIn;
  if (m < 1 || M < m || !ClipToPage(page, rect)) return 0;
  const int rowsIn = rect.bottom - rect.top;
  if (static_cast<size_t>(rowsIn) > profile.size()) return 0;
  int mn = 0, mx = 0, mean = 0;
  RowProfile(page, rect, mn, mx, mean, profile.data(), page.rowRuns.words);
  const int16_t* p = profile.data();
  for (int s = 0; s < rowsIn;) {
    if (p[s] < m) {
      ++s;
      continue;
    }
    int e = s;
    while (e < rowsIn && p[e] >= m) ++e;
    const int bandStart = s, bandEnd = e;
    s = e;
    // A band of fewer than m rows is too thin to hold a blob of the smallest size.
    if (bandEnd - bandStart < m) continue;
    if (!(rect.left + m - 1 < rect.right - m)) continue;
    const int middle = rect.top + bandStart + (bandEnd - bandStart) / 2;
    int previousStart = -1;
    // Samples lie m columns apart, so a run at least m wide cannot slip between two neighbouring
    // ones.
    for (int x = rect.left + m - 1; x < rect.right - m; x += m) {
      int rs = 0, re = 0;
      if (!RowRunAt(page, x, middle, rs, re) || rs == previousStart) continue;
      previousStart = rs;
      // The centre is taken from the part of the run inside the rectangle: run 10 to 22 with left
      // edge 14 gives cx = 18.
      const int cs = std::max<int>(rs, rect.left), ce = std::min<int>(re, rect.right);
      const int cx = cs + (ce - cs) / 2;
      int innerRight = -1;
      const int result = TryBlob(page, rect, edges, m, M, b, middle, cx, innerRight, found);
      if (result > 0) return result;
      // A candidate refused after its extent was known is skipped as a whole; the step of m then
      // lands beyond it.
      if (innerRight >= 0) x = std::max(x, innerRight);
    }
  }
  return 0;
}

namespace {

// The left reach leaves out x and the right reach includes it: for run [10, 20) and x = 14 they
// are 4 and 6. White pixels and runs of maxRun or more count as 0.
int ReachOfRow(const RecognitionPage& page, int x, int y, int maxRun, bool left) {
  int s = 0, e = 0;
  if (!RowRunAt(page, x, y, s, e) || e - s >= maxRun) return 0;
  return left ? std::min(e, x) - s : e - std::max(s, x);
}

int ReachOfColumn(const RecognitionPage& page, int x, int y, int maxRun, bool down) {
  int s = 0, e = 0;
  if (!ColumnRunAt(page, x, y, s, e) || e - s >= maxRun) return 0;
  return down ? e - std::max(s, y) : std::min(e, y) - s;
}

// When no row has any reach, the result is still a row: the last if lastOnTie is set, else the
// first.
int WidestRow(const RecognitionPage& page, int x, int first, int last, int lastOnTie, int maxRun, bool left) {
  int best = 0, row = lastOnTie ? last : first;
  for (int y = first; y <= last; ++y) {
    const int r = ReachOfRow(page, x, y, maxRun, left);
    if (r > best || (lastOnTie && r == best && r > 0)) {
      best = r;
      row = y;
    }
  }
  return row;
}

int WidestColumn(const RecognitionPage& page, int first, int last, int y, int mode, int maxRun, bool down) {
  int best = 0, column = first;
  if (mode < 0) {
    for (int x = first; x <= last; ++x) {
      const int r = ReachOfColumn(page, x, y, maxRun, down);
      if (r > best) best = r, column = x;
    }
  } else if (mode > 0) {
    for (int x = first; x <= last; ++x) {
      const int r = ReachOfColumn(page, x, y, maxRun, down);
      if (r >= best && r > 0) best = r, column = x;
    }
  } else {
    // For columns 10 to 20, c is 15 and half is 5, so 11 to 19 are probed. The left one of each
    // pair comes first and wins a tie.
    const int c = (first + last) / 2, half = (last - first) / 2;
    for (int k = 0; k < half; ++k) {
      for (int x : {c - k, c + k}) {
        const int r = ReachOfColumn(page, x, y, maxRun, down);
        if (r > best) best = r, column = x;
      }
    }
  }
  return column;
}

}  // namespace

int RowOfWidestLeftReach(const RecognitionPage& page, int x, int firstRow, int lastRow, int lastOnTie, int maxRun) {
  return WidestRow(page, x, firstRow, lastRow, lastOnTie, maxRun, true);
}

int RowOfWidestRightReach(const RecognitionPage& page, int x, int firstRow, int lastRow, int lastOnTie, int maxRun) {
  return WidestRow(page, x, firstRow, lastRow, lastOnTie, maxRun, false);
}

int ColumnOfWidestDownReach(const RecognitionPage& page, int firstColumn, int lastColumn, int y, int mode, int maxRun) {
  return WidestColumn(page, firstColumn, lastColumn, y, mode, maxRun, true);
}

// An up reach leaves out row y itself, so a run that starts at y counts as 0 here but not in the
// downward search.
int ColumnOfWidestUpReach(const RecognitionPage& page, int firstColumn, int lastColumn, int y, int mode, int maxRun) {
  return WidestColumn(page, firstColumn, lastColumn, y, mode, maxRun, false);
}
