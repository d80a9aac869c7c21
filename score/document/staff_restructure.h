// Music moved between staves of different widths measure by measure, and the checks before two
// systems are merged.
#pragma once

#include <cstdint>

#include "score/model/score_store.h"

class CScore;

namespace restructure {
// Copies the source row's staff into the target row's staff measure by measure, each record's x
// mapped from the source measure's span onto the target's; stops at the target's last barline.
void CopyStaffByMeasures(CScore& score, int targetRow, int sourceRow);
// The width available after a record offset of the row's staff (to the next barline or the staff
// end); startX gets where it starts (the right edge of the last record before the offset).
int MeasureSpan(CScore& score, int row, int offset, int* startX);
// Maps a record's x from the source span (s0, ws) onto the target span (t0, wt); spanners keep
// their shape, other kinds their width.
void RescaleRecordX(uint8_t* record, int s0, int ws, int t0, int wt);
// The opening key and time signatures of the source row's staff copied to the target row's place.
void CopyOpeningKeyAndTime(ScoreHeader* source, int sourceRow, ScoreHeader* target, int targetRow);
// The number of barlines in the row's staff.
int CountStaffBarlines(CScore& score, int row);
// 1 when the next (previous) system's first staff has as many barlines as the row's staff and
// some; otherwise 0, with message 61471 unless there is no such system.
int CanMergeWithNextSystem(CScore& score, int row);
int CanMergeWithPreviousSystem(CScore& score, int row);
}  // namespace restructure
