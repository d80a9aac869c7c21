// Cutting rectangles out of images, pasting bilevel rows in, and doubling rows.
#pragma once

#include "image/image_record.h"

// The rectangle clipped to the source; bilevel bit by bit, grey byte by byte (result type 1).
// 0, -4 for another type or an empty rectangle, or the creation error.
int CropImage(ImageRecord* result, const ImageRecord* source, int x, int y, int width, int height);
// A new record holding the rectangle with the transform (−x, −y, 0), or nullptr.
ImageRecord* ImgCrop(const ImageRecord* source, int x, int y, int width, int height);
// Copies every source row into destination row y + i from bit column x; the part that falls
// outside the destination is left out. 0, or -1 when either image is not bilevel.
int ImgPasteRows(ImageRecord* destination, const ImageRecord* source, int x, int y);
// Bilevel result twice as high: source row y becomes rows 2y and 2y + 1; `stretched` is set.
int Stretch(ImageRecord* result, const ImageRecord* bilevel);
