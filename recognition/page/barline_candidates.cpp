#include <algorithm>
#include <cstdlib>

#include "recognition/page/barline_profiles.h"
#include "recognition/page/barlines.h"
#include "recognition/page/line_tracing.h"

using namespace barline_profiles;

namespace {

constexpr int kMaxBandRows = 2000;

// The window of candidate run k: x extent only (y set by the caller).
void CandidateColumns(const BarlineContext& c, int k, int b, int& x0, int& x1) {
  const int W = c.page.geometry.width, u = c.page.unit;
  const BarlineCandidateList& runs = c.runs;
  const int x = runs.x(k), w = runs.width(k);
  x0 = std::max(0, x - b / 2);
  if (k > 1) x0 = std::max(x0, runs.x(k - 1) + runs.width(k - 1));
  x1 = std::min(W, x + w + b / 2);
  if (k < runs.count()) x1 = std::min<int>(x1, runs.x(k + 1));
  if (x1 <= x0) {
    const int h = std::max(1, u / 2), oldLeft = x0;
    x0 = std::max(0, x1 - h);
    x1 = std::min(W, oldLeft + h);
  }
}

// The gap of a neighbouring candidate run within `distance` on either side.
bool NeighbourClose(const BarlineCandidateList& runs, int k, int distance, bool left) {
  if (left) return k > 1 && runs.x(k) - (runs.x(k - 1) + runs.width(k - 1)) < distance;
  return k < runs.count() && runs.x(k + 1) - (runs.x(k) + runs.width(k)) < distance;
}

// -1 no run near the centre (the lone form: 0), 0 a block or too wide, 2 thin, 4 thick.
int MeasureBandRunImpl(BarlineContext& c, const Prof& p, int level, bool lone, int& x, int& width) {
  const int u = c.page.unit;
  const int mid = (p.r.left + p.r.right) / 2;
  x = mid;
  width = 0;
  const int found = FindFromMiddle(p, level, p.r.left, p.r.right);
  if (found < 0) return lone ? 0 : -1;
  const int band = p.height();
  if (p.max < band / 2 + 4 * u) {
    const int wide = CountAtLeast(p, p.mean + u, p.r.left, p.r.right);
    const int strong = CountAtLeast(p, p.max - u / 2, p.r.left, p.r.right);
    if (wide - strong > u / 2) {
      x = found;
      width = wide;
      return 0;
    }
  }
  const int widen = c.page.dpi <= 192 ? (level * 15 / 16) / 16 : level * 15 / 16;
  int s = found, e = found + 1;
  Widen(p, widen, s, e);
  x = s;
  width = e - s;
  if (width < 2 * u) return 2;
  if (width >= 4 * u) return 0;
  const int full = CountAtLeast(p, band - 3 * u, s, e);
  if (std::abs(full - width) > u || 2 * full <= 3 * u) return 0;
  return 4;
}

int MeasureFullHeight(const Prof& p, int u, int level, int fullLevel, int& x, int& width, bool byWide) {
  const int quarter = p.width() / 4;
  const int found = FindFromMiddle(p, fullLevel - 2 * u, p.r.left + quarter, p.r.right - quarter);
  if (found < 0) return 0;
  int cs = found, ce = found + 1;
  Widen(p, fullLevel - 2 * u, cs, ce);
  int ws = cs, we = ce;
  Widen(p, level, ws, we);
  const int core = ce - cs, wide = we - ws;
  if (wide - core >= u + u / 2) return 0;
  const int w = byWide ? wide : (core + wide) / 2;
  x = cs;
  width = w;
  return w < 2 * u ? 2 : w < 4 * u ? 4 : 0;
}

// Minimum column count of a strip (0 for an empty one).
int StripMinimum(BarlineProfileBuffer& c, int x0, int y0, int x1, int y1, int slot) {
  const Prof p = Columns(c, Clamp(c, x0, y0, x1, y1), slot);
  return p.ok() ? p.min : 0;
}

// Side-strip comparison shared by the head test and the end-line test: -1 a solid mass on one
// side, 0 rejected, 1 passed.
struct SideMinima {
  int big = 0, small = 0;
  int difference() const { return big - small; }
};

SideMinima Sides(BarlineProfileBuffer& c, int x0, int x1, int y0, int y1, int width) {
  const int a = StripMinimum(c, x0 - width, y0, x0, y1, kSide1);
  const int b = StripMinimum(c, x1, y0, x1 + width, y1, kSide2);
  return {std::max(a, b), std::min(a, b)};
}

// A note head at one end of a line that crosses a lone staff: beyond an outer line (the l rows
// past y1 or y5, from `inner`) the line's own columns run on at least l / 3 and a strip 2u wide
// beside them is black at least l / 2 in every column. The line is then the stem of a note
// hanging below the staff or sitting on its top line whose beam lies at the staff's other edge.
bool HeadAtLineEnd(BarlineProfileBuffer& c, int mx, int mw, int inner, int outer, int u, int l) {
  const int a = std::min(inner, outer), z = std::max(inner, outer);
  const Prof own = Columns(c, Clamp(c, mx, a, mx + mw, z), kSide3);
  // The stem of a head sitting on an outer line joins the head's curved edge: at 200 dpi (l 14)
  // its two columns ran on 5 and 4 rows beyond the line, short of the rule's first bound l / 2 = 7,
  // and the stem was kept as a barline (page 13_200 once its 1-pixel barline was found: played F1
  // .422 -> .963). A third of a space counts it; of all candidates on the tuned page copies only
  // that stem changes verdict.
  if (!own.ok() || 3 * own.max < l) return false;
  const SideMinima m = Sides(c, mx, mx + mw, a, z, 2 * u);
  return 2 * m.big >= l;
}

// A note head in an outer space of the staff at one end of a line: over that space's rows (the
// l - u rows around `centre` between the lines) every column of a strip 2u wide beside the line
// holds ink on two rows or more (a hollow head's outline above and below its slit), the strip on
// the other side less than half of that, and over the middle spaces the head's strip no more than
// the staff line crossing it.
bool HeadInOuterSpace(BarlineProfileBuffer& c, int mx, int mw, int centre, int y1, int y5, int u, int l) {
  const int h = std::max(1, (l - u) / 2);
  int endMin[2] = {0, 0}, midMin[2] = {0, 0};
  for (const int side : {0, 1}) {
    const int x0 = side == 0 ? mx - 2 * u : mx + mw, x1 = side == 0 ? mx : mx + mw + 2 * u;
    const Prof end = Columns(c, Clamp(c, x0, centre - h, x1, centre + h), kSide1);
    const Prof middle = Columns(c, Clamp(c, x0, y1 + l + u, x1, y5 - l - u), kSide2);
    endMin[side] = end.ok() ? end.min : 0;
    midMin[side] = middle.ok() ? middle.min : 0;
  }
  const int head = endMin[0] >= endMin[1] ? 0 : 1, other = 1 - head;
  return endMin[head] >= 2 && 2 * endMin[other] < endMin[head] && midMin[head] <= u;
}

// The longest run of rows of r in each of which some column of r holds ink: the height of a line
// over its own columns however its ink steps between them. Not in the design, whose lone-staff
// test traces the line from its longest single-column run and bridges one gap shorter than half a
// space at each end: impulse noise cuts a 4-pixel barline with a diagonal chain of 3 white pixels
// that breaks every column at a different row, the trace stops at the chain, and the barline was
// refused (an abcm2ps melody page's noisy copy lost its 6th barline and two measures merged).
// A row wholly white still ends the line, so a stem and a head or flag beyond it do not join up.
// Measured: played F1 of that copy 0.500 -> 0.944; no other copy of the fresh or tuned pages moved.
int LongestInkedRows(BarlineProfileBuffer& c, const ShortRect& r) {
  const Prof rows = Rows(c, r);
  if (!rows.ok()) return 0;
  int best = 0, run = 0;
  for (int i = 0; i < rows.height(); ++i) {
    run = rows.v[i] > 0 ? run + 1 : 0;
    best = std::max(best, run);
  }
  return best;
}

// The least ink of a row of r once its `skip` emptiest rows are passed (0 for fewer rows): the
// width a line keeps in every row however its ink steps between columns.
int LeastRowInk(BarlineProfileBuffer& c, const ShortRect& r, int skip) {
  const Prof rows = Rows(c, r);
  const int n = rows.ok() ? std::min(rows.height(), kMaxBandRows) : 0;
  if (n <= skip) return 0;
  int16_t sorted[kMaxBandRows];
  std::copy(rows.v, rows.v + n, sorted);
  std::nth_element(sorted, sorted + skip, sorted + n);
  return sorted[skip];
}

// The shared candidate classification; lone selects the test for staves standing alone.
int ClassifyCandidate(BarlineContext& c, int k, int j, int b, BarlineEntry& e, bool lone) {
  const RecognitionPage& page = c.page;
  const StaffRecord& s = Current(c);
  const int u = page.unit, l = s.spacing, T = s.barThreshold, H = page.geometry.height;
  const int leftEnd = s.leftX;
  const int x = c.runs.x(k);
  int y1, y5;
  LinesAt(s, x, y1, y5);
  int wx0, wx1;
  CandidateColumns(c, k, b, wx0, wx1);
  const BarlineEntry* row = c.bars.row(page.staffList->current);
  const int top = std::max(0, y1 - u), bottom = std::min(H, y5 + u);

  // Through the whole staff.
  if (x > leftEnd + 4 * b) {
    const Prof inside = Columns(c, Clamp(c, wx0, y1, wx1, y5), kSide1);
    const int L = inside.max;
    const Prof outer = Columns(c, Clamp(c, wx0, y1 - b, wx1, y5 + b));
    const int N = outer.height();
    if (std::abs(outer.max - N) <= u + u / 2 && std::abs(L - (N - 2 * u)) <= u) {
      int mx = 0, mw = 0;
      const int kind = MeasureFullHeight(outer, u, std::max(T + T / 4, outer.mean), N, mx, mw, false);
      if (kind != 0) {
        e.left = I16(mx);
        e.right = I16(mx + mw);
        e.top = I16(top);
        e.bottom = I16(bottom);
        if (j > 1 && std::abs(mx - row[j - 1].left) < u) return 0;
        e.kind = I16(kind);
        return kind;
      }
    }
  }

  // Band test.
  if (bottom - top >= kMaxBandRows) return 0;
  const Prof band = Columns(c, Clamp(c, wx0, top, wx1, bottom));
  if (!band.ok()) return 0;
  int N = 2 * T - T / 4 + (l < T ? u / 2 : 0);
  if (page.dpi > 192) N = std::max(N, 2 * l);
  int mx = 0, mw = 0;
  int kind = MeasureBandRunImpl(c, band, N, lone, mx, mw);
  if (kind < 0) return 0;
  const int K = band.max;
  if (lone && kind != 0) {
    POINT a{}, z{};
    const ShortRect own = Clamp(c, mx, top, mx + std::max(mw, 1), bottom);
    TraceVerticalLine(page, own, l / 2, a, z, nullptr);
    if (z.y - a.y < 4 * l - l / 2 && LongestInkedRows(c, own) < 4 * l - l / 2) kind = 0;
  }
  e.left = I16(mx);
  e.right = I16(mx + mw);
  e.top = I16(top);
  e.bottom = I16(top + K);
  e.kind = I16(kind);
  if (mx - 4 * u < leftEnd) {
    if (lone) {
      if (mx - 2 * u < leftEnd) {
        if (kind == 0) return 0;
        if (mw >= 4 * u) kind = 4;
      }
    } else {
      kind = mw < std::max(T / 2, 2 * u) ? 2 : 4;
      if (mx - 2 * u < leftEnd && K < T + 2 * l) kind = 1;
    }
    e.kind = I16(kind);
    if (kind == 1) return 1;
  }
  if (kind == 0) return 0;
  if (2 * K < 2 * T + 3 * l) {
    e.kind = I16(kind == 2 ? 1 : 0);
    return e.kind;
  }
  const int bh = band.height();
  if (K < bh / 2 - bh / 8) return 0;
  if (mx > leftEnd + l / 2 && mx < leftEnd + 2 * l) return 0;
  const int x0 = mx - u, x1 = mx + mw + (u > 3 ? u / 2 : 2);
  if (EveryRowBlack(c, Clamp(c, x0, y1 - 8 * u, x1, y1 + u)) || EveryRowBlack(c, Clamp(c, x0, y5 - u, x1, y5 + 8 * u)))
    return 0;
  if (page.dpi <= 192) return kind;

  // Nothing tall right above or below the staff over the line's columns.
  for (const ShortRect& r : {Clamp(c, mx, y1 - l - u, mx + mw, y1 - 1), Clamp(c, mx, y5 + 2, mx + mw, y5 + l + u + 1)}) {
    const Prof p = Columns(c, r, kSide3);
    if (p.ok() && p.height() - p.max <= u) return 0;
  }
  const int sy0 = y1 - (u + 1) / 2, sy1 = y5 + (u + 1) / 2;
  const int leftMin = StripMinimum(c, mx - 2 * u, sy0, mx, sy1, kSide1);
  const int rightMin = StripMinimum(c, mx + mw, sy0, mx + mw + 2 * u, sy1, kSide2);
  if (lone) {
    const int limit = T + T / 2;
    if (leftMin > limit || rightMin > limit) return 0;
    if (IsHeadBesideLine(c, s, Clamp(c, mx, top, mx + mw, bottom), b) < 1) return 0;
    // Not in the design, whose side strips end at the outer lines: a stem whose head lies just
    // beyond the staff and whose beam touches its other edge passed every test above as a
    // barline and cut its measure in two. Barlines of lone staves showed no black in the l rows
    // beyond their outer lines; the stems ran on 9 to 16 pixels there beside a head or beam black
    // 10 to 16 pixels in every column of its strip (l 14 to 25). On the tuned clean pages this
    // refuses 12 candidates, all stems: played F1 of page 01 0.247 -> 0.936, 30 0.167 -> 0.899,
    // 13 0.269 -> 0.637, 29 0.627 -> 0.807.
    if (HeadAtLineEnd(c, mx, mw, sy0, y1 - l, u, l) || HeadAtLineEnd(c, mx, mw, sy1, y5 + l, u, l)) return 0;
    // Not in the design either: a stem from a head in an outer space to the far outer line (a
    // half note in the top space, stem down, at 200 dpi: 44 rows from line to line, 2 pixels
    // wide, its hollow head touching it) spans the staff exactly as a barline does and passed
    // every test above; the measure was cut in two and every later one of the staff slipped.
    // Measured, played F1: 116_200 .474 -> .874, 122_200 .958 -> .972, 122 .986 -> 1.000,
    // 122_rot .986 -> 1.000, 53_200 .915 -> .919; no other tuned or fresh copy moves.
    if (HeadInOuterSpace(c, mx, mw, y1 + l / 2, y1, y5, u, l) || HeadInOuterSpace(c, mx, mw, y5 - l / 2, y1, y5, u, l)) return 0;
  } else {
    const int usual = std::max((4 * l + 3) / 5, (6 * T + 3) / 5), close = std::max(T, l);
    const bool nearLeft = NeighbourClose(c.runs, k, u + u / 2, true);
    const bool nearRight = NeighbourClose(c.runs, k, u + u / 2, false);
    if (leftMin > (nearLeft ? close : usual) || rightMin > (nearRight ? close : usual)) return 0;
    if (nearLeft != nearRight) {
      const int d = std::abs(leftMin - rightMin);
      if (d >= l || d < u) return 0;
    }
  }

  // The line's own ends: its upper and lower quarters.
  const int q = bh / 4;
  int spans = 0;
  for (const ShortRect& r : {Clamp(c, mx - u / 2, top, mx + mw + u / 2, top + q),
                          Clamp(c, mx - u / 2, bottom - q, mx + mw + u / 2, bottom)}) {
    const Prof p = Columns(c, r, kSide3);
    const int span = CountAtLeast(p, p.height() - 2 * u, p.r.left, p.r.right);
    if (!(p.max >= p.height() - 2 * u || span >= u)) return 0;
    // A line that steps a column sideways within the quarter (a page turned back by shears) is
    // full over fewer columns than it is wide: each end counts as wide as its narrowest row, the 2u
    // rows the columns may miss passed, up to the line's width. Not in the design, which counts
    // only full columns: verovio's 3-pixel barlines on the turned page 27 stepped once in the upper
    // quarter and twice in the lower, spanned 2 + 1 < u = 4 and were refused, and three whole-note
    // measures merged into one. Measured over every candidate of the tuned and fresh page copies:
    // only those three change verdict; played F1 of 27_rot 0.843 -> 0.966, no other copy changed.
    spans += std::max(span, std::min(LeastRowInk(c, r, 2 * u), mw));
  }
  // Not in the design, which asks u columns in all: a line one pixel wide (the 200-dpi copies of
  // verovio pages, u 3) is full over its whole width at both ends and spans 2. The ends now need
  // u columns or the line's own width at both ends, whichever is fewer. Measured on the tuned
  // pages: 6 barlines of 200-dpi copies refused for spans 2 (width 1) are kept, no other candidate
  // changes (the lines refused on rotated copies are 3 wide, spans 3 < u 4); played F1 34_200
  // .237 -> .888, 43_200 .521 -> .845, 31_200 .496 -> .850, 49_200 .725 -> 1.000.
  return spans >= std::min(u, 2 * mw) ? kind : 0;
}

// One end of a traced line: 1 when it does not run on beyond the staff on that side.
int BarlineEnds(BarlineContext& c, const ShortRect& r, bool atTop) {
  const RecognitionPage& page = c.page;
  const StaffRecord& s = Current(c);
  const int u = page.unit, l = s.spacing;
  const int sign = atTop ? -1 : 1;
  const int edge = atTop ? r.top : r.bottom;
  // Rows [edge + sign * a, edge + sign * b) as a rectangle.
  auto beyond = [&](int x0, int x1, int a, int b) {
    const int p = edge + sign * a, q = edge + sign * b;
    return Clamp(c, x0, std::min(p, q), x1, std::max(p, q));
  };
  const int linkFlag = atTop ? 8 : 4;  // linked on the far side of this end
  const int otherFlag = atTop ? 4 : 8;
  (void)linkFlag;
  int outcome = 0;
  bool runsOn = false;
  if (page.dpi <= 192) {
    const bool rowsBlack = EveryRowBlack(c, beyond(r.left - l, r.right + l, 0, 2 * u));
    const Prof p = Columns(c, beyond(r.left - u, r.right + u, u, 2 * l + u));
    return rowsBlack && p.ok() && p.max > p.height() / 4 ? 0 : 1;
  }
  runsOn = true;
  for (const int reach : {l, 2 * l + u, 4 * l + u}) {
    const Prof p = Columns(c, beyond(r.left - u, r.right + u, reach == l ? 0 : u, reach));
    if (!(p.ok() && 2 * p.max > p.height())) {
      runsOn = false;
      break;
    }
  }
  if (runsOn) {
    const int p = edge - 2 * u, q = edge + 2 * u;
    runsOn = EveryRowBlack(c, Clamp(c, r.left - l, p, r.right + l, q));
  }
  if (!runsOn) {
    if (!(s.barlineFlags & otherFlag)) return 1;
    // The line reaches on into the gap on the other side.
    const int far = atTop ? r.bottom : r.top;
    const int a = far - sign * l, b = far - sign * 3 * l;
    const Prof p = Columns(c, Clamp(c, r.left, std::min(a, b), r.right, std::max(a, b)));
    const int h = p.height();
    if (p.ok() && p.max >= h - h / 8 - h / 4) return 1;
  }
  const int mid = (r.left + r.right) / 2;
  const int a = StripMinimum(c, r.left - 2 * u, r.top - l / 2, mid, r.bottom + l / 2, kSide1);
  const int b = StripMinimum(c, mid, r.top - l / 2, r.right + 2 * u, r.bottom + l / 2, kSide2);
  if (std::abs(a - b) <= 4 * u) {
    const int far = atTop ? r.bottom : r.top;
    const int p0 = far + sign * u, p1 = far - sign * 4 * l;
    const Prof p = Columns(c, Clamp(c, r.left - u, std::min(p0, p1), r.right + u, std::max(p0, p1)));
    const int h = p.height();
    if (p.ok() && p.max >= h - h / 16) return 1;
  }
  return outcome;
}

}  // namespace

