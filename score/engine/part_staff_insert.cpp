/*
 * Grows a part's staff table one staff at a time and moves the style indexes of texts through a
 * map. Appending and inserting change the part block: they copy an existing entry and its
 * definition, then repair grouping bits, distances and ids. Copying from another score goes
 * further: it grows the part table, raises the staff ids in the system tables to match, then walks
 * the systems of both parts in step and copies the music. System tables refer to the part's staves
 * by id, so both levels must be renumbered together. The cursor rows hold the position, and each
 * step builds on where the last one left them.
 */
#include "score/engine/part_staff_insert.h"

#include <cstring>
#include <vector>

#include "score/model/block_cursor.h"
#include "score/model/part_staves.h"
#include "score/model/record_kind_cursors.h"
#include "score/model/score.h"
#include "score/model/selection_marks.h"
#include "score/model/staff_definitions.h"
#include "score/model/staff_stream.h"
#include "score/engine/record_walk.h"

namespace {

// Bits cleared from an entry that stops being the first or the last staff of its groups. The two
// sets share no bit, so clearing one leaves the other alone.
constexpr int kInsertFirstOfGroup = 0x222, kInsertLastOfGroup = 0x444;

uint8_t* InsertTableOf(uint8_t* part) { return part + part_block::kStaffTable; }

// Index of the first instrument whose flag byte matches. Without a match the result is the count,
// one past the last entry; without a table it is 0.
int InstrumentWithFlag(const uint8_t* instruments, int flagByte) {
  if (!instruments) return 0;
  const int count = instrument_table::Count(instruments);
  for (int i = 0; i < count; ++i)
    if (instruments[instrument_table::kEntries + kInstrumentEntrySize * i + instrument_table::kFlag] == flagByte)
      return i;
  return count;
}

void SetInsertGroups(uint8_t* entry, int groups) { Put16(entry, staff_table::kGroups, groups); }
int InsertGroups(const uint8_t* entry) { return GetU16(entry, staff_table::kGroups); }

// Opens a gap at the index by moving entries, definitions and the four voice records up one. The
// slot at `count` must exist, so callers check for kMaxStaves first. The stored count is left to
// the caller, and the slot at the index keeps its old contents.
void ShiftStavesUp(uint8_t* part, int index, int count) {
  uint8_t* table = InsertTableOf(part);
  // Runs from the top down so that each staff is read before it is overwritten; upwards, the first
  // staff would be copied over all the later ones.
  for (int i = count; i > index; --i) {
    std::memcpy(staff_table::Entry(table, i), staff_table::Entry(table, i - 1), staff_table::kEntrySize);
    std::memcpy(PartStaffDefinition(part, i), PartStaffDefinition(part, i - 1), kStaffDefinitionSize);
    std::memcpy(PartVoiceRecord(part, i, 0), PartVoiceRecord(part, i - 1, 0), 4 * kVoiceRecordSize);
  }
}

// A null order counts as identity, and the first negative entry ends the list: {0, 1, -1, -1} is
// identity, {1, 0, -1, -1} is not.
bool OrderIsIdentity(const int order[4]) {
  if (!order) return true;
  for (int i = 0; i < 4 && order[i] >= 0; ++i)
    if (order[i] != i) return false;
  return true;
}

}  // namespace

int PartStaffTableResetEntry(ScoreHeader* header, int row, uint8_t* part, int n, int position) {
  uint8_t* e = staff_table::Entry(InsertTableOf(part), n);
  std::memset(e + staff_table::kVoiceInstruments, 0, 4);
  SetInsertGroups(e, 0);
  e[staff_table::kKind] = 0;
  Put16(e, staff_table::kDistance, 100);
  e[staff_table::kPosition] = static_cast<uint8_t>(position);
  e[staff_table::kFlag] = 0;
  // With a null header or row -1 only the part block changes.
  if (header && row != -1) StaffSetInstrument(header, row, n, 0);
  return n;
}

