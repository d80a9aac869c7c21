// A remembered place on one staff stream, for work that goes along a staff in ascending x (the NIFF
// import). While a StaffSearchHint is alive, CursorFindChordAtX, CursorFindRecordAtX and CursorSeekX on
// that stream start at an item an earlier search passed, instead of the staff's first record, when
// every item before it stands left of the x searched for (its x, and a column's right edge): the walk
// from the first record would pass those items without a change, so the answer is the same. An
// insertion or removal at or before the remembered item, another records end or another block
// forgets it.
#pragma once

#include <cstdint>

#include "score/model/score_store.h"

class StaffSearchHint {
 public:
  // Serves the stream row's cursor is on; one hint at a time (an inner one replaces an outer one
  // until it ends).
  StaffSearchHint(ScoreHeader* header, int row);
  ~StaffSearchHint();
  StaffSearchHint(const StaffSearchHint&) = delete;
  StaffSearchHint& operator=(const StaffSearchHint&) = delete;

  // An item a walk from the first record reaches, with the item before it and the largest key
  // (x, or a column's right edge) of the items before it.
  struct Anchor {
    int offset, before, maxKey;
  };
  static constexpr int kAnchors = 4;

  HMEM handle = 0;
  const uint8_t* stream = nullptr;
  int recordsEnd = -1;
  Anchor anchors[kAnchors] = {};  // by ascending offset
  int count = 0;
  int uses = 0;  // searches that started at an anchor

 private:
  StaffSearchHint* outer_;
};

// Structural edits of a stream's records call this: `delta` bytes inserted (or removed, negative)
// at `offset`.
void StreamSearchHintEdited(const uint8_t* stream, int offset, int delta);
