// The zoom of a score view: page units to device units as numerator / denominator.
#pragma once

#include "platform/win_types.h"

struct CScaleRatio {
  int numerator = 1;
  int denominator = 1;

  bool IsIdentity() const { return numerator == denominator; }
  // (v x numerator + denominator / 2) / denominator, truncating toward zero.
  int Scale(int v) const;
  int Unscale(int v) const;
  POINT ScalePoint(int x, int y) const { return POINT{Scale(x), Scale(y)}; }
  POINT UnscalePoint(int x, int y) const { return POINT{Unscale(x), Unscale(y)}; }
  // Left and top scaled, then the scaled width and height added.
  RECT ScaleRect(const RECT& r) const;
  RECT UnscaleRect(const RECT& r) const;
};
