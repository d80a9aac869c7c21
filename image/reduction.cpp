/*
 * Shrinks bilevel images, where a set bit is black, by averaging the source block behind each grey
 * result pixel. ResizeImage handles freely chosen sizes and passes halves on to
 * ReduceBilevelToGray, which looks up four result pixels at a time in a table shared by all calls
 * and filled on first use. ImgResizeToBilevel sends the grey result through a threshold to get a
 * bilevel image again.
 */
#include "image/reduction.h"

#include <algorithm>
#include <bit>
#include <vector>

#include "image/library_report.h"
#include "image/threshold.h"

namespace {

// Indexed by upper byte × 256 + lower byte: the grey values of the four 2-by-2 blocks.
uint8_t g_halving[65536][4];
bool g_halvingBuilt = false;

// Block 0 is the leftmost and sits in the top two bits. With upper 0xC0 and lower 0x80 it has 3
// black pixels, giving 255 >> 2 = 63.
uint8_t BlockValue(unsigned upper, unsigned lower, int block) {
  const int shift = 6 - 2 * block;
  const int black = std::popcount((upper >> shift) & 3u) + std::popcount((lower >> shift) & 3u);
  return static_cast<uint8_t>((255 * (4 - black)) >> 2);
}

// Set bits of one row between columns [from, to).
int CountBlack(const uint8_t* row, int from, int to) {
  int black = 0;
  // For columns 5 to 18, pixels 5 to 7 are read singly, 8 to 15 as one byte, and 16 and 17 singly
  // again.
  int x = from;
  while (x < to && (x & 7)) black += GetBilevelPixel(row, x++);
  for (; x + 8 <= to; x += 8) {
    const uint8_t b = row[x >> 3];
    if (b) black += std::popcount(static_cast<unsigned>(b));
  }
  while (x < to) black += GetBilevelPixel(row, x++);
  return black;
}

}  // namespace

void BuildReductionTable() {
  for (unsigned upper = 0; upper < 256; ++upper)
    for (unsigned lower = 0; lower < 256; ++lower)
      for (int block = 0; block < 4; ++block) g_halving[upper * 256 + lower][block] = BlockValue(upper, lower, block);
  g_halvingBuilt = true;
}

int ReduceBilevelToGray(ImageRecord* result, const ImageRecord* bilevel) {
  const int width = GetImageWidth(bilevel) / 2;
  const int height = GetImageHeight(bilevel) / 2;
  const int status = CreateImage(result, height, width, IMAGE_GRAY);
  if (status != IMG_OK) return status;
  SetImageXPelsPerMeter(result, GetImageHeader(bilevel)->biXPelsPerMeter);
  SetImageYPelsPerMeter(result, GetImageHeader(bilevel)->biYPelsPerMeter);
  if (!g_halvingBuilt) BuildReductionTable();
  // One source byte holds four blocks, so a result 5 wide takes one table entry and one single
  // block.
  const int wholeBytes = width / 4;
  const int rest = width % 4;
  for (int y = 0; y < height; ++y) {
    const uint8_t* upper = GetImageRow(bilevel, 2 * y);
    const uint8_t* lower = GetImageRow(bilevel, 2 * y + 1);
    uint8_t* out = GetImageRow(result, y);
    for (int i = 0; i < wholeBytes; ++i, out += 4) {
      const uint8_t* values = g_halving[upper[i] * 256 + lower[i]];
      out[0] = values[0];
      out[1] = values[1];
      out[2] = values[2];
      out[3] = values[3];
    }
    // Storing all four table values here would run past the last pixel of the row.
    for (int block = 0; block < rest; ++block) out[block] = BlockValue(upper[wholeBytes], lower[wholeBytes], block);
  }
  return IMG_OK;
}

int ResizeImage(ImageRecord* result, const ImageRecord* bilevel, int width, int height) {
  const int sourceWidth = GetImageWidth(bilevel);
  const int sourceHeight = GetImageHeight(bilevel);
  if (width < 1 || height < 1 || sourceWidth < 1 || sourceHeight < 1) return IMG_UNSUPPORTED;
  // Odd sizes count too: 101 by 51 to 50 by 25 comes here and drops the last column and row.
  // Rounding differs slightly: one black pixel in four gives 191 here, 192 by the formula below.
  if (width == sourceWidth / 2 && height == sourceHeight / 2) return ReduceBilevelToGray(result, bilevel);

  std::vector<int> columns;
  try {
    columns.resize(static_cast<size_t>(width) + 1);
  } catch (const std::bad_alloc&) {
    return IMG_FAILURE;
  }
  // Block j runs from columns[j] up to columns[j + 1]: 10 columns to 4 gives the bounds 0, 2, 5,
  // 7, 10. The 64-bit product cannot overflow.
  for (int j = 0; j < width; ++j) columns[j] = static_cast<int>(int64_t{j} * sourceWidth / width);
  columns[width] = sourceWidth;

  const int status = CreateImage(result, height, width, IMAGE_GRAY);
  if (status != IMG_OK) return status;
  SetImageXPelsPerMeter(result, GetImageHeader(bilevel)->biXPelsPerMeter);
  SetImageYPelsPerMeter(result, GetImageHeader(bilevel)->biYPelsPerMeter);

  int rowStart = 0;
  for (int i = 0; i < height; ++i) {
    const int rowEnd = static_cast<int>(std::min<int64_t>(int64_t{i + 1} * sourceHeight / height, sourceHeight));
    int from = std::min(rowStart, sourceHeight - 1);
    // When enlarging, a range can be empty, so at least one row is used: 2 rows to 4 read rows 0,
    // 0, 1, 1.
    const int rows = std::max(rowEnd - from, 1);
    uint8_t* out = GetImageRow(result, i);
    for (int j = 0; j < width; ++j) {
      const int c0 = columns[j];
      const int c1 = std::max(columns[j + 1], c0 + 1);
      int64_t black = 0;
      for (int r = from; r < from + rows; ++r) black += CountBlack(GetImageRow(bilevel, r), c0, c1);
      // One black pixel in a block of 6 gives 255 - 42 = 213.
      out[j] = static_cast<uint8_t>(255 - 255 * black / (int64_t{rows} * (c1 - c0)));
    }
    rowStart = rowEnd;
  }
  return IMG_OK;
}

ImageRecord* ImgResizeToBilevel(const ImageRecord* source, int width, int height, int level) {
  if (GetImageType(source) != IMAGE_BILEVEL) return nullptr;
  ImageRecord gray{};
  if (ResizeImage(&gray, source, width, height) != IMG_OK) {
    FreeImageData(&gray);
    return nullptr;
  }
  ImageRecord* result = ImgNewEmpty();
  // A null result skips the threshold and falls through, so the grey pixels are still freed.
  if (result && ThresholdImage(result, &gray, level) != IMG_OK) {
    ImgFreeMemory(result);
    result = nullptr;
  }
  FreeImageData(&gray);
  return result;
}
