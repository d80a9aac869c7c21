// The staves of a part kept in step across the part's staff table, staff definitions and voice
// records and the staff tables and streams of its systems: copy, removal and reordering of
// staves, and reordering of the voices of a staff. Part and system arguments are locked blocks.
#pragma once

#include <cstdint>

#include "score/model/score_store.h"

// Reorders a staff table: new entry i is old entry order[i] (the list ends at the first negative
// value or at the count), keeping entry i's identifier; the distance below the last staff stays
// with the last position. 0 for an index not below the count.
int StaffTableReorder(uint8_t* table, const int* order);
// Grouping of a staff just inserted at an index of a system or part table: it ends the groups the
// staff above ended (at index 0: starts those the staff below started); a new last staff leaves the
// staff above with the distance of the one above that.
void StaffTableFixGroupingAfterInsert(uint8_t* table, int index);
// Copies staff n of another part (entry, definition, voices) in at an index, the later staves
// moving up; the old count, -1 when the part holds 36 staves or an index is out of range.
int PartStaffTableCopyStaff(uint8_t* part, int index, const uint8_t* otherPart, int n);
// Removes the entry, definition and voices of staff n; n, -1 when n is not below the count.
int StaffDefinitionsRemoveAt(uint8_t* part, int n);
// New voice i of a staff gets the voice record and voice instrument byte of old voice order[i]
// (negative: voice i stays); 0 for a value above 3 or a staff not below the count.
int PartStaffReorderVoices(uint8_t* part, int staff, const int order[4]);
// The same on the voice instrument bytes of a system's staff entry.
int SystemStaffReorderVoices(uint8_t* system, int staff, const int order[4]);
// Every stem whose voice the map sends elsewhere (map[old] = new, negative: stays) moves there with
// the voice marker; 0 at a record of no known kind.
int StaffStreamReassignVoices(uint8_t* stream, const int map[4]);
// Staves of a part (entered on the row) in a new order, in the part and in every system: order[i]
// is the old staff that comes to position i; 0 when it is not a permutation of the staves.
int PartReorderStaves(ScoreHeader* header, int row, int part, const int* order);
// map[s][i] is the old voice that becomes voice i of part staff s (each list ending at its first
// negative value); voice records, system entries and stems follow. 0 for a voice listed twice.
int PartReorderVoices(ScoreHeader* header, int row, int part, const int (*map)[4]);
