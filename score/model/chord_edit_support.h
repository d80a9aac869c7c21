// Small helpers shared by the chord editing operations: record access by offset on a row's staff,
// staff coordinates of page points, and insertion and removal of record bytes at an offset.
#pragma once

#include <cstdint>
#include <vector>

#include "score/model/block_cursor.h"
#include "score/model/record_kinds.h"
#include "score/model/staff_stream.h"

namespace chord_edit {

// Kind of the record at an offset of the row's staff; -1 outside the records or unknown.
int KindAt(ScoreHeader* header, int row, int offset);
// The record at an offset when it is of the kind (any kind for -1), else nullptr.
uint8_t* RecordAt(ScoreHeader* header, int row, int offset, int kind = -1);
bool IsColumnKind(int kind);
// Height of the row's staff (its rectangle), 0 above staff depth.
int StaffHeight(ScoreHeader* header, int row);
ShortPoint ToStaff(ScoreHeader* header, int row, ShortPoint page);
// True when the page x lies within row 0's system (right edge excluded).
bool WithinSystem(ScoreHeader* header, ShortPoint page);
// Inserts a record of the kind at an offset of the row's staff; the slot's current record stays on it.
uint8_t* InsertAt(ScoreHeader* header, int row, int offset, int kind);
// Removes n bytes at an offset of the row's staff; false when the bytes cannot go.
bool RemoveAt(ScoreHeader* header, int row, int offset, int n);
// Stems of the column at an offset and notes of a stem at an offset, in stream order.
std::vector<int> ColumnStems(ScoreHeader* header, int row, int column);
std::vector<int> StemNotes(ScoreHeader* header, int row, int stem);
// Offset of the last column record ("vrte" or "grcn") at or before an offset; -1 when none.
int OwningColumn(ScoreHeader* header, int row, int offset);
// Sets the slot's chord column and stem (and its current record on the stem).
void SetSlotStem(ScoreHeader* header, int row, int column, int stem);
// The record that follows the group of the record at an offset: a note's ties, a stem's notes.
int AfterGroup(ScoreHeader* header, int row, int offset);

// Offset of the record after the one at an offset; 0x7FFF past the records or on a damaged length.
int NextRecord(ScoreHeader* header, int row, int offset);
// Lowers the stem counter of a removed stem's voice (voice byte without bit 6 below 4, counter
// above 0).
void LowerVoiceCounter(uint8_t* stream, int voiceByte);

}  // namespace chord_edit
