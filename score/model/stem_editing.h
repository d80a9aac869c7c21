// Stems edited where they stand in a staff stream: beam attachments, the stems of a chord column,
// and the small byte helpers that moves of records use. Offsets are record offsets of the row's
// staff; the CScore members of the same names work on row 0.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/geometry.h"

struct ScoreHeader;

// Beam lines of a duration code: 1-6 for codes 5-10, else 0; of a stem by its code.
int BeamLevelsOfCode(int code);
int StemBeamLevels(const uint8_t* stem);
// The first guess of a beam record's extent: the quarter of the stem at its free end, 50 wider.
ShortRect BeamRectFromStem(const uint8_t* stem);

// Beam request: high nibble asks for lines to the left, low nibble to the right. Direction: 4 down,
// 8 up. Each returns the bytes the stream grew by (24 "beam", 12 "bea~"), or for the unbeam the
// bytes it shrank by; 0 refused with nothing changed.
int StaffStemStartBeam(ScoreHeader* header, int row, int offset, int request, int direction);
int StaffStemJoinBeam(ScoreHeader* header, int row, int offset, int request, int direction);
int StaffStemChangeBeam(ScoreHeader* header, int row, int offset, int request, int direction);
int StaffStemUnbeam(ScoreHeader* header, int row, int offset);

// Exchanges the places of the two stems of the column at an offset (unless forced, only a column of
// two stems): 1 swapped, 0 not, -1 when the stream ended before the second stem.
int SwapColumnStems(ScoreHeader* header, int row, bool force, int columnOffset);
// Orders the stem groups of the column at an offset from the highest stem down; 1, -1 on failure.
int StaffOrderColumnStems(ScoreHeader* header, int row, int columnOffset);

// Exchanges [p, p + m) with the following [p + m, p + m + n) in place; 0 when m or n is not positive.
int RotateByteRanges(uint8_t* p, int m, int n);
// A packed time signature (denominator << 8 | numerator) of 2/4.
bool IsTwoFourTime(int value);

// Row 0 through every staff of its part whose system or staff stream is selected; fn gets whether
// the system is and returns false for a failure. Row 0 returns to its page, system and staff.
// False when fn reported a failure.
bool ForEachSelectedStaff(ScoreHeader* header, const std::function<bool(bool)>& fn);
