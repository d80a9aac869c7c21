// Triplet marks: brackets with their hooks, found as halves and joined across their number 3, and
// the number 3 at a beamed group of three notes.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "recognition/page/recognition_page.h"
#include "recognition/page/staff_list.h"
#include "recognition/symbols/beam_list.h"
#include "recognition/symbols/line_localizer.h"
#include "recognition/symbols/loc_exc.h"

namespace {

bool tbEmpty(const RECT& r) { return r.right <= r.left; }

bool tbMeets(const RECT& a, const RECT& b) {
  return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

RECT tbRows(int x0, int ya, int yb, int x1) { return RECT{x0, std::min(ya, yb), x1, std::max(ya, yb)}; }

}  // namespace

namespace {

// The part joins the box: top and bottom widen, the one side given follows the part.
void tbJoinPart(RECT& box, const RECT& part, bool left) {
  if (tbEmpty(box)) {
    box = part;
    return;
  }
  box.top = std::min(box.top, part.top);
  box.bottom = std::max(box.bottom, part.bottom);
  if (left) box.left = part.left;
  else box.right = part.right;
}

}  // namespace

void CTupletCandidate::SetLeftPart(const RECT& r) {
  leftPart = r;
  tbJoinPart(box, r, true);
}

void CTupletCandidate::SetRightPart(const RECT& r) {
  rightPart = r;
  tbJoinPart(box, r, false);
}

RECT CTupletCandidate::GapRect(int width) const {
  const int height = box.bottom - box.top;
  RECT g{};
  g.top = direction <= 0 ? box.top - height : box.top;
  g.bottom = direction <= 0 ? box.bottom : box.bottom + height;
  if (HasLeft() && HasRight()) {
    g.left = leftPart.right + 1;
    g.right = rightPart.left;
  } else if (width > 0 && HasLeft()) {
    g.left = leftPart.right + 1;
    g.right = leftPart.right + 1 + width;
  } else if (width > 0 && HasRight()) {
    g.left = rightPart.left - width;
    g.right = rightPart.left;
  } else {
    return RECT{};
  }
  return g;
}

bool CTupletCandidate::MergeHalf(CTupletCandidate& n, CLineLocalizer& loc) {
  if (direction != n.direction) return false;
  if (std::abs((box.top + box.bottom) / 2 - (n.box.top + n.box.bottom) / 2) >= 2 * loc.T()) return false;
  if (std::max(box.left, n.box.left) - std::min(box.right, n.box.right) >= 3 * loc.HeadWidth()) return false;
  const int centre = (box.left + box.right) / 2, other = (n.box.left + n.box.right) / 2;
  const RECT savedBox = box;
  if (!HasLeft() && !n.HasRight() && other < centre) {
    SetLeftPart(n.leftPart);
    if (!numberCheck) return false;
    RECT g = GapRect(0);
    if (loc.FindTupletNumber(&g, direction > 0, loc, false)) return true;
    box = savedBox;  // the part already held keeps its box
    leftPart = RECT{};
    return false;
  }
  if (!HasRight() && !n.HasLeft() && other > centre) {
    SetRightPart(n.rightPart);
    if (!numberCheck) return false;
    RECT g = GapRect(0);
    if (loc.FindTupletNumber(&g, direction > 0, loc, false)) return true;
    box = savedBox;
    rightPart = RECT{};
    return false;
  }
  return false;
}

void CTupletCandidate::Complete(CLineLocalizer& loc, const CLocalizerBase& params) {
  const int hw = params.Wo();
  if (HasLeft() && !HasRight()) {
    const RECT part = leftPart;
    for (int y = part.top; y <= part.bottom; ++y) {
      int x = part.right + 1, a = 0, b = 0;
      bool found = false;
      while (x < loc.page->geometry.width) {
        a = x;
        if (loc.RowRun(a, b, y)) a = b;
        if (a >= loc.page->geometry.width || a - part.right > 10 * hw) break;
        loc.RowRun(a, b, y);
        if (b - a > hw) {
          found = true;
          break;
        }
        if (b <= x) break;
        x = b;
      }
      if (!found) continue;
      RECT run{a, y, b, y};
      int top = 0;
      loc.ExtendLine(&run, false, &top);
      RECT g = GapRect(run.left - 1 - part.right);
      if (!loc.FindTupletNumber(&g, direction > 0, params, false)) continue;
      const int g1 = std::abs(g.left - part.right), g2 = std::abs((run.left - 1) - g.right);
      if (std::abs(g1 - g2) <= 5 * std::min(g1, g2)) SetRightPart(RECT{run.left, part.top, run.right, part.bottom});
      return;
    }
  } else if (HasRight() && !HasLeft()) {
    const RECT part = rightPart;
    for (int y = part.top; y <= part.bottom; ++y) {
      int x = part.left - 1, a = 0, b = 0;
      bool found = false;
      while (x > 0) {
        a = x;
        if (loc.RowRun(a, b, y)) {
          if (a <= 0) break;
          a = a - 1;
        }
        if (part.left - a > 10 * hw) break;
        loc.RowRun(a, b, y);
        if (part.left - b > 10 * hw) break;
        if (b - a > hw) {
          found = true;
          break;
        }
        if (a - 1 >= x) break;
        x = a - 1;
      }
      if (!found) continue;
      RECT run{a, y, b, y};
      int top = 0;
      loc.ExtendLine(&run, false, &top);
      RECT g = GapRect(part.left - run.right);
      if (!loc.FindTupletNumber(&g, direction > 0, params, false)) continue;
      const int g1 = std::abs(part.left - g.right), g2 = std::abs(g.left - run.right);
      if (std::abs(g1 - g2) <= 5 * std::min(g1, g2)) SetLeftPart(RECT{run.left, part.top, run.right, part.bottom});
      return;
    }
  }
}

void CLineLocalizer::ExtendLine(RECT* rect, bool bridge, int* top) const {
  const int limit = (2 * K()) / 5 + 2;
  int outTop = rect->top;
  for (;;) {  // left end
    const int x = rect->left;
    int vs = rect->bottom, ve = 0;
    if (ColumnRun(vs, ve, x) != 0 || ve - vs >= limit) break;
    int newLeft = x, row = -1;
    for (int r = vs; r < ve; ++r) {
      int a = x, b = 0;
      if (RowRun(a, b, r)) continue;
      if (bridge && a > 0) {
        int g = a - 1, ge = 0;
        if (RowRun(g, ge, r) == 1 && g > 0 && a - g < 3) {
          int pa = g - 1, pb = 0;
          if (RowRun(pa, pb, r) == 0) a = pa;
        }
      }
      if (a < newLeft) newLeft = a, row = r;
    }
    if (newLeft >= rect->left) break;
    rect->left = newLeft;
    outTop = std::min(outTop, row);
  }
  for (;;) {  // right end (exclusive)
    const int x = rect->right - 1;
    int vs = rect->bottom, ve = 0;
    if (x < 0 || ColumnRun(vs, ve, x) != 0 || ve - vs >= limit) break;
    int newRight = rect->right, row = -1;
    for (int r = vs; r < ve; ++r) {
      int a = x, b = 0;
      if (RowRun(a, b, r)) continue;
      if (bridge && b < page->geometry.width) {
        int g = b, ge = 0;
        if (RowRun(g, ge, r) == 1 && ge < page->geometry.width && ge - b < 5) {
          int na = ge, nb = 0;
          if (RowRun(na, nb, r) == 0) b = nb;
        }
      }
      if (b > newRight) newRight = b, row = r;
    }
    if (newRight <= rect->right) break;
    rect->right = newRight;
    outTop = std::min(outTop, row);
  }
  *top = outTop;
}

// The page's pixels in a window around the search area of a number, as they are (kAsIs) or with
// the staff lines through it taken out. The number of a triplet over a beam inside the staff
// stands across staff lines (LilyPond's does), and a line's rows then count as bars of the 3 and
// carry the ink rows and the box along the line. Taken out, a pixel of a staff-line row stays
// black where ink meets the line from above or below (kTouching: a bar of the number hidden in
// the line), or only where ink meets it from both sides (kCrossing: a stroke through the line).
// Not in the design: measured on the tuned page set, LilyPond's triplets across staff lines had
// played as plain eighths; played F1 of page 10 0.783 -> 0.949, page 06 0.857 -> 0.989.
class NumberInk {
 public:
  enum Lines { kAsIs, kTouching, kCrossing };
  NumberInk(const CLineLocalizer& loc, const RECT& area, const CLocalizerBase& params, int width, int height,
            Lines mode)
      : x0(area.left - 2 * params.Wo() - 1),
        y0(area.top - 3 * params.S()),
        w(std::max(0, int(area.right - area.left) + 4 * params.Wo() + 2)),
        h(std::max(0, int(area.bottom - area.top) + 6 * params.S())),
        px(size_t(w) * size_t(h), 0) {
    const int xa = std::max(0, x0), xb = std::min(width, x0 + w);
    for (int y = std::max(0, y0); y < std::min(height, y0 + h); ++y)
      for (int x = xa; x < xb;) {
        int a = x, b = 0;
        if (loc.RowRun(a, b, y) == 0)
          for (int i = std::max(a, xa); i < std::min(b, xb); ++i) px[At(i, y)] = 1;
        if (b <= x) break;
        x = b;
      }
    // Rows within the line tolerance of one of the stave's five lines whose run crosses the whole
    // area and goes on beyond it.
    const int aw = int(area.right - area.left), xm = int(area.left + area.right) / 2;
    const int tol = params.K() / 5 + 2, top = CLineLocalizer::TopLineAt(params, xm);
    std::vector<uint8_t> line(size_t(h), 0);
    for (int y = y0; y < y0 + h; ++y) {
      bool near = false;
      for (int k = 0; k < 5; ++k) near = near || std::abs(y - (top + (k * params.H() + 2) / 4)) <= tol;
      int a = int(area.left), b = 0;
      line[size_t(y - y0)] = near && y >= 0 && y < height && loc.RowRun(a, b, y) == 0 && a < area.left &&
                             b > area.right && b - a > 1.5 * aw;
    }
    for (int r = 0; r < h;) {
      if (!line[size_t(r)]) {
        ++r;
        continue;
      }
      int e = r;
      while (e < h && line[size_t(e)]) ++e;
      lines = true;
      for (int x = x0; x < x0 + w && mode != kAsIs; ++x) {
        const bool above = Black(x, y0 + r - 1), below = Black(x, y0 + e);
        const bool meets = mode == kCrossing ? above && below : above || below;
        for (int y = y0 + r; y < y0 + e; ++y) px[At(x, y)] = meets;
      }
      r = e;
    }
  }

