/*
 * Measures, checks and builds bitmaps that keep header, colour table and rows in one block. The
 * place of the rows follows from the header size and the palette count, and both the general check
 * and the page layout use that same calculation. The general check is given the block's size and
 * proves that the rows fit; the page layout gets no size, so its caller must supply a complete
 * block.
 */
#include "image/packed_dib.h"

#include <cstring>

#include "platform/bytes.h"

namespace {

constexpr int kMaxDibSide = 65535;
constexpr int kMaxPageSide = 0x7FFF;
constexpr uint32_t kMaxPageHeader = 4096;

}  // namespace

uint32_t PaletteEntryCount(const BitmapInfoHeader* header) {
  if (header->biClrUsed) return header->biClrUsed;
  switch (header->biBitCount) {
    case 1: return 2;
    case 4: return 16;
    case 8: return 256;
    default: return 0;
  }
}

uint64_t PackedDibRowsOffset(const BitmapInfoHeader* header) {
  // Worked out in 64 bits, since a large biClrUsed times the entry size can pass 32 bits. A
  // 40-byte header with two 4-byte entries puts the rows at 48.
  return header->biSize + uint64_t{PaletteEntryCount(header)} * sizeof(RgbQuad);
}

bool CheckPackedDib(const uint8_t* dib, size_t size, PackedDib* parts) {
  if (!dib || size < sizeof(BitmapInfoHeader)) return false;
  BitmapInfoHeader header;
  // Copied out because the block may start at an address that does not suit the structure.
  std::memcpy(&header, dib, sizeof header);
  if (header.biSize < sizeof(BitmapInfoHeader) || header.biSize > size) return false;
  if (header.biCompression != 0 || header.biPlanes != 1) return false;
  const int bits = header.biBitCount;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24) return false;
  // Widened before the sign is changed: the negative of the smallest 32-bit value does not fit in
  // 32 bits.
  const int64_t height = header.biHeight < 0 ? -int64_t{header.biHeight} : header.biHeight;
  if (header.biWidth <= 0 || header.biWidth > kMaxDibSide || height == 0 || height > kMaxDibSide) return false;
  if (header.biHeight < 0) return false;  // top-down blocks are not pages
  // The palette may not exceed what the pixels can index: 2 entries at 1 bit, 16 at 4, 256 at 8.
  // At 24 bits up to 256 entries are accepted and skipped over.
  const uint64_t limit = bits <= 8 ? (uint64_t{1} << bits) : 0;
  if (bits <= 8 && header.biClrUsed > limit) return false;
  if (bits > 8 && header.biClrUsed > 256) return false;
  const uint64_t rowsAt = PackedDibRowsOffset(&header);
  const uint64_t rowBytes = RowStride(header.biWidth, bits);
  // The sum needs 64 bits: 65535 rows of 65535 pixels at 24 bits come to nearly 13 thousand
  // million bytes.
  if (rowsAt + rowBytes * static_cast<uint64_t>(height) > size) return false;
  if (parts) {
    // These pointers lead into the caller's block and are good only as long as it is. They are set
    // on success alone.
    parts->header = reinterpret_cast<const BitmapInfoHeader*>(dib);
    parts->palette = reinterpret_cast<const RgbQuad*>(dib + header.biSize);
    parts->rows = dib + rowsAt;
  }
  return true;
}

QByteArray PackDib(const ImageRecord* image) {
  if (!image || !image->dib) return {};
  const BitmapInfoHeader* header = GetImageHeader(image);
  const size_t paletteBytes = GetImageBitCount(image) <= 8 ? PaletteEntryCount(header) * sizeof(RgbQuad) : 0;
  const size_t size = sizeof(BitmapInfoHeader) + paletteBytes + size_t{image->stride} * GetImageHeight(image);
  // The record must hold header, palette and rows in one run from dib. QByteArray copies them, so
  // the image can be deleted afterwards.
  return QByteArray(reinterpret_cast<const char*>(image->dib), static_cast<qsizetype>(size));
}

PageImageLayout LayoutOfPageImage(uint8_t* image) {
  PageImageLayout l;
  if (!image) return l;
  BitmapInfoHeader header;
  std::memcpy(&header, image, sizeof header);
  if (header.biSize < sizeof header || header.biSize > kMaxPageHeader || header.biBitCount != 1) return l;
  if (header.biWidth <= 0 || header.biHeight <= 0 || header.biWidth > kMaxPageSide || header.biHeight > kMaxPageSide)
    return l;
  if (PaletteEntryCount(&header) > 2) return l;
  l.width = header.biWidth;
  l.height = header.biHeight;
  l.stride = static_cast<int32_t>(RowStride(header.biWidth, 1));
  l.pelsPerMeter = header.biXPelsPerMeter;
  l.headerBytes = static_cast<uint32_t>(PackedDibRowsOffset(&header));
  // The side limit keeps this within 32 bits: 32767 pixels give a stride of 4096, and 4096 × 32767
  // is about 134 million.
  l.bitsBytes = static_cast<uint32_t>(l.stride) * static_cast<uint32_t>(l.height);
  l.bits = image + l.headerBytes;
  return l;
}

std::vector<uint8_t> PackPageImage(int width, int height, int dpi, const uint8_t* rows) {
  const size_t header = sizeof(BitmapInfoHeader) + 2 * sizeof(RgbQuad);
  const size_t bytes = static_cast<size_t>(RowStride(width, 1)) * static_cast<size_t>(height);
  // The zero fill supplies the fields not written below, such as biCompression, and the black
  // palette entry 0. With null rows the page therefore comes out all black.
  std::vector<uint8_t> packed(header + bytes, 0);
  const int32_t pelsPerMeter = dpi > 0 ? dpi * kPelsPerMeterPerDpi : 0;
  PutLE32(packed.data(), offsetof(BitmapInfoHeader, biSize), sizeof(BitmapInfoHeader));
  PutLE32(packed.data(), offsetof(BitmapInfoHeader, biWidth), static_cast<uint32_t>(width));
  PutLE32(packed.data(), offsetof(BitmapInfoHeader, biHeight), static_cast<uint32_t>(height));
  PutLE16(packed.data(), offsetof(BitmapInfoHeader, biPlanes), 1);
  PutLE16(packed.data(), offsetof(BitmapInfoHeader, biBitCount), 1);
  PutLE32(packed.data(), offsetof(BitmapInfoHeader, biXPelsPerMeter), static_cast<uint32_t>(pelsPerMeter));
  PutLE32(packed.data(), offsetof(BitmapInfoHeader, biYPelsPerMeter), static_cast<uint32_t>(pelsPerMeter));
  // Entry 0 black, entry 1 white: a set bit is background.
  std::memset(packed.data() + sizeof(BitmapInfoHeader) + sizeof(RgbQuad), 0xFF, 3);
  if (rows && bytes) std::memcpy(packed.data() + header, rows, bytes);
  return packed;
}