int PartStaffTableAppendStaff(ScoreHeader* header, int row, uint8_t* part, int position,
                              const uint8_t* instruments, int flagByte) {
  uint8_t* table = InsertTableOf(part);
  const int count = staff_table::Count(table);
  if (count >= kMaxStaves) return -1;
  if (count == 0) {
    PartStaffTableResetEntry(header, row, part, 0, position);
  } else {
    uint8_t* last = staff_table::Entry(table, count - 1);
    uint8_t* e = staff_table::Entry(table, count);
    // Copied before the bits change, so the new staff inherits the closing bits that the old last
    // one gives up. If that one had 0x666, it ends with 0x222 and the new one with 0x444.
    std::memcpy(e, last, staff_table::kEntrySize);
    SetInsertGroups(last, InsertGroups(last) & ~kInsertLastOfGroup);
    SetInsertGroups(e, InsertGroups(e) & ~kInsertFirstOfGroup);
    e[staff_table::kPosition] = static_cast<uint8_t>(position);
    e[staff_table::kId] = static_cast<uint8_t>(count);
    std::memcpy(PartStaffDefinition(part, count), PartStaffDefinition(part, count - 1), kStaffDefinitionSize);
    // The copied voice instruments belong to the copied flag byte. With a different one, all four
    // voices move to the first instrument carrying it.
    if (flagByte != last[staff_table::kFlag])
      std::memset(e + staff_table::kVoiceInstruments, InstrumentWithFlag(instruments, flagByte), 4);
    e[staff_table::kFlag] = static_cast<uint8_t>(flagByte);
    // The old last staff now stands between two others, so it takes the distance of the staff
    // above it, while the new last staff keeps the copied one.
    if (count >= 2)
      Put16(last, staff_table::kDistance, Get16(staff_table::Entry(table, count - 2), staff_table::kDistance));
  }
  Put16(table, staff_table::kCount, count + 1);
  return count;
}

int PartStaffTableInsertStaff(ScoreHeader* header, int row, uint8_t* part, int index, int position,
                              const uint8_t* instruments, int sourceOffset, int flagByte) {
  uint8_t* table = InsertTableOf(part);
  const int count = staff_table::Count(table);
  if (count >= kMaxStaves) return -1;
  // Past the last staff there is nothing to shift. Appending copies the last staff, so
  // sourceOffset plays no part here.
  if (index >= count) return PartStaffTableAppendStaff(header, row, part, position, instruments, flagByte);
  if (index < 0) return -1;
  // The voice records left at the index are not replaced below, which is how the new staff keeps
  // the voices that stood there.
  ShiftStavesUp(part, index, count);
  Put16(table, staff_table::kCount, count + 1);
  // The offset is applied after the shift. For index 2, +1 gives entry 3, which now holds the
  // former staff 2, and -1 gives entry 1, the staff above. `count` is still the old count, hence
  // the last valid index now.
  int from = index + sourceOffset;
  if (from < 0) from = 0;
  if (from > count) from = count;
  uint8_t* e = staff_table::Entry(table, index);
  std::memcpy(e, staff_table::Entry(table, from), staff_table::kEntrySize);
  std::memcpy(PartStaffDefinition(part, index), PartStaffDefinition(part, from), kStaffDefinitionSize);
  // Read before the new flag byte overwrites it, to tell whether the copied instruments still fit.
  const int copiedFlag = e[staff_table::kFlag];
  e[staff_table::kPosition] = static_cast<uint8_t>(position);
  e[staff_table::kFlag] = static_cast<uint8_t>(flagByte);
  if (flagByte != copiedFlag)
    std::memset(e + staff_table::kVoiceInstruments, InstrumentWithFlag(instruments, flagByte), 4);
  // The new staff joins its neighbours: no group may end just above it or begin at it. At index 0
  // it can keep the opening bits.
  if (index > 0) {
    uint8_t* above = staff_table::Entry(table, index - 1);
    SetInsertGroups(above, InsertGroups(above) & ~kInsertLastOfGroup);
    SetInsertGroups(e, InsertGroups(e) & ~kInsertFirstOfGroup);
    Put16(e, staff_table::kDistance, Get16(above, staff_table::kDistance));
  }
  // A staff always follows here, so the new one cannot close a group, nor can the staff below open
  // one.
  SetInsertGroups(e, InsertGroups(e) & ~kInsertLastOfGroup);
  uint8_t* below = staff_table::Entry(table, index + 1);
  SetInsertGroups(below, InsertGroups(below) & ~kInsertFirstOfGroup);
  // Shifting and copying left ids that no longer match their places. The loop includes `count`
  // because the table now has one entry more.
  for (int i = 0; i <= count; ++i) staff_table::Entry(table, i)[staff_table::kId] = static_cast<uint8_t>(i);
  return index;
}

