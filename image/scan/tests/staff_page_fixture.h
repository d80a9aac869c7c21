// Synthetic scanned pages with staves, for the scan tests.
#pragma once

#include <cmath>
#include <cstring>
#include <vector>

#include "image/image_record.h"
#include "platform/memory.h"

namespace scan_test {

struct StaffPageSpec {
  int width = 1000;
  int height = 1400;
  int spacing = 20;    // between neighbouring lines
  int thickness = 2;
  double degrees = 0;  // positive: lines rise to the right
  std::vector<int> staffTops;  // first line's row at the page centre
};

// The page in the library convention (a set bit is black).
inline ImageRecord* MakeStaffPage(const StaffPageSpec& spec) {
  ImageRecord* image = ImgNew(spec.height, spec.width);
  if (!image) return nullptr;
  const double slope = -std::tan(spec.degrees * 3.14159265358979 / 180.0);
  for (int top : spec.staffTops)
    for (int line = 0; line < 5; ++line)
      for (int x = spec.width / 10; x < spec.width - spec.width / 10; ++x) {
        const int y0 = static_cast<int>(std::lround(top + line * spec.spacing + slope * (x - spec.width / 2)));
        for (int y = y0; y < y0 + spec.thickness; ++y)
          if (y >= 0 && y < spec.height) GetImageRow(image, y)[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
      }
  return image;
}

// The same page as a packed DIB block, as a scanner delivers it.
inline HMEM StaffPageDib(const StaffPageSpec& spec) {
  ImageRecord* image = MakeStaffPage(spec);
  if (!image) return 0;
  const size_t size = 40 + 8 + static_cast<size_t>(GetImageStride(image)) * spec.height;
  const HMEM block = MemAlloc(MEM_MOVEABLE | MEM_ZEROINIT, size);
  if (block) {
    MemLockGuard lock(block);
    std::memcpy(lock.data(), GetImageHeader(image), 40);
    uint8_t* palette = lock.data() + 40;
    palette[0] = palette[1] = palette[2] = 255;  // entry 0 white, entry 1 black
    std::memset(palette + 4, 0, 4);
    std::memcpy(lock.data() + 48, GetImageBits(image), size - 48);
  }
  ImgDelete(image);
  return block;
}

}  // namespace scan_test
