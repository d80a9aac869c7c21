/*
 * Samples a cubic curve in equal parameter steps and uses the samples to draw it, to hit test it
 * and to read off its height. The control points are set from the two ends first; drawing then
 * walks the curve with forward differences and joins a left and a right edge offset from the
 * centre, while the hit test and the height lookup share one walk that looks for a step crossing a
 * given x. Nothing is kept between calls. A curve whose ends coincide counts as empty: it is
 * neither computed, drawn nor hit, and its height is that of its start.
 */
#include "score/engine/bezier_curve.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/draw_context.h"

namespace {

bool SameEnds(const BezierCurve& c) { return c.p0.x == c.p3.x && c.p0.y == c.p3.y; }

// Number of steps the curve is sampled in for a thickness or a tolerance.
int StepCount(int size) { return size <= 5 ? 100 : 20 * size; }

// Forward differencing of one coordinate of the cubic and of its first derivative.
struct Stepper {
  double pos, d1, d2, d3;   // position and its differences
  double der, e1, e2;       // derivative and its differences

  // Sets the differences at parameter 0 so that n steps of 1/n lead from q0 to q3 by additions
  // alone. Coordinates 0, 0, 0, 8 with n = 2 give a = 8, d1 = 1, d2 = 6 and d3 = 6, so the steps
  // reach 1 and then 8.
  Stepper(double q0, double q1, double q2, double q3, int n) {
    const double a = -q0 + 3 * q1 - 3 * q2 + q3;
    const double b = 3 * q0 - 6 * q1 + 3 * q2;
    const double c = -3 * q0 + 3 * q1;
    const double h = 1.0 / n, h2 = h * h, h3 = h2 * h;
    pos = q0;
    d1 = a * h3 + b * h2 + c * h;
    d2 = 6 * a * h3 + 2 * b * h2;
    d3 = 6 * a * h3;
    der = c;
    e1 = 3 * a * h2 + 2 * b * h;
    e2 = 6 * a * h2;
  }
  // Each addition must use the next difference as it was before this step, so the order runs from
  // the position down to the highest difference.
  void Step() {
    pos += d1;
    d1 += d2;
    d2 += d3;
    der += e1;
    e1 += e2;
  }
};

struct PointD {
  double x, y;
};

// Moves the rounded edge point farther from the centre by one pixel where the rounded distance
// between the edges differs from the rounded real distance.
void CorrectAxis(double real1, double real2, int centre, int* r1, int* r2) {
  const int target = RoundHalfUp(std::fabs(real1 - real2));
  const int have = std::abs(*r1 - *r2);
  if (have == target) return;
  // Only the edge farther from the centre moves, so the nearer one keeps its place. Edges at 0.5
  // and 2.4 round to 1 and 2, but their distance 1.9 rounds to 2; with the centre at 1 the second
  // edge moves to 3.
  int* far = std::abs(*r1 - centre) >= std::abs(*r2 - centre) ? r1 : r2;
  int* nearP = far == r1 ? r2 : r1;
  const int away = *far >= *nearP ? 1 : -1;
  *far += have < target ? away : -away;
}

void Line(DrawContext* dc, POINT a, POINT b) {
  dc->MoveTo(a.x, a.y);
  dc->LineTo(b.x, b.y);
}

// Covers the quadrilateral between two edge pairs with lines between its long sides.
void FillQuad(DrawContext* dc, POINT l0, POINT l1, POINT r0, POINT r1) {
  // The longest extent of either long side sets the number of lines, so neighbouring lines start
  // and end at most about a pixel apart. The 1 keeps MulDiv from dividing by zero when both sides
  // are points.
  const int steps = std::max({std::abs(l1.x - l0.x), std::abs(l1.y - l0.y), std::abs(r1.x - r0.x),
                              std::abs(r1.y - r0.y), 1});
  for (int k = 0; k <= steps; ++k) {
    const POINT a{l0.x + MulDiv(l1.x - l0.x, k, steps), l0.y + MulDiv(l1.y - l0.y, k, steps)};
    const POINT b{r0.x + MulDiv(r1.x - r0.x, k, steps), r0.y + MulDiv(r1.y - r0.y, k, steps)};
    Line(dc, a, b);
    // LineTo leaves out its end pixel, so one more pixel to the right paints the edge itself.
    dc->LineTo(b.x + 1, b.y);
  }
}

// Walks the sampled curve until a step spans x; calls found(before, after) there. Returns the
// result of found, or -1 when no step reached x.
template <typename Found>
int WalkToX(int x, const BezierCurve& c, int n, Found found) {
  Stepper sx(c.p0.x, c.p1.x, c.p2.x, c.p3.x, n);
  Stepper sy(c.p0.y, c.p1.y, c.p2.y, c.p3.y, n);
  for (int i = 0; i < n; ++i) {
    const PointD before{sx.pos, sy.pos};
    sx.Step();
    sy.Step();
    // The last step ends exactly at the end point, whatever the differences have drifted.
    const PointD after = i == n - 1 ? PointD{double(c.p3.x), double(c.p3.y)} : PointD{sx.pos, sy.pos};
    // A step that merely touches x with one of its ends counts too. A negative result from found
    // keeps the walk going, because a curve that bends back can cross the same x again.
    if (SignOf(x - before.x) != SignOf(x - after.x) || SignOf(x - before.x) == 0 ||
        SignOf(x - after.x) == 0) {
      const int r = found(before, after);
      if (r >= 0) return r;
    }
  }
  return -1;
}

}  // namespace