// Works on the staff the row's cursor stands on, so the caller enters it first. With map {2, 1, 0}
// and count 3, style 0 becomes 2, style 1 is left alone and style 5 is out of range and stays.
int StaffRemapTextStyles(CScore* score, int row, const int* map, int count) {
  if (!score || !map) return 0;
  ScoreHeader* header = score->Bind();
  uint8_t* s = CursorStream(header, row);
  if (!s) return 0;
  // Offsets are collected first so that no text is changed while the walk holds pointers into the
  // stream.
  std::vector<int> texts;
  ForEachRecord(s, 0, [&](int offset, uint8_t* rec) {
    if (TagIs(rec, "text")) texts.push_back(offset);
    return true;
  });
  for (int offset : texts) {
    CTextCursor text(score, row, offset);
    const int style = text.GetStyleIndex(false);
    if (style >= 0 && style < count && map[style] != style) text.SetStyleIndex(map[style]);
  }
  return 1;
}

// A failing staff only clears the result and the remaining ones are still mapped. Calling again
// after a 0 would map the finished texts twice: with {1, 2}, style 0 would go to 1 and then to 2.
int PartRemapTextStyles(CScore* score, int row, int part, const int* map, int count) {
  if (!score) return 0;
  ScoreHeader* header = score->Bind();
  if (!CursorEnterPart(header, row, part)) return 0;
  int ok = 1;
  const int pages = CursorGetPageCount(header, row);
  for (int p = 0; p < pages && CursorEnterPage(header, row, p); ++p) {
    const int systems = CursorGetSystemCount(header, row);
    for (int s = 0; s < systems && CursorEnterSystem(header, row, s); ++s) {
      const int staves = CursorGetStaffCount(header, row);
      for (int k = 0; k < staves; ++k)
        if (!CursorEnterStaff(header, row, k) || !StaffRemapTextStyles(score, row, map, count)) ok = 0;
    }
  }
  return ok;
}