  bool Black(int x, int y) const {
    return x >= x0 && y >= y0 && x < x0 + w && y < y0 + h && px[At(x, y)];
  }
  // Black pixels of each row (column) of [xa, xb) x [ya, yb), as CLineLocalizer::RowCounts.
  void RowCounts(int xa, int ya, int xb, int yb, std::vector<int16_t>& out) const {
    out.assign(size_t(std::max(0, yb - ya)), 0);
    for (int y = ya; y < yb; ++y)
      for (int x = xa; x < xb; ++x) out[size_t(y - ya)] = int16_t(out[size_t(y - ya)] + Black(x, y));
  }
  void ColumnCounts(int xa, int ya, int xb, int yb, std::vector<int16_t>& out) const {
    out.assign(size_t(std::max(0, xb - xa)), 0);
    for (int x = xa; x < xb; ++x)
      for (int y = ya; y < yb; ++y) out[size_t(x - xa)] = int16_t(out[size_t(x - xa)] + Black(x, y));
  }
  int Top() const { return y0; }
  int Bottom() const { return y0 + h; }
  bool CrossesLines() const { return lines; }

 private:
  size_t At(int x, int y) const { return size_t(y - y0) * size_t(w) + size_t(x - x0); }
  int x0, y0, w, h;
  std::vector<uint8_t> px;
  bool lines = false;
};

namespace {

// A 3 whose hairlines a blurred copy took away: its top bar, the stroke into its foot and its
// middle bar's tip are gone, and what is left is the spine [sl, sr) on the right, its two bowls
// bulging right with a notch between them (an empty row where the blur split it) and the stub
// of the middle bar reaching left at that notch, the foot apart from it below on the left if at
// all. The bars of the design's reading are then one row of a few pixels each. Not in the
// design: measured on the tuned page set, abcm2ps's beamed triplets on blurred copies had
// played as eighths (no 3 read on pages 38 and 41 blurred); played F1 of 38_blur 0.569 -> 0.776,
// 41_blur 0.802 -> 1.000, and of page 38 0.975 -> 1.000, 38_200 0.716 -> 0.751, 38_rot 0.712 ->
// 0.738, 38_noise 0.724 -> 0.784 (3s the design's bars missed there too); no other page copy
// moved.
bool WornThree(const NumberInk& ink, int sl, int sr, int top, int bottom, const CLocalizerBase& params,
               RECT* box) {
  const int sw = sr - sl, bh = bottom - top;
  // A 3 stands about 1.3 spaces high; the design's reading allows 3 spaces, this one 2 (a
  // LilyPond sharp 2.8 spaces high read as a worn 3 on page 51).
  if (sw < 2 || sw > params.Wo() || bh < params.S() || bh > 2 * params.S()) return false;
  std::vector<int> lx(size_t(bh), -1), rx(size_t(bh), -1);
  for (int r = 0; r < bh; ++r)
    for (int x = sl; x < sr; ++x)
      if (ink.Black(x, top + r)) {
        if (lx[size_t(r)] < 0) lx[size_t(r)] = x;
        rx[size_t(r)] = x;
      }
  auto right = [&](int r) { return rx[size_t(r)] < 0 ? sl - 1 : rx[size_t(r)]; };
  // The notch: the row of the middle third whose right edge lies furthest left.
  int notch = bh / 3;
  for (int r = bh / 3; r < bh - bh / 3; ++r)
    if (right(r) < right(notch)) notch = r;
  int upper = 0, lower = notch + 1;
  for (int r = 0; r < notch; ++r)
    if (right(r) > right(upper)) upper = r;
  for (int r = notch + 1; r < bh; ++r)
    if (right(r) > right(lower)) lower = r;
  // Each bowl rounds off: its widest row lies further right than the first (last) row, which a
  // beam's slanted edge running into the box does not (page 03).
  const int depth = std::max(2, sw / 4);
  if (lower >= bh || right(upper) - right(notch) < depth || right(lower) - right(notch) < depth) return false;
  if (right(0) >= right(upper) || right(bh - 1) >= right(lower)) return false;
  // The middle bar's stub reaches further left than the upper bowl at its widest.
  int cusp = sr;
  for (int r = std::max(0, notch - bh / 6); r <= std::min(bh - 1, notch + bh / 6); ++r)
    if (lx[size_t(r)] >= 0) cusp = std::min(cusp, lx[size_t(r)]);
  if (cusp + depth > lx[size_t(upper)]) return false;
  // The foot, ink left of the spine within half a head in the lowest quarter of the rows, joins
  // the box when the blur left it (the page's clean-up takes a foot of a few pixels away); a column
  // there black through the lower half is a stem or a bar line, no number.
  int foot = cusp;
  for (int x = sl - params.Wo() / 2; x < sl; ++x) {
    int run = 0;
    for (int r = bh / 2; r < bh; ++r) run += ink.Black(x, top + r);
    if (run == bh - bh / 2) return false;
    for (int r = bh - bh / 4; r < bh; ++r)
      if (ink.Black(x, top + r)) foot = std::min(foot, x);
  }
  *box = RECT{foot, top, sr, bottom};
  return true;
}

}  // namespace

bool CLineLocalizer::FindTupletBracket(RECT seed) {
  const int hw = HeadWidth(), y = seed.top;
  if (seed.right - seed.left < hw) return false;
  int strokeTop = y;
  ExtendLine(&seed, false, &strokeTop);
  const int x0 = seed.left, x1 = seed.right;
  auto hook = [&](int x, int* length, int* dir) {
    int vs = y, ve = 0;
    if (ColumnRun(vs, ve, x) != 0) return false;
    const int above = y - vs, below = ve - y;
    const int m = std::max(above, below);
    if (m > *length) *length = m, *dir = above > below ? 1 : -1;
    return true;
  };
  int t = 0, dirLeft = 0, c = 0, dirRight = 0;
  for (int x = x0; x < x0 + 0.3 * hw; ++x) hook(x, &t, &dirLeft);
  for (int x = static_cast<int>(x0 + 0.3 * hw); x < x1 - 0.3 * hw; ++x) {
    int vs = y, ve = 0;
    if (ColumnRun(vs, ve, x) == 0 && ve - vs > 0.6 * S()) return false;
  }
  for (int x = static_cast<int>(x1 - 0.3 * hw); x <= x1 - 1; ++x)
    if (!hook(x, &c, &dirRight)) break;
  const int longest = std::max(t, c);
  if (longest > 1.5 * S() || longest <= 8) return false;
  auto cand = std::make_unique<CTupletCandidate>();
  cand->numberCheck = this;
  bool complete = false;
  if (2 * c < t) {
    cand->direction = dirLeft;
    cand->SetLeftPart(tbRows(x0, y, y - t * dirLeft, x1));
  } else if (2 * t < c) {
    cand->direction = dirRight;
    cand->SetRightPart(tbRows(x0, y, y - c * dirRight, x1));
  } else {
    if (dirLeft != dirRight) return false;
    const int m = longest, mid = (x0 + x1) / 2, margin = K() / 5 + 2;
    RECT stroke{x0, std::min(strokeTop, y), x1, y};
    RECT area{mid - hw / 2, 0, mid + hw / 2, 0};
    if (dirLeft == -1) {
      area.top = stroke.top + margin;
      area.bottom = stroke.bottom + 2 * m;
      stroke.bottom += m;
    } else {
      area.top = stroke.top - 2 * m;
      area.bottom = stroke.bottom - margin;
      stroke.top -= m;
    }
    if (!FindTupletNumber(&area, dirLeft > 0, *this, true)) return false;
    cand->direction = dirLeft;
    cand->SetLeftPart(RECT{x0, stroke.top, area.left, stroke.bottom});
    cand->SetRightPart(RECT{area.right, stroke.top, x1, stroke.bottom});
    for (const auto& other : tuplets)
      if (other->Complete() && tbMeets(other->box, cand->box)) return false;
    complete = true;
  }
  int stave = currentStave;
  if (cand->direction == 1 && cand->box.top < TopLine(x0)) stave = currentStave - 1;
  else if (cand->direction == -1 && cand->box.bottom > BottomLine(x0)) stave = currentStave + 1;
  cand->stave = std::clamp(stave, 0, std::max(0, staveCount - 1));
  if (!complete) {
    for (const auto& other : tuplets) {
      if (tbMeets(other->box, cand->box)) return false;
      if (other->MergeHalf(*cand, *this)) return true;
    }
  }
  tuplets.push_back(std::move(cand));
  return true;
}

int CLineLocalizer::FindTupletNumber(RECT* area, int direction, const CLocalizerBase& params, bool trim) const {
  const int w = area->right - area->left, h = area->bottom - area->top;
  if (w <= 0 || h <= 0) return 0;
  // The page as it is first: a number the staff lines leave readable is read as the design reads
  // it (taking the lines out lost one at 200 dpi, page 38 0.500 -> 0.474).
  const int width = page->geometry.width, height = page->geometry.height;
  const NumberInk asIs(*this, *area, params, width, height, NumberInk::kAsIs);
  if (FindNumberIn(asIs, area, direction, params, trim)) return 1;
  if (!asIs.CrossesLines()) return 0;
  if (FindNumberIn(NumberInk(*this, *area, params, width, height, NumberInk::kTouching), area, direction, params, trim))
    return 1;
  return FindNumberIn(NumberInk(*this, *area, params, width, height, NumberInk::kCrossing), area, direction, params,
                      trim);
}

int CLineLocalizer::FindNumberIn(const NumberInk& ink, RECT* area, int direction, const CLocalizerBase& params,
                                 bool trim) const {
  const int w = area->right - area->left, h = area->bottom - area->top;
  std::vector<int16_t> counts;
  ink.RowCounts(area->left, area->top, area->right, area->bottom, counts);
  int i0 = 0;
  while (i0 < h && counts[size_t(i0)] == 0) ++i0;
  if (i0 >= h) return 0;
  int i1 = std::max(i0, h / 2);
  while (i1 < h && counts[size_t(i1)] != 0) ++i1;
  // A beam or line across the whole area, apart from the number by white rows, is no part of it:
  // a group of rows holding a full row is dropped at either end of the ink rows.
  auto fullGroup = [&](int from, int to) {
    for (int i = from; i < to; ++i)
      if (counts[size_t(i)] >= w) return true;
    return false;
  };
  for (;;) {
    int e = i0;
    while (e < i1 && counts[size_t(e)] != 0) ++e;
    if (e >= i1 || !fullGroup(i0, e)) break;
    while (e < i1 && counts[size_t(e)] == 0) ++e;
    i0 = e;
  }
  for (;;) {
    int b = i1;
    while (b > i0 && counts[size_t(b - 1)] != 0) --b;
    if (b <= i0 || !fullGroup(b, i1)) break;
    while (b > i0 && counts[size_t(b - 1)] == 0) --b;
    i1 = b;
  }
  int top = area->top + i0, bottom = area->top + i1;  // ink rows [top, bottom)
  std::vector<int16_t> one;
  auto rowInk = [&](int y) {
    ink.RowCounts(area->left, y, area->right, y + 1, one);
    return one.empty() ? 0 : int(one[0]);
  };
  for (int n = rowInk(top - 1); top - 1 >= ink.Top() && n > 0 && n < w; n = rowInk(top - 1)) --top;
  for (int n = rowInk(bottom); bottom < ink.Bottom() && n > 0 && n < w; n = rowInk(bottom)) ++bottom;
  const int lineTol = params.K() / 5 + 2;
  auto staffLineRow = [&](int y) {
    int a = area->left, b = 0;
    return RowRun(a, b, y) == 0 && a < area->left && b > area->right && b - a > 1.5 * w;
  };
  const int xm = (area->left + area->right) / 2;
  const int inkTop = top, inkBottom = bottom;
  if (direction == 1 && std::abs(top - BottomLineAt(params, xm)) <= lineTol)
    while (top < bottom && staffLineRow(top)) ++top;
  if (direction == 0 && std::abs(bottom - 1 - TopLineAt(params, xm)) <= lineTol)
    while (bottom > top && staffLineRow(bottom - 1)) --bottom;
  // The ink's end rows beside a staff line whose rows were taken off there (-1: none).
  const int lineTop = top > inkTop ? top : -1, lineBottom = bottom < inkBottom ? bottom - 1 : -1;
  // A blurred 3 split by an empty row below the window's middle ends its ink rows at its upper
  // half, too short for a number: its lower half runs on past that one row. Not in the design:
  // measured on the tuned page set, 38_blur 0.776 -> 0.853; no other page copy moved.
  if (bottom - top < params.S() && rowInk(bottom) == 0) {
    int b = bottom + 1;
    for (int n = rowInk(b); b < ink.Bottom() && n > 0 && n < w; n = rowInk(b)) ++b;
    if (b > bottom + 1) bottom = b;
  }
  if (bottom - top < params.S()) return 0;
  std::vector<int16_t> cols;
  ink.ColumnCounts(area->left, top, area->right, bottom, cols);
  int left = 0, right = w;
  while (left < right && cols[size_t(left)] <= 2) ++left;
  while (right > left && cols[size_t(right - 1)] <= 2) --right;
  if (left >= right) return 0;
  // Stroke ends beside the number are apart from it: the inkiest group of columns between empty
  // ones is the number.
  int bestInk = -1, bestLeft = left, bestRight = right;
  for (int c = left; c < right;) {
    if (cols[size_t(c)] == 0) {
      ++c;
      continue;
    }
    int ink = 0, e = c;
    while (e < right && cols[size_t(e)] != 0) ink += cols[size_t(e++)];
    if (ink > bestInk) bestInk = ink, bestLeft = c, bestRight = e;
    c = e;
  }
  left = bestLeft;
  right = bestRight;
  // A thin 3 whose lower hook or left ends hold two pixels a column (a degraded copy's) was cut
  // to its spine by the trim above and failed the width check below. A group narrower than that
  // check takes back the inked columns next to it, up to empty ones. Not in the design: measured
  // on the tuned page set, the beamed triplets of page 38's copies had played as eighths; played
  // F1 of page 38 with noise 0.595 -> 0.724, no other page copy moved (at 200 dpi one 3 fell over
  // notes misread as sixteenths until staff lines were no longer taken for second beams).
  if (right - left <= 0.5 * params.Wo()) {
    while (left > 0 && cols[size_t(left - 1)] != 0) --left;
    while (right < w && cols[size_t(right)] != 0) ++right;
  }
  const int spineLeft = area->left + left, spineRight = area->left + right;
  auto worn = [&] {
    RECT box{};
    if (!WornThree(ink, spineLeft, spineRight, top, bottom, params, &box)) return 0;
    *area = box;
    return 1;
  };
  int boxLeft = area->left + left, boxRight = area->left + right;
  if (trim) {
    auto colInk = [&](int x) {
      ink.ColumnCounts(x, top, x + 1, bottom, one);
      return one.empty() ? 0 : int(one[0]);
    };
    if (left == 0)
      while (boxLeft > 0 && boxLeft > area->left - 2 * params.Wo() && colInk(boxLeft - 1) >= 3) --boxLeft;
    if (right == w)
      while (boxRight < page->geometry.width && boxRight < area->right + 2 * params.Wo() && colInk(boxRight) >= 3)
        ++boxRight;
  }
  const int bw = boxRight - boxLeft, bh = bottom - top;
  if (bw > 2 * params.Wo() || bh > 3 * params.S() || bw <= 0.5 * params.Wo()) return worn();
  std::vector<int16_t> rows;
  ink.RowCounts(boxLeft, top, boxRight, bottom, rows);
  // A number resting on the staff line (hanging from it) has its outer bar in the line's rows,
  // where the rows taken off above no longer show it: the row beside the line shows the bar's
  // ends (the 3's foot and the end of its bowl) with the line between them. That row counts from
  // its first ink to its last. Not in the design, which counts its pixels: abcm2ps's 3 over a
  // beamed triplet inside the staff sits on the top line with its bowl's bottom in the line, and
  // its last bar fell short of 0.4 of the box. Measured played F1: the tuned pages unchanged;
  // fresh pages 125 0.846 -> 0.904, 125_rot 0.913 -> 0.971; no copy lower.
  const auto span = [&](int y) {
    int a = boxLeft, b = boxRight - 1;
    while (a <= b && !ink.Black(a, y)) ++a;
    while (b >= a && !ink.Black(b, y)) --b;
    return b >= a ? b - a + 1 : 0;
  };
  if (bh > 0 && lineBottom == bottom - 1) rows[size_t(bh - 1)] = int16_t(span(bottom - 1));
  if (bh > 0 && lineTop == top) rows[0] = int16_t(span(top));
  int bars[4] = {}, found = 0, last = -1000000;
  const int spacing = static_cast<int>(std::floor(0.3 * bh));
  for (int r = 0; r < bh; ++r) {
    const int v = rows[size_t(r)];
    const int above = r > 0 ? rows[size_t(r - 1)] : 0, below = r + 1 < bh ? rows[size_t(r + 1)] : 0;
    if (v < above || v < below) continue;
    const double need = found == 0 ? 0.3 : found == 1 ? 0.2 : 0.4;
    if (v <= need * bw || r - last < spacing) continue;
    if (found < 4) bars[found] = r;
    ++found;
    last = r;
  }
  if (found != 3) return worn();
  // The middle bar of a 3 is its shortest.
  if (rows[size_t(bars[1])] > std::max(rows[size_t(bars[0])], rows[size_t(bars[2])])) return worn();
  auto openLeft = [&](int from, int to) {
    for (int r = from + 1; r < to; ++r) {
      int x = boxLeft;
      bool black = false;
      for (; x < boxRight; ++x)
        if (ink.Black(x, top + r)) {
          black = true;
          break;
        }
      if (!black || x - boxLeft > 0.3 * bw) return true;
    }
    return false;
  };
  if (!openLeft(bars[0], bars[1]) || !openLeft(bars[1], bars[2])) return worn();
  ink.ColumnCounts(boxLeft, top, boxRight, bottom, cols);
  for (int c = 0; c < bw; ++c) {
    const int v = cols[size_t(c)];
    if ((c > 0 && v - cols[size_t(c - 1)] > params.S()) || (c + 1 < bw && v - cols[size_t(c + 1)] > params.S()))
      return worn();
  }
  *area = RECT{boxLeft, top, boxRight, bottom};
  return 1;
}

void CLineLocalizer::CompleteTuplets() {
  for (size_t i = 0; i < tuplets.size(); ++i) {
    CTupletCandidate& t = *tuplets[i];
    if (t.Complete()) continue;
    try {
      t.Complete(*this, StaveParams(t.stave));
    } catch (const CLocExc&) {
      // The half stays alone.
    }
  }
}

void CLineLocalizer::FindBeamedTriplets(const CBeamList& beams) {
  for (int i = 0; i < beams.Count(); ++i) {
    if (beams.GetLinkCount(i) != 3) continue;
    try {
      int side = 0;
      const int stave = std::clamp(beams.GetMajority(i, &side), 0, std::max(0, staveCount - 1));
      int start[2] = {}, end[2] = {};
      beams.GetLeftEnd(i, start);
      beams.GetRightEnd(i, end);
      const CLocalizerBase& p = StaveParams(stave);
      const int hw = p.Wo(), d = (start[0] + end[0]) / 2, s2 = 2 * p.S();
      RECT area{d - hw / 2, 0, d + hw / 2, 0};
      if (side == 1) area.top = std::max(start[1], end[1]), area.bottom = area.top + s2;
      else area.bottom = std::min(start[1], end[1]), area.top = area.bottom - s2;
      if (!(options & recognition_flag::kImplied)) {
        RECT search = area;
        bool found = FindTupletNumber(&search, side == 1, p, true) != 0;
        if (!found) {
          const bool inside = side == 1 ? area.top < BottomLineAt(p, d) : area.bottom > TopLineAt(p, d);
          if (inside) {
            if (side == 1) area.top = BottomLineAt(p, d), area.bottom = area.top + s2;
            else area.bottom = TopLineAt(p, d), area.top = area.bottom - s2;
            search = area;
            found = FindTupletNumber(&search, side == 1, p, true) != 0;
          }
        }
        if (!found) {
          // A window from the lower (upper) of a sloped beam's end links still crosses the beam's
          // slanted edge over the group's middle, and that edge's rows count as bars of the
          // number. The window is tried again past the beam's ink in its columns: the ink met
          // within half a space beyond the linked line, followed at most a space. Not in the
          // design. Measured on the tuned page set: abcm2ps's and
          // verovio's triplets below or above a sloped beam had played as eighths; played F1 of
          // page 13 0.770 -> 0.892, 38 0.790 -> 0.858, 41 0.914 -> 1.000, and of their degraded
          // copies up to +0.09, but page 13 at 200 dpi 0.671 -> 0.657 (a triplet now right
          // inside measures already shifted by an earlier misread).
          int edge = side == 1 ? area.top : area.bottom;
          const int span = std::max(1, end[0] - start[0]);
          for (int x = area.left; x < area.right; ++x) {
            const int step = side == 1 ? 1 : -1, link = start[1] + (end[1] - start[1]) * (x - start[0]) / span;
            int y = link;
            while (std::abs(y - link) <= p.S() / 2 && !Black(x, y)) y += step;
            if (!Black(x, y)) continue;
            const int from = y;
            while (std::abs(y - from) <= p.S() && Black(x, y + step)) y += step;
            if (std::abs(y - from) > p.S()) continue;
            edge = side == 1 ? std::max(edge, y + 1) : std::min(edge, y);
          }
          if (edge != (side == 1 ? area.top : area.bottom)) {
            if (side == 1) area.top = edge, area.bottom = edge + s2;
            else area.bottom = edge, area.top = edge - s2;
            search = area;
            found = FindTupletNumber(&search, side == 1, p, true) != 0;
          }
        }
        if (!found) continue;
        area = search;
      }
      auto cand = std::make_unique<CTupletCandidate>();
      cand->direction = side == 1 ? 1 : -1;
      cand->stave = stave;
      cand->SetLeftPart(RECT{side == 1 ? start[0] : start[0] - hw / 2, area.top, area.left, area.bottom});
      cand->SetRightPart(RECT{area.right, area.top, side != 0 ? end[0] + hw / 2 : end[0], area.bottom});
      bool taken = false;
      for (const auto& other : tuplets)
        if (other->Complete() && tbMeets(other->box, cand->box)) taken = true;
      if (!taken) tuplets.push_back(std::move(cand));
    } catch (const CLocExc&) {
      // The beam is skipped.
    }
  }
}
