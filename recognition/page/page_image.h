// The page image under recognition: a bottom-up bilevel bitmap whose set bits are background,
// parsed once from the packed layout the road hands over (image/packed_dib.h). The rows belong to
// whoever prepared the page; the head search wipes found symbols out of them.
#pragma once

#include <cstddef>
#include <cstdint>

struct BilevelPageImage {
  uint8_t* packed = nullptr;  // the packed image (header, colour table, rows) the text reader wraps
  uint8_t* rows = nullptr;    // bottom row first, `stride` bytes a row; null: no image
  int32_t width = 0, height = 0;
  int32_t stride = 0;  // ((width + 31) / 8) with the low two bits cleared
  int16_t dpi = 300;   // the recognition's resolution, 300 when the image gives none

  size_t bytes() const { return size_t(stride) * size_t(height); }
  explicit operator bool() const { return rows != nullptr; }
};

// The page image of a packed image; an empty one (no rows) when it is null or not a bilevel
// image of at most 32767 pixels a side.
BilevelPageImage BilevelPageImageOf(uint8_t* packed);

// Dots per inch of a page image's pixels per metre, as the image library converts; 0 (no
// resolution) or out of the 16-bit range gives 300.
int PageDpiOfPelsPerMeter(int pelsPerMeter);
