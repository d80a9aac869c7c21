// Rectangles and points: the 32-bit Windows value types (RECT, POINT, SIZE) and the 16-bit
// rectangle and point kept in records and blocks and used by the recognition (ShortRect,
// ShortPoint). Both rectangles exclude their right and bottom edges.
#pragma once

#include <cstdint>

class QRect;

struct POINT {
  int32_t x = 0;
  int32_t y = 0;
  friend bool operator==(const POINT&, const POINT&) = default;
};

struct SIZE {
  int32_t cx = 0;
  int32_t cy = 0;
  friend bool operator==(const SIZE&, const SIZE&) = default;
};

struct RECT {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  int32_t Width() const { return right - left; }
  int32_t Height() const { return bottom - top; }
  friend bool operator==(const RECT&, const RECT&) = default;
};
static_assert(sizeof(POINT) == 8 && sizeof(SIZE) == 8 && sizeof(RECT) == 16);

inline RECT MakeRect(int32_t l, int32_t t, int32_t r, int32_t b) { return RECT{l, t, r, b}; }
inline bool IsRectEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }  // width or height <= 0
// `inner` lies within `outer`, edges included.
inline bool RectContains(const RECT& outer, const RECT& inner) {
  return outer.left <= inner.left && outer.top <= inner.top && inner.right <= outer.right && inner.bottom <= outer.bottom;
}
bool IntersectRect(RECT* out, const RECT& a, const RECT& b);  // false (and out empty) when disjoint
bool UnionRect(RECT* out, const RECT& a, const RECT& b);      // empty operands are ignored
void OffsetRect(RECT* r, int32_t dx, int32_t dy);
void InflateRect(RECT* r, int32_t dx, int32_t dy);
void SetRectEmpty(RECT* r);
bool PtInRect(const RECT& r, POINT p);                // left/top inclusive, right/bottom exclusive

QRect ToQRect(const RECT& r);
RECT FromQRect(const QRect& r);

#pragma pack(push, 1)
// Four signed 16-bit values; packed (alignment 1) so that a ShortRect* may point at any offset of
// a stream or block. Empty unless left < right and top < bottom. Values given as int are
// truncated to 16 bits.
struct ShortRect {
  int16_t left = 0;
  int16_t top = 0;
  int16_t right = 0;
  int16_t bottom = 0;

  void Assign(int left, int top, int right, int bottom);
  void FromRect(const RECT& r);
  void ToRect(RECT* out) const;
  void ResetForUnion();
  void Include(const ShortRect& other);
  void IncludeRect(const RECT& r);
  void Move(int dx, int dy);
  void Normalize();
};
#pragma pack(pop)
static_assert(sizeof(ShortRect) == 8 && alignof(ShortRect) == 1);

struct ShortPoint {
  int16_t x = 0;
  int16_t y = 0;
};
static_assert(sizeof(ShortPoint) == 4);

inline bool operator==(const ShortRect& a, const ShortRect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The 32-bit rectangle of a short one.
inline RECT ToRect(const ShortRect& s) { return RECT{s.left, s.top, s.right, s.bottom}; }

ShortRect* ShortRectSet(ShortRect* r, int left, int top, int right, int bottom);
int ShortRectOffset(ShortRect* r, int dx, int dy);
int ShortRectIsEmpty(const ShortRect* r);
int ShortRectContainsPoint(const ShortRect* r, ShortPoint p);
int InRange16(int v, int low, int high);
int RangesOverlap16(int a1, int a2, int b1, int b2);
// Overlapping or sharing an edge.
inline int ShortRectsTouch(const ShortRect* a, const ShortRect* b) {
  return b->left <= a->right && a->left <= b->right && b->top <= a->bottom && a->top <= b->bottom;
}
// `inner` lies within `outer`, edges included.
inline int ShortRectContains(const ShortRect* outer, const ShortRect* inner) {
  return outer->left <= inner->left && outer->top <= inner->top && inner->right <= outer->right &&
         inner->bottom <= outer->bottom;
}
int ShortRectsOverlap(const ShortRect* a, const ShortRect* b);
int ShortRectIntersect(ShortRect* out, const ShortRect* a, const ShortRect* b);
int ShortRectUnion(ShortRect* out, const ShortRect* a, const ShortRect* b);
int ShortRectCenterIn(const ShortRect* outer, ShortRect* inner);