// Row 0 of the other score must already stand in the source part; it is checked here, not entered.
int PartInsertStaffFrom(ScoreHeader* header, int row, int part, int position, ScoreHeader* other, int sourceStaff,
                        const uint32_t removal[4], const int order[4]) {
  bool removing = false;
  for (int v = 0; removal && v < 4; ++v) removing = removing || removal[v];
  const bool reordering = !OrderIsIdentity(order);
  if (!CursorEnterPart(header, row, part)) return 0;
  BlockCursor* c = CursorRow(header, row);
  BlockCursor* o = CursorRow(other, 0);
  if (!o || o->depth < kDepthPart) return 0;
  uint8_t* table = InsertTableOf(c->partBlock);
  if (position < 0 || position > staff_table::Count(table) || position >= kMaxStaves) return 0;
  const uint8_t* otherTable = o->partBlock + part_block::kStaffTable;
  if (sourceStaff < 0 || sourceStaff >= staff_table::Count(otherTable)) return 0;
  // The range checks come first because the part table changes from here on, and a later return of
  // 0 does not undo that.
  if (PartStaffTableCopyStaff(c->partBlock, position, o->partBlock, sourceStaff) < 0) return 0;
  StaffTableFixGroupingAfterInsert(table, position);
  const int sourceId = otherTable[staff_table::kEntries + staff_table::kEntrySize * sourceStaff + staff_table::kId];
  // The inverse of `order`, from old voice to new. Order {2, 0, 1, -1} gives {1, 2, 0, -1}, where
  // -1 marks an old voice without a new place.
  int voiceMap[4] = {-1, -1, -1, -1};
  if (reordering)
    for (int i = 0; i < 4 && order[i] >= 0; ++i)
      if (order[i] < 4) voiceMap[order[i]] = i;
  // Every system's references from the position on move up one, so that systems the other part
  // has no counterpart for keep showing the same staves.
  if (row != 0 && !CursorEnterPart(header, 0, part)) return 0;
  // For position 1, ids 0, 1, 2 become 0, 2, 3, which frees id 1 for the new staff.
  for (int p = 0; p < CursorGetPageCount(header, 0) && CursorEnterPage(header, 0, p); ++p)
    for (int s = 0; s < CursorGetSystemCount(header, 0) && CursorEnterSystem(header, 0, s); ++s) {
      uint8_t* t = CursorRow(header, 0)->systemBlock + system_block::kStaffTable;
      for (int k = 0; k < staff_table::Count(t) && k < kMaxStaves; ++k)
        if (staff_table::Entry(t, k)[staff_table::kId] >= position) ++staff_table::Entry(t, k)[staff_table::kId];
    }
  // Systems of both parts in step. The row walks this part; row 0 of the other score walks its own.
  if (!CursorNextSystemInPart(header, 0, 0) || !CursorNextSystemInPart(other, 0, 0)) return 0;
  // One system of each part per turn; the loop ends as soon as either part runs out.
  for (;;) {
    BlockCursor* d = CursorRow(header, 0);
    uint8_t* systemTable = d->systemBlock + system_block::kStaffTable;
    const uint8_t* otherSystemTable = o->systemBlock + system_block::kStaffTable;
    if (staff_table::Count(systemTable) >= kMaxStaves || position > CursorGetStaffCount(header, 0)) return 0;
    ShortRect rect;
    std::memcpy(&rect, d->systemBlock + system_block::kRect, sizeof rect);
    // Position 0 has no staff above to stand on, so it is inserted by index; otherwise the cursor
    // enters the staff above and inserts after it.
    if (position == 0 ? !CursorInsertStaff(header, 0, &rect)
                      : !(CursorEnterStaff(header, 0, position - 1) && CursorInsertStaff(header, kNextIndex, &rect)))
      return 0;
    // The new entry: the source staff's entry of the other system, else of the other part.
    int at = -1;
    for (int k = 0; k < staff_table::Count(otherSystemTable) && k < kMaxStaves && at < 0; ++k)
      if (otherSystemTable[staff_table::kEntries + staff_table::kEntrySize * k + staff_table::kId] == sourceId) at = k;
    const uint8_t* sourceEntry = at >= 0 ? otherSystemTable + staff_table::kEntries + staff_table::kEntrySize * at
                                         : otherTable + staff_table::kEntries + staff_table::kEntrySize * sourceStaff;
    // Read again from the cursor, so the table is right even if the insertion replaced the system
    // block.
    systemTable = d->systemBlock + system_block::kStaffTable;
    const int count = staff_table::Count(systemTable);
    for (int i = count; i > position; --i)
      std::memcpy(staff_table::Entry(systemTable, i), staff_table::Entry(systemTable, i - 1), staff_table::kEntrySize);
    std::memcpy(staff_table::Entry(systemTable, position), sourceEntry, staff_table::kEntrySize);
    // The copied entry carries the id from the other part; here the staff is known by its
    // position.
    staff_table::Entry(systemTable, position)[staff_table::kId] = static_cast<uint8_t>(position);
    Put16(systemTable, staff_table::kCount, count + 1);
    StaffTableFixGroupingAfterInsert(systemTable, position);
    // If the other system does not show the source staff, there is no music to copy and the staff
    // stays as it was inserted.
    if (at >= 0 && CursorEnterStaff(other, 0, at)) {
      const int size = GetU16(o->staffBlock, stream::kBlockSize);
      if (GetU16(d->staffBlock, stream::kBlockSize) < size) {
        // The staff is left before its memory is resized, because the block may move, and entered
        // again for a fresh pointer. Handle and staff number are saved first, since the cursor
        // gives up the staff in between.
        const HMEM handle = d->staffHandle;
        const int staff = d->staff;
        CursorLeaveStaff(header, 0);
        if (!MemReAlloc(handle, static_cast<size_t>(size), MEM_MOVEABLE | MEM_ZEROINIT) ||
            !CursorEnterStaff(header, 0, staff))
          return 0;
      }
      std::memcpy(d->staffBlock, o->staffBlock, static_cast<size_t>(size));
      // Stems go before voices are renumbered, so `removal` is indexed by the old voice numbers.
      if (removing) StaffDeleteVoiceStems(header, d->staffBlock, removal);
      if (reordering) {
        // The stream takes the map from old to new, the system's staff takes `order` itself, from
        // new to old.
        StaffStreamReassignVoices(d->staffBlock, voiceMap);
        SystemStaffReorderVoices(d->systemBlock, position, order);
      }
      CursorLeaveStaff(other, 0);
    }
    if (!CursorNextSystemInPart(header, 0, kNextIndex) || !CursorNextSystemInPart(other, 0, kNextIndex)) break;
  }
  if (reordering) PartStaffReorderVoices(c->partBlock, position, order);
  return 1;
}
