/*
 * Deletes a system, page or part by emptying it from below, freeing its block and taking its
 * handle out of the parent's list. One recursive routine serves all three levels, with row 0 as
 * the working row that goes down into the children. The other rows under the same parent step out
 * before anything is freed and re-enter by index at the end. The page queries at the end read
 * through a cursor row and change no position.
 */
#include "score/model/score_removal.h"

#include <algorithm>

#include "score/model/block_cursor.h"
#include "score/model/model_services.h"
#include "score/model/score_store.h"

namespace {

// Removes entry `index` from a handle list, moving later handles up.
void RemoveListEntry(uint8_t* parent, size_t countOffset, size_t handlesOffset, int index) {
  // `index` must lie within the list; one past the end would drop the last entry instead. Removing
  // index 0 from A, B, C leaves B, C, 0 with a count of 2.
  const int n = GetU16(parent, countOffset);
  for (int i = index; i + 1 < n; ++i)
    PutHandle(parent, handlesOffset + 4 * static_cast<size_t>(i),
              GetHandle(parent, handlesOffset + 4 * static_cast<size_t>(i + 1)));
  if (n > 0) PutHandle(parent, handlesOffset + 4 * static_cast<size_t>(n - 1), 0);
  Put16(parent, countOffset, std::max(n - 1, 0));
}

// The order matters: level - 1 is taken as the parent, level + 1 as the child, the value indexes
// kDepthOf, and loops end at kSystem.
enum Level { kPart, kPage, kSystem };
constexpr uint16_t kDepthOf[] = {kDepthPart, kDepthPage, kDepthSystem};

int IndexAt(const BlockCursor& c, Level level) { return level == kPart ? c.part : level == kPage ? c.page : c.system; }
HMEM HandleAt(const BlockCursor& c, Level level) {
  return level == kPart ? c.partHandle : level == kPage ? c.pageHandle : c.systemHandle;
}
int Leave(ScoreHeader* h, int row, Level level) {
  return level == kPart ? CursorLeavePart(h, row) : level == kPage ? CursorLeavePage(h, row) : CursorLeaveSystem(h, row);
}
int EnterAt(ScoreHeader* h, int row, Level level, int index) {
  return level == kPart ? CursorEnterPart(h, row, index)
                        : level == kPage ? CursorEnterPage(h, row, index) : CursorEnterSystem(h, row, index);
}
int CountAt(ScoreHeader* h, int row, Level level) {
  return level == kPart ? ScoreGetPartCount(h) : level == kPage ? CursorGetPageCount(h, row) : CursorGetSystemCount(h, row);
}

// Removes every child of row 0's block at `level`, then the block itself.
int DeleteBlock(ScoreStore* store, ScoreHeader* h, Level level) {
  BlockCursor& c0 = h->rows[0];
  if (c0.depth < kDepthOf[level]) return 0;
  // Only parts have a minimum. The last page or system may go, which the recursion needs to empty
  // a block.
  if (level == kPart && h->partCount <= 1) return 0;
  // Handles and index are noted now, because row 0 has left the block by the time they are used.
  const HMEM block = HandleAt(c0, level);
  const HMEM parent = level == kPart ? 0 : HandleAt(c0, static_cast<Level>(level - 1));
  const int index = IndexAt(c0, level);
  // Other rows in the block step out of it; rows beside it re-enter by index afterwards.
  int noted[kScoreRows];
  // Rows in sibling blocks are noted as well, since the removal shifts indexes. In a nested call
  // the other rows have already stepped out, so only row 0 is noted there.
  for (int r = 0; r < kScoreRows; ++r) {
    const BlockCursor& c = h->rows[r];
    const bool beside = c.depth >= kDepthOf[level] && (level == kPart || HandleAt(c, static_cast<Level>(level - 1)) == parent);
    noted[r] = beside ? IndexAt(c, level) : -1;
    if (r > 0 && beside) Leave(h, r, level);
  }
  // Children first: staves of a system, systems of a page, pages of a part.
  if (level == kSystem) {
    // Staff 0 is removed each time, so the loop relies on the count going down with every
    // deletion.
    while (CursorGetStaffCount(h, 0) > 0) {
      if (!CursorEnterStaff(h, 0, 0) || !ScoreDeleteStaff(store, h)) return 0;
    }
    CursorLeaveStaff(h, 0);
  } else {
    const Level child = static_cast<Level>(level + 1);
    Leave(h, 0, child);
    while (CountAt(h, 0, child) > 0) {
      if (!EnterAt(h, 0, child, 0) || !DeleteBlock(store, h, child)) return 0;
      // The nested call puts row 0 back into a remaining sibling; it has to step out again before
      // the next child 0 is entered.
      Leave(h, 0, child);
    }
  }
  // Row 0 still stands in the block and must leave before the memory is freed.
  Leave(h, 0, level);
  MemFree(block);
  if (level == kPart) {
    // The part list is in the header itself, so it is shifted directly; page and system lists are
    // in the parent block, which needs a lock.
    for (int i = index; i + 1 < h->partCount; ++i) h->parts[i] = h->parts[i + 1];
    h->parts[--h->partCount] = 0;
  } else {
    MemLockGuard p(parent);
    if (level == kPage)
      RemoveListEntry(p.data(), part_block::kPageCount, part_block::kPages, index);
    else
      RemoveListEntry(p.data(), page_block::kSystemCount, page_block::kSystems, index);
  }
  for (int r = 0; r < kScoreRows; ++r) {
    if (noted[r] < 0) continue;
    const int count = CountAt(h, r, level);
    // With no sibling left, the row stays outside this level.
    if (count == 0) continue;
    // The index is kept, not the block: after removing 0 of four, a row from 1 lands on the former
    // block 2. After removing one of three, a noted 2 becomes min(2, 1) = 1.
    EnterAt(h, r, level, std::min(noted[r], count - 1));
    // Below that, the row goes to the first child at each level, even if it stood less deep
    // before.
    for (int l = level + 1; l <= kSystem; ++l) EnterAt(h, r, static_cast<Level>(l), 0);
    CursorEnterStaff(h, r, 0);
  }
  return 1;
}

uint8_t* PageBlockOf(ScoreHeader* header, int row) {
  BlockCursor* c = CursorRow(header, row);
  return c && c->depth >= kDepthPage ? c->pageBlock : nullptr;
}

}  // namespace

