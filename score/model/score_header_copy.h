// Copying the score-level data of one header into another (the working copy of a structural edit).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/memory.h"

struct ScoreHeader;

// Copies tables, page format, texts, tempo, the tempo table (as a block of its own) and the
// channel state from src to dst; dst's rows are reset with no position. 0 when the tempo table
// cannot be copied (dst then has none).
int ScoreCopyHeaderData(ScoreHeader* dst, ScoreHeader* src);
// A new locked block holding `size` bytes of the source (locked here when `srcPointer` is null);
// without a source or with size 0 the out handle is 0 and the result 1. 0 on failure.
int StoreCopyGlobalBlock(HMEM* outHandle, uint8_t** outPointer, HMEM srcHandle, const uint8_t* srcPointer,
                         size_t size);
// Unlocks and frees the header's tempo table.
void ScoreFreeTempoTable(ScoreHeader* header);
