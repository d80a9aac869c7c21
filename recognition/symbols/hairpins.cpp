// Crescendo and decrescendo hairpins: the seed is a piece of the upper arm, traced down to the apex;
// the lower arm is found at the apex; both arms are checked column by column.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "recognition/page/recognition_page.h"
#include "recognition/page/staff_list.h"
#include "recognition/symbols/line_localizer.h"

namespace {

double hpLength(const LineSegment& s) { return std::hypot(double(s.x1 - s.x0), double(s.y1 - s.y0)); }

bool hpSameBox(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The walk of the shape checks over the box, from the wide side to the apex.
bool hpCheckShape(const CLineCandidate& c, const CLineLocalizer& loc, bool crescendo) {
  const RECT& b = c.box;
  const int width = b.right - b.left;
  if (width <= 0) return false;
  // The record stores its arms in an order that depends on the kind: upper first for a crescendo,
  // lower first for a decrescendo. hpAccept fills it that way, so the two places must change
  // together.
  const LineSegment& up = crescendo ? c.first : c.second;
  const LineSegment& low = crescendo ? c.second : c.first;
  const int t = loc.T(), hw = loc.HeadWidth();
  const bool longBox = width > 3 * hw;
  bool clean = false;
  int darkRun = 0, darkTotal = 0, gapRun = 0, gapTotal = 0, walked = 0;
  const int step = crescendo ? -1 : 1;
  int i = crescendo ? b.right : b.left;
  auto inside = [&](int x) { return x >= b.left && x <= b.right; };
  for (; inside(i); i += step) {
    const int yu = up.YAt(i), yl = low.YAt(i), mid = (yu + yl) / 2;
    int s = mid, e = 0;
    const bool black = loc.ColumnRun(s, e, i) == 0;
    // Once a column has shown a free gap, black at the middle between close arms counts as the
    // arms merging near the apex and ends the walk, so it is not held against the shape. With T()
    // = 10, arms 6 apart stop it and arms 7 apart do not.
    if (black && clean && longBox && (yl - yu) <= 2.0 / 3.0 * t) break;
    ++walked;
    if (black) {
      gapTotal += gapRun;
      gapRun = 0;
      if (++darkRun > hw) return false;
    } else {
      darkTotal += darkRun;
      darkRun = 0;
      // The white run through the middle must stop at both arms, give or take half of T(); a
      // longer one means an arm has no ink here. Clean columns do not reset gapRun, only a black
      // one does.
      if (s >= yu - t / 2 && e <= yl + t / 2) {
        clean = true;
      } else if (++gapRun > hw) {
        return false;
      }
    }
  }
  // The runs still open at the end of the walk are added to the totals. With 100 columns walked,
  // 30 bad ones pass for a crescendo but refuse a decrescendo.
  if (walked > 0 && double(darkTotal + gapTotal + darkRun + gapRun) / walked > (crescendo ? 0.45 : 0.25)) return false;
  while (inside(i) && low.YAt(i) - up.YAt(i) >= 1) i += step;
  // Columns left between the place where the fitted arms meet and the apex side of the box. For a
  // width of 100, a rest of 30 refuses a crescendo and passes a decrescendo.
  const int rest = crescendo ? i - b.left : b.right - i;
  return double(std::max(0, rest)) / width <= (crescendo ? 0.25 : 0.35);
}

}  // namespace

bool CLineCandidate::CheckCrescendoShape(const CLineLocalizer& localizer) const {
  return hpCheckShape(*this, localizer, true);
}

bool CLineCandidate::CheckDecrescendoShape(const CLineLocalizer& localizer) const {
  return hpCheckShape(*this, localizer, false);
}

// The result is inverted: true means the box touches a staff or its margin and must be refused,
// false means it lies clear and `stave` is set. On true, `stave` may already have been changed.
bool CLineCandidate::AssignHairpinStave(const CLineLocalizer& localizer, int s, int staveCount) {
  const CLocalizerBase& p = localizer.StaveParams(s);
  const int margin = static_cast<int>(0.1 * p.S());
  const int xm = (box.left + box.right) / 2;
  const int centre = (box.top + box.bottom) / 2;
  const int bottomLine = CLineLocalizer::BottomLineAt(p, xm);
  if (box.bottom > bottomLine) {
    if (bottomLine + margin >= box.top) return true;
    stave = s;
    if (s < staveCount - 1) {
      const int next = CLineLocalizer::TopLineAt(localizer.StaveParams(s + 1), xm) - margin;
      if (box.bottom >= next) return true;
      // A tie goes to the stave below. With the bottom line at 200, the next top line at 300 and a
      // margin of 2, a centre of 250 is 48 from both limits and gets s + 1.
      if (std::abs(centre - (bottomLine + margin)) >= std::abs(centre - next)) stave = s + 1;
    }
    return false;
  }
  const int upper = CLineLocalizer::TopLineAt(p, xm) - margin;
  if (box.bottom >= upper) return true;
  stave = s;
  if (s > 0) {
    const int previous = CLineLocalizer::BottomLineAt(localizer.StaveParams(s - 1), xm) + margin;
    if (previous >= box.top) return true;
    // The strict comparison keeps a tie on the current stave, which here is again the lower of the
    // two.
    if (std::abs(centre - previous) < std::abs(centre - upper)) stave = s - 1;
  }
  return false;
}

// Follows the line downward row by row, keeping to the left end of its ink. `point` moves with
// each accepted row, even when the result is false, so callers pass a copy.
bool CLineLocalizer::TraceLineLeftEnd(POINT* point, const POINT& other) const {
  const int tol = static_cast<int>(0.2 * HeadWidth());
  int y = point->y;
  int start = point->x, end = 0;
  if (RowRun(start, end, y)) return false;
  int count = 0, anchorStart = 0, anchorEnd = 0;
  while (y + 1 < page->geometry.height) {
    const int ny = y + 1;
    int a = start, b = 0;
    if (RowRun(a, b, ny) == 0) {
      // A white gap narrower than the tolerance is bridged, so a small break in the ink does not
      // end the trace.
      int gapStart = a - 1, gapEnd = 0;
      if (a > 0 && RowRun(gapStart, gapEnd, ny) == 1 && gapStart > 0 && a - gapStart < tol) {
        int pa = gapStart - 1, pb = 0;
        if (RowRun(pa, pb, ny) == 0) a = pa;
      }
    } else {
      // The row is white below the old left end: the trace goes on only if ink begins less than
      // the tolerance further right.
      if (b >= page->geometry.width || b - start >= tol) break;
      a = b;
      RowRun(a, b, ny);
    }
    // A slanted arm shifts both run ends from row to row; a run with an end that stays put
    // suggests a steep stroke, such as a stem.
    const bool still = std::abs(b - end) <= tol || std::abs(a - start) <= tol;
    if (!still) {
      count = 0;
    } else if (count == 0) {
      anchorStart = start;
      anchorEnd = end;
      count = 1;
    } else if (std::abs(b - anchorEnd) <= tol || std::abs(a - anchorStart) <= tol) {
      ++count;
      // A narrow run with both ends at the anchor is refused at once, a wider one after too many
      // still rows: with T() = 10, at the seventh.
      if ((b - a < 2 * tol && std::abs(a - anchorStart) <= tol && std::abs(b - anchorEnd) <= tol) ||
          count > 0.6 * T())
        return false;
    } else {
      count = 0;
    }
    start = a;
    end = b;
    y = ny;
    *point = POINT{a, ny};
  }
  // True only if the trace ended below `other`, which callers place on the starting row.
  return point->y > other.y;
}

// Mirror of the left trace, following the right end downward. Run ends are exclusive, so `point`
// holds b - 1, the last ink pixel.
bool CLineLocalizer::TraceLineRightEnd(const POINT& other, POINT* point) const {
  const int tol = static_cast<int>(0.2 * HeadWidth());
  int y = point->y;
  int a0 = point->x, end = 0;
  if (RowRun(a0, end, y)) return false;
  // `other.x` serves as the left end of the first run in the stillness test.
  int start = other.x;
  int count = 0, anchor = 0;
  while (y + 1 < page->geometry.height) {
    const int ny = y + 1;
    int a = end - 1, b = 0;
    if (RowRun(a, b, ny) == 0) {
      int gapStart = b, gapEnd = 0;
      if (b < page->geometry.width && RowRun(gapStart, gapEnd, ny) == 1 && gapEnd < page->geometry.width &&
          gapEnd - b < tol) {
        int na = gapEnd, nb = 0;
        if (RowRun(na, nb, ny) == 0) b = nb;
      }
    } else {
      if (a <= 0 || end - a + 1 >= tol) break;
      const int left = a - 1;
      a = left;
      RowRun(a, b, ny);
    }
    const bool still = std::abs(b - end) <= tol || std::abs(a - start) <= tol;
    if (!still) {
      count = 0;
    } else if (count == 0) {
      anchor = start;
      count = 1;
    } else if (std::abs(b - anchor) <= tol || std::abs(a - anchor) <= tol) {
      if (++count > T() / 2) return false;
    } else {
      count = 0;
    }
    start = a;
    end = b;
    y = ny;
    *point = POINT{b - 1, ny};
  }
  return point->y > other.y;
}

namespace {

// The lower arm from the rows of the vertical run through the apex that lie within 0.8 beam
// thickness of it: the trace that reaches farthest right (or left). `runEnd` gets the run's end.
bool hpLowerFromApex(const CLineLocalizer& l, int ax, int ay, bool rightward, LineSegment* lower, int* runEnd) {
  int vs = ay, ve = ay + 1;
  // With no ink at the apex, only its own row is tried.
  if (l.ColumnRun(vs, ve, ax) != 0) vs = ay, ve = ay + 1;
  *runEnd = ve;
  int best = -1;
  for (int r = vs; r < ve; ++r) {
    if (std::abs(ay - r) > 0.8 * l.T()) {
      if (r < ay) continue;
      break;
    }
    int a = ax, b = 0;
    if (l.RowRun(a, b, r) != 0) continue;
    POINT q = rightward ? POINT{b - 1, r} : POINT{a, r};
    const bool traced = rightward ? l.TraceLineRightEnd(POINT{ax, r}, &q) : l.TraceLineLeftEnd(&q, POINT{a, r});
    const int reach = rightward ? q.x - ax : ax - q.x;
    // The strict comparison leaves equal reaches to the topmost row.
    if (traced && reach > best) {
      best = reach;
      *lower = rightward ? LineSegment{ax, r, q.x, q.y} : LineSegment{q.x, q.y, ax, r};
    }
  }
  return best >= 0;
}

// Length balance, stave assignment and the shape check of a hairpin; null when rejected.
std::unique_ptr<CLineCandidate> hpAccept(CLineLocalizer& l, const RECT& box, LineSegment upper, LineSegment lower,
                                         int kind) {
  auto c = std::make_unique<CLineCandidate>();
  c->box = box;
  // AssignHairpinStave returns true for a refusal, hence the null.
  if (c->AssignHairpinStave(l, l.currentStave, l.staveCount)) return nullptr;
  upper.length = hpLength(upper);
  lower.length = hpLength(lower);
  const double m = std::min(upper.length, lower.length);
  // With a head width of 20, arms of 100 and 138 pass, while 100 and 142 are refused because the
  // allowance is 40.
  if (std::abs(upper.length - lower.length) > std::max(double(l.HeadWidth()), 0.4 * m)) return nullptr;
  c->kind = kind;
  const bool crescendo = kind == line_kind::kCrescendo;
  c->first = crescendo ? upper : lower;
  c->second = crescendo ? lower : upper;
  if (!(crescendo ? c->CheckCrescendoShape(l) : c->CheckDecrescendoShape(l))) return nullptr;
  return c;
}

}  // namespace

bool CLineLocalizer::FindCrescendo(RECT* seed) {
  const int x0 = seed->left, x1 = seed->right, y = seed->top, hw = HeadWidth();
  const int xm = (x0 + x1) / 2;
  // A seed between the outer staff lines at its midpoint is not tried.
  if (TopLine(xm) < y && y < BottomLine(xm)) return false;
  POINT apex{x0, y};
  if (!TraceLineLeftEnd(&apex, POINT{x0, y})) return false;
  const int ax = apex.x, ay = apex.y;
  if (ay <= y || x1 - ax < 2 * hw) return false;
  const LineSegment upper{ax, ay, x1, y};
  LineSegment lower;
  int ve = 0;
  if (!hpLowerFromApex(*this, ax, ay, true, &lower, &ve)) {
    // Second attempt for a lower arm detached from the apex: it is made only if no ink continues
    // below the apex in its column and the upper arm is long enough. It starts two rows down,
    // skipping the white row.
    if (ve > ay + 1 || x1 - ax <= 3 * hw) return false;
    int a = ax, b = 0;
    if (RowRun(a, b, ay + 2) == 0) {
      if (b - ax > hw) return false;
    } else {
      if (b - ax > hw) return false;
      a = b;
      RowRun(a, b, ay + 2);
    }
    POINT q{b - 1, ay + 2};
    if (!TraceLineRightEnd(POINT{a, ay + 2}, &q)) return false;
    lower = LineSegment{a, ay + 2, q.x, q.y};
  }
  // The box ends where the shorter arm does, so both arms exist at its open side.
  const int xr = std::min(x1, lower.x1);
  if (xr - ax < 2 * hw) return false;
  const int yu = upper.YAt(xr), yl = lower.YAt(xr);
  if (yl - yu < 0.6 * K()) return false;
  auto c = hpAccept(*this, RECT{ax, yu, xr, yl}, upper, lower, line_kind::kCrescendo);
  if (!c) return false;
  *seed = c->box;
  curves.push_back(std::move(c));
  return true;
}

bool CLineLocalizer::FindDecrescendo(RECT* seed) {
  const int x0 = seed->left, x1 = seed->right, y = seed->top, hw = HeadWidth();
  const int xm = (x0 + x1) / 2;
  if (TopLine(xm) < y && y < BottomLine(xm)) return false;
  // The seed's right edge is exclusive, so the trace starts one pixel inside it.
  POINT apex{x1 - 1, y};
  if (!TraceLineRightEnd(POINT{x0, y}, &apex)) return false;
  const int ax = apex.x, ay = apex.y;
  if (ay <= y || ax - x0 < 2 * hw) return false;
  const LineSegment upper{x0, y, ax, ay};
  LineSegment lower;
  int ve = 0;
  if (!hpLowerFromApex(*this, ax, ay, false, &lower, &ve)) {
    if (ve > ay + 1) return false;
    int a = ax, b = 0;
    if (RowRun(a, b, ay + 2) == 0) {
      if (ax - a > hw) return false;
    } else {
      // The white run is stepped over to the left, to ink at most about a head width from the
      // apex.
      if (a <= 0 || ax - a > hw) return false;
      int pa = a - 1;
      RowRun(pa, b, ay + 2);
      a = pa;
    }
    POINT q{a, ay + 2};
    if (!TraceLineLeftEnd(&q, POINT{a, ay + 2})) return false;
    lower = LineSegment{q.x, q.y, ax, ay + 2};
  }
  const int xl = std::max(x0, lower.x0);
  if (ax - xl < 2 * hw) return false;
  const int yu = upper.YAt(xl), yl = lower.YAt(xl);
  if (yl - yu < 0.6 * K()) return false;
  auto c = hpAccept(*this, RECT{xl, yu, ax, yl}, upper, lower, line_kind::kDecrescendo);
  if (!c) return false;
  *seed = c->box;
  // A hairpin already listed with the same kind, stave and box still counts as found, but is not
  // added twice.
  for (const auto& other : curves)
    if (other->kind == c->kind && other->stave == c->stave && hpSameBox(other->box, c->box)) return true;
  curves.push_back(std::move(c));
  return true;
}
