// The values of the page under recognition, set before its runs are encoded. One page is
// recognised at a time, so they are process-wide.
#pragma once

#include <cstdint>

struct PageGeometryValues {
  uint16_t width = 0;
  uint16_t height = 0;
  uint16_t stride = 0;   // bytes per packed row: ((width + 31) >> 3) & ~3
  uint32_t size = 0;     // stride * height
  int16_t polarity = 1;  // 1: a set bit is background; 0: bytes are inverted before reading
};

extern PageGeometryValues PageGeometry;
extern int16_t PageDpi;
extern int16_t PageUnit;       // u = PageDpi >> 6
extern int16_t PageSixthInch;  // S = PageDpi / 6

// Fills the page values for a page of width x height pixels (polarity 1); a dpi of 0 (or below)
// means 300.
void SetPageValues(int width, int height, int dpi);

// Rectangles of the recognition: ends exclusive.
struct Rect16 {
  int16_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// Truncation to the 16-bit arithmetic the thresholds are defined in.
inline int16_t I16(int v) { return static_cast<int16_t>(v); }

// A rectangle clamped to the page.
Rect16 ClampedToPage(int x0, int y0, int x1, int y1);
