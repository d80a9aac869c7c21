// Short rectangles clipped to the page a cursor row of the score last entered, and record extents.
#pragma once

#include <cstdint>

#include "platform/geometry.h"

struct ScoreHeader;

// Clips to the size of the page the header's cursor last entered.
int ShortRectClipToPage(const ScoreHeader* header, ShortRect* out, const ShortRect* in);
int ShortRectInflateClipped(const ScoreHeader* header, ShortRect* r, int dx, int dy);
// Sets a record's extent size (the extent at record +8).
int RecordSetExtentSize(uint8_t* record, int width, int height);
