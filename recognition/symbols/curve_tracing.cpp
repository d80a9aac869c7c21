// Ties and slurs: the dispatcher, the four curve detectors and the end tracers with their blob-exit
// refinement. A seed is the flattest row of a curve; both ends are followed row by row from it.
#include <algorithm>
#include <cstdlib>
#include <memory>

#include "recognition/page/recognition_page.h"
#include "recognition/page/staff_list.h"
#include "recognition/symbols/line_localizer.h"
#include "recognition/symbols/loc_exc.h"
#include "recognition/symbols/page_localizer.h"

namespace {

// The run-length page's run at (x, y): black (true) with [start, end), or the white gap.
struct CtRun {
  int start = 0, end = 0;
  bool black = false;
  int Width() const { return end - start; }
};

CtRun ctRunAt(const CLineLocalizer& l, int x, int y) {
  CtRun r;
  r.start = x;
  r.black = l.RowRun(r.start, r.end, y) == 0;
  return r;
}

// The vertical black run through (x, y): [top, bottom), or empty.
bool ctColumnRun(const CLineLocalizer& l, int x, int y, int* top, int* bottom) {
  int a = y, e = 0;
  if (l.ColumnRun(a, e, x) != 0) return false;
  *top = a;
  *bottom = e;
  return true;
}

}  // namespace

// Gives the free band the point lies in: above this stave up to the previous one, or below it down
// to the next, kept a tenth of S clear of the lines. Without a neighbour the band runs to the
// page's edge.
void CLineLocalizer::CurveLimits(int x, int y, int* upper, int* lower) const {
  const int m = static_cast<int>(0.1 * S());
  auto other = [&](int s) -> const CLocalizerBase* {
    if (s < 0 || s >= staveCount) return nullptr;
    // A CLocExc from the lookup counts as having no neighbour on that side.
    try {
      return &StaveParams(s);
    } catch (const CLocExc&) {
      return nullptr;
    }
  };
  if (y <= BottomLine(x)) {
    const CLocalizerBase* prev = other(currentStave - 1);
    *upper = prev ? BottomLineAt(*prev, x) + m : 0;
    *lower = TopLine(x) - m;
  } else {
    const CLocalizerBase* next = other(currentStave + 1);
    *upper = BottomLine(x) + m;
    *lower = next ? TopLineAt(*next, x) - m : (page ? int(page->geometry.height) : int(pageHeight));
  }
}

// True while no more than 40 percent of the seed's columns are thicker than 0.8 T; callers drop
// the seed on false. At width 20 the ninth thick column decides, and an empty seed is false too.
bool CLineLocalizer::MostlyThickColumns(const RECT& seed) const {
  const int x0 = seed.left, x1 = seed.right, y = seed.top;
  if (x1 <= x0) return false;
  const int thick = static_cast<int>(0.8 * T());
  double sum = 0.0;
  for (int x = x0; x < x1; ++x) {
    int top = 0, bottom = 0;
    if (!ctColumnRun(*this, x, y, &top, &bottom)) continue;
    if (bottom - top > thick) sum += 1.0 / (x1 - x0);
    if (sum > 0.4) return false;
  }
  return true;
}

