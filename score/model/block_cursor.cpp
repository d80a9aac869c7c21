/*
 * Moves cursors through a score held as a tree of memory blocks: parts, pages, systems and staves.
 * A row of the score header is one cursor, with an index, a handle and a locked pointer per level,
 * and a depth that tells how far down it stands. Enter and Leave do the locking for all levels,
 * and the public functions build on them. A level can be entered only while its parent is, and
 * pointers into a block hold while its level stays entered. Insertions work through row 0, and
 * copies between scores read from row 3 of the other score.
 */
#include "score/model/block_cursor.h"

#include <cstring>

#include "score/model/model_services.h"
#include "score/model/staff_definitions.h"
#include "score/model/playback_tables.h"
#include "score/model/staff_stream.h"

namespace {

// Levels below the score: 0 part, 1 page, 2 system, 3 staff.
enum Level { kPart = 0, kPage = 1, kSystem = 2, kStaff = 3 };

// Depths double from level to level, so a plain comparison tells which of two lies deeper. The
// depth of a level must equal the parent depth of the next one, which requires kDepthPart to be
// twice kDepthScore.
uint16_t LevelDepth(int level) { return static_cast<uint16_t>(kDepthPart << level); }
uint16_t ParentDepth(int level) { return static_cast<uint16_t>(kDepthScore << level); }

// Indexed by Level. Insert checks against these limits because the handle arrays in the parents
// have a fixed size.
constexpr int kMaxChildren[] = {kMaxParts, static_cast<int>(part_block::kMaxPages),
                                static_cast<int>(page_block::kMaxSystems), static_cast<int>(system_block::kMaxStaves)};

// This and the next two functions return references, so Enter and Leave can set the fields of a
// level without a branch for each kind.
int16_t& IndexOf(BlockCursor* c, int level) {
  switch (level) {
    case kPart: return c->part;
    case kPage: return c->page;
    case kSystem: return c->system;
    default: return c->staff;
  }
}
HMEM& HandleOf(BlockCursor* c, int level) {
  switch (level) {
    case kPart: return c->partHandle;
    case kPage: return c->pageHandle;
    case kSystem: return c->systemHandle;
    default: return c->staffHandle;
  }
}
uint8_t*& BlockOf(BlockCursor* c, int level) {
  switch (level) {
    case kPart: return c->partBlock;
    case kPage: return c->pageBlock;
    case kSystem: return c->systemBlock;
    default: return c->staffBlock;
  }
}

// Offsets of the child count and handle array inside the parent block of a level.
constexpr size_t kCountOffset[] = {0, part_block::kPageCount, page_block::kSystemCount, system_block::kStaffCount};
// The zero for parts is not used as an offset: the parts are listed in the score header, and the
// accessors below branch off for them.
constexpr size_t kHandlesOffset[] = {0, part_block::kPages, page_block::kSystems, system_block::kStaves};

// Number of children of the row's parent block of a level; -1 when the parent is not there.
int ChildCount(ScoreHeader* h, BlockCursor* c, int level) {
  if (level == kPart) return h->partCount;
  const uint8_t* parent = BlockOf(c, level - 1);
  return parent ? GetU16(parent, kCountOffset[level]) : -1;
}
void SetChildCount(ScoreHeader* h, BlockCursor* c, int level, int n) {
  if (level == kPart)
    h->partCount = static_cast<int16_t>(n);
  else
    Put16(BlockOf(c, level - 1), kCountOffset[level], n);
}
HMEM ChildHandle(ScoreHeader* h, BlockCursor* c, int level, int i) {
  if (level == kPart) return h->parts[i];
  // Handles stand four bytes apart, so child 3 is found 12 bytes into the array.
  return GetHandle(BlockOf(c, level - 1), kHandlesOffset[level] + 4 * static_cast<size_t>(i));
}
void SetChildHandle(ScoreHeader* h, BlockCursor* c, int level, int i, HMEM handle) {
  if (level == kPart)
    h->parts[i] = handle;
  else
    PutHandle(BlockOf(c, level - 1), kHandlesOffset[level] + 4 * static_cast<size_t>(i), handle);
}

int Leave(ScoreHeader* h, int row, int level);

// Keeps the size of the page entered last in the score header, whichever row entered it. A page
// without its own format reports the one it inherits; with no format set, the earlier size stays.
void PublishPageSize(ScoreHeader* h, int row) {
  const uint8_t* format = CursorGetPageFormat(h, row);
  if (!format || Get16(format, page_format::kSetup) == 0) return;
  h->enteredPageWidth = GetU16(format, page_format::kWidth);
  h->enteredPageHeight = GetU16(format, page_format::kHeight);
}

int Enter(ScoreHeader* h, int row, int level, int index) {
  BlockCursor* c = CursorRow(h, row);
  if (!c || c->depth < ParentDepth(level)) return 0;
  const int current = IndexOf(c, level);
  // With no child entered, kNextIndex means the first one; otherwise it means the one after the
  // current.
  if (c->depth == ParentDepth(level) && index == kNextIndex) {
    index = 0;
  } else {
    // A negative index is relative to the current child: from child 4, -1 leads to 3.
    if (index < 0) index += current;
    if (index == kNextIndex) index = current + 1;
    if (index < 0) return 0;
  }
  // The range is checked before the old block is left, so a refused index leaves the cursor where
  // it was.
  if (index >= ChildCount(h, c, level)) return 0;
  // Leaving also closes the levels below, whose blocks belong to the old child. If the lock fails
  // afterwards, the cursor stays at the parent.
  if (Leave(h, row, level) == 0) return 0;
  const HMEM handle = ChildHandle(h, c, level, index);
  auto* block = static_cast<uint8_t*>(MemLock(handle));
  if (!block) return 0;
  IndexOf(c, level) = static_cast<int16_t>(index);
  HandleOf(c, level) = handle;
  BlockOf(c, level) = block;
  c->depth = LevelDepth(level);
  if (level == kStaff) {
    StaffSlot& slot = c->staffSlots[index];
    // The slot keeps its record offset while the system stays entered, so returning to a staff
    // resumes at the old record. The pointer is rebuilt because the block may be locked at another
    // address.
    slot.record = block + stream::kRecords + slot.current;
  } else if (level == kPage) {
    PublishPageSize(h, row);
  }
  return c->depth;
}

int Leave(ScoreHeader* h, int row, int level) {
  BlockCursor* c = CursorRow(h, row);
  if (!c || c->depth < ParentDepth(level)) return 0;
  // Standing at the parent already is a success with nothing to close; 0 is returned for a missing
  // row or a cursor above the parent.
  if (c->depth == ParentDepth(level)) return c->depth;
  // Deeper levels close first: leaving a page with a staff open unlocks the staff, then the
  // system, then the page.
  if (level < kStaff) Leave(h, row, level + 1);
  if (BlockOf(c, level)) MemUnlock(HandleOf(c, level));
  BlockOf(c, level) = nullptr;
  HandleOf(c, level) = 0;
  IndexOf(c, level) = -1;
  // The slots are numbered by staff index, so they would mean other staves in the next system.
  if (level == kSystem) std::memset(c->staffSlots, 0, sizeof c->staffSlots);
  c->depth = ParentDepth(level);
  return c->depth;
}

// Allocates a block of the level's kind.
HMEM AllocLevel(int level) {
  switch (level) {
    case kPart: return ScorePartAlloc();
    case kPage: return PageAlloc();
    case kSystem: return SystemAlloc();
    default: return StaffStreamAlloc();
  }
}

// Inserts a block next to row 0's current one and enters it; the new depth or 0. A new block is
// allocated unless one is given.
int Insert(ScoreHeader* h, int level, int where, HMEM given = 0) {
  BlockCursor* c = CursorRow(h, 0);
  if (!c || c->depth < ParentDepth(level)) return 0;
  const int n = ChildCount(h, c, level);
  if (n < 0) return 0;
  if (n == 0) where = 0;
  // Next to the current child is a place only when one is entered; from the parent, only the front
  // insertion or an empty parent will do.
  if ((c->depth == ParentDepth(level) && where != 0) || n >= kMaxChildren[level]) return 0;
  const int current = IndexOf(c, level);
  // Zero inserts at the front, a positive value after the current child and a negative one before
  // it. With child 1 current, these give 0, 2 and 1.
  int index = where == 0 ? 0 : where > 0 ? current + 1 : current;
  if (index > n) index = n;
  if (index < 0) index = 0;
  // The current child is left before the handles move, since its index may soon name another
  // block.
  Leave(h, 0, level);
  const HMEM block = given ? given : AllocLevel(level);
  if (!block) return 0;
  // Runs from the top down, so a handle is moved before its place is overwritten.
  for (int i = n; i > index; --i) SetChildHandle(h, c, level, i, ChildHandle(h, c, level, i - 1));
  SetChildHandle(h, c, level, index, block);
  // The count has to rise before Enter, which refuses an index outside it.
  SetChildCount(h, c, level, n + 1);
  return Enter(h, 0, level, index);
}

void CopyField(char* dst, size_t size, const char* src) {
  // Clearing the whole field first and copying at most size - 1 characters guarantees a final
  // zero. A null source leaves the field empty.
  std::memset(dst, 0, size);
  if (src) std::strncpy(dst, src, size - 1);
}

}  // namespace

