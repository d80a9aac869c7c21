// Rectangles of four signed 16-bit values, stored inside records and blocks.
#pragma once

#include <cstdint>

#include "platform/win_types.h"

#pragma pack(push, 1)
// Packed (alignment 1) so that a ShortRect* may point at any offset of a stream or block.
struct ShortRect {
  int16_t left;
  int16_t top;
  int16_t right;
  int16_t bottom;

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
  int16_t x;
  int16_t y;
};

ShortRect* ShortRectSet(ShortRect* r, int left, int top, int right, int bottom);
int ShortRectOffset(ShortRect* r, int dx, int dy);
int ShortRectIsEmpty(const ShortRect* r);
int ShortRectContainsPoint(const ShortRect* r, ShortPoint p);
int InRange16(int v, int low, int high);
int RangesOverlap16(int a1, int a2, int b1, int b2);
int ShortRectsTouch(const ShortRect* a, const ShortRect* b);
int ShortRectsOverlap(const ShortRect* a, const ShortRect* b);
int ShortRectIntersect(ShortRect* out, const ShortRect* a, const ShortRect* b);
int ShortRectUnion(ShortRect* out, const ShortRect* a, const ShortRect* b);
// Clips to the page size of RecogPageHeader.
int ShortRectClipToPage(ShortRect* out, const ShortRect* in);
int ShortRectInflateClipped(ShortRect* r, int dx, int dy);
int ShortRectCenterIn(const ShortRect* outer, ShortRect* inner);
// Sets a record's extent size (the extent at record +8).
int RecordSetExtentSize(uint8_t* record, int width, int height);
