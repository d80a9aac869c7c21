/*
 * Turns a picture in place by sliding whole rows, then whole columns, then rows again, each by a
 * distance that grows from the centre outwards. RotateByShear works out the distances and calls
 * RowShift and ColumnShift, which move the pixels and fill what is uncovered. One padding mask is
 * computed per picture and handed to each row shift, so that unused bits at the row end never turn
 * into pixels.
 */
#include "image/shear_rotation.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "image/packed_dib.h"
#include "platform/bytes.h"

namespace {

constexpr double kShearDegreesToRadians = 0.017453292519944444;

// Sets or clears the masked bits in the last four bytes of the row. Shorter rows are left alone,
// as there is no full word to read.
void ApplyPadding(uint8_t* row, int rowBytes, uint32_t mask, bool set) {
  if (rowBytes < 4 || mask == 0) return;
  const uint32_t word = GetBE32(row, rowBytes - 4);
  PutBE32(row, rowBytes - 4, set ? (word | mask) : (word & ~mask));
}

// Moves every bit of the row by `bits` (< 8) toward its end (n > 0) or start, carrying across
// bytes and filling the vacated bits with ones.
void ShiftBits(uint8_t* row, int rowBytes, int bits, bool towardEnd) {
  if (bits == 0) return;
  const auto fill = static_cast<uint8_t>(0xFF);
  if (towardEnd) {
    // The carry begins as the fill: for 3 bits it is 0xE0, so a first byte of 0x0F becomes 0x01 |
    // 0xE0 = 0xE1 and passes 0xE0 on.
    uint8_t carry = static_cast<uint8_t>(fill << (8 - bits));
    for (int i = 0; i < rowBytes; ++i) {
      const uint8_t b = row[i];
      row[i] = static_cast<uint8_t>((b >> bits) | carry);
      carry = static_cast<uint8_t>(b << (8 - bits));
    }
  } else {
    uint8_t carry = static_cast<uint8_t>(fill >> (8 - bits));
    // Runs from the last byte back, since bits now move from a byte into the one before it.
    for (int i = rowBytes - 1; i >= 0; --i) {
      const uint8_t b = row[i];
      row[i] = static_cast<uint8_t>((b << bits) | carry);
      carry = static_cast<uint8_t>(b >> (8 - bits));
    }
  }
}

}  // namespace

// For 10 pixels of 1 bit in a 4-byte row, 10 bits are used and the mask is 0x003FFFFF. A row that
// fills its last word has mask 0.
uint32_t RowPaddingMask(int width, int bitsPerPixel, int rowBytes) {
  const int64_t usedBits = int64_t{width} * bitsPerPixel;
  const int64_t wordStart = (int64_t{rowBytes} - 4) * 8;
  if (rowBytes < 4 || usedBits >= wordStart + 32) return 0;
  // Pixels that end before the last word make that whole word padding, so the mask becomes
  // 0xFFFFFFFF.
  const int64_t usedInWord = usedBits > wordStart ? usedBits - wordStart : 0;
  return usedInWord >= 32 ? 0 : (0xFFFFFFFFu >> usedInWord);
}

// Splits the distance into whole bytes, moved as a block, and remaining bits: 10 pixels of 1 bit
// are 1 byte and 2 bits.
void RowShift(uint8_t* row, int n, int bitsPerPixel, int rowBytes, uint32_t paddingMask) {
  if (n == 0) return;
  const bool towardEnd = n > 0;
  const int64_t s = std::abs(int64_t{n});
  const bool packed = bitsPerPixel < 8;
  int64_t wholeBytes;
  if (packed) {
    const int perByte = 8 / bitsPerPixel;
    wholeBytes = s / perByte;
    // Padding takes the fill value before the move, because a shift toward the start pulls it into
    // the last pixels.
    ApplyPadding(row, rowBytes, paddingMask, true);
    // When the distance covers the whole row, nothing of it remains and the bit shift can be left
    // out.
    if (wholeBytes < rowBytes) ShiftBits(row, rowBytes, static_cast<int>(s % perByte) * bitsPerPixel, towardEnd);
  } else {
    wholeBytes = s * bitsPerPixel / 8;
    ApplyPadding(row, rowBytes, paddingMask, false);
  }
  // Without this limit the count of moved bytes would go below zero and turn into a huge size.
  if (wholeBytes > rowBytes) wholeBytes = rowBytes;
  const auto moved = static_cast<size_t>(rowBytes - wholeBytes);
  const int fill = packed ? 0xFF : 0x00;
  if (towardEnd) {
    std::memmove(row + wholeBytes, row, moved);
    std::memset(row, fill, static_cast<size_t>(wholeBytes));
  } else {
    std::memmove(row, row + wholeBytes, moved);
    std::memset(row + moved, fill, static_cast<size_t>(wholeBytes));
  }
  // A shift toward the end pushes real pixels into the padding, so it is reset afterwards.
  ApplyPadding(row, rowBytes, paddingMask, packed);
}

