// Keeps a cursor row's position for a scope: the indexes down to the depth it stood at, and the
// staff slot when it stood on a staff.
#pragma once

#include "score/model/block_cursor.h"

class RowGuard {
 public:
  RowGuard(ScoreHeader* header, int row);
  ~RowGuard();
  RowGuard(const RowGuard&) = delete;
  RowGuard& operator=(const RowGuard&) = delete;

 private:
  ScoreHeader* header_;
  int row_;
  int depth_;
  CursorPosition saved_{};
};

// Leaves levels until the row stands at `depth` or above; false when a level cannot be left.
bool CursorLeaveTo(ScoreHeader* header, int row, int depth);

// Enters row 0 on every staff of its part (of every part with allParts), in score order, until
// fn(staff index) returns true; true when it did (row 0 stays there).
template <typename Fn>
bool WalkRowStaves(ScoreHeader* h, bool allParts, Fn fn) {
  const int parts = allParts ? ScoreGetPartCount(h) : 1;
  for (int part = 0; part < parts; ++part) {
    if (allParts && !CursorEnterPart(h, 0, part)) continue;
    for (int p = 0, pages = CursorGetPageCount(h, 0); p < pages; ++p) {
      if (!CursorEnterPage(h, 0, p)) continue;
      for (int s = 0, systems = CursorGetSystemCount(h, 0); s < systems; ++s) {
        if (!CursorEnterSystem(h, 0, s)) continue;
        for (int t = 0, staves = CursorGetStaffCount(h, 0); t < staves; ++t)
          if (CursorEnterStaff(h, 0, t) && fn(t)) return true;
      }
    }
  }
  return false;
}
