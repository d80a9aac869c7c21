#include "recognition/symbols/accidentals.h"

#include <algorithm>
#include <cstdlib>

#include "recognition/page/run_length_page.h"
#include "recognition/symbols/solid_blob.h"

namespace {

ShortRect Box(int x0, int y0, int x1, int y1) { return ShortRect{I16(x0), I16(y0), I16(x1), I16(y1)}; }

int Area(const ShortRect& r) { return std::max(0, r.right - r.left) * std::max(0, r.bottom - r.top); }

// A group of neighbouring columns whose vertical runs through a row are long: a stroke.
struct VerticalStroke {
  int left = 0, right = 0;  // inclusive columns
  int top = 0, bottom = 0;  // extent of its runs, bottom exclusive
};

// The strokes between columns x0 and x1 (inclusive) crossing `row` with runs of minLength to
// maxLength; at most `capacity`, left to right.
int FindStrokes(const RecognitionPage& page, int x0, int x1, int row, int minLength, int maxLength,
                VerticalStroke* strokes, int capacity) {
  int n = 0;
  bool open = false;
  for (int x = x0; x <= x1 + 1; ++x) {
    int s = 0, e = 0;
    const bool on = x <= x1 && ColumnRunAt(page, x, row, s, e) && e - s >= minLength && e - s <= maxLength;
    if (on) {
      if (!open) {
        if (n == capacity) return n;
        strokes[n] = VerticalStroke{x, x, s, e};
        open = true;
        ++n;
      } else {
        VerticalStroke& v = strokes[n - 1];
        v.right = x;
        v.top = std::min(v.top, s);
        v.bottom = std::max(v.bottom, e);
      }
    } else {
      open = false;
    }
  }
  return n;
}

// A stroke's ends carried on across a one-pixel break in its own columns, by a run at least
// `minLength` long (no staff line's crossing): at 200 dpi a sharp's stroke breaks a row short of
// a sloped bar (page 43's sharp below the staff, its left stroke ending at the bar, was read as
// neither a sharp nor a natural). Not in the design, which takes the runs crossing the head's row
// alone. Runs longer than `maxLength` are left out.
void BridgeStrokeEnds(const RecognitionPage& page, VerticalStroke& v, int minLength, int maxLength) {
  int top = v.top, bottom = v.bottom;
  for (int x = v.left; x <= v.right; ++x) {
    int s = 0, e = 0;
    if (ColumnRunAt(page, x, v.top - 2, s, e) && e - s >= minLength && e - s <= maxLength) top = std::min(top, s);
    if (ColumnRunAt(page, x, v.bottom + 1, s, e) && e - s >= minLength && e - s <= maxLength)
      bottom = std::max(bottom, e);
  }
  v.top = top;
  v.bottom = bottom;
}

// The top and bottom (exclusive) of a stroke's runs through `row`, less the staff-line rows at
// either end (rows whose run is longer than a space and a half). A stroke that stops a pixel short
// of a line is joined to it on blurred copies, which moves that end by the line's thickness and
// more: the right stroke of a natural starting just under a line then reaches as high as the left
// one, and the sign passes for neither a natural nor a sharp (LilyPond's blurred pages lost about a
// third of their naturals this way; see SharpNaturalTest's measure).
void StrokeEnds(const RecognitionPage& page, const VerticalStroke& v, int row, int c, int& top, int& bottom) {
  top = v.top;
  bottom = v.bottom;
  int first = 0x7FFF, last = -1;
  for (int x = v.left; x <= v.right; ++x) {
    int s = 0, e = 0, rs = 0, re = 0;
    if (!ColumnRunAt(page, x, row, s, e)) continue;
    while (s < row && RowRunAt(page, x, s, rs, re) && re - rs > c + c / 2) ++s;
    while (e - 1 > row && RowRunAt(page, x, e - 1, rs, re) && re - rs > c + c / 2) --e;
    first = std::min(first, s);
    last = std::max(last, e);
  }
  if (last >= 0) top = first, bottom = last;
}

// A row near y that is white just right of column x (not on a staff line there).
int WhiteRowNear(const RecognitionPage& page, int x, int y, int line) {
  for (int k = 0; k <= 3; ++k)
    for (int sign : {-1, 1}) {
      const int r = y + sign * k * (line + 1);
      int s = 0, e = 0;
      if (!RowRunAt(page, x, r, s, e)) return r;
    }
  return y;
}

// Thick horizontal bands crossing column x between top and bottom.
int CountBars(const RecognitionPage& page, int x, int top, int bottom, int line, int maxThickness, int* starts) {
  int bars = 0;
  for (int y = top; y < bottom;) {
    int s = 0, e = 0;
    if (!ColumnRunAt(page, x, y, s, e)) {
      ++y;
      continue;
    }
    if (e - s > line && e - s <= maxThickness && bars < 4) starts[bars++] = (s + e) / 2;
    y = e;
  }
  return bars;
}

int ColumnInk(const RecognitionPage& page, const ShortRect& r, std::span<int16_t> profile) {
  ShortRect c = r;
  if (!ClipToPage(page, c) || static_cast<size_t>(c.right - c.left) > profile.size()) return 0;
  int mn = 0, mx = 0, mean = 0;
  ColumnProfile(page, c, mn, mx, mean, profile.data(), page.columnRuns.words);
  return mx;
}

// The columns in front of a head at x where a sharp, natural or flat stands: two spaces, room for a
// sign a space wide standing half a space off the head (named decision: engraved signs reach
// further than three quarters of a space; see stem_rates.txt); three on a second look.
bool SearchSpan(int x, const AccidentalMeasures& m, int clearance, int& x0, int& x1) {
  const int c = m.spacing;
  x0 = std::max({0, x - m.reach * c, m.left});
  x1 = x - clearance;
  return c >= 8 && x1 - x0 >= 3;
}

// The answer of a profile test once its box passes the shape tests.
AccidentalAnswer ShapedAnswer(const RecognitionPage& page, const ShortRect& box, int code, const AccidentalMeasures& m,
                              std::span<int16_t> profile) {
  ShortRect clipped = box;
  if (!ClipToPage(page, clipped) || static_cast<size_t>(clipped.right - clipped.left) > profile.size()) return {};
  int mn = 0, mx = 0, mean = 0;
  ColumnProfile(page, clipped, mn, mx, mean, profile.data(), page.columnRuns.words);
  if (!ProfileShapeTests(profile.data(), clipped.right - clipped.left, m)) return {};
  return AccidentalAnswer{box, code, 2};
}

// The vertical middle that a head's claim on an accidental is measured from.
int ClaimCentre(const AccidentalAnswer& a, int spacing) {
  return a.code == accidental_code::kFlat ? a.rect.bottom - spacing / 2 : (a.rect.top + a.rect.bottom) / 2;
}

}  // namespace