int IsWavyBarlineCandidate(const RecognitionPage& page, const ShortRect& r) {
  return page.wavyTest ? page.wavyTest->IsWavyBarlineCandidate(page, r) : 0;
}

int ClassifyBarlineCandidate(BarlineContext& c, int run, int entryIndex, int level, BarlineEntry& entry) {
  return ClassifyCandidate(c, run, entryIndex, level, entry, false);
}

int ClassifyLoneStaffCandidate(BarlineContext& c, int run, int entryIndex, int level, BarlineEntry& entry) {
  return ClassifyCandidate(c, run, entryIndex, level, entry, true);
}

int MeasureFullHeightRun(BarlineContext& c, const ShortRect& r, int level, int fullLevel, int& x, int& width) {
  const Prof p = Columns(c, r);
  if (!p.ok()) return 0;
  return MeasureFullHeight(p, c.page.unit, level, fullLevel, x, width, false);
}

int BarlineEndsInGap(BarlineContext& c, const ShortRect& r, int level, int fullLevel) {
  const Prof p = Columns(c, r, kSide3);
  if (!p.ok()) return 0;
  int x = 0, w = 0;
  return MeasureFullHeight(p, c.page.unit, level, fullLevel, x, w, true);
}

int MeasureCentreRun(BarlineContext& c, const ShortRect& r, int level, int& x, int& width) {
  const int u = c.page.unit;
  const Prof p = Columns(c, r);
  x = (r.left + r.right) / 2;
  width = 0;
  if (!p.ok()) return 0;
  const int found = FindFromMiddle(p, level, p.r.left, p.r.right);
  if (found < 0) return 0;
  int s = found, e = found + 1;
  Widen(p, level, s, e);
  if (c.page.dpi <= 192) Widen(p, level * 15 / 16, s, e);
  x = s;
  width = e - s;
  const int g = u <= 1 ? 4 : 2 * u;
  if (width <= g) return 2;
  if (width > std::max(u, 3) + 2 * g) return 32;
  return 4;
}

