// Packed device-independent bitmaps of pages as they cross the clipboard: a checked reading of a
// block from outside, and the page put on the clipboard for us and for other programs.
#pragma once

#include <QByteArray>
#include <cstdint>

#include "image/image_record.h"
#include "platform/win_types.h"

// The clipboard format that holds our packed DIB; our paste prefers it to the plain image.
constexpr const char* kDibMimeType = "application/x-orvanta-dib";

struct PackedDib {
  const BitmapInfoHeader* header = nullptr;
  const RgbQuad* palette = nullptr;
  const uint8_t* rows = nullptr;
};

// Checks a packed DIB of `size` bytes: an uncompressed header of 40 bytes or more, 1, 4, 8 or 24
// bits, a positive size, a palette count within its limit, and every row inside the block.
bool CheckPackedDib(const uint8_t* dib, size_t size, PackedDib* parts);

// The image's packed DIB (header, palette, rows) as bytes.
QByteArray PackDib(const ImageRecord* image);

// Puts the page (or the rectangle of it) on the clipboard: as an image other programs paste and
// as our packed DIB. 0 or -1.
int CopyPageToClipboard(ImageRecord** holder, const RECT* rect);
// A new holder from the clipboard: our packed DIB when there, else the clipboard's image made
// bilevel. 0, or -1 when the clipboard holds no usable page.
int CreatePageFromClipboard(ImageRecord*** out);
