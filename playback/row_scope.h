// A cursor row's part, page, system and staff indexes and slots, put back at the end of a scope.
#pragma once

#include "playback/score_rendering.h"
#include "score/model/block_cursor.h"

class RowScope {
 public:
  RowScope(ScoreHeader* header, int row) : header_(header), row_(row) {
    saved_ = CursorSavePosition(header, row, &position_) != 0;
  }
  ~RowScope() {
    if (saved_) RestoreCursorRow(header_, row_, position_);
  }
  RowScope(const RowScope&) = delete;
  RowScope& operator=(const RowScope&) = delete;

 private:
  ScoreHeader* header_;
  int row_;
  CursorPosition position_{};
  bool saved_ = false;
};