int RoundHalfUp(double value) {
  const double t = std::trunc(value);
  return static_cast<int>(t) + (value - t >= 0.5 ? 1 : 0);
}

int SignOf(double value) { return value < 0 ? -1 : (value > 0 ? 1 : 0); }

int RoundWithCarry(double value, double* carry) {
  // A null carry counts as zero. An exact tie takes the higher integer, so 2.5 without a carry
  // gives 3.
  const double v = value + (carry ? *carry : 0.0);
  const int lo = static_cast<int>(std::trunc(value));
  const int hi = lo + 1;
  const int chosen = (hi - v) <= (v - lo) ? hi : lo;
  if (carry) *carry = chosen - value;
  return chosen;
}

int ComputeCurveControlPoints(BezierCurve* curve, bool slur) {
  if (!curve || SameEnds(*curve)) return 0;
  const POINT p0 = curve->p0, p3 = curve->p3;
  // (hx, hy) is the middle of the chord moved sideways by 0.4 of its length; both control points
  // lie on the way from their end to it. For a tie from (0,0) to (200,0) it is (100,-80), t is
  // capped at 0.5, and the control points become (50,-40) and (150,-40).
  const double hx = (p0.x + p3.x) / 2 + RoundHalfUp(0.4 * (p3.y - p0.y));
  const double hy = (p0.y + p3.y) / 2 - RoundHalfUp(0.4 * (p3.x - p0.x));
  const double length = std::hypot(double(p3.x - p0.x), double(p3.y - p0.y));
  double t = (slur ? 140.0 : 130.0) / length;
  // Flattens the growth of t for slurs: a length of 200 gives 0.7, which becomes about 0.37.
  if (slur && t > 0.1 && t < 1) t = 0.1 + (t - 0.1) * 0.4444444444444445;
  t = std::min(t, slur ? 0.6 : 0.5);
  curve->p1 = {static_cast<int32_t>(p0.x + t * (hx - p0.x)), static_cast<int32_t>(p0.y + t * (hy - p0.y))};
  curve->p2 = {static_cast<int32_t>(p3.x + t * (hx - p3.x)), static_cast<int32_t>(p3.y + t * (hy - p3.y))};
  return 1;
}