// Follows the outer edge of the black run from row to row, up for a cup and down for an arch, and
// keeps the last accepted position in end. False only when the start is not black. The page must
// be set.
bool CLineLocalizer::TraceCurveEnd(const CurveTracer& t, POINT start, POINT* end, bool firstCall) const {
  const int dir = t.cup ? -1 : 1;
  const int hw = HeadWidth(), pageH = int(page->geometry.height);
  CtRun prev = ctRunAt(*this, start.x, start.y);
  if (!prev.black) return false;
  int row = start.y;
  *end = POINT{t.right ? prev.end - 1 : prev.start, row};
  int upper = 0, lower = 0;
  if (t.outside) CurveLimits(start.x, start.y, &upper, &lower);
  const int limit = t.cup ? upper : lower;
  const int near = K() / 5;
  const int narrow = static_cast<int>(t.narrowLimit * hw);
  CtRun anchor;
  bool anchored = false;
  int count = 0;

  // The blob-exit refinement from the previous run at row r: the curve may leave the blob further
  // along the line from the blob's far edge; true when the end was moved.
  auto refine = [&](const CtRun& run, int r) {
    // The search goes from the run's seed side to its middle for a column whose ink goes on in the
    // tracing direction; the far tip of that ink, ty, is the height the walk below aims for.
    const int mid = (run.start + run.end) / 2;
    const int step = t.right ? 1 : -1;
    const int from = t.right ? run.start : run.end - 1;
    int col = -1, ty = 0;
    for (int x = from; t.right ? x <= mid : x >= mid; x += step) {
      int top = 0, bottom = 0;
      if (!ctColumnRun(*this, x, r, &top, &bottom)) continue;
      if (t.cup ? top < r : bottom - 1 > r) {
        col = x;
        ty = t.cup ? top : bottom - 1;
        break;
      }
    }
    if (col < 0) return;
    const CtRun at = ctRunAt(*this, col, ty);
    int mx = (at.start + at.end) / 2;
    if (firstCall) {
      const int sx = t.right ? t.seed.right - 1 : t.seed.left;
      if ((t.right ? sx > mx : sx < mx) && Black(sx, ty)) mx = sx;
    }
    const int dx = t.right ? mx - mid : mid - mx;
    const int steps = dx > 0 ? dx : 2 * hw;
    int px = -1, py = -1;
    for (int k = 1; k <= steps; ++k) {
      const int x = mid + step * k;
      // A straight walk from (mid, r) to (mx, ty): with r 100, ty 90 and dx 10, step 4 is at row
      // 96. If mx is not further out, the walk keeps to row ty for up to two head widths.
      const int y = dx > 0 ? ty + static_cast<int>(int64_t(r - ty) * (dx - k) / dx) : ty;
      if (!Black(x, y)) break;
      px = x;
      py = y;
    }
    if (px < 0 || std::abs(mid - px) <= 1) return;
    // Requiring more than one row of progress also makes the recursion below end, as each call
    // starts further along.
    if (!(t.cup ? py < r - 1 : py > r + 1)) return;
    const CtRun there = ctRunAt(*this, px, py);
    if (!t.outside) {
      if (there.Width() < hw) *end = POINT{px, py};
      return;
    }
    *end = POINT{px, py};
    if (there.Width() < hw) {
      POINT further{};
      if (TraceCurveEnd(t, POINT{px, py}, &further, false)) *end = further;
    }
  };

  for (;;) {
    const int next = row + dir;
    if (next < 0 || next >= pageH) return true;
    const int px = t.right ? prev.end - 1 : prev.start;
    CtRun run = ctRunAt(*this, px, next);
    if (!run.black && t.outside) {
      // A black run within 3 pixels of the end carries the curve on.
      if (t.right ? run.start > 0 && px - (run.start - 1) <= 3 : run.end - px <= 3) {
        const int x = t.right ? run.start - 1 : run.end;
        if (x >= 0 && x < int(page->geometry.width)) run = ctRunAt(*this, x, next);
      }
    }
    if (!run.black) return true;
    // From a width of 6, 12 is already a blob with blobAtTwice, otherwise it takes 13.
    const bool wider = t.blobAtTwice ? run.Width() >= 2 * prev.Width() : run.Width() > 2 * prev.Width();
    bool blob = wider;
    if (t.outside) {
      const bool nearLimit = t.cup ? next - limit <= near : limit - next <= near;
      // Outside the staff a sudden doubling counts only for a narrow stroke, or within a row of
      // the limit; a run over three head widths near the limit is a blob by itself.
      blob = (run.Width() > 3 * hw && nearLimit) || (prev.Width() < narrow && wider) ||
             (prev.Width() >= narrow && std::abs(next - limit) <= 1 && wider);
    }
    if (blob) {
      refine(prev, row);
      return true;
    }
    const int edge = t.right ? run.end : run.start;
    const int prevEdge = t.right ? prev.end : prev.start;
    if (std::abs(edge - prevEdge) < 2) {
      const int anchorEdge = t.right ? anchor.end : anchor.start;
      // An edge that stands still for more than T / 2 rows is going straight up or down, so the
      // end goes back to where that began. With T 8, an anchor at row 100 and an upward trace, the
      // count reaches 5 at row 95, and 95 + 5 gives 100 again.
      if (anchored && std::abs(edge - anchorEdge) < 2) {
        if (++count > T() / 2) {
          *end = POINT{t.right ? anchor.end - 1 : anchor.start, next - dir * count};
          return true;
        }
      } else {
        anchor = prev;
        anchored = true;
        count = 1;
      }
    }
    *end = POINT{t.right ? run.end - 1 : run.start, next};
    prev = run;
    row = next;
  }
}

bool CLineLocalizer::FindCurve(RECT* seed, int downward) {
  if (MeetsTuplet(*seed)) return false;
  const int xm = (seed->left + seed->right) / 2, y = seed->top;
  if (TopLine(xm) <= y && y <= BottomLine(xm)) {
    RECT probe = *seed;
    if (owner && owner->FindClefRect(&probe)) return false;
    return downward ? FindArchInStaff(*seed) : FindCupInStaff(*seed);
  }
  if (!MostlyThickColumns(*seed)) return false;
  return downward ? FindArchOutside(*seed) : FindCupOutside(*seed);
}

