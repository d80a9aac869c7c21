// Respacing of staff content: the places of a staff's records are changed when the staff changes
// width or height, when a clef is placed and when key and time signatures are lined up across a
// system. Every routine works on row 0's current staff (or system) of the header.
#pragma once

#include <cstdint>

#include "platform/win_types.h"

struct ScoreHeader;

// Maps x positions piecewise linearly (see staff_respacing.cpp). `kept` holds four record offsets,
// -1 for none.
void StaffRemapPositions(ScoreHeader* header, const int kept[4], int s0, int s1, int t0, int t1, int split,
                         int gapX, int overlap, int margin, bool trim);
// Maps the extent's edges and the four control points of a curve record.
void CurveRemapPositions(uint8_t* record, int s0, int s1, int split, int t1, double u, double p);
// The page point where a tie leaves or reaches the note at row 0's slot; false without one.
bool NoteTiePoint(ScoreHeader* header, POINT* out);
// Row 0's staff rescaled after its width grew by n (shrank for a negative n); the slot's record
// is sought again and the result of that returned.
int StaffRescaleContent(ScoreHeader* header, int n);
// With row 0's slot on a clef just placed: room made behind it up to the next barline.
void StaffMakeRoomForClef(ScoreHeader* header);
// With every staff's slot on its key or time signature or measure start: room opened behind
// colliding signatures; 1 when the staves were remapped.
int SystemOpenRoomAfterSignatures(ScoreHeader* header);
// Key and time signatures of row 0's system lined up measure by measure.
void SystemAlignKeyTimeSignatures(ScoreHeader* header);
// Row 0's staff records scaled vertically after the staff's height grew by a.
void StaffScaleVertical(ScoreHeader* header, int a);
// One record scaled vertically by a factor; `column` is a stem's chord column or null; `width` the
// staff's width for barlines.
void RecordScaleVertical(uint8_t* stream, uint8_t* record, const uint8_t* column, double factor);
