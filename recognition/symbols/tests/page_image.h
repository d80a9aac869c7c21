// A packed bottom-up bilevel page image (set bit = background) for the occupancy tests.
#pragma once

#include <cstdint>
#include <vector>

#include "image/packed_dib.h"
#include "recognition/page/page_job.h"
#include "recognition/page/staff_list.h"

// One staff from x 16 to 96 with its top line at row 20, lines 10 apart, 1 row of margin.
inline StaffList OneTestStaff(int samples = 2) {
  StaffList list;
  list.count = 1;
  StaffRecord& r = list.staves[0];
  r.barThreshold = 10;
  r.spacing = 10;
  r.leftX = 16;
  r.rightX = 96;
  r.sampleCount = samples;
  for (int k = 0; k < samples; ++k) {
    int32_t* s = r.sample(k);
    // Slot 0 holds the sample's x, slots 1 to 5 the rows of the five lines from the top down: 20,
    // 30, 40, 50, 60.
    s[0] = k ? 96 : 16;
    for (int j = 0; j < 5; ++j) s[1 + j] = 20 + 10 * j;
  }
  return list;
}

class TestPageImage {
 public:
  TestPageImage(int width, int height, bool ink = false) : width_(width), height_(height) {
    // Bytes per row, rounded up to a multiple of four: width 32 gives 63 >> 3 = 7, masked to 4,
    // and width 33 gives 8.
    stride_ = ((width + 31) >> 3) & ~3;
    const std::vector<uint8_t> rows(static_cast<size_t>(stride_) * height, ink ? 0x00 : 0xFF);
    bytes_ = PackPageImage(width, height, 0, rows.data());
  }
  uint8_t* data() { return bytes_.data(); }
  // The page's rows point into bytes_, so this object must outlive the page image it returns.
  BilevelPageImage Page() { return BilevelPageImageOf(bytes_.data()); }
  uint8_t* bits() { return LayoutOfPageImage(bytes_.data()).bits; }
  // Rows are stored bottom-up: in an image 16 high, y 0 is the last stored row, 15 strides in.
  uint8_t* row(int y) { return bits() + static_cast<size_t>(height_ - 1 - y) * stride_; }
  // The leftmost pixel is the top bit: x 10 tests 0x20 in byte 1.
  bool Ink(int x, int y) { return !(row(y)[x / 8] & (0x80 >> (x % 8))); }
  void SetInk(int x, int y) { row(y)[x / 8] &= static_cast<uint8_t>(~(0x80 >> (x % 8))); }
  int width() const { return width_; }
  int height() const { return height_; }
  int stride() const { return stride_; }

 private:
  int width_, height_, stride_;
  std::vector<uint8_t> bytes_;
};
