// Grey to bilevel at a fixed or automatic level, and colour to grey.
#pragma once

#include "image/image_record.h"

// Bilevel result: a grey value strictly below `level` becomes a black (set) bit.
int ThresholdImage(ImageRecord* result, const ImageRecord* gray, int level);
// The level from the histogram's best class split (ties keep the lowest), plus 20, at most 254.
int AutoThresholdLevel(const ImageRecord* gray);
// Grey result: (blue + green + red) / 3 of a 24-bit source.
int ConvertToGray(ImageRecord* result, const ImageRecord* rgb);

// In place: a grey record becomes bilevel (the record keeps its address and transform); a
// bilevel record stays. -1 for a null record, another type or a failure, the record unchanged.
int ImgThreshold(ImageRecord* record, int level);
// A new grey record from a 24-bit one, or nullptr; `record` and its bitmap are freed either way.
ImageRecord* ImgConvertToGray(ImageRecord* record);