int OverlapPermille(const ShortRect& a, const ShortRect& b) {
  const int w = std::min(a.right, b.right) - std::max(a.left, b.left);
  const int h = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
  const int area = Area(a);
  if (w <= 0 || h <= 0 || area == 0) return 0;
  return static_cast<int>(1000LL * w * h / area);
}

ShortRect BoundingRectOfPoints(const int16_t* p) {
  return Box(std::min(p[0], p[2]), std::min(p[1], p[3]), std::max(p[0], p[2]), std::max(p[1], p[3]));
}

int FindLevelIndex(const int16_t* profile, int start, int target, int tolerance) {
  int best = -1;
  for (int i = start; i >= 0; --i) {
    if (profile[i] == target) return i;
    if (best >= 0 && profile[i] < profile[best] && profile[i] < target - tolerance) break;
    if (profile[i] > target - tolerance && (best < 0 || profile[i] > profile[best])) best = i;
  }
  return best;
}

int ColumnRunsAlongLine(const RecognitionPage& page, int x0, int y0, int x1, int y1, std::span<int16_t> lengths,
                        int& maximum, int& minimum, bool mirrored) {
  maximum = 0;
  minimum = 4095;
  const int dx = x1 - x0;
  int n = 0;
  for (int x = x0; x <= x1 && n < static_cast<int>(lengths.size()); ++x, ++n) {
    const int k = dx ? (x - x0) * (y1 - y0) / dx : 0;
    const int row = mirrored ? y1 - k : y0 + k;
    int s = 0, e = 0;
    const int len = ColumnRunAt(page, x, row, s, e) ? e - s : 0;
    lengths[n] = I16(len);
    maximum = std::max(maximum, len);
    minimum = std::min(minimum, len);
  }
  return n;
}

