/*
 * Copies score-level data between headers and builds blocks in a destination whose staves list the
 * source's own stream blocks. The three share functions nest: a part brings its pages, a page its
 * systems, and a system its staves, with row 3 of the source as the reading position. Only the
 * outermost call uses the caller's `where`; everything below is appended with kNextIndex. Since
 * the stream handles are the same in both headers, CursorFollowSharedStaff can find a staff again
 * by handle even when its indexes differ.
 */
#include "score/model/score_header_copy.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "score/model/block_cursor.h"
#include "score/model/score_staff_list.h"
#include "score/model/score_store.h"
#include "score/model/undo_journal.h"

int StoreCopyGlobalBlock(HMEM* outHandle, uint8_t** outPointer, HMEM srcHandle, const uint8_t* srcPointer,
                         size_t size) {
  *outHandle = 0;
  if (outPointer) *outPointer = nullptr;
  if (!srcHandle || size == 0) return 1;
  // With a pointer given, the guard gets handle 0 and the caller's pointer is read instead.
  MemLockGuard source(srcPointer ? 0 : srcHandle);
  const uint8_t* from = srcPointer ? srcPointer : source.data();
  // The block may be larger than `size` but not smaller: asking for 100 bytes of a 64-byte block
  // fails instead of reading past its end.
  if (!from || MemSize(srcHandle) < size) return 0;
  const HMEM h = MemAlloc(MEM_MOVEABLE | MEM_ZEROINIT, size);
  if (!h) return 0;
  auto* to = static_cast<uint8_t*>(MemLock(h));
  if (!to) {
    MemFree(h);
    return 0;
  }
  std::memcpy(to, from, size);
  *outHandle = h;
  // The new block stays locked on return, which keeps *outPointer usable; this holds for callers
  // that pass no outPointer too.
  if (outPointer) *outPointer = to;
  return 1;
}

void ScoreFreeTempoTable(ScoreHeader* header) {
  // A header without a table is left as it is, so a second call does nothing.
  if (!header || !header->tempoDataHandle) return;
  MemFree(header->tempoDataHandle);
  header->tempoDataHandle = 0;
  header->tempoData = nullptr;
  header->tempoDataLength = 0;
}

int ScoreCopyHeaderData(ScoreHeader* dst, ScoreHeader* src) {
  // Copying a header onto itself is refused: the tempo table would be freed below before it could
  // be copied.
  if (!dst || !src || dst == src) return 0;
  CursorReset(src, 3);
  CursorReset(dst, 0);
  std::memcpy(dst->instruments, src->instruments, sizeof dst->instruments);
  std::memcpy(dst->staffKinds, src->staffKinds, sizeof dst->staffKinds);
  std::memcpy(dst->pageFormat, src->pageFormat, sizeof dst->pageFormat);
  std::memcpy(dst->title, src->title, sizeof dst->title);
  std::memcpy(dst->composer, src->composer, sizeof dst->composer);
  dst->tempo = src->tempo;
  dst->firstMeasure = src->firstMeasure;
  dst->tempoBeat = src->tempoBeat;
  // Must come before the copy, which starts by setting the handle to 0 and would lose the old
  // block.
  ScoreFreeTempoTable(dst);
  const int ok = StoreCopyGlobalBlock(&dst->tempoDataHandle, &dst->tempoData, src->tempoDataHandle, src->tempoData,
                                      src->tempoDataLength);
  // The length follows the handle, so after a failed copy or without a source table it is 0.
  dst->tempoDataLength = dst->tempoDataHandle ? src->tempoDataLength : 0;
  dst->searchOutput = src->searchOutput;
  dst->searchChannel = src->searchChannel;
  dst->searchDirection = src->searchDirection;
  dst->soloOutput = src->soloOutput;
  dst->soloChannel = src->soloChannel;
  std::memcpy(dst->channelUsage, src->channelUsage, sizeof dst->channelUsage);
  std::memcpy(dst->channelModes, src->channelModes, sizeof dst->channelModes);
  dst->channelModeFlag = src->channelModeFlag;
  for (int row = 0; row < kScoreRows; ++row) {
    // The row leaves its part first, because the assignment below overwrites the handles it stands
    // on.
    CursorLeavePart(dst, row);
    if (row < 3) dst->rows[row] = BlockCursor{};
    CursorReset(dst, row);
    BlockCursor& c = dst->rows[row];
    // Index 0 is a real block, so -1 marks a row without a position.
    c.part = c.page = c.system = c.staff = -1;
  }
  return ok;
}

int ScoreShareSystemFrom(ScoreStore* store, ScoreHeader* dst, int where, ScoreHeader* src) {
  if (!ScoreCopySystemFrom(store, dst, where, src)) return 0;
  const int staves = CursorGetStaffCount(src, 3);
  for (int i = 0; i < staves; ++i)
    if (!CursorEnterStaff(src, 3, i) || !ScoreMoveStaffFrom(dst, kNextIndex, src)) return 0;
  CursorLeaveStaff(src, 3);
  return 1;
}

int ScoreSharePageFrom(ScoreStore* store, ScoreHeader* dst, int where, ScoreHeader* src) {
  if (!ScoreCopyPageFrom(store, dst, where, src)) return 0;
  const int systems = CursorGetSystemCount(src, 3);
  for (int i = 0; i < systems; ++i)
    if (!CursorEnterSystem(src, 3, i) || !ScoreShareSystemFrom(store, dst, kNextIndex, src)) return 0;
  CursorLeaveSystem(src, 3);
  return 1;
}

int ScoreSharePartFrom(ScoreStore* store, ScoreHeader* dst, int where, ScoreHeader* src) {
  if (!ScoreCopyPartFrom(store, dst, where, src)) return 0;
  const int pages = CursorGetPageCount(src, 3);
  for (int i = 0; i < pages; ++i)
    if (!CursorEnterPage(src, 3, i) || !ScoreSharePageFrom(store, dst, kNextIndex, src)) return 0;
  CursorLeavePage(src, 3);
  return 1;
}

int CursorFollowSharedStaff(ScoreHeader* dst, ScoreHeader* src) {
  if (!dst || !src) return 0;
  const std::vector<StaffAddress> own = ScoreListStaves(dst);
  const std::vector<StaffAddress> theirs = ScoreListStaves(src);
  // Start at src's row 0 staff; staves before it are searched last.
  const BlockCursor& at = src->rows[0];
  size_t start = 0;
  // The staff handle is compared only when row 0 stands on a staff; otherwise the search starts at
  // the first one.
  if (at.depth >= kDepthStaff)
    for (size_t i = 0; i < theirs.size(); ++i)
      if (theirs[i].stream == at.staffHandle) {
        start = i;
        break;
      }
  CursorPosition found{};
  // Example: src lists A, B, C with row 0 on B, and dst has only A. B and C are tried without a
  // match, then (1 + 2) % 3 = 0 wraps to A. An empty list never reaches the modulo.
  for (size_t k = 0; k < theirs.size(); ++k) {
    const HMEM stream = theirs[(start + k) % theirs.size()].stream;
    const auto match =
        std::find_if(own.begin(), own.end(), [&](const StaffAddress& a) { return a.stream == stream; });
    if (match == own.end()) continue;
    found.part = match->part;
    found.page = match->page;
    found.system = match->system;
    found.staff = match->staff;
    break;
  }
  int ok = 1;
  // The call stands before `&& ok` so that the remaining rows are still moved after one has
  // failed.
  for (int row = 0; row < 3; ++row) ok = CursorEnterSavedRow(dst, row, found) && ok;
  return ok;
}
