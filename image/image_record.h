// The image library's record of a device-independent bitmap.
//
// In this library a set bit of a bilevel image is black (palette entry 1 is black), and a grey
// value of 0 is black. Rows are stored bottom-up as in every DIB; image row 0 (the top) is the
// last row in memory, reached through `topRow`.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
// BITMAPINFOHEADER, little-endian as stored in BMP files and on the clipboard.
struct BitmapInfoHeader {
  uint32_t biSize;
  int32_t biWidth;
  int32_t biHeight;
  uint16_t biPlanes;
  uint16_t biBitCount;
  uint32_t biCompression;
  uint32_t biSizeImage;
  int32_t biXPelsPerMeter;
  int32_t biYPelsPerMeter;
  uint32_t biClrUsed;
  uint32_t biClrImportant;
};
struct RgbQuad {
  uint8_t rgbBlue;
  uint8_t rgbGreen;
  uint8_t rgbRed;
  uint8_t rgbReserved;
};
#pragma pack(pop)
static_assert(sizeof(BitmapInfoHeader) == 40);
static_assert(offsetof(BitmapInfoHeader, biBitCount) == 14);
static_assert(offsetof(BitmapInfoHeader, biXPelsPerMeter) == 24);
static_assert(offsetof(BitmapInfoHeader, biClrUsed) == 32);
static_assert(sizeof(RgbQuad) == 4);

// Image type codes.
enum ImageType : int {
  IMAGE_BILEVEL = 0,   // 1 bit, set bit = black
  IMAGE_GRAY = 1,      // 8 bits on the grey ramp, 0 = black
  IMAGE_RGB24 = 2,     // 24 bits, blue green red
  IMAGE_PALETTE8 = 3,  // 8 bits with a palette of its own
  IMAGE_GRAY4 = 4,     // 4 bits on a 16-step grey ramp
};

// One image. Never leaves memory: its pointers make it larger than the 32-bit layout.
// The transform maps a point (x, y) of the image this one was made from to
// (cos a·x + sin a·y + offsetX, cos a·y − sin a·x + offsetY), a = angle in radians.
struct ImageRecord {
  uint8_t* dib;        // header, palette and rows in one block of the library's heap
  uint8_t* bits;       // first stored row (the bottom image row)
  uint32_t stride;     // bytes per row, a multiple of 4
  uint8_t* topRow;     // image row 0
  int32_t stretched;   // 1 when made by doubling the rows of another image
  double offsetX;
  double offsetY;
  double angle;
};

// Pels per metre per dot per inch, as this library converts.
constexpr int kPelsPerMeterPerDpi = 39;
constexpr int kDefaultPelsPerMeter = 7800;  // 200 dots per inch

// Bytes per row of `width` pixels at `bitCount` bits, padded to 4 bytes. In 64 bits: a declared
// width can make a row longer than 32 bits hold, and such an image is refused, not wrapped.
uint64_t RowStride(int width, int bitCount);

int CreateImage(ImageRecord* record, int height, int width, int type);
int CopyImage(ImageRecord* destination, const ImageRecord* source);
void FreeImageData(ImageRecord* record);

ImageRecord* ImgNewEmpty();
ImageRecord* ImgNew(int height, int width);
void ImgDelete(ImageRecord* record);
// A record over an existing packed DIB; the DIB is not copied and stays the caller's
// (free the wrapper alone with ImgFreeMemory).
ImageRecord* ImgWrapDib(uint8_t* packedDib);

BitmapInfoHeader* GetImageHeader(const ImageRecord* record);
RgbQuad* GetImagePalette(const ImageRecord* record);
uint8_t* GetImageBits(const ImageRecord* record);
uint32_t GetImageStride(const ImageRecord* record);
uint8_t* GetImageRow(const ImageRecord* record, int y);
ptrdiff_t GetImageRowStep(const ImageRecord* record);
int GetImageWidth(const ImageRecord* record);
int GetImageHeight(const ImageRecord* record);
int GetImageBitCount(const ImageRecord* record);
int GetImageXResolution(const ImageRecord* record);  // dots per inch
int GetImageYResolution(const ImageRecord* record);
void SetImageXResolution(ImageRecord* record, int dpi);
void SetImageYResolution(ImageRecord* record, int dpi);
void SetImageXPelsPerMeter(ImageRecord* record, int pelsPerMeter);
void SetImageYPelsPerMeter(ImageRecord* record, int pelsPerMeter);
int GetImageType(const ImageRecord* record);
bool IsGrayRamp(const ImageRecord* record);
void UpdateImageTransform(const ImageRecord* source, ImageRecord* result, double dx, double dy, double angle);

// Pixel access by image coordinates (row 0 at the top).
inline bool GetBilevelPixel(const uint8_t* row, int x) { return (row[x >> 3] >> (7 - (x & 7))) & 1; }
inline void SetBilevelPixel(uint8_t* row, int x) { row[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7)); }
inline void ClearBilevelPixel(uint8_t* row, int x) { row[x >> 3] &= static_cast<uint8_t>(~(0x80 >> (x & 7))); }
