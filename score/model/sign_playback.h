// Re-rendering the playback that a clef, key or time signature change affects.
#pragma once

#include "score/model/record_search.h"
#include "score/model/score_store.h"

// The next record of a kind from an offset of row 0's staff on along its staff line (row 3 walks);
// the end of the part (offset -1, its last page and system) when there is none.
StaffLinePosition NextSignAlongLine(ScoreHeader* header, int kind, int from);
// Re-renders the staves next to every staff with the definition index `staffKey` that share notes
// with it, in the systems from (page, system) to (lastPage, lastSystem); the row walks them and is
// left at part depth. The number of staves rendered.
int SystemRenderCrossStaffNeighbours(ScoreHeader* header, int row, int system, int page, int lastSystem,
                                     int lastPage, int staffKey);
// Renders from a sign at an offset of row 0's staff (or from where it was removed) up to the next
// sign of its kind; the end position.
StaffLinePosition RenderSignRange(ScoreHeader* header, int kind, int offset, bool removed);
// After a clef at an offset of row 0's staff was inserted (or removed from there): the range up to
// the next clef and the neighbouring staves that share notes with the staff.
void RenderClefChange(ScoreHeader* header, int offset, bool removed);