int ColumnRunsAtRow(const RecognitionPage& page, int firstColumn, int lastColumn, int row, std::span<int16_t> lengths,
                    int& maximum, int& minimum) {
  return ColumnRunsBridged(page, firstColumn, lastColumn, row, lengths, maximum, minimum, 0, 0);
}

int ColumnRunsBridged(const RecognitionPage& page, int firstColumn, int lastColumn, int row,
                      std::span<int16_t> lengths, int& maximum, int& minimum, int gap, int bridge) {
  maximum = 0;
  minimum = 4095;
  int n = 0;
  for (int x = firstColumn; x <= lastColumn && n < static_cast<int>(lengths.size()); ++x, ++n) {
    int s = 0, e = 0, len = 0;
    if (ColumnRunAt(page, x, row, s, e)) {
      len = e - s;
      int s2 = 0, e2 = 0;
      if (gap > 0 && s > row - gap && ColumnRunAt(page, x, s - bridge, s2, e2) && e2 < s) len += e2 - s2;
      if (gap > 0 && e < row + gap && ColumnRunAt(page, x, e - 1 + bridge, s2, e2) && s2 > e - 1) len += e2 - s2;
    }
    lengths[n] = I16(len);
    maximum = std::max(maximum, len);
    minimum = std::min(minimum, len);
  }
  return n;
}

int ProfileShapeTests(const int16_t* columns, int count, const AccidentalMeasures& m) {
  const int c = m.spacing;
  if (count <= 0 || count > c + c / 2) return 0;
  const int tallest = *std::max_element(columns, columns + count);
  return tallest >= c ? 1 : 0;
}

