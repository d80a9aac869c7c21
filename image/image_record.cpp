/*
 * Creates, copies, wraps and frees bitmaps held as one block of header, palette and rows, and
 * gives access to their fields. CreateImage lays out the block and sets the row pointers;
 * CopyImage and ImgNew build on it, while ImgWrapDib computes the same pointers over a block that
 * already exists. Size, resolution and type are not cached in the record but read from the bitmap
 * header each time. Most accessors therefore need a record with a bitmap.
 */
#include "image/image_record.h"

#include <cmath>
#include <cstring>

#include "image/library_report.h"
#include "image/packed_dib.h"

namespace {

struct TypeLayout {
  int bitCount;
  int paletteEntries;
};

// Indexed by ImageType, so the order must follow that enum: entry 2, {24, 0}, is IMAGE_RGB24,
// which has no palette.
constexpr TypeLayout kTypes[] = {{1, 2}, {8, 256}, {24, 0}, {8, 256}, {4, 16}};

// Largest bitmap the library makes; keeps every size computation inside 32 bits of rows.
constexpr size_t kMaxBitmapBytes = size_t{1} << 31;

// Fills the default palette of a type. IMAGE_PALETTE8 also starts with the grey ramp, which
// CopyImage then overwrites with the source's own colours.
void FillPalette(RgbQuad* palette, int type) {
  switch (type) {
    case IMAGE_BILEVEL:
      palette[0] = {255, 255, 255, 0};
      palette[1] = {0, 0, 0, 0};
      break;
    case IMAGE_GRAY:
    case IMAGE_PALETTE8:
      for (int i = 0; i < 256; ++i) {
        const auto v = static_cast<uint8_t>(i);
        palette[i] = {v, v, v, 0};
      }
      break;
    case IMAGE_GRAY4:
      for (int i = 0; i < 16; ++i) {
        // Spreads 16 steps over the full byte range: 17 × 15 = 255.
        const auto v = static_cast<uint8_t>(17 * i);
        palette[i] = {v, v, v, 0};
      }
      break;
    default:
      break;
  }
}

}  // namespace

// Rounds the bits up to whole 4-byte groups: 10 pixels at 24 bits are 240 bits, (240 + 31) >> 3 =
// 33, and clearing the low two bits gives 32 bytes. The width must not be negative, as the cast
// would turn it into a huge number.
uint64_t RowStride(int width, int bitCount) {
  const uint64_t bitsPerRow = static_cast<uint64_t>(width) * static_cast<uint64_t>(bitCount);
  return ((bitsPerRow + 31) >> 3) & ~uint64_t{3};
}

// Overwrites the record without freeing a bitmap it may already own, so the caller must release
// that first. An unknown type returns before the reset; any later failure leaves an empty record.
int CreateImage(ImageRecord* record, int height, int width, int type) {
  if (!record) return IMG_UNSUPPORTED;
  if (type < 0 || type > 4) return IMG_UNSUPPORTED;
  *record = ImageRecord{};
  if (height < 0 || width < 0) return IMG_UNSUPPORTED;
  const TypeLayout layout = kTypes[type];
  const uint64_t stride = RowStride(width, layout.bitCount);
  // Cannot overflow before the limit is tested: the longest row, 2^31 − 1 pixels of 24 bits, takes
  // about 6.4e9 bytes, and that times the greatest height still fits in 64 bits.
  const uint64_t rows = stride * static_cast<uint64_t>(height);
  const uint64_t header = sizeof(BitmapInfoHeader) + sizeof(RgbQuad) * static_cast<uint64_t>(layout.paletteEntries);
  if (stride > kMaxBitmapBytes || rows > kMaxBitmapBytes) return IMG_FAILURE;
  auto* dib = static_cast<uint8_t*>(ImgAllocate(header + rows));
  if (!dib) return IMG_FAILURE;

  auto* h = reinterpret_cast<BitmapInfoHeader*>(dib);
  h->biSize = sizeof(BitmapInfoHeader);
  h->biWidth = width;
  h->biHeight = height;
  h->biPlanes = 1;
  h->biBitCount = static_cast<uint16_t>(layout.bitCount);
  h->biCompression = 0;
  h->biSizeImage = static_cast<uint32_t>(rows);
  h->biXPelsPerMeter = kDefaultPelsPerMeter;
  h->biYPelsPerMeter = kDefaultPelsPerMeter;
  h->biClrUsed = static_cast<uint32_t>(layout.paletteEntries);
  h->biClrImportant = static_cast<uint32_t>(layout.paletteEntries);
  FillPalette(reinterpret_cast<RgbQuad*>(dib + sizeof(BitmapInfoHeader)), type);

  record->dib = dib;
  record->bits = dib + header;
  record->stride = static_cast<uint32_t>(stride);
  // Rows run bottom-up, so the top one is last: with 3 rows of 8 bytes it starts at bits + 16. An
  // empty image has no last row, and height − 1 would wrap, so it points at `bits`.
  record->topRow = height > 0 ? record->bits + (static_cast<size_t>(height) - 1) * stride : record->bits;
  return IMG_OK;
}

