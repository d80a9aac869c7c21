// Removal of systems, pages and parts from a score header, and a few page and position queries.
// Row 0 stands in the block to remove; rows of the header that stood beside it re-enter the same
// index afterwards, or the last one when that index is gone.
#pragma once

#include <cstdint>

struct ScoreStore;
struct ScoreHeader;

// 1 on success, 0 when row 0 is above the block's depth (and for the only part of a score).
int ScoreDeleteSystem(ScoreStore* store, ScoreHeader* header);
int ScoreDeletePage(ScoreStore* store, ScoreHeader* header);
int ScoreDeletePart(ScoreStore* store, ScoreHeader* header);

// The row's page text (256 bytes), null above page depth.
uint8_t* PageGetText(ScoreHeader* header, int row);
// The row's page number value, 0 above page depth; the setter returns the old value.
int PageGetNumberValue(ScoreHeader* header, int row);
int PageSetNumberValue(ScoreHeader* header, int row, int value);
int CursorAtFirstPage(ScoreHeader* header, int row);
int CursorAtLastPage(ScoreHeader* header, int row);