int CursorEnterPart(ScoreHeader* header, int row, int index) { return Enter(header, row, kPart, index); }
int CursorEnterPage(ScoreHeader* header, int row, int index) { return Enter(header, row, kPage, index); }
int CursorEnterSystem(ScoreHeader* header, int row, int index) { return Enter(header, row, kSystem, index); }
int CursorEnterStaff(ScoreHeader* header, int row, int index) { return Enter(header, row, kStaff, index); }
int CursorLeavePart(ScoreHeader* header, int row) { return Leave(header, row, kPart); }
int CursorLeavePage(ScoreHeader* header, int row) { return Leave(header, row, kPage); }
int CursorLeaveSystem(ScoreHeader* header, int row) { return Leave(header, row, kSystem); }
int CursorLeaveStaff(ScoreHeader* header, int row) { return Leave(header, row, kStaff); }

int CursorReset(ScoreHeader* header, int row) {
  BlockCursor* c = CursorRow(header, row);
  if (!c) return 0;
  // A row below score depth has nothing entered and is just raised to it; otherwise leaving the
  // part closes whatever is open beneath.
  if (c->depth < kDepthScore)
    c->depth = kDepthScore;
  else
    CursorLeavePart(header, row);
  return kDepthScore;
}

uint8_t* CursorSeekStaff(ScoreHeader* header, int row, int part, int page, int system, int staff, int recordOffset,
                         bool byIdentifier) {
  BlockCursor* c = CursorRow(header, row);
  if (!c) return nullptr;
  const int wanted[] = {part, page, system};
  for (int level = kPart; level <= kSystem; ++level) {
    if (wanted[level] < 0) return nullptr;
    // Levels already at the wanted index are not entered again. Entering an upper level resets the
    // lower indexes to -1, so moving from page 2, system 1 to page 3, system 1 does enter the
    // system anew.
    if (wanted[level] != IndexOf(c, level) && Enter(header, row, level, wanted[level]) == 0) return nullptr;
  }
  // The identifier is looked up now because the system that holds the staff has just been entered.
  if (byIdentifier) staff = CursorFindStaffById(header, row, staff);
  if (staff < 0) return nullptr;
  if (staff != c->staff && Enter(header, row, kStaff, staff) == 0) return nullptr;
  // The end record is still a valid target; anything behind it is refused. The staff's slot is not
  // changed by the seek.
  if (recordOffset < 0 || recordOffset > Get16(c->staffBlock, stream::kSendOffset)) return nullptr;
  return c->staffBlock + stream::kRecords + recordOffset;
}

