// The state pass of a staff render: before its measures render, every measure event of the row's
// staff between two record offsets gets the state in force at its barline (clef, key, time
// signature, ottava, open hairpins, a pending crescendo word, slur depths) and the staff-table
// bytes, read from the records themselves. A measure that fails to render then leaves the ones
// after it with the right state.
#pragma once

struct ScoreHeader;

// Walks the row's staff from its start (the state the system before ended with, when there is
// one) and writes the bounds from `from` to `to` (negative: the staff's end). 0 without a staff.
int WriteStaffMeasureStates(ScoreHeader* header, int row, int from, int to);
// A measure whose render failed keeps the nominal length of its time signature, so that the
// measures after it keep their places; `bound` is the offset of its opening bound.
void SetFailedMeasureNominal(ScoreHeader* header, int row, int bound);
