// Key and time signatures inserted across the staves of a system, and their placement at a point.
// Points are page points; row 0 stands on a staff of the system. Results are the offset of the
// record made or changed on row 0's staff, or -1.
#pragma once

#include <cstdint>

#include "score/model/score_store.h"

// Widths and shifts by staff position; key types and counts by the staff's definition index.
int SystemInsertKeySignature(ScoreHeader* header, ShortPoint page, const int widths[36], const int shifts[36],
                             const int types[36], const int counts[36]);
// The same key in every staff, each as wide as row 0's staff is high.
int SystemSetKeySignature(ScoreHeader* header, ShortPoint page, int type, int count);
int SystemInsertTimeSignature(ScoreHeader* header, ShortPoint page, int numerator, int denominator, int flags);
// The same with staff k of the system taking the sign at the point's x + offsets[k] (k below 36).
int SystemInsertTimeSignatureOffsets(ScoreHeader* header, ShortPoint page, const int offsets[36], int numerator,
                                     int denominator, int flags);
// Replaces (or removes) the key signature at the point, else inserts one where a key may stand.
int StaffPlaceKeySignature(ScoreHeader* header, ShortPoint page, int type, int count);
// Replaces the time signature at the point in every staff.
int StaffPlaceTimeSignature(ScoreHeader* header, ShortPoint page, int numerator, int denominator, int flags);

// The staff's definition index (byte 11 of its staff table entry), kept below 36.
int StaffDefinitionIndex(const uint8_t* table, int staff);
// The part's option byte of row 0: key and time operations align only below 0x40.
int PartOptionByte(ScoreHeader* header, int row);
