/*
 * Reorders, copies and removes staves and reorders the voices within a staff. A part block keeps a
 * table entry, a definition and four voice records for each staff, all found by the same index, so
 * they have to move together. The smaller functions change a single block or stream.
 * PartReorderStaves and PartReorderVoices check the whole request first, then change the part
 * block, then walk the part's systems to carry the change into their tables and streams. That walk
 * moves the row's cursor, and a failure during it returns 0 without undoing what was already
 * changed.
 */
#include "score/model/part_staves.h"

#include <cstring>
#include <vector>

#include "score/model/block_cursor.h"
#include "score/model/chord_columns.h"
#include "score/model/record_fields.h"
#include "score/model/record_kinds.h"
#include "score/model/score_blocks.h"
#include "score/model/staff_definitions.h"
#include "score/model/staff_stream.h"

namespace {

constexpr int kPartStavesMax = static_cast<int>(staff_table::kMaxEntries);
// The four voice records of a staff lie one after another, so they are copied as one piece.
constexpr size_t kStaffVoicesSize = 4 * kVoiceRecordSize;

uint8_t* PartTableOf(uint8_t* part) { return part + part_block::kStaffTable; }
uint8_t* StaffVoices(uint8_t* part, int staff) { return PartVoiceRecord(part, staff, 0); }

// The order list's length: up to its first negative value, at most `count`.
int OrderLength(const int* order, int count) {
  int n = 0;
  while (n < count && order[n] >= 0) ++n;
  return n;
}

// Calls fn(system block) for every system of every page of the row's part.
template <typename Fn>
bool ForEachPartSystem(ScoreHeader* header, int row, Fn fn) {
  // The row must already have entered the part. The walk leaves the row on the last system it
  // reached, and a false from `fn` or a failed entry ends it at once.
  const int pages = CursorGetPageCount(header, row);
  for (int g = 0; g < pages; ++g) {
    if (!CursorEnterPage(header, row, g)) return false;
    const int systems = CursorGetSystemCount(header, row);
    for (int y = 0; y < systems; ++y) {
      if (!CursorEnterSystem(header, row, y)) return false;
      if (!fn(CursorRow(header, row)->systemBlock)) return false;
    }
  }
  return true;
}

// Staff slots of every row hold record positions of the streams now elsewhere: start them over.
void ResetStaffSlots(ScoreHeader* header) {
  // Any row may be standing in a staff that is about to move, not just the caller's.
  for (int r = 0; r < kScoreRows; ++r) {
    BlockCursor* c = CursorRow(header, r);
    if (!c) continue;
    if (c->depth >= kDepthStaff) CursorLeaveStaff(header, r);
    for (StaffSlot& slot : c->staffSlots) {
      slot.previousItem = slot.chord = slot.stem = slot.note = slot.previousRecord = slot.current = 0;
    }
  }
}

}  // namespace

int StaffTableReorder(uint8_t* table, const int* order) {
  const int count = staff_table::Count(table);
  const int n = OrderLength(order, count);
  // All indexes are checked before the first write, so a refused order leaves the table untouched.
  for (int i = 0; i < n; ++i)
    if (order[i] >= count) return 0;
  if (count == 0) return 1;
  // Entries are overwritten while later ones still need their old contents, so everything is read
  // from this copy.
  std::vector<uint8_t> old(table, table + staff_table::kSize);
  auto oldEntry = [&](int i) { return old.data() + staff_table::kEntries + staff_table::kEntrySize * i; };
  for (int i = 0; i < n; ++i) {
    uint8_t* e = staff_table::Entry(table, i);
    std::memcpy(e, oldEntry(order[i]), staff_table::kEntrySize);
    // The identifier belongs to the position, not to the staff that moves into it.
    e[staff_table::kId] = oldEntry(i)[staff_table::kId];
  }
  // The distance below the last staff belongs to the last position.
  const int last = count - 1;
  // With old distances 10, 20, 30 and order 2, 0, 1 the copy gives 30, 10, 20. Position 0 received
  // the old last staff and takes back its own 10, and the last position gets 30 again: 10, 10, 30.
  for (int i = 0; i < n; ++i) {
    if (order[i] == last && i != last)
      Put16(staff_table::Entry(table, i), staff_table::kDistance, Get16(oldEntry(i), staff_table::kDistance));
  }
  if (n > last) Put16(staff_table::Entry(table, last), staff_table::kDistance, Get16(oldEntry(last), staff_table::kDistance));
  return 1;
}