AccidentalAnswer DoubleSharpTest(const RecognitionPage& page, const ShortRect& head, int y, const AccidentalMeasures& m,
                                 std::span<int16_t> profile) {
  AccidentalAnswer a;
  const int c = m.spacing, x = head.left;
  ShortRect t = Box(x - c / 2 - 1, y - c / 8, x, y + c / 8);
  if (c < 8 || !ClipToPage(page, t) || static_cast<size_t>(t.right - t.left) > profile.size()) return a;
  int mn = 0, mx = 0, mean = 0;
  // Staff-line rows crossing the band add their thickness to every column: set it aside.
  const int bandRows = t.bottom - t.top;
  if (bandRows > 128) return a;
  bool fullRow[128] = {};
  RowProfile(page, t, mn, mx, mean, profile.data(), page.rowRuns.words);
  for (int i = 0; i < bandRows; ++i) fullRow[i] = profile[i] >= (t.right - t.left) - 2;
  auto lineRowsIn = [&](int y0, int y1) {
    int n = 0;
    for (int yy = std::max<int>(y0, t.top); yy < std::min<int>(y1, t.bottom); ++yy) n += fullRow[yy - t.top];
    return n;
  };
  const int lineRows = lineRowsIn(t.top, t.bottom);
  ColumnProfile(page, t, mn, mx, mean, profile.data(), page.columnRuns.words);
  // The outermost inked columns left of x - c / 4.
  int R = -1, L = -1;
  for (int i = std::min(x - c / 4, t.right - 1) - t.left; i >= 0; --i) {
    if (profile[i] - lineRows > c / 16) {
      if (R < 0) R = i;
      L = i;
    }
  }
  if (R < 0) return a;
  const int W = R - L + 1;
  if (W < c / 8 || W > c / 8 + c / 4) return a;
  L += t.left;
  R += t.left;
  const int h = t.bottom - t.top;
  ShortRect narrow = Box(L + W / 4, t.top + h / 3, R + 1 - W / 4, t.bottom - h / 3);
  if (narrow.right <= narrow.left) narrow.right = I16(narrow.left + 1);
  if (narrow.bottom <= narrow.top) narrow.bottom = I16(narrow.top + 1);
  // (A staff line covering the whole middle hides the crossing: the box tests below decide.)
  const int hidden = lineRowsIn(narrow.top, narrow.bottom);
  if (ColumnInk(page, narrow, profile) <= hidden && hidden < narrow.bottom - narrow.top) return a;
  // The sign's box: ink around the centre, staff-line rows set aside.
  const int cx = (L + R) / 2, half = c / 2 + 2;
  ShortRect q = Box(cx - half, y - half, std::min(cx + half + 1, static_cast<int>(x)), y + half + 1);
  if (!ClipToPage(page, q) || static_cast<size_t>(std::max(q.right - q.left, q.bottom - q.top)) > profile.size()) return a;
  const int qw = q.right - q.left, qh = q.bottom - q.top;
  RowProfile(page, q, mn, mx, mean, profile.data(), page.rowRuns.words);
  bool lineRow[64] = {};
  int16_t rows[64] = {};
  if (qh > 64 || qw > 64) return a;
  for (int i = 0; i < qh; ++i) {
    lineRow[i] = profile[i] >= qw - 2;
    rows[i] = lineRow[i] ? 0 : profile[i];
  }
  const int yc = y - q.top;
  int top = yc, bottom = yc;
  while (top > 0 && (rows[top - 1] > 0 || lineRow[top - 1])) --top;
  while (bottom + 1 < qh && (rows[bottom + 1] > 0 || lineRow[bottom + 1])) ++bottom;
  while (top < yc && lineRow[top]) ++top;
  while (bottom > yc && lineRow[bottom]) --bottom;
  // Ink running on to the box's border belongs to a taller sign.
  if (top == 0 || bottom == qh - 1) return a;
  int lines = 0;
  for (int i = top; i <= bottom; ++i) lines += lineRow[i];
  ShortRect band = Box(q.left, q.top + top, q.right, q.top + bottom + 1);
  ColumnProfile(page, band, mn, mx, mean, profile.data(), page.columnRuns.words);
  int16_t cols[64] = {};
  for (int i = 0; i < qw; ++i) cols[i] = I16(std::max(0, profile[i] - lines));
  int left = cx - q.left, right = cx - q.left;
  while (left > 0 && cols[left - 1] > 0) --left;
  while (right + 1 < qw && cols[right + 1] > 0) ++right;
  if (left == 0 || right == qw - 1) return a;
  const ShortRect r = Box(q.left + left, q.top + top, q.left + right + 1, q.top + bottom + 1);
  const int rw = right - left + 1, rh = bottom - top + 1;
  // A cross: about half a space each way, lighter in its middle column than in its arms.
  if (rw < c / 4 || rh < c / 4 || rw > c / 2 + c / 4 || rh > c / 2 + c / 4) return a;
  const int heaviest = *std::max_element(cols + left, cols + right + 1);
  if (4 * cols[(left + right) / 2] >= 3 * heaviest) return a;
  int score = 0;
  int near = 0;
  for (int i = 0; i < rw / 2; ++i) near += std::abs(cols[left + i] - cols[right - i]) <= 1;
  if (rw >= 2 && 3 * near >= rw / 2) score += 2;
  near = 0;
  int pairs = 0;
  for (int i = 0; i < rh / 2; ++i) {
    if (lineRow[top + i] || lineRow[bottom - i]) continue;
    ++pairs;
    near += std::abs(rows[top + i] - rows[bottom - i]) <= 1;
  }
  if (pairs > 0 && 3 * near >= pairs) score += 2;
  int16_t d1[64], d2[64];
  int max1 = 0, min1 = 0, max2 = 0, min2 = 0;
  const int n1 = ColumnRunsAlongLine(page, r.left, r.top, r.right - 1, r.bottom - 1, d1, max1, min1, false);
  const int n2 = ColumnRunsAlongLine(page, r.left, r.top, r.right - 1, r.bottom - 1, d2, max2, min2, true);
  const int limit = c / 8 + c / 4;
  if (n1 == n2 && n1 >= 4 && max1 <= limit && max2 <= limit) {
    int agree5 = 0, agree3 = 0;
    for (int k = 0; k < n1; ++k) agree5 += std::abs(d1[k] - d2[k]) <= 5;
    for (int k = 0; k < n1 / 2; ++k) agree3 += std::abs(d1[k] - d1[n1 - 1 - k]) <= 3 && std::abs(d2[k] - d2[n1 - 1 - k]) <= 3;
    if (agree5 >= n1 - n1 / 8 - 1 && agree3 >= n1 / 2 - n1 / 16 - 1) score += 2;
  }
  if (score > 0) {
    a.rect = r;
    a.code = accidental_code::kDoubleSharp;
    a.score = score;
  }
  return a;
}

