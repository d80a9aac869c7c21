// Removal of isolated black specks from a bilevel image.
#pragma once

#include "image/image_record.h"

// The result is a copy of the source without the black pixels that have no black 8-neighbour, or
// at most three black pixels in their whole 5-by-5 window. Decisions read the source only. The
// two-pixel border is examined in its four 2-by-2 corners alone.
int Despeckle(ImageRecord* result, const ImageRecord* bilevel);
