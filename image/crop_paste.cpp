/*
 * Copies pixels between image records: a clipped rectangle into a new image, bilevel rows over an
 * existing one, or each row twice. CropImage and Stretch create the bitmap of their result and
 * carry the resolution over, while ImgPasteRows writes into a destination that already has one.
 * Coordinates that may run past an edge are added in 64 bits before they are compared.
 */
#include "image/crop_paste.h"

#include <cstring>

#include "image/library_report.h"

int CropImage(ImageRecord* result, const ImageRecord* source, int x, int y, int width, int height) {
  const int type = GetImageType(source);
  if (type != IMAGE_BILEVEL && type != IMAGE_GRAY) return IMG_UNSUPPORTED;
  const int sourceWidth = GetImageWidth(source);
  const int sourceHeight = GetImageHeight(source);
  // The corner must lie inside the source; only the far edges are clipped.
  if (x < 0 || y < 0 || x >= sourceWidth || y >= sourceHeight || width <= 0 || height <= 0)
    return IMG_UNSUPPORTED;
  // For a source 100 wide, x = 90 and width = 20 reach 110, so the width becomes 10.
  if (int64_t{x} + width >= sourceWidth) width = sourceWidth - x;
  if (int64_t{y} + height >= sourceHeight) height = sourceHeight - y;
  const int status = CreateImage(result, height, width, type);
  if (status != IMG_OK) return status;
  SetImageXResolution(result, GetImageXResolution(source));
  SetImageYResolution(result, GetImageYResolution(source));
  for (int r = 0; r < height; ++r) {
    const uint8_t* in = GetImageRow(source, y + r);
    uint8_t* out = GetImageRow(result, r);
    if (type == IMAGE_GRAY) {
      std::memcpy(out, in + x, static_cast<size_t>(width));
      continue;
    }
    // The loop below writes only set bits, so the row, padding included, must start clear.
    std::memset(out, 0, result->stride);
    for (int c = 0; c < width; ++c)
      if (GetBilevelPixel(in, x + c)) SetBilevelPixel(out, c);
  }
  // Source pixel (x, y) is now (0, 0), hence the negated offsets.
  UpdateImageTransform(source, result, -x, -y, 0);
  return IMG_OK;
}

ImageRecord* ImgCrop(const ImageRecord* source, int x, int y, int width, int height) {
  if (!source || !source->dib) return nullptr;
  ImageRecord* result = ImgNewEmpty();
  if (!result) return nullptr;
  if (CropImage(result, source, x, y, width, height) != IMG_OK) {
    ImgDelete(result);
    return nullptr;
  }
  return result;
}

int ImgPasteRows(ImageRecord* destination, const ImageRecord* source, int x, int y) {
  if (GetImageType(destination) != IMAGE_BILEVEL || GetImageType(source) != IMAGE_BILEVEL) return IMG_FAILURE;
  const int dw = GetImageWidth(destination);
  const int dh = GetImageHeight(destination);
  const int sw = GetImageWidth(source);
  const int sh = GetImageHeight(source);
  for (int i = 0; i < sh; ++i) {
    const int64_t row = int64_t{y} + i;
    // Offsets may be negative: with y = -3, source rows 0 to 2 are skipped and row 3 lands in row
    // 0.
    if (row < 0 || row >= dh) continue;
    const uint8_t* in = GetImageRow(source, i);
    uint8_t* out = GetImageRow(destination, static_cast<int>(row));
    for (int c = 0; c < sw; ++c) {
      const int64_t col = int64_t{x} + c;
      if (col < 0 || col >= dw) continue;
      // Clear source pixels are written too, so the paste replaces what was there instead of
      // merging with it.
      if (GetBilevelPixel(in, c)) SetBilevelPixel(out, static_cast<int>(col));
      else ClearBilevelPixel(out, static_cast<int>(col));
    }
  }
  return IMG_OK;
}

int Stretch(ImageRecord* result, const ImageRecord* bilevel) {
  ReportLibraryMessage("Stretch", 3, "Stretching Image...");
  if (GetImageType(bilevel) != IMAGE_BILEVEL) return IMG_UNSUPPORTED;
  const int height = GetImageHeight(bilevel);
  if (height > (1 << 30)) return IMG_FAILURE;
  const int status = CreateImage(result, 2 * height, GetImageWidth(bilevel), IMAGE_BILEVEL);
  if (status != IMG_OK) return status;
  SetImageXResolution(result, GetImageXResolution(bilevel));
  SetImageYResolution(result, GetImageYResolution(bilevel));
  for (int y = 0; y < height; ++y) {
    const uint8_t* in = GetImageRow(bilevel, y);
    // One stride serves both images, as they have the same width and type.
    std::memcpy(GetImageRow(result, 2 * y), in, result->stride);
    std::memcpy(GetImageRow(result, 2 * y + 1), in, result->stride);
  }
  // The resolution was copied unchanged although the rows doubled, so this flag is what marks the
  // uneven scale.
  result->stretched = 1;
  return IMG_OK;
}
