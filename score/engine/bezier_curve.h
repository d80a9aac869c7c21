// Slur and tie curves: cubic Bezier geometry with a width that swells towards the middle.
#pragma once

#include "platform/win_types.h"

class DrawContext;

// Four points in the order PolyBezier takes them: start, two control points, end. y grows downwards.
struct BezierCurve {
  POINT p0;
  POINT p1;
  POINT p2;
  POINT p3;
};

// Sets the two inner control points from the end points. The curve bows to the left of the
// direction p0 -> p3 (upwards when drawn left to right). 0 when p0 equals p3, else 1.
int ComputeCurveControlPoints(BezierCurve* curve, bool slur);

// Draws the curve with the current pen, thickness pixels wide in its middle and tapering to the
// ends; filled or as an outline. 1 when drawn.
int DrawThickBezier(DrawContext* dc, const BezierCurve* curve, int thickness, bool filled);

// 1 when the curve passes within tolerance of the point.
int HitTestBezier(const POINT* point, const BezierCurve* curve, int tolerance);

// The curve's y where it reaches x; p0.y when it never does.
int BezierYAtX(int x, const BezierCurve* curve, int tolerance);

// trunc(value) or trunc(value) + 1, whichever lies nearer to value + carry; the carry becomes the
// chosen integer minus value.
int RoundWithCarry(double value, double* carry);

int SignOf(double value);

// Rounds half up after truncating towards zero (negative values are never raised).
int RoundHalfUp(double value);
