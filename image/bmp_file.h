// BMP files and conversion between packed DIBs and image records. Records come out in the
// library convention: a set bit is black, grey value 0 is black.
#pragma once

#include <cstdint>

#include "image/image_list.h"
#include "image/image_record.h"
#include "platform/memory.h"

// Read statuses of LoadBmpFile.
constexpr uint16_t kBmpRead = 1024;        // the file was read, usable or not
constexpr uint16_t kBmpCompressed = 1025;  // a BMP with a compression, which is not supported

// A list holding the file's one image, or nullptr. With `convert`, a grey image is made bilevel
// at its automatic level and images of other types fail.
ItemList* LoadBmpFile(const char* path, uint16_t* status, int convert);
ItemList* LoadBmpPlain(const char* path, uint16_t* status);
ItemList* LoadBmpConverted(const char* path, uint16_t* status);
// Writes the list's first image; the previous file stays whole when writing fails.
bool SaveBmpFile(const char* path, const ItemList* list);
int SaveBmpList(const char* path, const ItemList* list);  // 0 or -2

// A record of the DIB's size and bit count (1, 4, 8 or 24) with the library's own palette;
// `palette` (at least two entries, or nullptr) decides the polarity. nullptr for other bit counts.
ImageRecord* ConvertDibToImage(const BitmapInfoHeader* header, const RgbQuad* palette, const uint8_t* rows);
ImageRecord* ImgConvertDib(const BitmapInfoHeader* header, const RgbQuad* palette, const uint8_t* rows);
// From a packed DIB in a movable block; the record is left as it was on failure. 0 or -1.
int ImgFromDibHandle(HMEM dib, ImageRecord* record);
ImageRecord* ImgNewFromDibHandle(HMEM dib);
