/*
 * Decides when a staff stream block may be freed while several headers of a store list the same
 * handle, by walking the headers' trees anew each time. Removing a staff unlinks it first and
 * counts the users afterwards. Releasing a whole header gathers the other headers' streams once,
 * frees the streams not among them and then takes the part, page and system blocks apart; the
 * streams go first because they are found through those blocks.
 */
#include "score/model/shared_streams.h"

#include <unordered_set>
#include <vector>

#include "score/model/block_cursor.h"
#include "score/model/model_services.h"
#include "score/model/score_header_copy.h"
#include "score/model/score_staff_list.h"
#include "score/model/score_store.h"

namespace {

// Streams listed by the store's headers other than `except`.
std::unordered_set<HMEM> StreamsOfOthers(const ScoreStore* store, const ScoreHeader* except) {
  std::unordered_set<HMEM> out;
  if (!store) return out;
  for (const ScoreHeader* h : store->headers) {
    if (!h || h == except) continue;
    for (const StaffAddress& a : ScoreListStaves(h)) out.insert(a.stream);
  }
  return out;
}

// Handles of a block's children (handle list at `handles`, count at `count`, at most `max`).
std::vector<HMEM> Children(HMEM block, size_t count, size_t handles, size_t max) {
  std::vector<HMEM> out;
  MemLockGuard b(block);
  if (!b) return out;
  const size_t n = std::min<size_t>(GetU16(b.data(), count), max);
  for (size_t i = 0; i < n; ++i) out.push_back(GetHandle(b.data(), handles + 4 * i));
  return out;
}

}  // namespace

int StoreCountStreamUsers(const ScoreStore* store, HMEM stream) {
  if (!store || !stream) return 0;
  int users = 0;
  for (const ScoreHeader* h : store->headers) {
    if (!h) continue;
    for (const StaffAddress& a : ScoreListStaves(h))
      if (a.stream == stream) {
        ++users;
        // The result counts headers, not listings.
        break;
      }
  }
  return users;
}

int StoreDeleteSharedStaff(ScoreStore* store, ScoreHeader* header) {
  const HMEM block = UnlinkStaffBlock(header);
  if (!block) return 0;
  // The staff is already unlinked, so this header counts only if it still lists the block
  // elsewhere.
  if (StoreCountStreamUsers(store, block) == 0) MemFree(block);
  return 1;
}

void StoreReleaseHeaderTree(ScoreStore* store, ScoreHeader* header) {
  if (!header) return;
  // Rows leave the blocks they stand in before those are freed.
  for (int row = 0; row < kScoreRows; ++row) CursorReset(header, row);
  const std::unordered_set<HMEM> shared = StreamsOfOthers(store, header);
  std::unordered_set<HMEM> freed;
  // The insert into freed prevents a double free when the header lists one stream twice.
  for (const StaffAddress& a : ScoreListStaves(header))
    if (!shared.count(a.stream) && freed.insert(a.stream).second) MemFree(a.stream);
  for (int p = 0; p < std::min<int>(header->partCount, kMaxParts); ++p) {
    for (HMEM page : Children(header->parts[p], part_block::kPageCount, part_block::kPages, part_block::kMaxPages)) {
      for (HMEM system : Children(page, page_block::kSystemCount, page_block::kSystems, page_block::kMaxSystems))
        MemFree(system);
      MemFree(page);
    }
    MemFree(header->parts[p]);
    header->parts[p] = 0;
  }
  header->partCount = 0;
  ScoreFreeTempoTable(header);
}
