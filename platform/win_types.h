// Value types of the Windows interfaces the program was designed around, with their exact widths.
#pragma once

#include <cstdint>

class QRect;
class QPoint;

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
bool IsRectEmpty(const RECT& r);                       // width or height <= 0
bool IntersectRect(RECT* out, const RECT& a, const RECT& b);  // false (and out empty) when disjoint
bool UnionRect(RECT* out, const RECT& a, const RECT& b);      // empty operands are ignored
void OffsetRect(RECT* r, int32_t dx, int32_t dy);
void InflateRect(RECT* r, int32_t dx, int32_t dy);
void SetRectEmpty(RECT* r);
bool PtInRect(const RECT& r, POINT p);                // left/top inclusive, right/bottom exclusive

QRect ToQRect(const RECT& r);
RECT FromQRect(const QRect& r);

// a * b / c in 64 bits, rounded half away from zero; -1 when c is 0 or the result overflows 32 bits.
int32_t MulDiv(int32_t a, int32_t b, int32_t c);

// 0x00BBGGRR.
using COLORREF = uint32_t;
constexpr COLORREF RGB(uint8_t r, uint8_t g, uint8_t b) {
  return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) | (static_cast<COLORREF>(b) << 16);
}
constexpr uint8_t GetRValue(COLORREF c) { return static_cast<uint8_t>(c); }
constexpr uint8_t GetGValue(COLORREF c) { return static_cast<uint8_t>(c >> 8); }
constexpr uint8_t GetBValue(COLORREF c) { return static_cast<uint8_t>(c >> 16); }

// A font description as stored in settings records and files: 60 bytes.
struct LOGFONT {
  int32_t lfHeight = 0;
  int32_t lfWidth = 0;
  int32_t lfEscapement = 0;
  int32_t lfOrientation = 0;
  int32_t lfWeight = 0;
  uint8_t lfItalic = 0;
  uint8_t lfUnderline = 0;
  uint8_t lfStrikeOut = 0;
  uint8_t lfCharSet = 0;
  uint8_t lfOutPrecision = 0;
  uint8_t lfClipPrecision = 0;
  uint8_t lfQuality = 0;
  uint8_t lfPitchAndFamily = 0;
  char lfFaceName[32] = {};
};
static_assert(sizeof(LOGFONT) == 60);

constexpr int32_t FW_NORMAL = 400;
constexpr int32_t FW_BOLD = 700;
