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

RECT CScaleRatio::ScaleRect(const RECT& r) const {
  return RECT{Scale(r.left), Scale(r.top), Scale(r.right), Scale(r.bottom)};
}

RECT CScaleRatio::UnscaleRect(const RECT& r) const {
  return RECT{Unscale(r.left), Unscale(r.top), Unscale(r.right), Unscale(r.bottom)};
}
