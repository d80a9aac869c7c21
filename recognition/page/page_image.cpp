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
  image.dpi = PageDpiOfPelsPerMeter(l.pelsPerMeter);
  return image;
}

int PageDpiOfPelsPerMeter(int pelsPerMeter) {
  return pelsPerMeter > 0 ? pelsPerMeter / kPelsPerMeterPerDpi : 0;
}