// Steps to the neighbouring system, crossing into the next or previous page where needed. The
// result is the new depth within a page, 1 after a page change and 0 when there was no step.
int CursorStepSystem(ScoreHeader* header, int row, int direction) {
  BlockCursor* c = CursorRow(header, row);
  if (!c || c->depth < kDepthSystem) return 0;
  int result = 0;
  if (direction == kNextIndex) {
    if (c->system + 1 < CursorGetSystemCount(header, row)) {
      result = CursorEnterSystem(header, row, kNextIndex);
    } else if (c->page + 1 < CursorGetPageCount(header, row)) {
      // The new page has no system entered yet; the lines at the end open its first one.
      if (CursorEnterPage(header, row, kNextIndex)) result = 1;
    }
  } else if (direction == -1) {
    if (c->system > 0) {
      result = CursorEnterSystem(header, row, -1);
    } else if (c->page > 0 && CursorEnterPage(header, row, -1)) {
      // Going back, the last system of the earlier page is the neighbour, so it is entered
      // explicitly before the default below could choose the first.
      const int last = CursorGetSystemCount(header, row) - 1;
      if (last >= 0) CursorEnterSystem(header, row, last);
      result = 1;
    }
  } else {
    return 0;
  }
  // Whatever the step left closed is opened at its first child, so callers find a staff entered if
  // the system has one. This also happens when no step was possible.
  if (!c->pageBlock) CursorEnterPage(header, row, 0);
  if (!c->systemBlock) CursorEnterSystem(header, row, 0);
  if (!c->staffBlock) CursorEnterStaff(header, row, 0);
  return result;
}

