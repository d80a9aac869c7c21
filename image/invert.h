// Inversion of bilevel and grey images in place.
#pragma once

#include "image/image_record.h"

// Bilevel: every byte of every row, padding included; grey: 255 − value. 0, or -4 for other types.
int Invert(ImageRecord* record);
int ImgInvert(ImageRecord* record);  // Invert, always 0
