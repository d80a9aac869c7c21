// Shrinking bilevel images into grey ones by area averaging.
#pragma once

#include "image/image_record.h"

// Grey result of `width` by `height`: each pixel 255 − ⌊255 × black / pixels⌋ of its block.
// Exact halves go to ReduceBilevelToGray. 0, -1, -4 for a size below 1, or the creation error.
int ResizeImage(ImageRecord* result, const ImageRecord* bilevel, int width, int height);
// Grey result of half the width and height: each 2-by-2 block gives (255 × white) >> 2.
int ReduceBilevelToGray(ImageRecord* result, const ImageRecord* bilevel);
// Fills the halving table (once per process).
void BuildReductionTable();
// The source reduced to `width` by `height`, then thresholded at `level`; nullptr on failure.
ImageRecord* ImgResizeToBilevel(const ImageRecord* source, int width, int height, int level);