AccidentalAnswer SharpNaturalTest(const RecognitionPage& page, const ShortRect& head, int y, const AccidentalMeasures& m,
                                  std::span<int16_t> profile) {
  AccidentalAnswer a;
  const int c = m.spacing, x = head.left;
  int x0 = 0, x1 = 0;
  if (!SearchSpan(x, m, 3, x0, x1)) return a;
  // Two long vertical strokes crossing the head's row (short breaks bridged).
  int16_t lengths[128];
  int mx = 0, mn = 0;
  const int n = ColumnRunsBridged(page, x0, x1, y, std::span<int16_t>(lengths), mx, mn, m.line + 1, m.line + 2);
  if (mx < c) return a;
  VerticalStroke strokes[4];
  const int count = FindStrokes(page, x0, x0 + n - 1, y, c, 4 * c, strokes, 4);
  if (count < 2) return a;
  const VerticalStroke& l = strokes[count - 2];
  const VerticalStroke& r = strokes[count - 1];
  const int apart = (r.left + r.right - l.left - l.right) / 2;
  if (apart < std::max(3, c / 5) || apart > c || l.right - l.left > c / 4 + 1 || r.right - r.left > c / 4 + 1) return a;
  // Two bars between them.
  const int top = std::min(l.top, r.top), bottom = std::max(l.bottom, r.bottom);
  const int middle = (l.right + r.left) / 2;
  int bars[4] = {};
  if (CountBars(page, middle, top, bottom, m.line, c / 2, bars) < 2) return a;
  // The tight box: strokes and the bars' row runs, every row of a sloped bar (a row as long as a
  // staff line is left out).
  int left = l.left, right = r.right + 1;
  for (int i = 0; i < 2; ++i) {
    int vs = 0, ve = 0;
    if (!ColumnRunAt(page, middle, bars[i], vs, ve)) continue;
    for (int row = vs; row < ve; ++row) {
      int s = 0, e = 0;
      if (RowRunAt(page, middle, row, s, e) && e - s <= c + c / 2) {
        left = std::min(left, s);
        right = std::max(right, e);
      }
    }
  }
  right = std::min(right, x - 1);
  // A natural's left stroke reaches higher and its right stroke lower; a sharp's are level. An end
  // at a staff line is uncertain by the line's thickness (the stroke may stop in it, or a pixel
  // short of it and be joined to it by blur), so the ends are read twice, with the lines and with
  // them trimmed off (StrokeEnds): a natural needs one reading to pass, a sharp both (two naturals
  // of a chord, one above the other, may look level from a lower head's row with the lines
  // counted: 42_blur's seventh chord gave its middle natural up to the lower head as a sharp,
  // 0.910 -> 0.875 with either reading taken for sharps too). Departs from the design, which
  // reads the runs alone: on the 200 dpi copies the strokes of a natural end in the lines and pass
  // only with them (trimmed alone, 51_200 lost 0.893 -> 0.812), on the blurred ones they pass only
  // trimmed. Measured, F1 as played: blurred LilyPond copies 01 0.679 -> 0.910, 08 0.731 -> 0.977,
  // 42 0.660 -> 0.910, 45 0.633 -> 0.827, 09 0.645 -> 0.789; tuned degraded copies 0.821 -> 0.841,
  // clean pages unchanged, no copy lower.
  int lTop = 0, lBottom = 0, rTop = 0, rBottom = 0;
  StrokeEnds(page, l, y, c, lTop, lBottom);
  StrokeEnds(page, r, y, c, rTop, rBottom);
  const auto naturalEnds = [c](int lt, int lb, int rt, int rb) { return rt - lt > c / 2 && rb - lb > c / 2; };
  const auto sharpEnds = [c](int lt, int lb, int rt, int rb) {
    return std::abs(rt - lt) <= c / 2 && std::abs(rb - lb) <= c / 2;
  };
  const bool natural = naturalEnds(l.top, l.bottom, r.top, r.bottom) || naturalEnds(lTop, lBottom, rTop, rBottom);
  bool sharp = !natural && sharpEnds(l.top, l.bottom, r.top, r.bottom) && sharpEnds(lTop, lBottom, rTop, rBottom);
  if (!natural && !sharp) {
    // A second look for a sharp, its strokes' ends carried on across a one-pixel break (not in
    // the design). Only for a sign that passed for neither: bridging in both readings turned
    // blurred naturals into sharps (08_blur 0.990 -> 0.948, 45_200 0.857 -> 0.840). Measured, F1
    // as played: 43_200 0.861 -> 0.875 (its sixteenth's sharp below the staff), no copy lower.
    VerticalStroke lBridged = l, rBridged = r;
    BridgeStrokeEnds(page, lBridged, c / 2, 4 * c);
    BridgeStrokeEnds(page, rBridged, c / 2, 4 * c);
    if (lBridged.top < l.top) lTop = std::min(lTop, lBridged.top);
    if (lBridged.bottom > l.bottom) lBottom = std::max(lBottom, lBridged.bottom);
    if (rBridged.top < r.top) rTop = std::min(rTop, rBridged.top);
    if (rBridged.bottom > r.bottom) rBottom = std::max(rBottom, rBridged.bottom);
    sharp = sharpEnds(lBridged.top, lBridged.bottom, rBridged.top, rBridged.bottom) &&
            sharpEnds(lTop, lBottom, rTop, rBottom);
  }
  if (!natural && !sharp) return a;
  return ShapedAnswer(page, Box(left, top, right, bottom), natural ? accidental_code::kNatural : accidental_code::kSharp,
                      m, profile);
}