int ClassifyGapPiece(BarlineContext& c, int k, int /*entryIndex*/, int spacing, BarlineEntry& e) {
  const RecognitionPage& page = c.page;
  const StaffList& list = *page.staffList;
  const int i = list.current;
  if (i < 1) return 0;
  const StaffRecord& lower = list.staves[i];
  const StaffRecord& upper = list.staves[i - 1];
  const int u = page.unit;
  const int x = c.runs.x(k), w = c.runs.width(k);
  int a1, a5, b1, b5;
  LinesAt(upper, x, a1, a5);
  LinesAt(lower, x, b1, b5);
  int wx0, wx1;
  CandidateColumns(c, k, spacing, wx0, wx1);
  const ShortRect gap = Clamp(c, wx0, a5 + u, wx1, b1 - u);
  if (gap.bottom - gap.top < 2 || gap.bottom - gap.top >= kMaxBandRows) return 0;
  const bool alone = !NeighbourClose(c.runs, k, 3, true) && !NeighbourClose(c.runs, k, 3, false);
  if (alone && IsEndLinePiece(c, lower, gap, (upper.spacing + lower.spacing) / 2) < 1) return 0;
  const Prof p = Columns(c, gap);
  if (!p.ok()) return 0;
  if (IsWavyBarlineCandidate(page, Clamp(c, x, gap.top, x + w, gap.bottom)) != 0) return 0;
  const int C = p.max, gh = gap.bottom - gap.top;
  e.left = I16(x);
  e.top = gap.top;
  e.right = I16(x + w);
  e.bottom = I16(gap.top + C);
  e.kind = 0;
  int kind = 0;
  const int g = std::max(4, 2 * u);
  // Columns around the run above `level`, counted outward from it.
  auto around = [&](int level) {
    int s = x, t = x + w;
    s = std::max<int>(s, p.r.left);
    t = std::min<int>(t, p.r.right);
    while (s > p.r.left && p.at(s - 1) > level) --s;
    while (t < p.r.right && p.at(t) > level) ++t;
    return t - s;
  };
  if (4 * C < gh) kind = 0;
  else if (2 * p.min > C) kind = 0;
  else if (2 * p.min < p.mean && 4 * p.mean > 3 * C) kind = 0;
  else if (page.dpi > 192 && 8 * C < 5 * gh) kind = 0;
  else if (4 * C > 3 * gh) {
    const int n = around(C / 2);
    kind = n <= g ? 2 : n > std::max(3, u) + 2 * g ? 0 : 4;
  } else if (C >= 6 * u) {
    // A shorter piece: thin or thick by its strong core, and whether its wider part agrees.
    const int strong = around(C / 2), wide = around(2 * u);
    if (strong <= g) kind = wide <= g ? 1 : 5;
    else kind = wide - strong <= u ? 3 : 6;
  }
  e.kind = I16(kind);
  return kind;
}

