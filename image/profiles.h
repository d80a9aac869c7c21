// Black-pixel counts (bilevel) or value sums (grey) per row and per column.
#pragma once

#include <cstdint>

#include "image/image_record.h"

// One value per row; nullptr for other types or when memory runs out. Free with ImgFreeMemory.
int32_t* VertHisto(const ImageRecord* record);
// One value per column.
int32_t* HorzHisto(const ImageRecord* record);
