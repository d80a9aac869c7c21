// Measure rests: a stem whose duration code has bit 7 set stands with its chord column at the
// same x in every staff of a system and is created, changed and removed for all staves together.
// Points are page points; row 0 stands on a staff of the system.
#pragma once

#include "score/model/record_fields.h"
#include "score/model/score_store.h"

constexpr int kMeasureRestBit = stem::kMeasureRest;

// -1 when the record at the point's x is a measure rest column, else 1.
int StaffCheckMeasureRestAt(ScoreHeader* header, ShortPoint page);
// -1 when the measure holding the point's x carries a repeat-last-measure sign, else 1.
int StaffMeasureHasRepeatMark(ScoreHeader* header, ShortPoint page);
// Puts a measure rest into the empty measure at the point in every staff; the column offset of
// the last staff, or -1.
int SystemInsertMeasureRest(ScoreHeader* header, ShortPoint page, int code, int shift);
// Changes (or with the remove flag removes) the measure rest at the point's x in every staff; the
// column offset, or -1.
int SystemSetMeasureRestAtPoint(ScoreHeader* header, ShortPoint page, int code, int remove);
