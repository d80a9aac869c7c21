/*
 * Holds the geometry and resolution of one page in globals, which ClampedToPage then reads, so
 * SetPageValues has to run before it.
 */
#include "recognition/page/page_values.h"

PageGeometryValues PageGeometry;
int16_t PageDpi = 300;
int16_t PageUnit = 4;
int16_t PageSixthInch = 50;

void SetPageValues(int width, int height, int dpi) {
  PageGeometry.width = static_cast<uint16_t>(width);
  PageGeometry.height = static_cast<uint16_t>(height);
  // Rows are padded to whole 32-bit units: a width of 100 gives 131 >> 3 = 16 bytes, or 128
  // pixels.
  PageGeometry.stride = static_cast<uint16_t>(((width + 31) >> 3) & 0xFFFC);
  PageGeometry.size = static_cast<uint32_t>(PageGeometry.stride) * PageGeometry.height;
  PageGeometry.polarity = 1;
  PageDpi = I16(dpi <= 0 ? 300 : dpi);
  PageUnit = I16(PageDpi >> 6);
  PageSixthInch = I16(PageDpi / 6);
}

Rect16 ClampedToPage(int x0, int y0, int x1, int y1) {
  Rect16 r;
  r.x0 = I16(x0 < 0 ? 0 : x0);
  r.y0 = I16(y0 < 0 ? 0 : y0);
  r.x1 = I16(x1 > PageGeometry.width ? PageGeometry.width : x1);
  r.y1 = I16(y1 > PageGeometry.height ? PageGeometry.height : y1);
  return r;
}
