/*
 * Saves the indexes of a cursor row and enters them again from the outermost level inwards.
 */
#include "score/model/row_indexes.h"

RowIndexes RowIndexesOf(ScoreHeader* header, int row) {
  return RowIndexes{CursorGetPartIndex(header, row), CursorGetPageIndex(header, row),
                    CursorGetSystemIndex(header, row), CursorGetStaffIndex(header, row)};
}

int ReturnRowTo(ScoreHeader* header, int row, const RowIndexes& at) {
  CursorLeavePart(header, row);
  // A level that cannot be entered ends the descent, leaving the row at the last level that was.
  if (at.part >= 0 && !CursorEnterPart(header, row, at.part)) return 0;
  if (at.page >= 0 && !CursorEnterPage(header, row, at.page)) return 0;
  if (at.system >= 0 && !CursorEnterSystem(header, row, at.system)) return 0;
  if (at.staff >= 0 && !CursorEnterStaff(header, row, at.staff)) return 0;
  return 1;
}
