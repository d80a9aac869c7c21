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

struct ScoreStore;

// Copies row 3's part (page, system) of src behind row 0 of dst with everything below it; the
// staff streams are shared, not copied (dst lists the same blocks). Row 3 of src is left on the
// copied block, row 0 of dst inside the new one. 1 on success.
int ScoreSharePartFrom(ScoreStore* store, ScoreHeader* dst, int where, ScoreHeader* src);
int ScoreSharePageFrom(ScoreStore* store, ScoreHeader* dst, int where, ScoreHeader* src);
int ScoreShareSystemFrom(ScoreStore* store, ScoreHeader* dst, int where, ScoreHeader* src);

// Rows 0-2 of dst enter the staff of dst sharing its stream with row 0's staff of src, or with the
// first staff after it in src (then from the start of src); part, page, system and staff 0 when
// none is shared. Row 0 of src only gives the starting point.
int CursorFollowSharedStaff(ScoreHeader* dst, ScoreHeader* src);