int CursorCopyPosition(ScoreHeader* header, int fromRow, int toRow) {
  BlockCursor* from = CursorRow(header, fromRow);
  if (!from || !CursorRow(header, toRow)) return -1;
  for (int level = kPart; level <= kStaff; ++level) {
    const int index = IndexOf(from, level);
    // The first level the source has not entered ends the copying. Entering a level closes what
    // the target had open beneath it.
    if (index < 0) break;
    if (Enter(header, toRow, level, index) == 0) return -1;
  }
  StaffSlot* src = CursorSlot(header, fromRow);
  StaffSlot* dst = CursorSlot(header, toRow);
  // The slot is copied whole, its record pointer included, as both rows now stand in the same
  // staff.
  if (src && dst) *dst = *src;
  return 1;
}

int CursorSavePosition(ScoreHeader* header, int row, CursorPosition* out) {
  BlockCursor* c = CursorRow(header, row);
  if (!c || !out) return 0;
  *out = CursorPosition{c->part, c->page, c->system, c->staff, 0, 0, 0, 0, 0, 0, 0};
  // Offsets are saved and no pointers, so a position remains usable after its blocks have been
  // unlocked.
  if (const StaffSlot* s = CursorSlot(header, row)) {
    out->previousItem = s->previousItem;
    out->chord = s->chord;
    out->stem = s->stem;
    out->note = s->note;
    out->previousRecord = s->previousRecord;
    out->current = s->current;
    out->currentAgain = s->current;
  }
  return 1;
}

int CursorRestorePosition(ScoreHeader* header, int row, const CursorPosition* p) {
  BlockCursor* c = CursorRow(header, row);
  if (!c || !p) return 0;
  // The levels are entered from the top because each needs its parent. A lower level saved as -1
  // is refused once its parent has been entered afresh: -1 added to the reset index -1 gives -2.
  // The cursor then rests at the saved depth.
  CursorEnterPart(header, row, p->part);
  CursorEnterPage(header, row, p->page);
  CursorEnterSystem(header, row, p->system);
  CursorEnterStaff(header, row, p->staff);
  if (StaffSlot* s = CursorSlot(header, row)) {
    s->previousItem = p->previousItem;
    s->chord = p->chord;
    s->stem = p->stem;
    s->note = p->note;
    s->previousRecord = p->previousRecord;
    s->current = p->current;
    // The pointer is worked out from the block as it is locked now.
    s->record = c->staffBlock + stream::kRecords + s->current;
  }
  return 1;
}

int CursorGetDepth(ScoreHeader* header, int row) {
  BlockCursor* c = CursorRow(header, row);
  return c ? c->depth : 0;
}

int ScoreGetPartCount(const ScoreHeader* header) { return header ? header->partCount : -1; }

namespace {
// A count or index of the row when it stands at least at `depth`, else -1.
template <typename Get>
int AtDepth(ScoreHeader* header, int row, int depth, Get get) {
  BlockCursor* c = CursorRow(header, row);
  return c && c->depth >= depth ? get(c) : -1;
}
}  // namespace

int CursorGetPageCount(ScoreHeader* h, int row) {
  // A count needs just the parent entered, while the index getters further down need the level
  // itself.
  return AtDepth(h, row, kDepthPart, [h](BlockCursor* c) { return ChildCount(h, c, kPage); });
}
int CursorGetSystemCount(ScoreHeader* h, int row) {
  return AtDepth(h, row, kDepthPage, [h](BlockCursor* c) { return ChildCount(h, c, kSystem); });
}
int CursorGetStaffCount(ScoreHeader* h, int row) {
  return AtDepth(h, row, kDepthSystem, [h](BlockCursor* c) { return ChildCount(h, c, kStaff); });
}
int CursorGetPartIndex(ScoreHeader* h, int row) {
  return AtDepth(h, row, kDepthPart, [](BlockCursor* c) { return c->part; });
}
int CursorGetPageIndex(ScoreHeader* h, int row) {
  return AtDepth(h, row, kDepthPage, [](BlockCursor* c) { return c->page; });
}
int CursorGetSystemIndex(ScoreHeader* h, int row) {
  return AtDepth(h, row, kDepthSystem, [](BlockCursor* c) { return c->system; });
}
int CursorGetStaffIndex(ScoreHeader* h, int row) {
  return AtDepth(h, row, kDepthStaff, [](BlockCursor* c) { return c->staff; });
}

