/*
 * Manages the one header kept past the ring, at index kHeaderRingSlots. It is allocated first,
 * then filled by walking the current header's parts with cursor row 3, and released together with
 * its handle.
 */
#include "score/model/spare_header.h"

#include "score/model/block_cursor.h"
#include "score/model/score_header_copy.h"
#include "score/model/score_header_ring.h"
#include "score/model/score_store.h"
#include "score/model/shared_streams.h"

ScoreHeader* StoreAllocSpareHeader(ScoreStore* store) {
  if (!store) return nullptr;
  // The slot holds a single handle, so the old header has to go before its handle is overwritten.
  StoreFreeSpareHeader(store);
  HMEM handle = 0;
  ScoreHeader* spare = StoreNewHeader(store, &handle);
  store->headerHandles[kHeaderRingSlots] = handle;
  store->headers[kHeaderRingSlots] = spare;
  return spare;
}

int StoreFillSpareHeader(ScoreStore* store) {
  ScoreHeader* spare = StoreGetSpareHeader(store);
  ScoreHeader* current = StoreGetCurrentHeader(store);
  if (!spare || !current || !ScoreCopyHeaderData(spare, current)) return 0;
  // Row 3 is the walking cursor. It is left before the loop and again after it, even when a part
  // fails, so it does not stay in a part.
  CursorLeavePart(current, 3);
  const int parts = ScoreGetPartCount(current);
  int ok = 1;
  for (int i = 0; i < parts && ok; ++i)
    ok = CursorEnterPart(current, 3, i) && ScoreSharePartFrom(store, spare, kNextIndex, current);
  CursorLeavePart(current, 3);
  return ok;
}

int StoreCopySpareHeaderData(ScoreStore* store) {
  ScoreHeader* spare = StoreGetSpareHeader(store);
  ScoreHeader* current = StoreGetCurrentHeader(store);
  return spare && current ? ScoreCopyHeaderData(current, spare) : 0;
}

int StoreFreeSpareHeader(ScoreStore* store) {
  ScoreHeader* spare = StoreGetSpareHeader(store);
  if (!spare) return 0;
  // The tree hangs off the header, so it goes before the header's own block.
  StoreReleaseHeaderTree(store, spare);
  store->headers[kHeaderRingSlots] = nullptr;
  MemFree(store->headerHandles[kHeaderRingSlots]);
  store->headerHandles[kHeaderRingSlots] = 0;
  return 1;
}

int StoreFollowIntoSpare(ScoreStore* store) {
  return CursorFollowSharedStaff(StoreGetSpareHeader(store), StoreGetCurrentHeader(store));
}

int StoreFollowAfterCommit(ScoreStore* store) {
  return CursorFollowSharedStaff(StoreGetCurrentHeader(store), StoreGetPreviousHeader(store));
}
