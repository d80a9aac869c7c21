/*
 * Creates, copies, thresholds and frees image records with their pixel buffers. Creation and
 * thresholding fill a record the caller supplies, while cloning allocates the record too, so a
 * clone goes to DeleteImage and not just FreeImageData.
 */
#include "ocr/image_record.h"

#include <cstring>

#include "ocr/ocr_memory.h"

namespace ocr {
namespace {

int BitsPerPixel(int32_t type) {
  switch (type) {
    case kImageBilevel: return 1;
    case kImageGrey:
    case kImagePalette: return 8;
    case kImageColour: return 24;
    case kImage4Bit: return 4;
    default: return 0;
  }
}

}  // namespace

int32_t ImageStride(int32_t width, int32_t type) {
  // Rounds the row's bits up to whole 32-bit words, in 64 bits so that a wide row cannot overflow
  // the product. Ten colour pixels: 240 + 31 = 271, >> 3 gives 33, masked to 32 bytes.
  return static_cast<int32_t>(((static_cast<int64_t>(width) * BitsPerPixel(type) + 31) >> 3) & ~int64_t{3});
}

int CreateImage(ImageRecord* image, int32_t height, int32_t width, int32_t type) {
  // A bit depth of 0 marks an unknown type. The record is untouched on every failure.
  if (!image || BitsPerPixel(type) == 0 || width <= 0 || height <= 0) return kImageNoData;
  const int32_t stride = ImageStride(width, type);
  auto* bits = static_cast<uint8_t*>(OcrCalloc(static_cast<size_t>(stride) * height, 1));
  if (!bits) return -1;
  *image = ImageRecord{};
  image->type = type;
  image->width = width;
  image->height = height;
  image->stride = stride;
  image->bits = bits;
  return 0;
}

void FreeImageData(ImageRecord* image) {
  if (!image) return;
  OcrFree(image->bits);
  // The null pointer makes GetImageType report no data, though the size fields keep their values.
  image->bits = nullptr;
}

ImageRecord* CloneImage(const ImageRecord* image) {
  auto* copy = static_cast<ImageRecord*>(OcrMalloc(sizeof(ImageRecord)));
  if (!copy) return nullptr;
  *copy = *image;
  // Drops the pointer just copied from the source, so the clone never shares its buffer; a source
  // without pixels gives a clone without pixels.
  copy->bits = nullptr;
  if (image->bits) {
    const size_t size = static_cast<size_t>(image->stride) * image->height;
    copy->bits = static_cast<uint8_t*>(OcrMalloc(size));
    if (!copy->bits) {
      OcrFree(copy);
      return nullptr;
    }
    std::memcpy(copy->bits, image->bits, size);
  }
  return copy;
}

void DeleteImage(ImageRecord* image) {
  if (!image) return;
  FreeImageData(image);
  OcrFree(image);
}

int GetImageType(const ImageRecord* image) {
  if (!image || !image->bits) return kImageNoData;
  return image->type;
}

int ThresholdImage(ImageRecord* result, const ImageRecord* grey, int level) {
  if (GetImageType(grey) != kImageGrey) return kImageNoData;
  // Built locally, so a failure leaves `result` as it was.
  ImageRecord out;
  if (int status = CreateImage(&out, grey->height, grey->width, kImageBilevel)) return status;
  for (int32_t y = 0; y < grey->height; ++y) {
    const uint8_t* row = GetImageRow(grey, y);
    // Only black needs writing, as the new buffer is all white. At level 128, 127 turns black and
    // 128 stays white.
    for (int32_t x = 0; x < grey->width; ++x)
      if (row[x] < level) SetBilevelPixel(&out, x, y);
  }
  out.xResolution = grey->xResolution;
  out.yResolution = grey->yResolution;
  out.offsetX = grey->offsetX;
  out.offsetY = grey->offsetY;
  out.angle = grey->angle;
  out.halved = grey->halved;
  *result = out;
  return 0;
}

}  // namespace ocr