int DrawThickBezier(DrawContext* dc, const BezierCurve* curve, int thickness, bool filled) {
  if (!dc || !curve || thickness < 1 || SameEnds(*curve)) return 0;
  if (thickness == 1) {
    const POINT pts[4] = {curve->p0, curve->p1, curve->p2, curve->p3};
    dc->PolyBezier(pts, 4);
    return 1;
  }
  const BezierCurve& c = *curve;
  const int n = StepCount(thickness);
  const double half = n / 2.0;
  Stepper sx(c.p0.x, c.p1.x, c.p2.x, c.p3.x, n);
  Stepper sy(c.p0.y, c.p1.y, c.p2.y, c.p3.y, n);

  double carry = 0;
  PointD offset{0, 0};
  PointD lastTangent{0, 0};
  double lastWidth = -1;
  POINT centre = c.p0, left = c.p0, right = c.p0;
  bool haveTangent = false;

  for (int i = 1; i <= n; ++i) {
    sx.Step();
    sy.Step();
    if (i == n) sx.pos = c.p3.x, sy.pos = c.p3.y;
    // The width is about 0.31 of the thickness near the ends and reaches the full thickness at the
    // cap of 0.8, since 0.8 * 1.25 is 1. With n = 100 the full width lasts from step 40 to step
    // 60.
    const double factor = std::min(0.8, std::max(n / 8.0, half - std::fabs(half - i)) / half);
    const double w = factor * thickness * 1.25;
    PointD tangent = lastTangent;
    const double derLen = std::hypot(sx.der, sy.der);
    // Where the derivative vanishes, as at an end that coincides with its control point, the last
    // tangent and offset stay in use instead of a division by nearly zero.
    if (derLen >= 0.0001) {
      tangent = {sx.der / derLen, sy.der / derLen};
      offset = {tangent.y * w / 2, -tangent.x * w / 2};
    }
    const bool lastTwo = i >= n - 1;
    // The cross product of two unit tangents is the sine of the angle between them, so 0.03 is
    // about 1.7 degrees. It is measured from the last drawn sample, so slow bending adds up until
    // it triggers a segment.
    const bool turned = !haveTangent ||
                        std::fabs(lastTangent.x * tangent.y - lastTangent.y * tangent.x) >= 0.03;
    if (!(turned || std::fabs(w - lastWidth) >= 1 || lastTwo)) continue;
    const int cx = RoundHalfUp(sx.pos);
    if (!lastTwo && std::abs(cx - centre.x) <= 1 && std::abs(RoundHalfUp(sy.pos) - centre.y) <= 1) continue;

    POINT newCentre{cx, RoundWithCarry(sy.pos, &carry)};
    POINT newLeft = newCentre, newRight = newCentre;
    // Both edges meet in the exact end point, which closes the taper.
    if (i == n) {
      newLeft = newRight = c.p3;
    } else if (w > 0.3) {
      const PointD l{sx.pos + offset.x, sy.pos + offset.y};
      const PointD r{sx.pos - offset.x, sy.pos - offset.y};
      newLeft = {RoundHalfUp(l.x), RoundHalfUp(l.y)};
      newRight = {RoundHalfUp(r.x), RoundHalfUp(r.y)};
      CorrectAxis(l.x, r.x, newCentre.x, &newLeft.x, &newRight.x);
      CorrectAxis(l.y, r.y, newCentre.y, &newLeft.y, &newRight.y);
    }

    if (filled) {
      FillQuad(dc, left, newLeft, right, newRight);
      const POINT midOld{(left.x + right.x) / 2, (left.y + right.y) / 2};
      const POINT midNew{(newLeft.x + newRight.x) / 2, (newLeft.y + newRight.y) / 2};
      Line(dc, midOld, midNew);
      Line(dc, centre, newCentre);
    } else {
      Line(dc, left, newLeft);
      Line(dc, right, newRight);
      if (i == n) Line(dc, newRight, newLeft);
    }
    left = newLeft;
    right = newRight;
    centre = newCentre;
    lastTangent = tangent;
    haveTangent = true;
    lastWidth = w;
  }
  return 1;
}

int HitTestBezier(const POINT* point, const BezierCurve* curve, int tolerance) {
  if (!point || !curve || tolerance < 1 || SameEnds(*curve)) return 0;
  const int px = point->x, py = point->y;
  const int r = WalkToX(px, *curve, StepCount(tolerance), [&](PointD a, PointD b) {
    // A nearly vertical step is tested against its whole y range, since interpolating over such a
    // small width would be unstable.
    if (std::fabs(b.x - a.x) <= 1) {
      const double lo = std::min(a.y, b.y) - tolerance, hi = std::max(a.y, b.y) + tolerance;
      return py >= lo && py <= hi ? 1 : -1;
    }
    // Interpolates at px: from (10,20) to (14,28), x = 11 gives 22. The tolerance applies to y
    // only, so a point beyond the curve's horizontal extent is never hit.
    const double y = a.y + (px - a.x) * (b.y - a.y) / (b.x - a.x);
    return std::fabs(py - y) <= tolerance ? 1 : -1;
  });
  return r == 1 ? 1 : 0;
}

int BezierYAtX(int x, const BezierCurve* curve, int tolerance) {
  if (!curve) return 0;
  if (SameEnds(*curve) || tolerance < 1) return curve->p0.y;
  int y = curve->p0.y;
  // The callback accepts at once, so the first crossing from p0 decides when the curve passes x
  // more than once.
  const int r = WalkToX(x, *curve, StepCount(tolerance), [&](PointD a, PointD b) {
    if (std::fabs(b.x - a.x) <= 1)
      y = static_cast<int>((a.y + b.y) / 2);
    else
      y = static_cast<int>(a.y + (x - a.x) * (b.y - a.y) / (b.x - a.x));
    return 1;
  });
  return r == 1 ? y : curve->p0.y;
}