int IsEndLinePiece(BarlineProfileBuffer& c, const StaffRecord& s, const ShortRect& window, int level) {
  (void)level;
  const int u = c.page.unit, l = s.spacing, T = s.barThreshold;
  const Prof p = Columns(c, window);
  if (!p.ok()) return 0;
  const int found = FindFromMiddle(p, p.max, p.r.left, p.r.right);
  if (found < 0) return 0;
  int ps = found, pe = found + 1;
  Widen(p, (p.max + p.mean) / 2, ps, pe);
  const int centre = (ps + pe) / 2;
  const int leftEnd = s.leftX, rightEnd = s.rightX;
  for (const int x : {ps, pe, centre})
    if (2 * std::abs(x - rightEnd) <= 5 * u || 2 * std::abs(x - leftEnd) <= 3 * u) return 1;
  const int y0 = window.top + u, y1 = window.bottom - u;
  const SideMinima m = Sides(c, ps, pe, y0, y1, 2 * u);
  const int d = m.difference();
  if (m.big > std::max(T, l) + u && d > (u + 1) / 2) return -1;
  if (d >= std::max(m.small, u) && 2 * d > 3 * u && m.big > l - d / 4 - u) return 0;
  const int half = (window.top + window.bottom) / 2;
  for (const auto& [a, b] : {std::pair<int, int>{window.top, half}, std::pair<int, int>{half, window.bottom}}) {
    const SideMinima h = Sides(c, ps, pe, a, b, 4 * u);
    const Prof own = Columns(c, Clamp(c, ps, a, pe, b), kSide3);
    if (h.difference() > l / 2 || own.max <= h.big + l / 2) return 0;
  }
  return 1;
}