char* CursorGetPartName(ScoreHeader* header, int row) {
  BlockCursor* c = CursorRow(header, row);
  // Points into the locked part block, so the name can be changed in place but must not be used
  // after the part is left.
  return c && c->partBlock ? reinterpret_cast<char*>(c->partBlock + part_block::kName) : nullptr;
}
char* CursorGetPartShortName(ScoreHeader* header, int row) {
  BlockCursor* c = CursorRow(header, row);
  return c && c->partBlock ? reinterpret_cast<char*>(c->partBlock + part_block::kShortName) : nullptr;
}

ShortRect* CursorGetSystemRect(ScoreHeader* header, int row) {
  BlockCursor* c = CursorRow(header, row);
  if (!c || c->depth < kDepthSystem) return nullptr;
  return reinterpret_cast<ShortRect*>(c->systemBlock + system_block::kRect);
}
ShortRect* CursorGetStaffRect(ScoreHeader* header, int row) {
  BlockCursor* c = CursorRow(header, row);
  if (!c || c->depth < kDepthStaff) return nullptr;
  return reinterpret_cast<ShortRect*>(c->staffBlock + stream::kRect);
}
uint8_t* CursorGetStaffHeader(ScoreHeader* header, int row) {
  BlockCursor* c = CursorRow(header, row);
  return c && c->depth >= kDepthStaff ? c->staffBlock + 2 : nullptr;
}

// Gives the place where the format of the current level is stored, whether or not one is set
// there. Inside a system or staff that is the page's place.
uint8_t* CursorGetPageFormatSlot(ScoreHeader* header, int row) {
  BlockCursor* c = CursorRow(header, row);
  if (!c || c->depth < kDepthScore) return nullptr;
  if (c->depth >= kDepthPage) return c->pageBlock + page_block::kPageFormat;
  if (c->depth >= kDepthPart) return c->partBlock + part_block::kPageFormat;
  return header->pageFormat;
}

uint8_t* CursorGetPageFormat(ScoreHeader* header, int row) {
  BlockCursor* c = CursorRow(header, row);
  if (!c) return nullptr;
  // A format counts as set when its first word is not zero. The search goes from the page to the
  // part to the score, so the nearest set one wins, and null means none is set.
  if (c->depth >= kDepthPage && Get16(c->pageBlock, page_block::kPageFormat) != 0)
    return c->pageBlock + page_block::kPageFormat;
  if (c->depth >= kDepthPart && Get16(c->partBlock, part_block::kPageFormat) != 0)
    return c->partBlock + part_block::kPageFormat;
  if (Get16(header->pageFormat, 0) != 0) return header->pageFormat;
  return nullptr;
}

uint8_t* CursorGetStaffTable(ScoreHeader* header, int row) {
  BlockCursor* c = CursorRow(header, row);
  if (!c || c->depth < kDepthPart) return nullptr;
  // The system's table is given at system depth exactly; at part, page or staff depth the part's
  // is.
  if (c->depth == kDepthSystem) return c->systemBlock + system_block::kStaffTable;
  return c->partBlock + part_block::kStaffTable;
}

uint8_t* CursorGetActiveStaffTable(ScoreHeader* header, int row) {
  BlockCursor* c = CursorRow(header, row);
  if (!c || c->depth < kDepthPart) return nullptr;
  // Unlike the getter above, this passes over a system table that is not set, and it also finds
  // the system's table from inside a staff.
  if (c->depth >= kDepthSystem && Get16(c->systemBlock, system_block::kStaffTable) != 0)
    return c->systemBlock + system_block::kStaffTable;
  return c->partBlock + part_block::kStaffTable;
}

