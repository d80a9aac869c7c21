// A minimal chord column (one stem, no notes) for tests that need music in a staff.
#pragma once

#include "score/model/block_cursor.h"
#include "score/model/record_search.h"
#include "score/model/staff_stream.h"

// At x on row 0's staff; row 0 ends on the column.
inline bool InsertColumnWithStem(ScoreHeader* header, int x) {
  if (!CursorInsertRecordAtX(header, 0, x, 24, kKindVrte)) return false;
  const int column = CursorGetRecordOffset(header, 0);
  CursorSlot(header, 0)->current = static_cast<int16_t>(column + 24);
  uint8_t* stem = CursorInsertRecord(header, 0, 36, kKindStem);
  if (!stem) return false;
  record::Extent(stem)->Assign(x, 0, x + 1, 40);
  return CursorSeekRecord(header, 0, column) >= 0;
}