// Makes a deep copy with a freshly laid out header. `destination` must not own a bitmap, because
// CreateImage resets it.
int CopyImage(ImageRecord* destination, const ImageRecord* source) {
  const int type = GetImageType(source);
  if (type < 0) return IMG_UNSUPPORTED;
  const int height = GetImageHeight(source);
  const int status = CreateImage(destination, height, GetImageWidth(source), type);
  if (status != IMG_OK) return status;
  // One block copy is enough because both images have the same width and bit count, hence the same
  // padded stride.
  std::memcpy(destination->bits, source->bits, static_cast<size_t>(height) * source->stride);
  // Passing through whole dots per inch rounds down to a multiple of 39: 3000 pels per metre
  // become 76 dots per inch and are stored as 2964.
  SetImageXResolution(destination, GetImageXResolution(source));
  SetImageYResolution(destination, GetImageYResolution(source));

  const BitmapInfoHeader* sh = GetImageHeader(source);
  const BitmapInfoHeader* dh = GetImageHeader(destination);
  if (sh->biBitCount <= 8) {
    uint32_t entries = PaletteEntryCount(sh);
    // The new block has room for only its own palette; copying more entries would run into the
    // rows behind it. If the source has fewer, the remaining entries keep their default values.
    if (entries > dh->biClrUsed) entries = dh->biClrUsed;
    std::memcpy(GetImagePalette(destination), GetImagePalette(source), entries * sizeof(RgbQuad));
  }
  destination->stretched = source->stretched;
  destination->offsetX = source->offsetX;
  destination->offsetY = source->offsetY;
  destination->angle = source->angle;
  return IMG_OK;
}

// Frees the bitmap but not the record. With `dib` cleared, GetImageType and GetImageBitCount
// recognise the record as empty.
void FreeImageData(ImageRecord* record) {
  if (!record) return;
  ImgFreeMemory(record->dib);
  record->dib = nullptr;
  record->bits = nullptr;
  record->topRow = nullptr;
}

ImageRecord* ImgNewEmpty() { return static_cast<ImageRecord*>(ImgAllocate(sizeof(ImageRecord))); }

ImageRecord* ImgNew(int height, int width) {
  ImageRecord* record = ImgNewEmpty();
  if (!record) return nullptr;
  if (CreateImage(record, height, width, IMAGE_BILEVEL) != IMG_OK) {
    // A failed CreateImage leaves no bitmap behind, so only the record itself has to be freed.
    ImgFreeMemory(record);
    return nullptr;
  }
  return record;
}

void ImgDelete(ImageRecord* record) {
  if (!record) return;
  FreeImageData(record);
  ImgFreeMemory(record);
}

ImageRecord* ImgWrapDib(uint8_t* packedDib) {
  if (!packedDib) return nullptr;
  const auto* h = reinterpret_cast<const BitmapInfoHeader*>(packedDib);
  // Negative heights, which mark top-down bitmaps, are refused because all row addressing here
  // assumes bottom-up storage.
  if (h->biWidth < 0 || h->biHeight < 0) return nullptr;
  const uint64_t stride = RowStride(h->biWidth, h->biBitCount);
  // The stride is tested first: the header may declare any 16-bit bit count, and only a bounded
  // stride keeps the product within 64 bits.
  if (stride > kMaxBitmapBytes || stride * static_cast<uint64_t>(h->biHeight) > kMaxBitmapBytes) return nullptr;
  ImageRecord* record = ImgNewEmpty();
  if (!record) return nullptr;
  record->dib = packedDib;
  record->stride = static_cast<uint32_t>(stride);
  record->bits = packedDib + PackedDibRowsOffset(h);
  record->topRow = h->biHeight > 0 ? record->bits + (static_cast<size_t>(h->biHeight) - 1) * record->stride
                                   : record->bits;
  return record;
}