int CursorSetPageFormat(ScoreHeader* header, int row, const uint8_t* format) {
  BlockCursor* c = CursorRow(header, row);
  // Refused inside a system or staff, where no format is stored.
  if (!c || !format || c->depth < kDepthScore || c->depth >= kDepthSystem) return 0;
  // memmove, because the given format may be the very slot being written.
  auto copyInto = [&](uint8_t* dst) { std::memmove(dst, format, page_format::kSize); };
  copyInto(CursorGetPageFormatSlot(header, row));
  // A format spreads downwards: at a page it stays there, at a part it reaches the part's pages,
  // and at the score it reaches the parts and their pages.
  if (c->depth == kDepthPage) return 1;
  auto copyPages = [&] {
    for (int page = 0; page < CursorGetPageCount(header, row); ++page)
      if (CursorEnterPage(header, row, page)) copyInto(c->pageBlock + page_block::kPageFormat);
  };
  if (c->depth == kDepthPart) {
    copyPages();
    // The cursor ends on the first page, and the result is that of entering it. A part without
    // pages therefore gives 0, although its own format has been written.
    return CursorEnterPage(header, row, 0);
  }
  for (int part = 0; part < header->partCount; ++part) {
    // Entering the next part also closes the page left open by the previous round.
    if (!CursorEnterPart(header, row, part)) continue;
    copyInto(c->partBlock + part_block::kPageFormat);
    copyPages();
  }
  return CursorEnterPart(header, row, 0);
}

int ScoreInsertPart(ScoreStore*, ScoreHeader* header, int where, const char* name, const char* shortName) {
  if (!Insert(header, kPart, where)) return 0;
  // Insert has entered the new part in row 0, so its block is locked and can be filled.
  uint8_t* part = header->rows[0].partBlock;
  PartResetVoices(header, 0);
  CopyField(reinterpret_cast<char*>(part + part_block::kName), part_block::kNameSize, name);
  CopyField(reinterpret_cast<char*>(part + part_block::kShortName), part_block::kShortNameSize, shortName);
  if (const uint8_t* format = CursorGetPageFormat(header, 0)) {
    // A local copy keeps the source apart from the slots that the call writes and from the blocks
    // it enters and leaves.
    uint8_t copy[page_format::kSize];
    std::memcpy(copy, format, sizeof copy);
    CursorSetPageFormat(header, 0, copy);
  }
  return 1;
}

int ScoreInsertPage(ScoreStore*, ScoreHeader* header, int where) {
  if (!Insert(header, kPage, where)) return 0;
  if (const uint8_t* format = CursorGetPageFormat(header, 0)) {
    uint8_t* own = header->rows[0].pageBlock + page_block::kPageFormat;
    // The format found may already be the page's own, in which case source and target are the same
    // bytes.
    if (own != format) std::memcpy(own, format, page_format::kSize);
  }
  return 1;
}

int ScoreInsertSystem(ScoreStore* store, ScoreHeader* header, int where, const ShortRect* rect) {
  if (!Insert(header, kSystem, where)) return 0;
  uint8_t* system = header->rows[0].systemBlock;
  if (rect) std::memcpy(system + system_block::kRect, rect, sizeof(ShortRect));
  // The new system takes the table in force, which is the part's as long as its own is not set.
  SystemSetStaffTable(store, header, 0, CursorGetActiveStaffTable(header, 0));
  return 1;
}

int CursorInsertStaff(ScoreHeader* header, int where, const ShortRect* rect) {
  if (!Insert(header, kStaff, where)) return 0;
  uint8_t* s = header->rows[0].staffBlock;
  if (rect) std::memcpy(s + stream::kRect, rect, sizeof(ShortRect));
  // The size is written into the block before StreamInitialize, which gets just the header and
  // runs while row 0 stands in the new staff.
  Put16(s, stream::kBlockSize, stream::kInitialSize);
  StreamInitialize(header);
  return 1;
}

int SystemSetStaffTable(ScoreStore* store, ScoreHeader* header, int row, const uint8_t* table) {
  BlockCursor* c = CursorRow(header, row);
  if (!c || !table || c->depth != kDepthSystem) return 0;
  uint8_t* own = c->systemBlock + system_block::kStaffTable;
  // A system without a table adopts the given one whole. The merge then finds the same identifiers
  // on both sides and inserts no staves; SystemBuildStaves is what creates staves from a table.
  if (Get16(own, staff_table::kSet) == 0) std::memmove(own, table, staff_table::kSize);
  // The merge may write into the given table; work on a copy when it is the system's own.
  uint8_t copy[staff_table::kSize];
  std::memcpy(copy, table, sizeof copy);
  uint8_t* given = const_cast<uint8_t*>(table);
  SystemSyncStaves(store, header, own, given == own ? copy : given);
  return 1;
}

