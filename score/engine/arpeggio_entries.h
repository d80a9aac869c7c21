// Arpeggio entries for code that holds a score header rather than a score engine (a null header
// means the current store's current header).
#pragma once

struct ScoreHeader;

// The arpeggio of the chord column the row's slot stands on, when it spans two staves, is split
// into one arpeggio on each staff; 0 when there is none (or no engine), else the split's result.
int ScoreSplitArpeggio(ScoreHeader* header, int row);
// 1 when the chord column at an offset of the row's staff has an arpeggio spanning two staves.
int ScoreChordHasCrossStaffArpeggio(ScoreHeader* header, int row, int columnOffset);
