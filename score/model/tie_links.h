// Tie records of a note: inserting a tie half after a note and removing a tie by its identifier,
// also when its two halves lie in neighbouring systems. A null header removes nothing.
#pragma once

struct ScoreHeader;

// Inserts a 42-byte tie half after the note at an offset of the row's staff (and the ties that
// already follow it): a "tieb" when the mask is 16 or more, else a "tie-". Its offset, or -1.
int StaffAddTieAfterNote(ScoreHeader* header, int row, int noteOffset, int mask);
// Removes the "tieb" and "tie-" with the identifier from the row's staff, clearing their notes'
// tie markers: 1 the start was removed, 2 the end, 3 both, 0 neither.
int StaffRemoveTiePair(ScoreHeader* header, int row, int identifier);
// Removes the tie with the identifier from row 0's staff and, when half of it lies in the next
// (or previous) system, from the staff of the same identifier there. Row 0 comes back to its staff,
// chord column, stem and note. 1, or 0 when row 0 stands at no staff or a step failed.
int ScoreRelinkNoteTies(ScoreHeader* header, int identifier);
