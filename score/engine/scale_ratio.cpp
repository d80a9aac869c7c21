#include "score/engine/scale_ratio.h"

#include <cstdint>

int CScaleRatio::Scale(int v) const {
  if (denominator == 0) return v;
  return static_cast<int>((static_cast<int64_t>(v) * numerator + denominator / 2) / denominator);
}

int CScaleRatio::Unscale(int v) const {
  if (numerator == 0) return v;
  return static_cast<int>((static_cast<int64_t>(v) * denominator + numerator / 2) / numerator);
}

// Width and height are scaled on their own, so that equal sizes stay equal wherever they lie.
RECT CScaleRatio::ScaleRect(const RECT& r) const {
  const int left = Scale(r.left), top = Scale(r.top);
  return RECT{left, top, left + Scale(r.right - r.left), top + Scale(r.bottom - r.top)};
}

RECT CScaleRatio::UnscaleRect(const RECT& r) const {
  const int left = Unscale(r.left), top = Unscale(r.top);
  return RECT{left, top, left + Unscale(r.right - r.left), top + Unscale(r.bottom - r.top)};
}
