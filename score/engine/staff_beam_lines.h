// The beam line of a beam record or of a beamed stem, read from a row's staff.
#pragma once

#include "platform/win_types.h"

class CScoreEngine;
struct CStaffContext;
struct BeamLine;

// The full beam line block of a "beam" record: line, owners, thickness, gap and beam count;
// the first stem's direction bits or -1. The owners are looked for from `scanFrom`, a record
// offset at or before the beam's chord column (0, the staff's start, when it is not known).
int FillBeamLine(CScoreEngine& engine, const CStaffContext& ctx, int units, int row, int beamOffset, bool store,
                 BeamLine* out, int scanFrom = 0);

// The line of the "beam" record at an offset of the row's staff: left and right its extent, top
// the line's y at the left end and bottom at the right end; in page units (units 0) or scaled to
// the staff (units 1). With store, computed ends are written into the record. Returns the first
// stem's direction bits, or -1 when the record is no "beam" or has no stem before it.
int GetBeamLine(CScoreEngine& engine, int row, int beamOffset, const CStaffContext& ctx, RECT* out, int units,
                bool store, int scanFrom = 0);

// The beam line (page units) of the beam a stem belongs to. Returns the high four bits of the
// beam's byte 19, or -1 when the stem is not beamed or its beam has no "beam" record.
int GetStemBeamLine(CScoreEngine& engine, int row, int stemOffset, const CStaffContext& ctx, RECT* out);
