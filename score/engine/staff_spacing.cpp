/*
 * Finds the free rectangle around a staff by walking the row's cursor to its neighbours and back.
 * It starts from a page-sized rectangle and narrows top and bottom only when a neighbour can be
 * entered, so a failed step leaves the page edge standing.
 */
#include "score/engine/staff_spacing.h"

#include "score/engine/row_guard.h"
#include "score/engine/score_engine.h"
#include "score/model/block_cursor.h"

int GetStaffSpacing(CScoreEngine& score, int row, RECT* staff, RECT* spacing) {
  ScoreHeader* header = score.Header();
  const ShortRect* own = CursorGetStaffRect(header, row);
  if (CursorGetDepth(header, row) < kDepthStaff || !own) return 0;
  *staff = RECT{own->left, own->top, own->right, own->bottom};
  const uint8_t* format = CursorGetPageFormat(header, row);
  const int width = format ? GetU16(format, page_format::kWidth) : 0;
  const int height = format ? GetU16(format, page_format::kHeight) : 0;
  *spacing = RECT{0, 0, width, height - 1};
  RowGuard guard(header, row);
  const int index = CursorGetStaffIndex(header, row);
  const int system = CursorGetSystemIndex(header, row);
  const int staves = CursorGetStaffCount(header, row);
  if (index > 0 && CursorEnterStaff(header, row, index - 1)) {
    spacing->top = CursorGetStaffRect(header, row)->bottom;
  } else if (index == 0 && system > 0) {
    CursorLeaveSystem(header, row);
    if (CursorEnterSystem(header, row, system - 1)) spacing->top = CursorGetSystemRect(header, row)->bottom;
  }
  // The look upwards may have left the row in the staff above or in the previous system. Leaving
  // and entering the own system again gives the look downwards a known start.
  if (CursorGetDepth(header, row) >= kDepthSystem) CursorLeaveSystem(header, row);
  // The top is already valid here, so this still counts as success.
  if (!CursorEnterSystem(header, row, system)) return 1;
  if (index + 1 < staves && CursorEnterStaff(header, row, index + 1)) {
    spacing->bottom = CursorGetStaffRect(header, row)->top;
  } else if (index + 1 >= staves && system + 1 < CursorGetSystemCount(header, row)) {
    CursorLeaveSystem(header, row);
    if (CursorEnterSystem(header, row, system + 1)) spacing->bottom = CursorGetSystemRect(header, row)->top;
  }
  return 1;
}