void ColumnShift(uint8_t* bits, int x, int n, int bitsPerPixel, int height, int rowBytes) {
  if (n == 0 || height <= 0) return;
  // A shift beyond the height is cut to it; the copy loops then do nothing and the whole column is
  // filled.
  const int s = std::abs(n) < height ? std::abs(n) : height;
  size_t offset;
  int bytes = 1;
  uint8_t mask = 0xFF;
  if (bitsPerPixel >= 8) {
    bytes = bitsPerPixel / 8;
    offset = static_cast<size_t>(x) * bytes;
  } else {
    const int perByte = 8 / bitsPerPixel;
    offset = static_cast<size_t>(x / perByte);
    // For 4 bits per pixel, x = 3 is the second pixel of byte 1: the shift is 8 - 4 × 2 = 0 and
    // the mask 0x0F.
    const int shift = 8 - bitsPerPixel * (x % perByte + 1);
    mask = static_cast<uint8_t>(((1 << bitsPerPixel) - 1) << shift);
  }
  auto pixel = [&](int r) { return bits + static_cast<size_t>(r) * rowBytes + offset; };
  // Below 8 bits a byte holds several columns, so only the masked bits change and the neighbours
  // stay.
  auto copy = [&](int to, int from) {
    uint8_t* d = pixel(to);
    const uint8_t* f = pixel(from);
    if (bitsPerPixel >= 8) std::memcpy(d, f, static_cast<size_t>(bytes));
    else *d = static_cast<uint8_t>((*d & ~mask) | (*f & mask));
  };
  auto fill = [&](int r) {
    uint8_t* d = pixel(r);
    if (bitsPerPixel >= 8) std::memset(d, 0, static_cast<size_t>(bytes));
    else *d |= mask;
  };
  // Rows are copied in the order that reads each source before it is overwritten: upwards from row
  // 0 for negative n, down from the last row for positive n.
  if (n < 0) {
    for (int r = 0; r < height - s; ++r) copy(r, r + s);
    for (int r = height - s; r < height; ++r) fill(r);
  } else {
    for (int r = height - 1; r >= s; --r) copy(r, r - s);
    for (int r = 0; r < s; ++r) fill(r);
  }
}

int RotateByShear(uint8_t* packedDib, double degrees, int enable, uint8_t* bits) {
  if (!enable) return 0;
  auto* header = reinterpret_cast<BitmapInfoHeader*>(packedDib);
  if (!bits) bits = packedDib + PackedDibRowsOffset(header);
  const int height = header->biHeight;
  const int width = header->biWidth;
  const int bpp = header->biBitCount;
  const int rowBytes = static_cast<int>(RowStride(width, bpp));
  const double t = degrees * kShearDegreesToRadians;
  // The row factor is used before and after the column shear, and together the three make up the
  // rotation. At 10 degrees and height 200, k is -0.0875, so stored row 0 shifts by -8.75, rounded
  // to -9.
  const double k = -std::tan(t / 2);
  const double m = std::sin(t);
  const uint32_t mask = RowPaddingMask(width, bpp, rowBytes);
  // Shifts round to the nearest pixel on both sides of the centre, so the shears stay symmetric.
  auto nearest = [](double v) { return static_cast<int>(std::floor(v + 0.5)); };
  auto shearRows = [&] {
    for (int i = 0; i < height; ++i)
      RowShift(bits + static_cast<size_t>(i) * rowBytes, nearest(k * (height / 2 - i)), bpp, rowBytes, mask);
  };
  // The order matters: each shear works on what the previous one left, and the column shear
  // belongs between the two row shears.
  shearRows();
  for (int i = 0; i < width; ++i) ColumnShift(bits, i, nearest(m * (width / 2 - i)), bpp, height, rowBytes);
  shearRows();
  return 1;
}