AccidentalAnswer FlatTest(const RecognitionPage& page, const ShortRect& head, int y, const AccidentalMeasures& m,
                          std::span<int16_t> profile) {
  AccidentalAnswer a;
  const int c = m.spacing;
  int x0 = 0, x1 = 0;
  if (!SearchSpan(head.left, m, 2, x0, x1)) return a;
  VerticalStroke strokes[4];
  const int count = FindStrokes(page, x0, x1, y, c, 4 * c, strokes, 4);
  if (count < 1 || (count > 1 && !m.nearest)) return a;
  const VerticalStroke& st = strokes[count - 1];
  if (st.right - st.left > c / 4 + 1 || st.top > y - c || st.bottom > y + c) return a;
  // The bowl: white, then a short curve right of the stroke.
  const int row = WhiteRowNear(page, st.right + 1, y, m.line);
  int s = st.right + 1, e = 0;
  // Searching within a space of a column, the bowl may tuck under that column's sign.
  const int bowlEnd = m.nearest ? x1 + c / 2 : x1;
  if (NextRowRun(page, s, e, row) == 0 || e > bowlEnd || e - st.right > (2 * c) / 3) return a;
  int bs = 0, be = 0, vs = 0, ve = 0;
  if (!RowRunAt(page, e, row, bs, be) || !ColumnRunAt(page, e, row, vs, ve) || ve - vs >= c) return a;
  // Not in the design: ink that starts only at the search's end and runs on past it is the edge of
  // the head, not a bowl (the right stroke of a natural before a chord's middle head, running down
  // past the hollow head below, gave that head a flat: page 12's E under a natural G played as E
  // flat). A bowl touching its head starts before the search's end (without that exception
  // abcm2ps's page 38 lost 0.975 -> 0.958, each copy as much). Measured, played F1: 12 0.955 ->
  // 0.962, no tuned copy changed otherwise.
  if (e >= x1 && be > bowlEnd + 1) return a;
  // Its right side stays in the stroke's lower part.
  if (vs < st.top + c / 2) return a;
  // Not in the design: a flat's bowl closes on its stroke's foot, so the bowl's right side ends
  // above that foot (the tuned pages' flats: 8 or 9 pixels above it at a staff space of 23). The
  // flag of a sixteenth chord with its stem down, standing just before the next head, reads as a
  // stroke through the chord's heads with the flag's curve as the bowl, and the curve runs on a
  // staff space below the stroke's foot (page 12's E after such a chord played as E flat, and the
  // measure's later E with it: the bowl's right side ended 16 pixels below the foot). Measured,
  // played F1: 12 0.962 -> 0.973, no other tuned copy moved (tune clean 0.975 -> 0.976).
  if (ve > st.bottom + c / 4) return a;
  const int right = std::min(be, bowlEnd + 1);
  return ShapedAnswer(page, Box(st.left, st.top, right, st.bottom), accidental_code::kFlat, m, profile);
}

