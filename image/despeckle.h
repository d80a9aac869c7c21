// Removal of isolated black specks from a bilevel image.
#pragma once

#include <climits>

#include "image/image_record.h"

// The result is a copy of the source without the black pixels that have no black 8-neighbour, or
// at most three black pixels in their whole 5-by-5 window. Decisions read the source only. The
// two-pixel border is examined in its four 2-by-2 corners alone.
int Despeckle(ImageRecord* result, const ImageRecord* bilevel);

// Clears, in place, every 8-connected group of set pixels of a bilevel image that holds at most
// `maxPixels` pixels (nothing for maxPixels < 1). Returns the number of groups cleared.
int RemoveSpecks(ImageRecord* bilevel, int maxPixels);
// The number of such groups, the image left as it is; the count stops at `limit`.
int CountSpecks(const ImageRecord* bilevel, int maxPixels, int limit = INT_MAX);
// The largest group a speck can have on a page of the resolution: about a third of the dot of an i
// in 9-point text at that resolution (3 pixels at 200 dpi), at least 1.
int SpeckSizeFor(int dpi);