int IsHeadBesideLine(BarlineContext& c, const StaffRecord& s, const ShortRect& r, int /*level*/) {
  const int u = c.page.unit, T = s.barThreshold;
  auto judge = [&](const SideMinima& m) {
    const int d = m.difference();
    if (m.big > T) {
      if (2 * m.big < 3 * T) return -2;
      if (d < u) return -1;
    }
    if (2 * d > 3 * u && m.big > T - d / 4 - u) return 0;
    return 1;
  };
  const SideMinima m = Sides(c, r.left, r.right, r.top + u, r.bottom - u, 2 * u);
  if (m.big > T && (2 * m.big < 3 * T || m.difference() < u)) return judge(m);
  if (m.difference() >= u && std::abs(r.right - s.rightX) <= 2 * u) {
    // The line against its surroundings (the staff's end on one side).
    const Prof own = Columns(c, Clamp(c, r.left - 2 * u, r.top, r.right + 2 * u, r.bottom), kSide3);
    return 2 * own.max > 2 * own.mean + 3 * T ? 1 : 0;
  }
  if (judge(m) < 1) return 0;
  const int half = (r.top + r.bottom) / 2;
  for (const auto& [a, b] : {std::pair<int, int>{r.top + u, half}, std::pair<int, int>{half, r.bottom - u}}) {
    const int verdict = judge(Sides(c, r.left, r.right, a, b, u));
    if (verdict < 1) return verdict;
  }
  return 1;
}

