// In-place rotation of a packed DIB by three shears of whole rows and columns; the picture keeps
// its size. Positive angles turn the picture clockwise. What leaves the picture is lost; uncovered
// pixels take the fill: set bits below 8 bits per pixel, zero bytes at 8 and more.
#pragma once

#include <cstdint>

#include "image/image_record.h"

// The padding bits of a row's last 32-bit word, as a big-endian word (first pixel highest).
uint32_t RowPaddingMask(int width, int bitsPerPixel, int rowBytes);
// Shifts one stored row by n pixels: toward its start for n < 0, toward its end for n > 0.
void RowShift(uint8_t* row, int n, int bitsPerPixel, int rowBytes, uint32_t paddingMask);
// Shifts column x by n stored rows: stored row r takes row r − n.
void ColumnShift(uint8_t* bits, int x, int n, int bitsPerPixel, int height, int rowBytes);
// 1 after rotating, 0 when `enable` is 0. `bits` defaults to the rows after header and palette.
int RotateByShear(uint8_t* packedDib, double degrees, int enable, uint8_t* bits = nullptr);