AccidentalAnswer ChooseAccidental(const RecognitionPage& page, const AccidentalAnswer tests[3],
                                  std::span<int16_t> profile) {
  const AccidentalAnswer& dsharp = tests[0];
  const AccidentalAnswer& sn = tests[1];
  AccidentalAnswer flat = tests[2];
  if (sn.code && flat.code) {
    // A stroke reaching three quarters down the lower part of the shape is no flat's bowl.
    const ShortRect& f = sn.rect;
    const int bandTop = f.top + (f.bottom - f.top) / 4;
    const int bandHeight = f.bottom - bandTop;
    if (bandHeight > 0 && 4 * ColumnInk(page, Box(f.left, bandTop, f.right, f.bottom), profile) >= 3 * bandHeight)
      flat = AccidentalAnswer{};
  }
  if (dsharp.code && dsharp.score > 0) return dsharp;
  if (sn.code && sn.score >= flat.score) return sn;
  if (flat.code) return flat;
  return sn;
}

int FindAccidentals(const RecognitionPage& page, ShortRect* heads, const int16_t* positions, int* codes, int count,
                    std::span<int16_t> profile, const AccidentalMeasures& m) {
  if (count <= 0 || !heads || !codes) return 0;
  count = std::min(count, kMaxAccidentalHeads);
  AccidentalAnswer found[kMaxAccidentalHeads];
  bool taking[kMaxAccidentalHeads];
  int centre[kMaxAccidentalHeads], front[kMaxAccidentalHeads];
  for (int i = 0; i < count; ++i) {
    centre[i] = (heads[i].top + heads[i].bottom) / 2;
    front[i] = heads[i].left;
    taking[i] = false;
  }
  // A chord's accidentals stand in columns: a head that has none in front of it (or gave its
  // claim up) searches again in front of the column found in the pass before, until a pass finds
  // no more. A later column's sign must end within a space of the column it stands before.
  bool searching[kMaxAccidentalHeads];
  std::fill(searching, searching + count, true);
  int passOf[kMaxAccidentalHeads] = {};  // the pass, so the column, that found each head's sign
  for (int pass = 0; pass < count; ++pass) {
    bool any = false;
    for (int i = 0; i < count; ++i) {
      if (!searching[i] || taking[i]) continue;
      ShortRect h = heads[i];
      h.left = I16(front[i]);
      const int y = centre[i];
      const auto look = [&](const AccidentalMeasures& at) {
        const AccidentalAnswer tests[3] = {DoubleSharpTest(page, h, y, at, profile),
                                           SharpNaturalTest(page, h, y, at, profile), FlatTest(page, h, y, at, profile)};
        return ChooseAccidental(page, tests, profile);
      };
      AccidentalAnswer a = look(m);
      // Nothing within two spaces of a chord's head: its signs may stand a column further off.
      if (!a.code && pass == 0 && count > 1) {
        AccidentalMeasures further = m;
        further.reach = m.reach + 1;
        a = look(further);
      }
      // Not in the design: a column's signs stand close (LilyPond packs them a quarter space
      // apart), so two spaces in front of a column take in the strokes of the next one too, and a
      // flat's stem is no longer the only stroke crossing its head's row. Nothing found, a head
      // searching in front of a column looks again within a space, and there a flat's stem is the
      // stroke nearest the head (page 01's flats and naturals inside sixteenth chords were lost).
      // The bowl may then tuck under the column's sign. Measured, played F1 on the tuned copies:
      // 01 0.936 -> 0.987 (rot 0.903 -> 0.955, blur 0.910 -> 0.936), 42 0.913 -> 0.920 (200,
      // noise, blur as much), 51 0.973 -> 0.982 (each copy as much), 39_rot 0.963 -> 0.969; no
      // copy lower (clean 0.973 -> 0.975, degraded 0.918 -> 0.920).
      if (!a.code && pass > 0) {
        AccidentalMeasures near = m;
        near.reach = 1;
        near.nearest = true;
        a = look(near);
      }
      if (a.code && pass > 0 && a.rect.right + m.spacing < front[i]) a = AccidentalAnswer{};
      found[i] = a;
      passOf[i] = pass;
      taking[i] = a.code != 0;
      any |= taking[i];
    }
    if (!any && pass > 0) break;
    // Accidentals claimed twice, or found twice side by side, go to the nearer head.
    for (bool changed = true; changed;) {
      changed = false;
      for (int i = 0; i < count; ++i) {
        for (int j = i + 1; j < count; ++j) {
          if (!taking[i] || !taking[j]) continue;
          const ShortRect &a = found[i].rect, &b = found[j].rect;
          const bool overlapping = OverlapPermille(a, b) > 500 || OverlapPermille(b, a) > 500;
          const int hgap = std::max(a.left, b.left) - std::min(a.right, b.right);
          const int vshared = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
          // Side by side counts within a column only: engraved columns of naturals stand 4 pixels
          // apart, and the sign a later pass found further off is another one (LilyPond chords
          // kept one of their naturals; F1 as played, tuned pages 01 0.208 -> 0.247, 08 0.858 ->
          // 0.887, 42 0.784 -> 0.854, no page lower).
          const bool sideBySide = !overlapping && passOf[i] == passOf[j] && found[i].code == found[j].code && hgap <= 5 &&
                                  2 * vshared > std::min(a.bottom - a.top, b.bottom - b.top);
          if (!overlapping && !sideBySide) continue;
          const int di = std::abs(centre[i] - ClaimCentre(found[i], m.spacing));
          const int dj = std::abs(centre[j] - ClaimCentre(found[j], m.spacing));
          const bool iKeeps = di != dj ? di < dj : (!positions || positions[i] >= positions[j]);
          taking[iKeeps ? j : i] = false;
          changed = true;
        }
      }
    }
    // The column's left edge: where the heads still without a sign look next.
    int column = 0x7FFF;
    for (int i = 0; i < count; ++i)
      if (found[i].code) column = std::min<int>(column, found[i].rect.left);
    if (column == 0x7FFF) break;
    bool next = false;
    for (int i = 0; i < count; ++i) {
      if (taking[i]) continue;
      searching[i] = column < front[i];
      if (searching[i]) front[i] = column;
      next |= searching[i];
    }
    if (!next) break;
  }
  int any = 0;
  for (int i = 0; i < count; ++i) {
    if (taking[i]) {
      heads[i] = found[i].rect;
      codes[i] = found[i].code;
      any = 1;
    } else {
      codes[i] = 0;
    }
  }
  return any;
}
