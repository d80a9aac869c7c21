// Finding records of a staff by point, position or kind, stepping back, inserting at a position,
// and the measure around a position. Positions are staff coordinates.
#pragma once

#include <cstdint>

#include "score/model/score_store.h"

uint8_t* StaffFindRecordAtPoint(ScoreHeader* header, int row, ShortPoint point);
// kind 48 or more accepts any item.
uint8_t* StaffFindItemAtPoint(ScoreHeader* header, int row, ShortPoint point, int kind);
// On row 0: the item of the kind at a page point, or nullptr.
uint8_t* StaffFindRecordOfKindAt(ScoreHeader* header, int kind, ShortPoint page);
uint8_t* CursorSeekX(ScoreHeader* header, int row, int x);
uint8_t* CursorNextItemBeforeX(ScoreHeader* header, int row, int x);
uint8_t* CursorPreviousItem(ScoreHeader* header, int row);
uint8_t* CursorPreviousRecord(ScoreHeader* header, int row);
uint8_t* CursorPreviousStructuralItem(ScoreHeader* header, int row);
uint8_t* CursorInsertRecordAtX(ScoreHeader* header, int row, int x, int length, int kind);

// Positions of a staff-line walk.
struct StaffLinePosition {
  int offset, staff, system, page, part;
};
uint8_t* StaffLineFindRecordOfKind(ScoreHeader* header, int row, int part, int staff, StaffLinePosition* position,
                                   int kind, bool stay, bool byIndex);

uint8_t* StreamNextTimeAnchor(uint8_t* stream, int* offset);
uint8_t* StreamFindMeasureStart(uint8_t* stream, int* offset);
// For a record just inserted into the row's staff: the playback link of the nearest chord column
// before it (the link of the measure start its time counts from) is stored in the record's link
// field and returned; 0, stored too, when no chord stands before it.
uint16_t RecordTakePlaybackLink(ScoreHeader* header, int row, uint8_t* record);
int32_t RecordPlaybackTime(ScoreHeader* header, const uint8_t* record, int part, int playbackStaff,
                           int32_t measureStart);
int CursorGetStaffEntryBytes(ScoreHeader* header, int row, uint8_t* buffer, int length);
// High 16 bits: offset of the first barline right of x (the used length when none); low 16 bits:
// offset of the last barline at or before x (0 when none).
uint32_t StaffFindMeasureBarlines(ScoreHeader* header, int row, int x);