int SystemSyncStaves(ScoreStore* store, ScoreHeader* header, uint8_t* sys, uint8_t* fresh) {
  using namespace staff_table;
  if (!sys || !fresh || !CursorRow(header, 0)) return 0;
  // The word behind the last entry moves with the number of entries. It is read here at its old
  // place, before the merge shifts anything, and written back at the new one.
  const size_t keptAt = 4 + kEntrySize * static_cast<size_t>(Count(sys));
  const int kept = Get16(sys, keptAt);
  const int newCount = Count(fresh);
  int i = Count(sys), j = 0, k = 0;
  auto setCount = [&](int n) {
    i = n;
    Put16(sys, kCount, n);
  };
  // Merges two lists sorted by rising identifier, changing staff blocks and table entries in step.
  // With 1, 3, 4 in the system and 1, 2, 4 wanted, 1 matches, 2 is inserted before 3, 3 is deleted
  // and 4 matches. Unsorted tables would make it delete and insert staves that both sides have.
  while (j < newCount && k < i) {
    const int want = Entry(fresh, j)[kId], have = Entry(sys, k)[kId];
    if (want == have) {
      ++j;
      ++k;
    } else if (want < have) {
      CursorEnterStaff(header, 0, k);
      if (!CursorInsertStaff(header, -1, nullptr)) return 0;
      // The entries from k on move up by one to make room, just as the staff handles did in the
      // insertion.
      std::memmove(Entry(sys, k + 1), Entry(sys, k), kEntrySize * static_cast<size_t>(i - k));
      std::memcpy(Entry(sys, k), Entry(fresh, j), kEntrySize);
      setCount(i + 1);
      ++j;
      ++k;
    } else {
      // Neither index advances after a deletion: the next entry has moved into place k and must be
      // compared with the same wanted one.
      CursorEnterStaff(header, 0, k);
      if (!ScoreDeleteStaff(store, header)) return 0;
      std::memmove(Entry(sys, k), Entry(sys, k + 1), kEntrySize * static_cast<size_t>(i - k - 1));
      std::memset(Entry(sys, i - 1), 0, kEntrySize);
      setCount(i - 1);
    }
  }
  // What remains in the system has no counterpart in the new table. Deleting at k pulls the next
  // staff into its place, so k stays.
  while (k < i) {
    CursorEnterStaff(header, 0, k);
    if (!ScoreDeleteStaff(store, header)) return 0;
    std::memmove(Entry(sys, k), Entry(sys, k + 1), kEntrySize * static_cast<size_t>(i - k - 1));
    std::memset(Entry(sys, i - 1), 0, kEntrySize);
    setCount(i - 1);
  }
  for (; j < newCount && i < static_cast<int>(kMaxEntries); ++j) {
    // Entering the last staff makes the insertion append behind it; an empty system needs no
    // current staff.
    if (i > 0) CursorEnterStaff(header, 0, i - 1);
    if (!CursorInsertStaff(header, kNextIndex, nullptr)) return 0;
    std::memcpy(Entry(sys, i), Entry(fresh, j), kEntrySize);
    setCount(i + 1);
  }
  const size_t finalAt = 4 + kEntrySize * static_cast<size_t>(i);
  Put16(sys, finalAt, kept);
  // The new table gets the kept word too, because it is copied over the system's next. That copy
  // also brings changed settings of the staves that matched.
  Put16(fresh, finalAt, kept);
  if (sys != fresh) std::memmove(sys, fresh, kSize);
  CursorEnterStaff(header, 0, kNextIndex);
  return 1;
}

int SystemBuildStaves(ScoreHeader* header) {
  // The table lies in the part or system block of row 0. Inserting staves closes only the staff
  // level, so the pointer holds through the loop.
  const uint8_t* table = CursorGetActiveStaffTable(header, 0);
  if (!table) return 0;
  int y = 0;
  for (int i = 0; i < staff_table::Count(table) && i < kMaxStaves; ++i) {
    uint8_t* entry = staff_table::Entry(const_cast<uint8_t*>(table), i);
    // The running y takes the staff's height before the rectangle is made and the distance after
    // it. Two staves of height 30 with distance 50 get 30 and 110.
    y += StaffKindHeight(header->staffKinds, entry[staff_table::kKind]);
    ShortRect rect{};
    rect.Assign(0, 0, 0, y);
    CursorInsertStaff(header, kNextIndex, &rect);
    y += Get16(entry, staff_table::kDistance);
    // The entry's position is rewritten to match the order in which the staves are created.
    entry[staff_table::kPosition] = static_cast<uint8_t>(i);
  }
  return 1;
}

