// Clean-up of barline columns that stand too close together, and whole rests for empty measures.
#pragma once

#include "score/model/score_store.h"

// Merges close barlines of row 0's system, then sets every barline's vertical reach (extents flag
// set) or inserts every column again at staff 0's position. 0, or -1 when row 0 is above a system.
int SystemCleanBarlines(ScoreHeader* header, int extents);
// SystemCleanBarlines over a scope: 16 the whole score, 32 or 64 row 0's part, 128 its system.
// 1 when every system was cleaned.
int ScoreMergeCloseBarlines(ScoreHeader* header, int scope, int extents);
// A whole rest in every empty measure of row 0's part: from its first system with the flag set,
// else from row 0's system on. 0, or -1 when row 0 is not deep enough.
int FillEmptyMeasuresWithRests(ScoreHeader* header, int wholePart);

// Stem insertion at a page point (header, point, duration code, dots, stem flags, note flag, beam
// lines, order flag, beam continuation flag): the chord column's offset, -1 on failure, -2 when the
// column is full. StaffInsertChordAtPoint unless another is installed.
using ChordInsertFunction = int (*)(ScoreHeader*, ShortPoint, int, int, int, int, int, int, int);
// Installs the function (nullptr for StaffInsertChordAtPoint); returns the previous one.
ChordInsertFunction SetChordInsertFunction(ChordInsertFunction insert);