namespace {

enum class CtPlace { kInStaff, kOutside };

// The detectors share one body: trace, measure, build; the caller's checks decide.
std::unique_ptr<CLineCandidate> ctTraceCandidate(const CLineLocalizer& l, const RECT& seed, bool cup, CtPlace place) {
  const int x0 = seed.left, x1 = seed.right, y = seed.top;
  const bool outside = place == CtPlace::kOutside;
  CurveTracer left{cup, false, outside, false, cup ? 1.0 : 1.5, seed};
  CurveTracer right{cup, true, outside, cup, cup ? 1.0 : 1.5, seed};
  POINT a{}, b{};
  if (!l.TraceCurveEnd(left, POINT{x0, y}, &a, true) || !l.TraceCurveEnd(right, POINT{x1 - 1, y}, &b, true))
    return nullptr;
  a.x = std::min<int>(a.x, x0);
  b.x = std::max<int>(b.x, x1 - 1);
  if (!cup) {  // an end that does not reach beyond the seed keeps the seed row
    if (a.x == x0) a.y = y;
    if (b.x == x1 - 1) b.y = y;
  }
  const int riseA = cup ? y - a.y : a.y - y, riseB = cup ? y - b.y : b.y - y;
  const int t = l.T();
  // One end must leave the seed row by 0.6 t. A curve over half the page wide needs both ends to
  // leave it by t, which keeps long flat lines out.
  if (std::max(riseA, riseB) < 0.6 * t) return nullptr;
  const int span = b.x - a.x;
  const int pageW = l.page ? int(l.page->geometry.width) : int(l.pageWidth);
  if (!(pageW / 2 >= span || std::min(riseA, riseB) >= t)) return nullptr;
  // The reach of both sides together: a seed from 50 to 80 exclusive with ends at 40 and 95 gives
  // 55 - 29 = 26.
  if (span - (x1 - 1 - x0) < l.minimumExtension) return nullptr;

  // The stroke's other edge at the seed: the first thin column from either side.
  int edge = y;
  auto thin = [&](int x, int* value) {
    int top = 0, bottom = 0;
    if (!ctColumnRun(l, x, y, &top, &bottom) || bottom - top >= t) return false;
    *value = cup ? top : bottom - 1;
    return true;
  };
  int v = 0;
  for (int x = x0; x < x1; ++x)
    if (thin(x, &v)) {
      edge = v;
      break;
    }
  for (int x = x1 - 1; x >= x0; --x)
    if (thin(x, &v)) {
      // Of the two columns the one reaching further from the seed row counts; with no thin column
      // the edge stays y and the box has no height.
      edge = cup ? std::min(edge, v) : std::max(edge, v);
      break;
    }

  auto c = std::make_unique<CLineCandidate>();
  // The seed row is the bottom of a cup's box and the top of an arch's; UpdateExtent and
  // RejectCrossedCurve build on that.
  c->box = cup ? RECT{x0, edge, x1, y} : RECT{x0, y, x1, edge};
  c->ends[0] = a.x;
  c->ends[1] = a.y;
  c->ends[2] = b.x;
  c->ends[3] = b.y;
  c->cup = cup ? 1 : 0;
  c->stave = l.currentStave;
  c->UpdateExtent();
  c->UpdateKind(t);
  return c;
}

}  // namespace

namespace {

// The inside-staff detectors: thick seeds and curves that join or fail the shape test are no new curve.
bool ctKeepInStaff(CLineLocalizer& l, const RECT& seed, bool cup) {
  if (!l.MostlyThickColumns(seed)) return false;
  std::unique_ptr<CLineCandidate> c = ctTraceCandidate(l, seed, cup, CtPlace::kInStaff);
  // False does not mean nothing changed: JoinCurve may have extended an existing curve. It runs
  // before the shape test, so a joined piece is not judged by its own shape.
  if (!c || l.JoinCurve(*c) || l.RejectInStaffShape(*c)) return false;
  l.curves.push_back(std::move(c));
  return true;
}

}  // namespace

bool CLineLocalizer::FindCupInStaff(const RECT& seed) { return ctKeepInStaff(*this, seed, true); }

bool CLineLocalizer::FindArchInStaff(const RECT& seed) { return ctKeepInStaff(*this, seed, false); }

namespace {

bool ctKeepOutside(CLineLocalizer& l, std::unique_ptr<CLineCandidate> c) {
  if (!c || l.MergesWithCurve(*c) || c->RejectOutsideShape(l) || l.RejectCrossedCurve(*c)) return false;
  // Last, because it may add a tuplet, which a rejected curve must not do.
  if ((l.options & recognition_flag::kTriplets) && l.TakeAsTupletSlur(*c)) return false;
  l.curves.push_back(std::move(c));
  return true;
}

}  // namespace

bool CLineLocalizer::FindCupOutside(const RECT& seed) {
  std::unique_ptr<CLineCandidate> c = ctTraceCandidate(*this, seed, true, CtPlace::kOutside);
  // A cup above the staff is counted to the stave before it; this must be settled before
  // ctKeepOutside, as a tuplet copies the stave.
  if (c && c->box.top < TopLine(seed.left)) c->stave = std::max(0, currentStave - 1);
  return ctKeepOutside(*this, std::move(c));
}

bool CLineLocalizer::FindArchOutside(const RECT& seed) {
  std::unique_ptr<CLineCandidate> c = ctTraceCandidate(*this, seed, false, CtPlace::kOutside);
  // An arch below the staff goes to the next stave, or stays with the last one.
  if (c && c->box.bottom > BottomLine(seed.left)) c->stave = std::min(std::max(0, staveCount - 1), currentStave + 1);
  return ctKeepOutside(*this, std::move(c));
}
