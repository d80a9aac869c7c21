// The part, page, system and staff a cursor row stands on, saved and entered again.
#pragma once

#include "score/model/block_cursor.h"

// -1 where the row has not entered.
struct RowIndexes {
  int part = -1, page = -1, system = -1, staff = -1;
};
RowIndexes RowIndexesOf(ScoreHeader* header, int row);
// Leaves the row to score depth and enters the indexes that are 0 or more; 1 when all were entered.
int ReturnRowTo(ScoreHeader* header, int row, const RowIndexes& indexes);
