// A page of a TIFF or BMP file, read by the image library, as the packed 1-bit bitmap the
// recognition reads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TiffPage {
  int width = 0;
  int height = 0;
  int dpi = 0;                 // 0 when the file gives no resolution
  int stride = 0;              // ((width + 31) >> 3) & ~3
  std::vector<uint8_t> bits;   // rows bottom-up, most significant bit leftmost; a set bit is background
};

// Loads page `page` (0 = first); pages that are not bilevel are thresholded by the image library.
// The padding bits at the end of each row are set. False with a message in error.
bool LoadTiffPage(const std::string& path, int page, TiffPage& out, std::string& error);
