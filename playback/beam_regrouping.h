// Beam regrouping during a measure render: the beam links the voice layout found between the
// stems of a voice decide the beam groups, and the staff's "beam" and "bea~" records are rewritten
// to agree with them. Stems whose beam record was replaced are marked for a new layout.
#pragma once

#include <cstdint>

#include "playback/measure_table.h"

struct ScoreHeader;

// The stems whose beam record the rendering replaced: while `on` (at start), such a stem gets bit
// 4 of its record flags, once, and is counted.
struct StemChangeMarks {
  bool on = true;
  int count = 0;
  void Mark(uint8_t* stem);
};

// Groups the linked stems of every voice slot of the measure's own columns (grace columns apart):
// identifier, first column, count on the group's first stem, place, left and right beam counts.
void GroupMeasureBeams(MeasurePlaybackTable& t, const uint8_t* records);
// Rewrites the beam records of the measure's stems to the groups, the last column first, and
// writes every stem's beam counts; a stem with a group mark keeps its records. Sets
// kMeasureBeamsChanged when a record was removed or inserted; the stream may have moved (the
// table's pointers are set again). `following` is the next measure's table on the same stream, or
// null.
void RewriteMeasureBeams(ScoreHeader* header, int row, MeasurePlaybackTable& t, MeasurePlaybackTable* following,
                         StemChangeMarks& marks);

// The stem's beam-count byte from its flag count and its left and right counts; the stem moves to
// the voice (bit 6: forced) when it is in another one.
void UpdateStemBeamCounts(int stemOffset, int right, int flagCount, uint8_t* stream, int voice, int left,
                          StemChangeMarks& marks);
// Every stored record offset of both tables after `offset` moves by `delta` (negative: removed).
void ShiftTableOffsets(MeasurePlaybackTable& t, MeasurePlaybackTable* following, int offset, int delta);

// Lays out every marked stem of the row's staff again (automatic direction) and clears its mark;
// the number laid out.
int RelayoutChangedStems(ScoreHeader* header, int row);