void StaffTableFixGroupingAfterInsert(uint8_t* table, int index) {
  const int count = staff_table::Count(table);
  if (index < 0 || index >= count) return;
  uint8_t* e = staff_table::Entry(table, index);
  // Bit 1 is set for every inserted staff; the marks taken over from a neighbour are added to it.
  int flags = 1;
  if (index > 0) {
    uint8_t* above = staff_table::Entry(table, index - 1);
    // The end marks move rather than being copied, so the group still ends once: with 0x447 above,
    // the staff above keeps 0x003 and the new one gets 0x445.
    const int marks = Get16(above, staff_table::kGroups) & 0x444;
    Put16(above, staff_table::kGroups, Get16(above, staff_table::kGroups) & ~0x444);
    flags |= marks;
  } else if (count == 1) {
    // A staff alone in the table both starts and ends: 1, 2 and 4 together.
    flags = 7;
  } else {
    // At the top the start marks move up from the staff that was first until now.
    uint8_t* below = staff_table::Entry(table, 1);
    const int marks = Get16(below, staff_table::kGroups) & 0x222;
    Put16(below, staff_table::kGroups, Get16(below, staff_table::kGroups) & ~0x222);
    flags |= marks;
  }
  Put16(e, staff_table::kGroups, flags);
  // The staff above was last until now, so its distance was the one below the last staff. The
  // replacement comes from index - 2, hence index > 1; with two staves the upper one keeps its
  // value.
  if (index == count - 1 && index > 1)
    Put16(staff_table::Entry(table, index - 1), staff_table::kDistance,
          Get16(staff_table::Entry(table, index - 2), staff_table::kDistance));
}

int PartStaffTableCopyStaff(uint8_t* part, int index, const uint8_t* otherPart, int n) {
  uint8_t* table = PartTableOf(part);
  const int count = staff_table::Count(table);
  const uint8_t* otherTable = otherPart + part_block::kStaffTable;
  if (count >= kPartStavesMax || index < 0 || index > count || n < 0 || n >= staff_table::Count(otherTable)) return -1;
  // Copy the source first: it may be this very part.
  uint8_t entry[staff_table::kEntrySize], definition[kStaffDefinitionSize], voices[kStaffVoicesSize];
  std::memcpy(entry, otherTable + staff_table::kEntries + staff_table::kEntrySize * n, sizeof entry);
  std::memcpy(definition, otherPart + part_block::kStaffDefinitions + kStaffDefinitionSize * n, sizeof definition);
  std::memcpy(voices, otherPart + part_block::kVoiceRecords + kStaffVoicesSize * n, sizeof voices);
  // Runs from the end so that no staff is overwritten before it has moved: with 3 staves and index
  // 1, staff 2 goes to 3, then 1 to 2, which frees 1. Identifiers are renumbered to match the new
  // positions.
  for (int i = count; i > index; --i) {
    std::memcpy(staff_table::Entry(table, i), staff_table::Entry(table, i - 1), staff_table::kEntrySize);
    staff_table::Entry(table, i)[staff_table::kId] = static_cast<uint8_t>(i);
    std::memcpy(PartStaffDefinition(part, i), PartStaffDefinition(part, i - 1), kStaffDefinitionSize);
    std::memcpy(StaffVoices(part, i), StaffVoices(part, i - 1), kStaffVoicesSize);
  }
  std::memcpy(staff_table::Entry(table, index), entry, sizeof entry);
  staff_table::Entry(table, index)[staff_table::kId] = static_cast<uint8_t>(index);
  std::memcpy(PartStaffDefinition(part, index), definition, sizeof definition);
  std::memcpy(StaffVoices(part, index), voices, sizeof voices);
  Put16(table, staff_table::kCount, count + 1);
  return count;
}

