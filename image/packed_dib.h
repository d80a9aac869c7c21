// Packed device-independent bitmaps: the information header, the colour table and the rows in one
// block, as they cross the clipboard, come from a scanner and carry a page to the recognition.
// Every reading of that layout goes through this file.
#pragma once

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "image/image_record.h"

// Palette entries of a packed DIB: biClrUsed, else 2, 16 or 256 at 1, 4 or 8 bits, else none.
uint32_t PaletteEntryCount(const BitmapInfoHeader* header);
// Where the rows of a packed DIB start: after the information header and the palette.
uint64_t PackedDibRowsOffset(const BitmapInfoHeader* header);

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

// A page image as the recognition takes it: a packed bottom-up bilevel DIB whose set bits are
// background (palette entry 0 black, entry 1 white), rows padded to 4 bytes.
struct PageImageLayout {
  uint8_t* bits = nullptr;
  int32_t width = 0, height = 0;
  int32_t stride = 0;         // ((width + 31) / 8) with the low two bits cleared
  int32_t pelsPerMeter = 0;   // horizontal resolution as stored; 0 when unknown
  uint32_t headerBytes = 0;   // information header plus the colour table
  uint32_t bitsBytes = 0;     // stride * height
};

// The parts of a packed page image; zero sizes for a null one or one that is not a bilevel DIB of
// at most 32767 pixels a side.
PageImageLayout LayoutOfPageImage(uint8_t* image);
// A packed page image of width × height at `dpi` (0: unknown) over `rows`, stride * height bytes
// bottom-up with set bits for background.
std::vector<uint8_t> PackPageImage(int width, int height, int dpi, const uint8_t* rows);
