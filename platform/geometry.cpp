/*
 * Combines, moves and tests half-open rectangles in two widths. The 32-bit functions work on RECT
 * directly, while the 16-bit ones compute in int and store through ShortRect::Assign, which cuts
 * each value to 16 bits. A bounding box is gathered by ResetForUnion followed by calls of Include
 * or IncludeRect.
 */
#include "platform/geometry.h"

#include <QRect>
#include <algorithm>

bool IntersectRect(RECT* out, const RECT& a, const RECT& b) {
  // Built in a local first, so `out` may be the same object as `a` or `b`. Disjoint operands give
  // left >= right or top >= bottom, which the empty test catches.
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
         std::min(a.bottom, b.bottom)};
  if (IsRectEmpty(r)) {
    *out = RECT{};
    return false;
  }
  *out = r;
  return true;
}

bool UnionRect(RECT* out, const RECT& a, const RECT& b) {
  if (IsRectEmpty(a) && IsRectEmpty(b)) {
    *out = RECT{};
    return false;
  }
  if (IsRectEmpty(a)) {
    *out = b;
  } else if (IsRectEmpty(b)) {
    *out = a;
  } else {
    *out = RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
  }
  return true;
}

void OffsetRect(RECT* r, int32_t dx, int32_t dy) {
  r->left += dx;
  r->right += dx;
  r->top += dy;
  r->bottom += dy;
}

void InflateRect(RECT* r, int32_t dx, int32_t dy) {
  r->left -= dx;
  r->right += dx;
  r->top -= dy;
  r->bottom += dy;
}

void SetRectEmpty(RECT* r) { *r = RECT{}; }

bool PtInRect(const RECT& r, POINT p) {
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

QRect ToQRect(const RECT& r) { return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }
RECT FromQRect(const QRect& r) { return RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }

namespace {
// Keeps the low 16 bits and does not clamp: 40000 becomes -25536.
int16_t S16(int v) { return static_cast<int16_t>(v); }
}  // namespace

void ShortRect::Assign(int l, int t, int r, int b) {
  left = S16(l);
  top = S16(t);
  right = S16(r);
  bottom = S16(b);
}

void ShortRect::FromRect(const RECT& r) { Assign(r.left, r.top, r.right, r.bottom); }

void ShortRect::ToRect(RECT* out) const { *out = ::ToRect(*this); }

// Inverted extremes, so the first rectangle included replaces every edge: min(32767, 5) is 5 and
// max(-32768, 9) is 9. Until then the rectangle counts as empty.
void ShortRect::ResetForUnion() { Assign(32767, 32767, -32768, -32768); }

void ShortRect::Include(const ShortRect& o) {
  Assign(std::min<int>(left, o.left), std::min<int>(top, o.top), std::max<int>(right, o.right), std::max<int>(bottom, o.bottom));
}

void ShortRect::IncludeRect(const RECT& r) {
  Assign(std::min<int32_t>(left, r.left), std::min<int32_t>(top, r.top), std::max<int32_t>(right, r.right),
         std::max<int32_t>(bottom, r.bottom));
}

void ShortRect::Move(int dx, int dy) { Assign(left + dx, top + dy, right + dx, bottom + dy); }

void ShortRect::Normalize() {
  int l = left, t = top, r = right, b = bottom;
  if (l > r) std::swap(l, r);
  if (t > b) std::swap(t, b);
  Assign(l, t, r, b);
}

ShortRect* ShortRectSet(ShortRect* r, int left, int top, int right, int bottom) {
  r->Assign(left, top, right, bottom);
  return r;
}

int ShortRectOffset(ShortRect* r, int dx, int dy) {
  r->Move(dx, dy);
  return 1;
}

int ShortRectIsEmpty(const ShortRect* r) { return !(r->left < r->right && r->top < r->bottom); }

int ShortRectContainsPoint(const ShortRect* r, ShortPoint p) {
  return r->left <= p.x && p.x < r->right && r->top <= p.y && p.y < r->bottom;
}

int InRange16(int v, int low, int high) {
  // The value is cut to 16 bits like the bounds, so 65541 is tested as 5 and lies in 0..10.
  int16_t x = S16(v);
  return S16(low) <= x && x < S16(high);
}

// Half-open ranges: an end point only overlaps when it lies past the other range's start, so that
// ranges that merely touch do not overlap.
int RangesOverlap16(int a1, int a2, int b1, int b2) {
  // Tests the first and last value of each range against the other. Both directions are needed for
  // containment: with a = 0..10 and b = -5..20 neither end of b lies in a, but 0 lies in b.
  return InRange16(b1, a1, a2) || InRange16(b2 - 1, a1, a2) || InRange16(a1, b1, b2) || InRange16(a2 - 1, b1, b2);
}

int ShortRectsOverlap(const ShortRect* a, const ShortRect* b) {
  if (ShortRectIsEmpty(a) || ShortRectIsEmpty(b)) return 0;
  return RangesOverlap16(a->left, a->right, b->left, b->right);
}

int ShortRectIntersect(ShortRect* out, const ShortRect* a, const ShortRect* b) {
  // An empty operand leaves `out` untouched, whereas disjoint operands below overwrite it with an
  // empty rectangle; both return 0.
  if (ShortRectIsEmpty(a) || ShortRectIsEmpty(b)) return 0;
  out->Assign(std::max<int>(a->left, b->left), std::max<int>(a->top, b->top), std::min<int>(a->right, b->right),
              std::min<int>(a->bottom, b->bottom));
  return !ShortRectIsEmpty(out);
}

int ShortRectUnion(ShortRect* out, const ShortRect* a, const ShortRect* b) {
  // Unlike UnionRect, one empty operand is enough to fail, and `out` then keeps its old value.
  if (ShortRectIsEmpty(a) || ShortRectIsEmpty(b)) return 0;
  out->Assign(std::min<int>(a->left, b->left), std::min<int>(a->top, b->top), std::max<int>(a->right, b->right),
              std::max<int>(a->bottom, b->bottom));
  return 1;
}

int ShortRectCenterIn(const ShortRect* outer, ShortRect* inner) {
  const int w = inner->right - inner->left, h = inner->bottom - inner->top;
  // An inner rectangle too wide or too high is left where it was.
  if (w > outer->right - outer->left || h > outer->bottom - outer->top) return 0;
  // The shift rounds down, so an odd spare unit goes to the right or bottom: width 4 in 0..11
  // gives (11 - 4) >> 1 = 3, thus 3..7 with margins 3 and 4.
  const int left = (outer->left + outer->right - w) >> 1;
  const int top = (outer->top + outer->bottom - h) >> 1;
  inner->Assign(left, top, left + w, top + h);
  return 1;
}