int StaffDefinitionsRemoveAt(uint8_t* part, int n) {
  uint8_t* table = PartTableOf(part);
  const int count = staff_table::Count(table);
  if (n < 0 || n >= count) return -1;
  // Runs upward, the opposite way to the insertion, so each staff is read before its place is
  // overwritten.
  for (int i = n; i + 1 < count; ++i) {
    std::memcpy(staff_table::Entry(table, i), staff_table::Entry(table, i + 1), staff_table::kEntrySize);
    std::memcpy(PartStaffDefinition(part, i), PartStaffDefinition(part, i + 1), kStaffDefinitionSize);
    std::memcpy(StaffVoices(part, i), StaffVoices(part, i + 1), kStaffVoicesSize);
  }
  std::memset(staff_table::Entry(table, count - 1), 0, staff_table::kEntrySize);
  Put16(table, staff_table::kCount, count - 1);
  return n;
}

int PartStaffReorderVoices(uint8_t* part, int staff, const int order[4]) {
  uint8_t* table = PartTableOf(part);
  if (staff < 0 || staff >= staff_table::Count(table)) return 0;
  uint8_t voices[kStaffVoicesSize], instruments[4];
  // Old records and instrument bytes are saved first, since a swap such as 1, 0 reads voice 0
  // after its place has been written.
  std::memcpy(voices, StaffVoices(part, staff), sizeof voices);
  uint8_t* e = staff_table::Entry(table, staff);
  std::memcpy(instruments, e + staff_table::kVoiceInstruments, 4);
  for (int i = 0; i < 4; ++i) {
    // A negative value skips only this voice; later values still count.
    if (order[i] < 0) continue;
    if (order[i] > 3) return 0;
    std::memcpy(PartVoiceRecord(part, staff, i), voices + kVoiceRecordSize * order[i], kVoiceRecordSize);
    e[staff_table::kVoiceInstruments + i] = instruments[order[i]];
  }
  return 1;
}

int SystemStaffReorderVoices(uint8_t* system, int staff, const int order[4]) {
  uint8_t* table = system + system_block::kStaffTable;
  if (staff < 0 || staff >= staff_table::Count(table)) return 0;
  uint8_t* e = staff_table::Entry(table, staff);
  uint8_t instruments[4];
  std::memcpy(instruments, e + staff_table::kVoiceInstruments, 4);
  for (int i = 0; i < 4; ++i) {
    if (order[i] < 0) continue;
    if (order[i] > 3) return 0;
    e[staff_table::kVoiceInstruments + i] = instruments[order[i]];
  }
  return 1;
}

// Each stem is looked up once by its old voice, so a swap of two voices in the map cannot send a
// stem back again.
int StaffStreamReassignVoices(uint8_t* s, const int map[4]) {
  if (!s) return 0;
  const int send = StreamSendOffset(s);
  int at = 0;
  for (uint8_t* rec = StreamRecordAt(s, 0); rec && at <= send; rec = StreamStepRecord(s, &at)) {
    const int kind = RecordGetKind(rec);
    if (kind < 0 || kind >= kRecordKindCount) return 0;
    if (kind == kKindStem) {
      // The marker bit 0x40 is masked off to get the voice, so 0x41 is voice 1, and set again on
      // the new number. Anything above 3 after masking has no map entry and stays.
      const int voice = rec[stem::kVoice] & 0xBF;
      const int to = voice < 4 ? map[voice] : -1;
      if (to >= 0 && to != voice) StemReassignVoice(s, rec, to | 0x40);
    }
    // The record at the send offset is still examined, but the walk must not step past it.
    if (at == send) break;
  }
  return 1;
}

