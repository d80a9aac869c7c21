/*
 * Unwinds a cursor row level by level and puts it back where a RowGuard found it. The constructor
 * notes depth and position. The destructor restores a staff position in one call; for a shallower
 * depth it leaves to the score level and enters part, page and system again in that order, since
 * each lies inside the one before.
 */
#include "score/engine/row_guard.h"

bool CursorLeaveTo(ScoreHeader* header, int row, int depth) {
  while (CursorGetDepth(header, row) > depth) {
    int ok = 0;
    switch (CursorGetDepth(header, row)) {
      case kDepthStaff: ok = CursorLeaveStaff(header, row); break;
      case kDepthSystem: ok = CursorLeaveSystem(header, row); break;
      case kDepthPage: ok = CursorLeavePage(header, row); break;
      case kDepthPart: ok = CursorLeavePart(header, row); break;
      default: break;
    }
    // A failed leave, or a depth without a case, must end the loop, which would otherwise repeat
    // at the same depth.
    if (!ok) return false;
  }
  return true;
}

RowGuard::RowGuard(ScoreHeader* header, int row) : header_(header), row_(row), depth_(CursorGetDepth(header, row)) {
  CursorSavePosition(header, row, &saved_);
}

RowGuard::~RowGuard() {
  if (!CursorRow(header_, row_)) return;
  if (depth_ >= kDepthStaff) {
    CursorRestorePosition(header_, row_, &saved_);
    return;
  }
  CursorLeaveTo(header_, row_, kDepthScore);
  if (depth_ >= kDepthPart) CursorEnterPart(header_, row_, saved_.part);
  if (depth_ >= kDepthPage) CursorEnterPage(header_, row_, saved_.page);
  if (depth_ >= kDepthSystem) CursorEnterSystem(header_, row_, saved_.system);
}
