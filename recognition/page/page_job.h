// What the recognition road prepares for one page entry of a recognition, and what the drivers and
// passes read of it.
#pragma once

#include <cstdint>

#include "recognition/page/page_image.h"

struct PageJobRecord {
  char path[256] = {};
  int32_t pageNumber = 0;          // 1-based page of the image in its file
  BilevelPageImage image;          // empty for a score-part entry
  uint16_t staffSizeClass = 0;     // 1 to 4
  uint16_t orientation = 1;        // 2 when the first page dimension exceeds the second
  double minimumWidth = 0.0, minimumHeight = 0.0;  // inches
  int32_t passMode = 0;
  int32_t language = 0;
  int32_t text = 0;
  int32_t triplets = 0;
  int32_t endings = 0;
  int32_t allowSkewRefusal = 0;
  int32_t skewOut = 0;
  int32_t headWidthOut = 0;
};
