// The selection as marks in the score tree: bit 7 of the first byte of part, page and system
// blocks and of staff streams, bit 0 of a record's flags byte. Setting and clearing them over a
// level, the test for selected stems, deletion of selected records (or of the stems of voices)
// that keeps chord columns whole, and system numbers counted over pages and parts.
#pragma once

#include <cstdint>

#include "score/model/score_store.h"

// Sets (on) or clears the marks over a level around row 0 (16 score, 32 part, 64 page, 128 system,
// 256 staff); nothing when row 0 stands above the level. Row 0 keeps its place.
void ScoreSetSelection(ScoreHeader* header, int level, int on);
// 1 when row 0's part holds a marked stem, or a stem in a marked system; row 0 keeps its place.
int ScoreHasSelection(ScoreHeader* header);

// Removes records of row 0's stream (the stream given): with selectedOnly the marked ones, else the
// stems of the voices whose flag is set (voiceFlags[0-3], may be null). Barlines, beams, key and
// time signatures, "sbeg" and "send" stay; a clef only goes with bit 7 of its value; a column's
// last stem takes the column group with it, an earlier one leaves the column laid out again.
// `changed` is set when a measure rest went. The bytes removed.
int StaffDeleteRecords(ScoreHeader* header, uint8_t* stream, int selectedOnly, const uint32_t* voiceFlags,
                       int* changed);
int StaffDeleteSelection(ScoreHeader* header, uint8_t* stream, int* changed);
int StaffDeleteVoiceStems(ScoreHeader* header, uint8_t* stream, const uint32_t* voiceFlags);
// The stems of the flagged voices (table[staff identifier][voice]) over a level (4: from row 0's
// system to the end of its part); the bytes removed, 0 when row 0 stands above the level.
int ScoreDeleteVoices(ScoreHeader* header, int level, const uint32_t (*voiceMasks)[4]);
// Removes the record at an offset of a stream; its length (0 when there is none).
int StreamRemoveRecord(uint8_t* stream, int offset);

// The number of row 0's system counted over every page of every part before it.
int CursorGetSystemNumber(ScoreHeader* header);
// Row 0 on staff 0 of system number n; 0 when n lies beyond the last system.
int CursorGoToSystemNumber(ScoreHeader* header, int n);
// Enters in a row the part, page, system and staff of another row; 1 when all four were entered.
int CursorMoveRowTo(ScoreHeader* header, int row, int fromRow);
// From the row's depth down to staff depth through the first block of each level.
int CursorDescendToFirstStaff(ScoreHeader* header, int row);
// Mode 0: page 0, system 0 of the row's part; mode 0x7FFF: the next system of the part. 1, 0 at the
// end of the part or for other modes.
int CursorNextSystemInPart(ScoreHeader* header, int row, int mode);
