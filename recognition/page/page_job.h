// What the score document prepares for one page entry of a recognition, and what the drivers and
// passes read of it. The page image is a packed bottom-up bilevel bitmap: an information header
// whose first 32-bit field is its size, a two-entry colour table, then the bits.
#pragma once

#include <cstdint>

struct PageJobRecord {
  char path[256] = {};
  int32_t pageNumber = 0;          // 1-based page of the image in its file
  uint8_t* pageImage = nullptr;    // null for a score-part entry
  void* imageOwner = nullptr;
  uint16_t staffSizeClass = 0;     // 1 to 4
  uint16_t orientation = 1;        // 2 when the first page dimension exceeds the second
  double minimumWidth = 0.0, minimumHeight = 0.0;  // inches
  int32_t passMode = 0;
  int32_t language = 0;
  int32_t text = 0;
  int32_t triplets = 0;
  int32_t endings = 0;
  int32_t allowSkewRefusal = 0;
  int32_t skewOut = 0;
  int32_t headWidthOut = 0;
};

// The parts of a packed page image; zero sizes for a null or malformed one.
struct PageImageLayout {
  uint8_t* bits = nullptr;
  int32_t width = 0, height = 0;
  int32_t stride = 0;        // ((width + 31) / 8) with the low two bits cleared
  uint32_t headerBytes = 0;  // information header plus the 8-byte colour table
  uint32_t bitsBytes = 0;    // stride * height
};

inline PageImageLayout LayoutOfPageImage(uint8_t* image) {
  PageImageLayout l;
  if (!image) return l;
  auto read32 = [image](int offset) {
    return static_cast<int32_t>(image[offset] | image[offset + 1] << 8 | image[offset + 2] << 16 |
                                static_cast<uint32_t>(image[offset + 3]) << 24);
  };
  const int32_t size = read32(0);
  const int32_t width = read32(4), height = read32(8);
  if (size < 40 || size > 4096 || width <= 0 || height <= 0 || width > 0x7FFF || height > 0x7FFF) return l;
  l.width = width;
  l.height = height;
  l.stride = ((width + 31) >> 3) & ~3;
  l.headerBytes = static_cast<uint32_t>(size) + 8;
  l.bitsBytes = static_cast<uint32_t>(l.stride) * static_cast<uint32_t>(height);
  l.bits = image + l.headerBytes;
  return l;
}
