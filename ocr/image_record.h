// The page and zone images the text recognition library works on.
//
// A plain record over an owned pixel buffer: rows top to bottom, each padded to a multiple of 4 bytes;
// in a bilevel image 8 pixels a byte, the leftmost in the most significant bit, and a set bit is
// black (the image library's convention). The transform fields map positions back to the page the
// image was cut or rotated from. Copying the record hands over its pixel buffer: exactly one copy
// frees it. The record never leaves memory; its size differs from the 32-bit figures.
#pragma once

#include <cstdint>

namespace ocr {

enum ImageType : int32_t {
  kImageBilevel = 0,  // 1 bit per pixel, set bit = black
  kImageGrey = 1,     // 8 bits, 0 black, 255 white
  kImageColour = 2,   // 24 bits
  kImagePalette = 3,  // 8 bits with a palette that is not a grey ramp
  kImage4Bit = 4,
};

constexpr int kImageNoData = -4;

struct ImageRecord {
  int32_t type = kImageBilevel;
  int32_t width = 0;
  int32_t height = 0;
  int32_t stride = 0;       // bytes per row
  uint8_t* bits = nullptr;  // row 0 first; owned
  int32_t xResolution = 200;  // dots per inch
  int32_t yResolution = 200;
  double offsetX = 0;
  double offsetY = 0;
  double angle = 0;        // radians
  int32_t halved = 0;      // set when the page was stretched to square pixels from 100 x 200 dpi
};

// Bytes per row of an image of that width and type, padded to 4 bytes.
int32_t ImageStride(int32_t width, int32_t type);

// Gives the record a new cleared pixel buffer (any old buffer is not freed) and clears the transform.
// 0, -1 when memory is short, -4 for a bad type or size (nothing allocated).
int CreateImage(ImageRecord* image, int32_t height, int32_t width, int32_t type);
// Frees the pixel buffer; the record stays (empty).
void FreeImageData(ImageRecord* image);
// A heap record holding a copy of the pixels and fields; nullptr when memory is short.
ImageRecord* CloneImage(const ImageRecord* image);
// Frees the pixels and the heap record.
void DeleteImage(ImageRecord* image);

// The type code, or -4 when the record has no pixel data.
int GetImageType(const ImageRecord* image);
inline int32_t GetImageWidth(const ImageRecord* image) { return image->width; }
inline int32_t GetImageHeight(const ImageRecord* image) { return image->height; }
inline int32_t GetImageStride(const ImageRecord* image) { return image->stride; }
inline int32_t GetImageRowStep(const ImageRecord* image) { return image->stride; }
inline uint8_t* GetImageRow(const ImageRecord* image, int32_t y) { return image->bits + y * static_cast<intptr_t>(image->stride); }

inline bool GetBilevelPixel(const ImageRecord* image, int32_t x, int32_t y) {
  return (GetImageRow(image, y)[x >> 3] & (0x80 >> (x & 7))) != 0;
}
inline void SetBilevelPixel(ImageRecord* image, int32_t x, int32_t y) {
  GetImageRow(image, y)[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
}

// A new bilevel image into `result` in which every grey value below `level` is black.
// 0, -1 when memory is short, -4 when `grey` is not a grey image.
int ThresholdImage(ImageRecord* result, const ImageRecord* grey, int level);

}  // namespace ocr
