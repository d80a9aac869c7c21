// What the score document's structural commands ask of the engine beyond the cursor operations:
// the selected measure range, instrument indexes kept inside the instrument table, and the space
// of a removed system given to its neighbour.
#pragma once

#include <cstdint>

class CScoreEngine;
struct ScoreHeader;

// The first and last measure numbers of the selected records on row 0's page (a record's measure
// is one more than the number of the last barline before it, or the system's first measure); 0
// when nothing on the page is selected.
int GetSelectedMeasureRange(CScoreEngine& score, int* first, int* last);
// Every staff's and voice's instrument index of the part and system staff tables wrapped into the
// instrument table's count (0 for an empty table); the number of indexes changed.
int ScoreFixInstrumentIndexes(ScoreHeader* header);
// The height of row 0's system given to the system above it (to the gap below its last staff) or,
// for a page's first system, to the page's top margin; 1 when given.
int ReleaseSystemSpace(CScoreEngine& score);
