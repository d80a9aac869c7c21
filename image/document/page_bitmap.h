// Screen bitmaps of page images: the page drawn at a zoom for the image view, the 1:1 bitmap an
// edit draws on, and the way back from such a bitmap to a page image of the page's kind. Bitmaps
// are 32-bit images (black and white or grey only) so that the inverting raster modes work on them;
// the way back keeps exact pixels: a bilevel page takes every dark pixel as black, a grey page the
// mean of the three channels.
#pragma once

#include <QImage>
#include <QRect>
#include <cstdint>

#include "image/image_record.h"

// A new copy of the image, or nullptr.
ImageRecord* CloneImage(const ImageRecord* image);
// The image 1:1; a null image when the image has no pixels or memory runs out.
QImage PageToBitmap(const ImageRecord* image);
// The part `source` of the image stretched into a bitmap of `size`. A target pixel is black when
// any pixel of its source area is (grey: the darkest value), so thin lines survive reduction. A
// null image when the size is empty or the bitmap cannot be made.
QImage StretchPage(const ImageRecord* image, const QRect& source, QSize size);
// A new image from the bitmap: bilevel (set bit black) or 8-bit grey, with the resolutions in pels
// per metre; nullptr when memory runs out.
ImageRecord* BitmapToImage(const QImage& bitmap, bool bilevel, int xPelsPerMeter, int yPelsPerMeter);
// The image made bilevel or grey as the page kind asks; the source stays the caller's. nullptr on
// failure.
ImageRecord* ConvertToPageKind(const ImageRecord* image, bool bilevel);

// Test hook: screen bitmaps larger than this many bytes cannot be made (0: no limit).
void SetScreenBitmapLimit(int64_t bytes);