int ScoreCopyPartFrom(ScoreStore* store, ScoreHeader* header, int where, ScoreHeader* other) {
  BlockCursor* src = CursorRow(other, 3);
  // The source must stand exactly at its part, with no page entered.
  if (!src || src->depth != kDepthPart) return 0;
  const uint8_t* from = src->partBlock;
  if (!ScoreInsertPart(store, header, where, reinterpret_cast<const char*>(from + part_block::kName),
                       reinterpret_cast<const char*>(from + part_block::kShortName)))
    return 0;
  uint8_t* to = header->rows[0].partBlock;
  // Replaces the format that ScoreInsertPart took from this score. The fields are copied piece by
  // piece, and the page count and page handles are left out, so the source's pages do not come
  // along.
  std::memcpy(to + part_block::kPageFormat, from + part_block::kPageFormat, page_format::kSize);
  std::memcpy(to + part_block::kStaffTable, from + part_block::kStaffTable,
              part_block::kHeadingY - part_block::kStaffTable);
  std::memcpy(to, from, 4);
  std::memcpy(to + part_block::kHeadingY, from + part_block::kHeadingY, 2);
  to[part_block::kHeadingOptions] = from[part_block::kHeadingOptions];
  // The part's flag byte too: a whole-score edit must not lose it.
  to[part_block::kVoiceLimit] = from[part_block::kVoiceLimit];
  // Title and composer belong to the score, not the part, and are taken over with each part
  // copied.
  std::memcpy(header->title, other->title, sizeof header->title);
  std::memcpy(header->composer, other->composer, sizeof header->composer);
  return 1;
}

int ScoreCopyPageFrom(ScoreStore* store, ScoreHeader* header, int where, ScoreHeader* other) {
  BlockCursor* src = CursorRow(other, 3);
  if (!src || src->depth < kDepthPage) return 0;
  if (!ScoreInsertPage(store, header, where)) return 0;
  const uint8_t* from = src->pageBlock;
  uint8_t* to = header->rows[0].pageBlock;
  // Replaces the format inherited during insertion with the source page's own. The systems of the
  // page are not copied.
  std::memcpy(to + page_block::kPageFormat, from + page_block::kPageFormat, page_format::kSize);
  std::memcpy(to + page_block::kText, from + page_block::kText, page_block::kTextSize);
  std::memcpy(to + page_block::kNumber, from + page_block::kNumber, 2);
  to[page_block::kFlags] = from[page_block::kFlags];
  return 1;
}

int ScoreCopySystemFrom(ScoreStore* store, ScoreHeader* header, int where, ScoreHeader* other) {
  BlockCursor* src = CursorRow(other, 3);
  if (!src || src->depth != kDepthSystem) return 0;
  const uint8_t* from = src->systemBlock;
  ShortRect rect;
  std::memcpy(&rect, from + system_block::kRect, sizeof rect);
  if (!ScoreInsertSystem(store, header, where, &rect)) return 0;
  uint8_t* to = header->rows[0].systemBlock;
  // Overwrites the table that ScoreInsertSystem derived from this score's part. The source's
  // staves are not brought along; ScoreMoveStaffFrom does that for one staff.
  std::memcpy(to + system_block::kStaffTable, from + system_block::kStaffTable, staff_table::kSize);
  to[system_block::kFlags] = from[system_block::kFlags];
  return 1;
}

int ScoreMoveStaffFrom(ScoreHeader* header, int where, ScoreHeader* other) {
  BlockCursor* c = CursorRow(header, 0);
  BlockCursor* src = CursorRow(other, 3);
  if (!c || !src || c->depth < kDepthSystem || src->depth < kDepthStaff) return 0;
  const uint8_t flags = src->staffBlock[stream::kFlags];
  // The block itself is handed over, not a copy, so its records arrive unchanged and no
  // StreamInitialize is run. The other score's handle list is not touched here, so both scores
  // refer to the same block after the call.
  if (!Insert(header, kStaff, where, src->staffHandle)) return 0;
  c->staffBlock[stream::kFlags] = flags;
  return 1;
}

uint32_t PackStaffAddress(int part, int page, int system, int staff) {
  // One byte per level, the part on top: part 1, page 2, system 3, staff 4 give 0x01020304. Just
  // the low eight bits of an index survive, so -1 is stored as 0xFF.
  return (static_cast<uint32_t>(part & 0xFF) << 24) | (static_cast<uint32_t>(page & 0xFF) << 16) |
         (static_cast<uint32_t>(system & 0xFF) << 8) | static_cast<uint32_t>(staff & 0xFF);
}
