// Staves of a part added one at a time (appended, inserted, or copied in from a part of another
// score with its music), and the text style indexes of a part's texts moved through a map.
#pragma once

#include <cstdint>

#include "score/model/score_store.h"

class CScore;

// Entry n of a part's table made plain (voice instruments 0, no grouping, kind 0, distance 100, the
// position, flag byte 0); with a header and a row the staff is bound to instrument 0. n.
int PartStaffTableResetEntry(ScoreHeader* header, int row, uint8_t* part, int n, int position);
// A new last staff copied from the last one (names, instruments; grouping closed after it); the new
// index, -1 with 36 staves.
int PartStaffTableAppendStaff(ScoreHeader* header, int row, uint8_t* part, int position,
                              const uint8_t* instruments, int flagByte);
// A staff at an index copied from the staff at index + sourceOffset (+1 the one that stood there,
// -1 the one above), keeping the voices that stood at the index; the index, -1 with 36 staves.
int PartStaffTableInsertStaff(ScoreHeader* header, int row, uint8_t* part, int index, int position,
                              const uint8_t* instruments, int sourceOffset, int flagByte);
// Text records of the row's staff: style s becomes map[s] (s below the count); 1.
int StaffRemapTextStyles(CScore* score, int row, const int* map, int count);
// The same over every staff of every system of a part; 1 when every staff succeeded.
int PartRemapTextStyles(CScore* score, int row, int part, const int* map, int count);
// Staff `sourceStaff` of the other header's row 0 part copied in at a position of a part, with its
// music system by system (voices with a removal flag lose their stems; voices reordered by
// order[i] = old voice of new voice i, up to the first -1). 1, 0 on failure.
int PartInsertStaffFrom(ScoreHeader* header, int row, int part, int position, ScoreHeader* other, int sourceStaff,
                        const uint32_t removal[4], const int order[4]);
