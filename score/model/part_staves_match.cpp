/*
 * Pairs the staves of another part with those of row 0's part, and copies over the staves that
 * have no partner. PartMatchStaves first pairs equal staves one to one, then fills the gaps in a
 * second pass, shifting the part indices already in the map and the identifiers in the system
 * blocks after each insertion. That renumbering walks row 0's own cursor through the score, so the
 * position is noted at the start and entered again at the end.
 */
#include "score/model/part_staves_match.h"

#include <QString>

#include <algorithm>

#include "score/model/block_cursor.h"
#include "score/model/part_staves.h"
#include "score/model/staff_definitions.h"

namespace {

bool StavesMatch(uint8_t* part, int staff, uint8_t* other, int otherStaff, uint8_t* instruments) {
  const uint8_t* a = staff_table::Entry(part + part_block::kStaffTable, staff) + staff_table::kVoiceInstruments;
  const uint8_t* b = staff_table::Entry(other + part_block::kStaffTable, otherStaff) + staff_table::kVoiceInstruments;
  for (int v = 0; v < 4; ++v)
    if (a[v] != b[v]) return false;
  return GetInstrumentName(part, staff, instruments) == GetInstrumentName(other, otherStaff, instruments) &&
         GetInstrumentShortName(part, staff, instruments) == GetInstrumentShortName(other, otherStaff, instruments);
}

// Every system staff identifier at or above a position of row 0's part moves up one.
void RaiseSystemIdentifiers(ScoreHeader* header, int position) {
  const int pages = CursorGetPageCount(header, 0);
  for (int p = 0; p < pages && CursorEnterPage(header, 0, p); ++p) {
    const int systems = CursorGetSystemCount(header, 0);
    for (int s = 0; s < systems && CursorEnterSystem(header, 0, s); ++s) {
      uint8_t* table = CursorRow(header, 0)->systemBlock + system_block::kStaffTable;
      for (int k = 0; k < staff_table::Count(table) && k < kMaxStaves; ++k) {
        uint8_t* e = staff_table::Entry(table, k);
        if (e[staff_table::kId] >= position) ++e[staff_table::kId];
      }
    }
  }
}

}  // namespace

int PartMatchStaves(ScoreHeader* header, uint8_t* otherPart, int* map) {
  BlockCursor* c = CursorRow(header, 0);
  // Null arguments also give -1, and the map is then left unwritten.
  if (!c || c->depth < kDepthPart || !otherPart || !map) return -1;
  const int page = c->page, system = c->system, staff = c->staff;
  const int otherCount = std::min(staff_table::Count(otherPart + part_block::kStaffTable), kMaxStaves);
  // Each part staff is handed out once, so two identical staves in the other part need two
  // identical staves here; the second is otherwise inserted.
  bool taken[kMaxStaves] = {};
  for (int i = 0; i < otherCount; ++i) {
    map[i] = -1;
    const int count = staff_table::Count(c->partBlock + part_block::kStaffTable);
    for (int k = 0; k < count && k < kMaxStaves; ++k)
      if (!taken[k] && StavesMatch(c->partBlock, k, otherPart, i, header->instruments)) {
        taken[k] = true;
        map[i] = k;
        break;
      }
  }
  int inserted = 0;
  int previous = -1;  // part staff of the staff before
  for (int i = 0; i < otherCount; ++i) {
    if (map[i] >= 0) {
      previous = map[i];
      continue;
    }
    const int count = staff_table::Count(c->partBlock + part_block::kStaffTable);
    if (count >= kMaxStaves) {
      map[i] = 0;
      continue;
    }
    bool laterMatched = false;
    for (int j = i + 1; j < otherCount; ++j) laterMatched = laterMatched || map[j] >= 0;
    // With part staves A, B and other staves A, X, B the map starts as 0, -1, 1; X goes to
    // position 1 and B's entry is raised to 2. When no later staff is matched the copy goes to the
    // end instead: A, X against A, B, C puts X at 3.
    const int position = laterMatched ? previous + 1 : count;
    if (PartStaffTableCopyStaff(c->partBlock, position, otherPart, i) < 0) {
      map[i] = 0;
      continue;
    }
    RaiseSystemIdentifiers(header, position);
    for (int j = 0; j < otherCount; ++j)
      if (j != i && map[j] >= position) ++map[j];
    map[i] = position;
    previous = position;
    ++inserted;
  }
  // Page, system and staff are entered from the outside in; a level that was -1 at the start is
  // skipped.
  if (page >= 0) CursorEnterPage(header, 0, page);
  if (system >= 0) CursorEnterSystem(header, 0, system);
  if (staff >= 0) CursorEnterStaff(header, 0, staff);
  return inserted;
}