int PartReorderStaves(ScoreHeader* header, int row, int part, const int* order) {
  if (!header || !order) return 0;
  // An order that changes nothing, an empty list included, succeeds here without entering the part
  // or being compared with its staff count.
  bool identity = true;
  for (int i = 0; i < kPartStavesMax && order[i] >= 0; ++i) identity = identity && order[i] == i;
  if (identity) return 1;
  if (!CursorEnterPart(header, row, part)) return 0;
  uint8_t* block = CursorRow(header, row)->partBlock;
  const int count = staff_table::Count(PartTableOf(block));
  if (OrderLength(order, kPartStavesMax) != count) return 0;
  // A length equal to the count, no index too high and none used twice together make the order a
  // permutation, so no staff is lost or doubled.
  std::vector<bool> used(static_cast<size_t>(count), false);
  for (int i = 0; i < count; ++i) {
    if (order[i] >= count || used[static_cast<size_t>(order[i])]) return 0;
    used[static_cast<size_t>(order[i])] = true;
  }
  // Definitions and voices are read from this copy because the block is rewritten in place.
  std::vector<uint8_t> copy(block, block + part_block::kSize);
  for (int i = 0; i < count; ++i) {
    std::memcpy(PartStaffDefinition(block, i), PartStaffDefinition(copy.data(), order[i]), kStaffDefinitionSize);
    std::memcpy(StaffVoices(block, i), StaffVoices(copy.data(), order[i]), kStaffVoicesSize);
  }
  StaffTableReorder(PartTableOf(block), order);
  ResetStaffSlots(header);
  // The reset may have taken this row out of its staff, so the part is entered again before its
  // systems are walked.
  CursorEnterPart(header, row, part);
  return ForEachPartSystem(header, row, [&](uint8_t* system) {
           const int staves = GetU16(system, system_block::kStaffCount);
           if (staves != count) return true;  // a system set up otherwise keeps its staves
           HMEM handles[kPartStavesMax];
           // Only the stream handles change places; the streams themselves are not touched. Order
           // 2, 0, 1 turns handles A, B, C into C, A, B.
           for (int i = 0; i < count; ++i) handles[i] = GetLE32(system, system_block::kStaves + 4 * static_cast<size_t>(i));
           for (int i = 0; i < count; ++i)
             PutLE32(system, system_block::kStaves + 4 * static_cast<size_t>(i), handles[order[i]]);
           return StaffTableReorder(system + system_block::kStaffTable, order) == 1;
         })
             ? 1
             : 0;
}

int PartReorderVoices(ScoreHeader* header, int row, int part, const int (*map)[4]) {
  if (!header || !map) return 0;
  bool changes[kPartStavesMax] = {};
  // The map leads from new voice to old, but stems need old to new. For 2, 0, 1 the inverse sends
  // old voice 2 to 0, 0 to 1 and 1 to 2, while voice 3 keeps -1 and stays.
  int inverse[kPartStavesMax][4];
  bool any = false;
  for (int s = 0; s < kPartStavesMax; ++s) {
    for (int i = 0; i < 4; ++i) inverse[s][i] = -1;
    bool seen[4] = {};
    for (int i = 0; i < 4 && map[s][i] >= 0; ++i) {
      const int old = map[s][i];
      if (old > 3 || seen[old]) return 0;
      seen[old] = true;
      inverse[s][old] = i;
      // Staves whose lists move nothing are left out later, so their streams are not walked.
      if (old != i) changes[s] = any = true;
    }
  }
  if (!any) return 1;
  if (!CursorEnterPart(header, row, part)) return 0;
  uint8_t* block = CursorRow(header, row)->partBlock;
  int order[kPartStavesMax][4];
  for (int s = 0; s < kPartStavesMax; ++s) {
    // The map's list ends at its first negative value, while the reorder functions merely skip
    // negatives; filling the rest with -1 makes both read it alike.
    for (int i = 0; i < 4; ++i) order[s][i] = -1;
    for (int i = 0; i < 4 && map[s][i] >= 0; ++i) order[s][i] = map[s][i];
    if (changes[s]) PartStaffReorderVoices(block, s, order[s]);
  }
  return ForEachPartSystem(header, row, [&](uint8_t* system) {
           const int staves = CursorGetStaffCount(header, row);
           for (int i = 0; i < staves; ++i) {
             // A staff's position in a system may differ from its place in the part, so the
             // identifier picks the lists, and the position picks the entry and stream.
             const int id = staff_table::Entry(system + system_block::kStaffTable, i)[staff_table::kId];
             // The lists hold 36 staves, 0 to 35; a higher identifier would read beyond them.
             if (id > 35) return false;
             if (!changes[id]) continue;
             SystemStaffReorderVoices(system, i, order[id]);
             // The staff has to be entered first, as the stream is taken from the row's cursor.
             if (!CursorEnterStaff(header, row, i) || !StaffStreamReassignVoices(CursorStream(header, row), inverse[id]))
               return false;
           }
           return true;
         })
             ? 1
             : 0;
}
