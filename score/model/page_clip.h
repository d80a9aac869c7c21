// Short rectangles clipped to the page of the recognition (RecogPageHeader), and record extents.
#pragma once

#include <cstdint>

#include "platform/geometry.h"

// Clips to the page size of RecogPageHeader.
int ShortRectClipToPage(ShortRect* out, const ShortRect* in);
int ShortRectInflateClipped(ShortRect* r, int dx, int dy);
// Sets a record's extent size (the extent at record +8).
int RecordSetExtentSize(uint8_t* record, int width, int height);
