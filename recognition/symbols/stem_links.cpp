// The operations of the beam list on beam links (line geometry, count fitting, joining) and on the
// beam stacks at the stem ends.
#include "recognition/symbols/stem_links.h"

#include <algorithm>
#include <cstdlib>

#include "recognition/page/recognition_page.h"
#include "recognition/symbols/beam_tracing.h"
#include "recognition/symbols/loc_stem.h"

int YOnLine(int x, POINT point, double slope) { return point.y + static_cast<int>((x - point.x) * slope + 0.5); }

// The line through q is evaluated at p.x and compared with p.y: p (110, 53), q (100, 50) and slope
// 0.2 give 2 + 50 - 53 = -1, a distance of 1.
int VerticalDistance(POINT p, POINT q, double slope) {
  return std::abs(static_cast<int>((p.x - q.x) * slope + 0.5) + q.y - p.y);
}

int CBeamLink::YAt(int x) const { return y0 + static_cast<int>((x - x0) * slope + 0.5); }

// Both y values are worked out before a field changes, because YAt starts from x0 and y0. An end
// that stays in place keeps its stored y, which the slope need not reproduce exactly.
void CBeamLink::SetXRange(int a, int b) {
  const int ya = a == x0 ? y0 : YAt(a);
  const int yb = b == x1 ? y1 : YAt(b);
  x0 = a;
  y0 = ya;
  x1 = b;
  y1 = yb;
}

// A link of zero width keeps its old slope, which avoids a division by zero, and returns 0.
int CBeamLink::UpdateSlope() {
  if (x1 != x0) slope = static_cast<double>(y1 - y0) / (x1 - x0);
  return x1 - x0;
}

// Moves the count by at most one per call and spreads the same total over the new count. With
// count 3, thickness 6 and T 10 the total is 18; 18 + 5 < 30, so the count becomes 2 and the
// thickness (18 + 1) / 2 = 9.
void CBeamLink::FitCount(const CLocalizerBase& params) {
  if (!found || count < 2 || thickness == 0) return;
  const int T = params.T();
  const int B = count * std::abs(thickness);
  const int before = count;
  if (B + T / 2 < count * T)
    --count;
  else if (count * T < B - T / 2)
    ++count;
  if (count != before && count > 0) thickness = (B + count / 2) / count;
}

// Returns 0 with this link unchanged, or 1 once `other` is merged into it. `other` is not
// modified, so the caller has to deal with the leftover link.
int CBeamLink::TryJoin(const CBeamLink& other, int a, const RecognitionPage& page) {
  const int t = std::abs(thickness), u = std::abs(other.thickness);
  // The x ranges meet within a, the y ranges within the thicknesses.
  if (x0 > other.x1 + a || other.x0 > x1 + a) return 0;
  if (std::max(y0, y1) + t < std::min(other.y0, other.y1) || std::max(other.y0, other.y1) + u < std::min(y0, y1))
    return 0;
  if (2 * t < u || 2 * u < t) return 0;
  if (std::abs(slope - other.slope) >= 0.9) return 0;
  // Every end point lies near the other link's line.
  const int near = (3 * t + 3) / 4 + 1;
  const POINT mine[2] = {{x0, y0}, {x1, y1}}, theirs[2] = {{other.x0, other.y0}, {other.x1, other.y1}};
  for (const POINT& p : mine)
    if (VerticalDistance(p, theirs[0], other.slope) > near) return 0;
  for (const POINT& p : theirs)
    if (VerticalDistance(p, mine[0], slope) > near) return 0;
  // Links apart in x: the gap between them must be mostly ink.
  const CBeamLink& left = x0 <= other.x0 ? *this : other;
  const CBeamLink& right = x0 <= other.x0 ? other : *this;
  if (left.x1 < right.x0) {
    int gx0 = left.x1, gx1 = right.x0;
    const int gy0 = std::max(0, left.y1), gy1 = std::min<int>(page.geometry.height - 1, left.y1 + std::abs(left.thickness) - 1);
    gx0 = std::max(0, gx0);
    gx1 = std::min<int>(page.geometry.width - 1, gx1);
    int w = gx1 - gx0 + 1;
    // A narrow gap is widened into both links to give the ink test enough columns: columns 10 to
    // 11 have w = 2, grow by 1 and become 9 to 12.
    if (w <= 3) {
      const int grow = (5 - w) / 2;
      gx0 = std::max(0, gx0 - grow);
      gx1 = std::min<int>(page.geometry.width - 1, gx1 + grow);
      w = gx1 - gx0 + 1;
    }
    const int h = gy1 - gy0 + 1;
    if (w >= 3 && h >= 3) {
      int black = 0;
      for (int y = gy0; y <= gy1; ++y)
        for (int x = gx0; x <= gx1; ++x) black += IsInk(page, x, y);
      // At least about five eighths must be ink: a 4 by 4 gap needs (80 + 4) / 8 = 10 black
      // pixels.
      if (black < (w * h * 5 + 4) / 8) return 0;
    }
  }
  // Join: slopes averaged by length, the outer end points kept.
  AverageSlopes(*this, other);
  if (other.x0 < x0) {
    x0 = other.x0;
    y0 = other.y0;
  }
  if (other.x1 > x1) {
    x1 = other.x1;
    y1 = other.y1;
  }
  thickness = (thickness + other.thickness + 1) / 2;
  return 1;
}

void CLocStem::FitLinkCount(const CLocalizerBase& params, int end) { beamLinks[end & 1].FitCount(params); }

int CLocStem::GetStackSide(int end, int side, int* x, int* yTop, int* yBottom) const {
  const CBeamStack& s = beamStacks[end & 1];
  const int count = side == 0 ? s.leftCount : s.rightCount;
  if (count <= 0) return 0;
  const int last = side == 0 ? s.lastLeftY : s.lastRightY;
  *x = side == 0 ? stem.left : stem.right;
  *yTop = std::min(s.y0, last);
  *yBottom = std::max(s.y0, last);
  return 1;
}

// Returns 0 before anything is written if neither side reaches far enough. On success it also
// moves the stem's end to the outer edge of the beam, y at the top or y + d at the bottom.
int CLocStem::SetBeamStack(int y, int xl, int xr, int d, double slope, int end) {
  CBeamStack& s = beamStacks[end & 1];
  int first = end == 0 ? y : y + d;
  const int tip = end == 0 ? stem.top : stem.bottom;
  // A beam edge close to the stem tip is averaged with it; for d = 9 that means within 20 / 3 = 6
  // rows.
  if (std::abs(tip - first) <= (2 * d + 2) / 3) first = (tip + first) / 2;
  const int dPrime = (3 * d + 1) / 2;
  const int left = stem.left - dPrime >= xl ? 1 : 0;
  const int right = xr >= stem.right + dPrime ? 1 : 0;
  if (!left && !right) return 0;
  s.y0 = first;
  // The stack steps inwards from its end, down from the top and up from the bottom, which is why
  // GetStackSide orders the two y values itself.
  s.step = end == 0 ? d : -d;
  s.slope = slope;
  s.lastLeftY = s.lastRightY = first + s.step;
  s.leftCount = left;
  s.rightCount = right;
  if (end == 0)
    stem.top = y;
  else
    stem.bottom = y + d;
  return 1;
}

// Only the counts are cleared, which is enough for GetStackSide to report no stack; the returned
// copy already has zero counts.
CBeamStack CLocStem::ClearBeamStack(int end) {
  CBeamStack& s = beamStacks[end & 1];
  s.leftCount = s.rightCount = 0;
  return s;
}
