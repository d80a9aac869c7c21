// Specks taken out of a zone before its shapes are taken: groups of pixels far smaller than the dot
// of an i at the zone's resolution go, and on a speckled zone the specks that touch letters are cut
// from them and single white pixels that cut strokes are filled. A zone without specks is read as it
// is, so clean text reads exactly as before.
#pragma once

#include "image/image_record.h"

namespace ocr {

// The image to read: the zone itself when it holds no speck, else `cleaned` (a cleaned copy, which
// the caller frees with FreeImageData). The zone itself too when the copy cannot be made.
// `speckled`, when given, tells whether the zone was found speckled.
const ImageRecord* ZoneWithoutSpecks(const ImageRecord* zone, ImageRecord& cleaned, bool* speckled = nullptr);

}  // namespace ocr