BitmapInfoHeader* GetImageHeader(const ImageRecord* record) {
  return record ? reinterpret_cast<BitmapInfoHeader*>(record->dib) : nullptr;
}

RgbQuad* GetImagePalette(const ImageRecord* record) {
  // Uses the header's own size rather than 40, so a wrapped bitmap with a longer header still
  // finds its palette.
  return reinterpret_cast<RgbQuad*>(record->dib + GetImageHeader(record)->biSize);
}

uint8_t* GetImageBits(const ImageRecord* record) { return record ? record->bits : nullptr; }
uint32_t GetImageStride(const ImageRecord* record) { return record->stride; }

uint8_t* GetImageRow(const ImageRecord* record, int y) {
  // Going down the image means going back in memory: row 1 lies one stride before `topRow`. The
  // signed casts keep the offset from wrapping.
  return record->topRow - static_cast<ptrdiff_t>(y) * static_cast<ptrdiff_t>(record->stride);
}

ptrdiff_t GetImageRowStep(const ImageRecord* record) { return -static_cast<ptrdiff_t>(record->stride); }
int GetImageWidth(const ImageRecord* record) { return GetImageHeader(record)->biWidth; }
int GetImageHeight(const ImageRecord* record) { return GetImageHeader(record)->biHeight; }

int GetImageBitCount(const ImageRecord* record) {
  return record && record->dib ? GetImageHeader(record)->biBitCount : 0;
}

int GetImageXResolution(const ImageRecord* record) {
  // Whole-number division: the default 7800 pels per metre give exactly 200.
  return GetImageHeader(record)->biXPelsPerMeter / kPelsPerMeterPerDpi;
}
int GetImageYResolution(const ImageRecord* record) {
  return GetImageHeader(record)->biYPelsPerMeter / kPelsPerMeterPerDpi;
}
void SetImageXResolution(ImageRecord* record, int dpi) {
  GetImageHeader(record)->biXPelsPerMeter = dpi * kPelsPerMeterPerDpi;
}
void SetImageYResolution(ImageRecord* record, int dpi) {
  GetImageHeader(record)->biYPelsPerMeter = dpi * kPelsPerMeterPerDpi;
}
void SetImageXPelsPerMeter(ImageRecord* record, int pelsPerMeter) {
  GetImageHeader(record)->biXPelsPerMeter = pelsPerMeter;
}
void SetImageYPelsPerMeter(ImageRecord* record, int pelsPerMeter) {
  GetImageHeader(record)->biYPelsPerMeter = pelsPerMeter;
}

// True only if every one of the 256 entries has red, green and blue equal to its index; a shorter
// palette does not count. The reserved byte is ignored.
bool IsGrayRamp(const ImageRecord* record) {
  const BitmapInfoHeader* h = GetImageHeader(record);
  if (!h || h->biBitCount != 8 || PaletteEntryCount(h) < 256) return false;
  const RgbQuad* palette = GetImagePalette(record);
  for (int i = 0; i < 256; ++i) {
    const RgbQuad e = palette[i];
    if (e.rgbRed != i || e.rgbGreen != i || e.rgbBlue != i) return false;
  }
  return true;
}

int GetImageType(const ImageRecord* record) {
  if (!record || !record->dib) return IMG_UNSUPPORTED;
  switch (GetImageHeader(record)->biBitCount) {
    case 1: return IMAGE_BILEVEL;
    // Any 4-bit bitmap counts as grey here, whatever its palette holds; only 8-bit ones have their
    // palette examined.
    case 4: return IMAGE_GRAY4;
    case 8: return IsGrayRamp(record) ? IMAGE_GRAY : IMAGE_PALETTE8;
    case 24: return IMAGE_RGB24;
    default: return IMG_UNSUPPORTED;
  }
}

// Adds a rotation and a shift to the source's transform, so offsets accumulate over several steps.
// A source offset of (10, 0) turned by π/2 without a shift becomes (0, −10). The old offsets are
// read into locals first, so `result` may be the same record as `source`.
void UpdateImageTransform(const ImageRecord* source, ImageRecord* result, double dx, double dy, double angle) {
  const double c = std::cos(angle);
  const double s = std::sin(angle);
  const double sx = source->offsetX;
  const double sy = source->offsetY;
  result->angle = source->angle + angle;
  result->offsetX = c * sx + s * sy + dx;
  result->offsetY = c * sy - s * sx + dy;
  result->stretched = source->stretched;
}
