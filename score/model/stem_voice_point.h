// A stem given a voice by a page point: the stem moves to the voice with the voice marker, the
// column's other stem of that voice takes its old one, and the ties of the column follow.
#pragma once

#include "platform/geometry.h"

struct ScoreHeader;

// Row 0 stands on a staff. Moves the stem under the page point to voice - 1 (voice 1-4) with the
// marker bit 6; the chord column's offset in the low 16 bits, negative when there is no stem of a
// "vrte" or "grcn" column under the point or the voice is out of range.
int StaffSetStemVoiceAtPoint(ScoreHeader* header, ShortPoint page, int voice);
// The ties that start at the notes of the stem at `stemOffset` (row 0's staff) take the stem's
// voice at both ends; the number of ties, 0 when the offset holds no stem.
int RetargetNoteTies(ScoreHeader* header, int stemOffset);
