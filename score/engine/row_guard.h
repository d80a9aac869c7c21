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
