/*
 * Checks the curves used for slurs and ties: placing the control points, drawing with a swelling
 * thickness, hit testing, finding the height at an x, and the rounding helpers beneath. A test
 * starts from two end points, lets ComputeCurveControlPoints bend the curve, and passes it on to
 * the other functions. Until then the control points lie on the ends and the curve is a straight
 * line.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/ui/recording_draw_context.h"
#include "score/engine/bezier_curve.h"

namespace {

BezierCurve Curve(POINT a, POINT b) { return BezierCurve{a, a, b, b}; }

// Length of the column of black pixels at x.
int InkHeightAt(const QImage& image, int x) {
  // Counts the dark pixels of the whole column, so separate strokes would add up.
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    if (qGray(image.pixel(x, y)) < 128) ++n;
  return n;
}

}  // namespace

TEST(BezierCurve, ControlPointsFollowTheLengthAndCap) {
  const struct {
    const char* name;
    POINT p0, p3;
    bool slur;
    double t;
  } cases[] = {
      {"200-unit slur", {0, 0}, {200, 0}, true, 0.1 + 0.6 * 4 / 9.0},
      {"100-unit slur capped", {0, 0}, {100, 0}, true, 0.6},
      {"100-unit tie capped", {0, 0}, {100, 0}, false, 0.5},
      {"400-unit tie", {0, 0}, {400, 0}, false, 130 / 400.0},
      {"slur with t below 0.1", {0, 0}, {2000, 0}, true, 0.07},
  };
  // Both control points lie a fraction t of the way from their end to a peak 0.4 x length above
  // the middle. For the 200-unit slur t is 0.3667 and the peak (100, -80), which cuts to p1 = (36,
  // -29) and p2 = (163, -29).
  for (const auto& c : cases) {
    BezierCurve b = Curve(c.p0, c.p3);
    ASSERT_EQ(ComputeCurveControlPoints(&b, c.slur), 1) << c.name;
    const double len = c.p3.x - c.p0.x;
    // The height is rounded while positive and negated afterwards, because RoundHalfUp isn't
    // symmetrical about zero.
    const double hy = -RoundHalfUp(0.4 * len);
    EXPECT_EQ(b.p1.x, static_cast<int>(c.t * (len / 2))) << c.name;
    EXPECT_EQ(b.p1.y, static_cast<int>(c.t * hy)) << c.name;
    EXPECT_EQ(b.p2.x, static_cast<int>(len + c.t * (len / 2 - len))) << c.name;
    EXPECT_EQ(b.p2.y, b.p1.y) << c.name;
  }
}

TEST(BezierCurve, DirectionChoosesTheSide) {
  BezierCurve rightward = Curve({0, 100}, {200, 100});
  BezierCurve leftward = Curve({200, 100}, {0, 100});
  ComputeCurveControlPoints(&rightward, true);
  ComputeCurveControlPoints(&leftward, true);
  EXPECT_LT(rightward.p1.y, 100) << "left to right bows upwards";
  EXPECT_GT(leftward.p1.y, 100) << "right to left bows downwards";
  EXPECT_NEAR(BezierYAtX(100, &rightward, 2) - 100, 100 - BezierYAtX(100, &leftward, 2), 2)
      << "mirror images up to truncation";
}

TEST(BezierCurve, ZeroLengthIsNeitherComputedDrawnNorHit) {
  BezierCurve b = Curve({50, 50}, {50, 50});
  // A value off the ends shows that the refused computation leaves the control points alone.
  b.p1 = {10, 10};
  EXPECT_EQ(ComputeCurveControlPoints(&b, false), 0);
  EXPECT_EQ(b.p1.x, 10);
  RecordingDrawContext dc(100, 100);
  EXPECT_EQ(DrawThickBezier(&dc, &b, 3, true), 0);
  EXPECT_TRUE(dc.Calls().empty());
  const POINT p{50, 50};
  EXPECT_EQ(HitTestBezier(&p, &b, 5), 0);
  EXPECT_EQ(BezierYAtX(50, &b, 5), 50);
}

TEST(BezierCurve, RejectsBadArguments) {
  BezierCurve b = Curve({0, 50}, {100, 50});
  // The curve is made valid first, so that each 0 below comes from the one bad argument.
  ComputeCurveControlPoints(&b, false);
  RecordingDrawContext dc(120, 100);
  const POINT p{50, 50};
  EXPECT_EQ(DrawThickBezier(nullptr, &b, 2, false), 0);
  EXPECT_EQ(DrawThickBezier(&dc, nullptr, 2, false), 0);
  EXPECT_EQ(DrawThickBezier(&dc, &b, 0, false), 0);
  EXPECT_EQ(HitTestBezier(nullptr, &b, 2), 0);
  EXPECT_EQ(HitTestBezier(&p, nullptr, 2), 0);
  EXPECT_EQ(HitTestBezier(&p, &b, 0), 0);
}

TEST(BezierCurve, ThicknessOneIsAPlainPolyBezier) {
  BezierCurve b = Curve({10, 80}, {190, 80});
  ComputeCurveControlPoints(&b, true);
  RecordingDrawContext dc(200, 100);
  ASSERT_EQ(DrawThickBezier(&dc, &b, 1, false), 1);
  ASSERT_EQ(dc.Calls().size(), 1u);
  EXPECT_EQ(dc.Calls()[0].op, "PolyBezier");
  EXPECT_EQ(dc.Calls()[0].points.size(), 4u);
}

TEST(BezierCurve, ThickCurveSwellsInTheMiddleAndTapers) {
  BezierCurve b = Curve({20, 150}, {380, 150});
  ComputeCurveControlPoints(&b, true);
  RecordingDrawContext dc(400, 200);
  ASSERT_EQ(DrawThickBezier(&dc, &b, 4, true), 1);
  EXPECT_EQ(dc.CallsOf("PolyBezier").size(), 0u);
  // The middle may exceed the thickness of 4 a little, as a column cuts the stroke vertically and
  // edge pixels round outwards.
  const int middle = InkHeightAt(dc.Image(), 200);
  EXPECT_GE(middle, 4);
  EXPECT_LE(middle, 6);
  EXPECT_LE(InkHeightAt(dc.Image(), 24), 3) << "ends are about a quarter as wide";
  // The ink follows the curve.
  const int apex = BezierYAtX(200, &b, 4);
  EXPECT_LT(qGray(dc.Image().pixel(200, apex)), 128);
  // The straight line between the ends stays white, so the fill covers the stroke and not the area
  // under the bow.
  EXPECT_EQ(qGray(dc.Image().pixel(200, 150)), 255);

  RecordingDrawContext outline(400, 200);
  ASSERT_EQ(DrawThickBezier(&outline, &b, 4, false), 1);
  const auto lines = outline.CallsOf("LineTo");
  ASSERT_FALSE(lines.empty());
  // The curve spans 360 units, so a segment per unit and edge would be far above this limit.
  EXPECT_LT(lines.size(), 200u) << "segments only where the curve turns or widens";
  // Both edges end at P3.
  EXPECT_EQ(lines.back().points.back().x, 380);
  EXPECT_EQ(lines.back().points.back().y, 150);
}

TEST(BezierCurve, HitTestOnAndOffTheCurve) {
  BezierCurve b = Curve({0, 200}, {200, 200});
  ComputeCurveControlPoints(&b, true);
  const int apex = BezierYAtX(100, &b, 3);
  EXPECT_LT(apex, 200);
  const struct {
    POINT p;
    int hit;
  } cases[] = {
      {{100, apex}, 1},  {{100, apex + 2}, 1}, {{100, apex - 2}, 1}, {{100, apex + 6}, 0}, {{100, apex - 6}, 0},
      {{100, 200}, 0},   {{0, 200}, 1},        {{200, 201}, 1},      {{250, 200}, 0},
      {{-1, 200}, 0},
  };
  // Being near isn't enough beyond the ends: (-1, 200) misses though it is one unit from the
  // start, while (200, 201) at the end's own x hits. The point (100, 200) lies under the bow and
  // misses as well.
  for (const auto& c : cases)
    EXPECT_EQ(HitTestBezier(&c.p, &b, 3), c.hit) << c.p.x << "," << c.p.y;
}

TEST(BezierCurve, YAtXOutsideTheCurveIsTheStart) {
  BezierCurve b = Curve({0, 200}, {200, 100});
  ComputeCurveControlPoints(&b, false);
  // An x that the curve doesn't reach gives the height of P0, which a caller can't tell from a
  // real result.
  EXPECT_EQ(BezierYAtX(300, &b, 2), 200);
  EXPECT_EQ(BezierYAtX(200, &b, 2), 100);
  EXPECT_NEAR(BezierYAtX(0, &b, 2), 200, 1) << "the first step rises steeply";
}

TEST(BezierCurve, Rounding) {
  const struct {
    double v;
    int r;
  } halves[] = {{2.5, 3}, {2.49, 2}, {-2.5, -2}, {-2.7, -2}, {0, 0}};
  // The results fit adding 0.5 and cutting towards zero, so -2.7 becomes -2.2 and then -2, not -3.
  for (const auto& c : halves) EXPECT_EQ(RoundHalfUp(c.v), c.r) << c.v;

  double carry = 0;
  EXPECT_EQ(RoundWithCarry(2.4, &carry), 2);
  EXPECT_NEAR(carry, -0.4, 1e-9);
  // The carry is added before rounding and then replaced by result minus value: 2.8 - 0.4 = 2.4
  // gives 2, and 2 - 2.8 leaves -0.8.
  EXPECT_EQ(RoundWithCarry(2.8, &carry), 2) << "2.8 - 0.4 lies nearer to 2";
  EXPECT_NEAR(carry, -0.8, 1e-9);
  // Set by hand to reach the midpoint exactly: 2.25 + 0.25 = 2.5, with no binary rounding error.
  carry = 0.25;
  EXPECT_EQ(RoundWithCarry(2.25, &carry), 3) << "exactly midway takes the upper";
  EXPECT_EQ(RoundWithCarry(7.6, nullptr), 8);
  EXPECT_EQ(SignOf(-0.5), -1);
  EXPECT_EQ(SignOf(0), 0);
  EXPECT_EQ(SignOf(3), 1);
}
