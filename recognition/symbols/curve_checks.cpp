// Ties and slurs: merging the pieces of one curve, the shape tests that reject beams, note heads
// and straight lines, and the short curve with a 3 beside it that is a tuplet.
#include <algorithm>
#include <cstdlib>
#include <memory>

#include "recognition/page/recognition_page.h"
#include "recognition/symbols/line_localizer.h"
#include "recognition/symbols/page_localizer.h"

namespace {

// Edges count as part of both rectangles, so two that only share an edge still meet.
bool ccMeets(const RECT& a, const RECT& b) {
  return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

double ccArea(const RECT& r) { return double(std::max<long>(0, r.right - r.left)) * std::max<long>(0, r.bottom - r.top); }

bool ccInside(const RECT& r, int x, int y) { return r.left <= x && x <= r.right && r.top <= y && y <= r.bottom; }

// The curve takes the other's left (side 0) or right (side 1) end.
void ccTakeEnd(CLineCandidate& to, const CLineCandidate& from, int side) {
  to.ends[2 * side] = from.ends[2 * side];
  to.ends[2 * side + 1] = from.ends[2 * side + 1];
}

}  // namespace

// The extent follows from ends, box and cup, so whoever moves an end or the box has to call this
// again. A cup runs from its higher end down to the box bottom, an arch from the box top down to
// its lower end.
void CLineCandidate::UpdateExtent() {
  extent = cup ? RECT{ends[0], std::min(ends[1], ends[3]), ends[2], box.bottom}
               : RECT{ends[0], box.top, ends[2], std::max(ends[1], ends[3])};
}

void CLineCandidate::UpdateKind(int t) { kind = std::abs(ends[1] - ends[3]) < t ? line_kind::kTie : line_kind::kSlur; }

// True means the new curve needs no entry of its own: e already stands for it, has been extended
// by it, or has been overwritten with it. False leaves e untouched.
bool CLineCandidate::MergeWith(CLineCandidate& e) const {
  if (!ccMeets(extent, e.extent)) return false;
  if ((ends[0] == e.ends[0] && ends[1] == e.ends[1]) || (ends[2] == e.ends[2] && ends[3] == e.ends[3])) return true;
  // A new curve with an end within a pixel of its own seed box adds nothing to one it meets, so it
  // is dropped and e stays as it is.
  if (std::abs(ends[0] - box.left) <= 1 || std::abs(ends[2] - box.right) <= 1) return true;
  if (e.LeftReach() > 1 && e.RightReach() > 1) {
    if (cup != e.cup) {
      RECT common{std::max(extent.left, e.extent.left), std::max(extent.top, e.extent.top),
                  std::min(extent.right, e.extent.right), std::min(extent.bottom, e.extent.bottom)};
      const double i = ccArea(common), an = ccArea(extent), ae = ccArea(e.extent);
      const double ofN = an > 0 ? i / an : 0.0, ofE = ae > 0 ? i / ae : 0.0;
      if (ofN > 0.5 || ofE > 0.5) {
        // The larger share belongs to the smaller extent, so e is overwritten only when it is the
        // smaller. An overlap of 600 is 0.6 of a new extent of 1000 and 0.3 of an old one of 2000,
        // and the old curve stays.
        if (ofE > ofN) e = *this;
        return true;
      }
    }
    const int eh = e.box.bottom - e.box.top;
    const int centreN = (box.top + box.bottom) / 2, centreE = (e.box.top + e.box.bottom) / 2;
    if (std::abs(centreN - centreE) < 0.2 * eh) {
      // Pieces side by side at nearly one height join over a small gap: with e 20 high, the gap
      // may be 1 to 5 pixels. Boxes that touch or overlap have no positive gap and are not joined
      // here.
      const int gapRight = box.left - e.box.right, gapLeft = e.box.left - box.right;
      const bool right = gapRight > 0 && gapRight < 0.3 * eh, left = gapLeft > 0 && gapLeft < 0.3 * eh;
      if (right || left) {
        (right ? e.box.right : e.box.left) = right ? box.right : box.left;
        ccTakeEnd(e, *this, right ? 1 : 0);
        e.UpdateExtent();
        return true;
      }
    }
    return false;
  }
  // Here the new curve reaches out on both sides and e does not, so the fuller trace takes its
  // place.
  e = *this;
  return true;
}

bool CLineLocalizer::MergesWithCurve(const CLineCandidate& n) {
  for (const auto& e : curves)
    if (e->IsCurve() && n.MergeWith(*e)) return true;
  return false;
}

bool CLineLocalizer::JoinCurve(const CLineCandidate& n) {
  if (MergesWithCurve(n)) return true;
  const int y = (n.box.top + n.box.bottom) / 2;
  // The probe is the first pixel past the run beside the end that stops short, on the box's middle
  // row. A run of [40, 57) to the right of that end gives 57, a run of [30, 40) to its left gives
  // 29.
  int probe = 0;
  if (n.ends[2] - n.box.right > 1) {
    if (std::abs(n.ends[0] - n.box.left) > 1) return false;
    int a = n.ends[0] - 1, e = 0;
    RowRun(a, e, y);
    probe = a - 1;
  } else {
    int a = n.ends[2], e = 0;
    RowRun(a, e, y);
    probe = e;
  }
  const int t = T(), reach = static_cast<int>(1.5 * HeadWidth());
  for (const auto& pe : curves) {
    CLineCandidate& e = *pe;
    if (!e.IsCurve()) continue;
    bool joined = false;
    if (std::abs(e.ends[1] - n.ends[3]) < t && std::abs(e.ends[0] - n.ends[2]) < reach) {
      ccTakeEnd(e, n, 0);
      joined = true;
    } else if (std::abs(e.ends[3] - n.ends[1]) < t && std::abs(e.ends[2] - n.ends[0]) < reach) {
      ccTakeEnd(e, n, 1);
      joined = true;
    } else if (ccInside(e.box, probe, y)) {
      e.box = RECT{std::min(e.box.left, n.box.left), std::min(e.box.top, n.box.top), std::max(e.box.right, n.box.right),
                   std::max(e.box.bottom, n.box.bottom)};
      ccTakeEnd(e, n, n.ends[0] < e.ends[0] ? 0 : 1);
      joined = true;
    }
    if (joined) {
      e.UpdateExtent();
      return true;
    }
  }
  return false;
}

double CLineLocalizer::BeyondSeedDensity(const CLineCandidate& c) const {
  auto density = [&](int x0, int x1, int y) {
    const int top = std::min<int>(y, c.box.top), bottom = std::max<int>(y, c.box.bottom) + 1;
    // A side with no reach counts as fully black, so a single real side at 0.85 still gives a mean
    // of 0.925, above the callers' limit of 0.9.
    if (x1 <= x0 || bottom <= top) return 1.0;
    std::vector<int16_t> counts;
    ColumnCounts(x0, top, x1, bottom, counts);
    double sum = 0.0;
    for (int16_t v : counts) sum += v;
    return sum / (double(x1 - x0) * (bottom - top));
  };
  return (density(c.ends[0], c.box.left, c.ends[1]) + density(c.box.right, c.ends[2] + 1, c.ends[3])) / 2.0;
}

bool CLineLocalizer::RejectInStaffShape(const CLineCandidate& c) const {
  const int hw = HeadWidth(), t = T();
  const int extentW = c.extent.right - c.extent.left, extentH = c.extent.bottom - c.extent.top;
  if (extentW > 10 * hw && extentH <= 1.2 * t) return true;
  const int boxH = c.box.bottom - c.box.top;
  const int reach = c.cup ? c.box.bottom - std::min(c.ends[1], c.ends[3]) : std::max(c.ends[1], c.ends[3]) - c.box.top;
  if (reach < 2 * boxH && c.ends[2] - c.ends[0] > 10 * hw) return true;
  if (c.LeftReach() + c.RightReach() < c.box.right - c.box.left && BeyondSeedDensity(c) > 0.9) return true;
  return false;
}

bool CLineCandidate::RejectOutsideShape(const CLineLocalizer& l) const {
  const int hw = l.HeadWidth(), t = l.T();
  const int extentW = extent.right - extent.left, extentH = extent.bottom - extent.top;
  if (extentW > 10 * hw && extentH <= 1.2 * t) return true;
  const int left = LeftReach(), right = RightReach();
  // Rise over reach has to be at least 0.4, or 0.75 while the reach is below one head width. With
  // hw 12, a rise of 5 over 10 fails and 10 over 20 passes. The reach is tested to be above 1
  // before each call, so b is never 0.
  auto steep = [&](int b, int y) {
    const double h = std::min(std::abs(y - box.top), std::abs(y - box.bottom));
    return !(h / b < 0.4 || (b < hw && h / b < 0.75));
  };
  if (left > 1 && right <= 1 && !steep(left, ends[1])) return true;
  if (right > 1 && left <= 1 && !steep(right, ends[3])) return true;
  if (left <= 1 && right <= 1) return true;
  auto flat = [&](int y) { return std::min(std::abs(y - box.top), std::abs(y - box.bottom)) < t; };
  if ((left > 2 * hw && flat(ends[1])) || (right > 2 * hw && flat(ends[3]))) return true;
  if (box.right - box.left > 3 * hw && left + right < hw) return true;
  if (l.owner) {
    RECT probe = box;
    if (l.owner->FindLeftoverRect(&probe)) return true;
  }
  return left + right < box.right - box.left && l.BeyondSeedDensity(*this) > 0.9;
}

bool CLineLocalizer::RejectCrossedCurve(const CLineCandidate& c) const {
  const int hw = HeadWidth(), t = T();
  if ((c.ends[2] - c.box.left >= 2 * hw && c.box.right - c.ends[0] >= 2 * hw) || (c.LeftReach() > 2 && c.RightReach() > 2))
    return false;
  const int w = c.box.right - c.box.left;
  if (w <= 0) return false;
  const int y = c.cup ? c.box.bottom : c.box.top;
  const int thick = static_cast<int>(0.8 * t);
  double sum = 0.0;
  for (int x = c.box.left; x < c.box.right; ++x) {
    int a = y, e = 0;
    if (ColumnRun(a, e, x) != 0) continue;
    // A column over 2 t thick weighs five times one over 0.8 t. At w 20, two of the former make
    // 0.5 and reject the curve, while it takes nine of the latter.
    if (e - a > 2 * t) sum += 5.0 / w;
    else if (e - a > thick) sum += 1.0 / w;
  }
  return sum > 0.4;
}

bool CLineLocalizer::TakeAsTupletSlur(const CLineCandidate& c) {
  const int hw = HeadWidth(), s = S();
  if (c.box.right - c.box.left > 2 * hw) return false;
  // The number is looked for in the hollow of the curve: above a cup's seed, below an arch's.
  RECT area = c.cup ? RECT{c.box.left, c.box.top - 2 * s, c.box.right, c.box.top}
                    : RECT{c.box.left, c.box.bottom, c.box.right, c.box.bottom + 2 * s};
  const int mx = (area.left + area.right) / 2, my = (area.top + area.bottom) / 2;
  const bool side = c.cup ? my > BottomLine(mx) : my < TopLine(mx);
  if (!side || c.extent.right - c.extent.left > 10 * hw) return false;
  if (!FindTupletNumber(&area, c.cup ? 1 : 0, *this, false)) return false;
  auto t = std::make_unique<CTupletCandidate>();
  t->direction = c.cup ? 1 : -1;
  t->stave = std::clamp(c.stave, 0, std::max(0, staveCount - 1));
  const double reach = c.box.left - c.extent.left < H() / 4 ? 2.5 : 1.0;
  const int out = static_cast<int>(reach * hw);
  t->SetLeftPart(RECT{c.extent.left - out, c.extent.top, c.box.left, c.extent.bottom});
  t->SetRightPart(RECT{c.box.right, c.extent.top, c.extent.right + out, c.extent.bottom});
  // True also without a new tuplet: a complete one already covers this place, and the caller drops
  // the curve either way.
  for (const auto& other : tuplets)
    if (other->Complete() && ccMeets(other->box, t->box)) return true;
  tuplets.push_back(std::move(t));
  return true;
}