int IsStemNotBarline(BarlineContext& c, const StaffRecord& s, const ShortRect& r, int level) {
  const int u = c.page.unit;
  const int x0 = r.left - u, x1 = r.right + (u > 3 ? u / 2 : 2);
  if (EveryRowBlack(c, Clamp(c, x0, r.top - 8 * u, x1, r.top + u)) ||
      EveryRowBlack(c, Clamp(c, x0, r.bottom - u, x1, r.bottom + 8 * u)))
    return -1;
  if (c.page.dpi <= 192) return 1;
  const SideMinima m = Sides(c, r.left, r.right, r.top + u, r.bottom - u, 2 * u);
  if (m.difference() > u) {
    const int verdict = IsHeadBesideLine(c, s, r, level);
    return verdict < 1 ? verdict : kBarThin;
  }
  const int q = (r.bottom - r.top) / 4;
  for (const auto& [a, b] : {std::pair<int, int>{r.top, r.top + q}, std::pair<int, int>{r.bottom - q, r.bottom}}) {
    const Prof p = Columns(c, Clamp(c, r.left, a, r.right, b), kSide3);
    if (!p.ok() || p.max < std::min(u, p.height())) return 0;
  }
  return kBarThin;
}

int BarlineEndsAtTop(BarlineContext& c, const ShortRect& r) { return BarlineEnds(c, r, true); }
int BarlineEndsAtBottom(BarlineContext& c, const ShortRect& r) { return BarlineEnds(c, r, false); }
