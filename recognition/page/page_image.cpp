/*
 * Wraps a packed bitmap in a view without copying its rows, so the caller's buffer must outlive
 * the view.
 */
#include "recognition/page/page_image.h"

#include "image/image_record.h"
#include "image/packed_dib.h"

BilevelPageImage BilevelPageImageOf(uint8_t* packed) {
  const PageImageLayout l = LayoutOfPageImage(packed);
  BilevelPageImage image;
  if (!l.bits) return image;
  image.packed = packed;
  image.rows = l.bits;
  image.width = l.width;
  image.height = l.height;
  image.stride = l.stride;
  image.dpi = static_cast<int16_t>(PageDpiOfPelsPerMeter(l.pelsPerMeter));
  return image;
}

int PageDpiOfPelsPerMeter(int pelsPerMeter) {
  const int dpi = pelsPerMeter > 0 ? pelsPerMeter / kPelsPerMeterPerDpi : 0;
  // The upper bound keeps the caller's narrowing to int16_t lossless; a quotient truncated to 0
  // also becomes 300.
  return dpi > 0 && dpi <= 0x7FFF ? dpi : 300;
}
