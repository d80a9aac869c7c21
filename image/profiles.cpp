/*
 * Adds up the pixels of an image along each row (VertHisto) or down each column (HorzHisto). Both
 * first pass through ProfiledType, which reports an unsupported type and returns a negative code
 * that ends the call with nullptr.
 */
#include "image/profiles.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "image/library_report.h"

namespace {

int ProfiledType(const ImageRecord* record, const char* function) {
  const int type = GetImageType(record);
  if (type == IMAGE_BILEVEL || type == IMAGE_GRAY) return type;
  ReportLibraryMessage(function, 1, "Image type not supported");
  return IMG_UNSUPPORTED;
}

}  // namespace

int32_t* VertHisto(const ImageRecord* record) {
  const int type = ProfiledType(record, "VertHisto");
  if (type < 0) return nullptr;
  const int width = GetImageWidth(record);
  const int height = GetImageHeight(record);
  auto* sums = static_cast<int32_t*>(ImgAllocate(sizeof(int32_t) * static_cast<size_t>(height)));
  if (!sums) return nullptr;
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = GetImageRow(record, y);
    int32_t sum = 0;
    if (type == IMAGE_GRAY) {
      for (int x = 0; x < width; ++x) sum += row[x];
    } else {
      // A width of 77 has 9 whole bytes: the first loop takes bytes 0 to 7, the second byte 8, and
      // the last pixels 72 to 76, leaving out the padding bits.
      const int whole = width / 8;
      int i = 0;
      for (; i + 8 <= whole; i += 8) {  // eight bytes at a time: a page row is mostly blank
        uint64_t word;
        // Copied because the row address need not be aligned for a 64-bit read; byte order does
        // not affect the bit count.
        std::memcpy(&word, row + i, 8);
        if (word) sum += std::popcount(word);
      }
      for (; i < whole; ++i)
        if (row[i]) sum += std::popcount(static_cast<unsigned>(row[i]));
      for (int x = whole * 8; x < width; ++x) sum += GetBilevelPixel(row, x);
    }
    sums[y] = sum;
  }
  return sums;
}

int32_t* HorzHisto(const ImageRecord* record) {
  const int type = ProfiledType(record, "HorzHisto");
  if (type < 0) return nullptr;
  const int width = GetImageWidth(record);
  const int height = GetImageHeight(record);
  // The loops add to these entries without setting them first, so ImgAllocate must return zeroed
  // memory.
  auto* sums = static_cast<int32_t*>(ImgAllocate(sizeof(int32_t) * static_cast<size_t>(width)));
  if (!sums) return nullptr;
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = GetImageRow(record, y);
    if (type == IMAGE_GRAY) {
      for (int x = 0; x < width; ++x) sums[x] += row[x];
      continue;
    }
    for (int i = 0; i < (width + 7) / 8; ++i) {
      if (!row[i]) continue;
      // The second limit keeps padding bits from writing past the last column.
      for (int x = i * 8; x < i * 8 + 8 && x < width; ++x) sums[x] += GetBilevelPixel(row, x);
    }
  }
  return sums;
}