int ScoreDeleteSystem(ScoreStore* store, ScoreHeader* header) { return header ? DeleteBlock(store, header, kSystem) : 0; }
int ScoreDeletePage(ScoreStore* store, ScoreHeader* header) { return header ? DeleteBlock(store, header, kPage) : 0; }
int ScoreDeletePart(ScoreStore* store, ScoreHeader* header) { return header ? DeleteBlock(store, header, kPart) : 0; }

uint8_t* PageGetText(ScoreHeader* header, int row) {
  uint8_t* page = PageBlockOf(header, row);
  return page ? page + page_block::kText : nullptr;
}
int PageGetNumberValue(ScoreHeader* header, int row) {
  const uint8_t* page = PageBlockOf(header, row);
  // A stored number can be 0 too, so 0 alone does not show that the row has no page.
  return page ? Get16(page, page_block::kNumber) : 0;
}
int PageSetNumberValue(ScoreHeader* header, int row, int value) {
  uint8_t* page = PageBlockOf(header, row);
  if (!page) return 0;
  const int old = Get16(page, page_block::kNumber);
  Put16(page, page_block::kNumber, value);
  return old;
}
int CursorAtFirstPage(ScoreHeader* header, int row) {
  const BlockCursor* c = CursorRow(header, row);
  return c && c->part == 0 && c->page == 0;
}
int CursorAtLastPage(ScoreHeader* header, int row) {
  BlockCursor* c = CursorRow(header, row);
  // Both indexes must be the last: the final page of part 0 in a two-part score gives 0.
  return c && c->depth >= kDepthPage && c->part == ScoreGetPartCount(header) - 1 &&
         c->page == CursorGetPageCount(header, row) - 1;
}
