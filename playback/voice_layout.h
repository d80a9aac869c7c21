// Voices of a measure: each stem of a collected column is given the voice slot that continues its
// voice, the columns get their start times from the voices' lengths, and grace columns are timed
// on the beat (taking time from the main note) or before it (taking time from the note before).
#pragma once

#include <cstdint>

#include "playback/measure_table.h"

// Start of column i and the voice ends seen there (grace columns skipped when asked).
void ComputeColumnTimes(MeasurePlaybackTable& table, int i, bool skipGrace);
// 1 when the stem in `stemSlot` of column `column` can follow the earlier stems of voice `voice`
// (mode 0 normal, 1 one voice only, 2 several voices); links beams on the way.
int CanContinueVoice(MeasurePlaybackTable& table, const uint8_t* records, int column, int voice, int stemSlot,
                     int mode);
// Lays out the next column; 0 when all are done. A stem that no voice could continue goes into
// the last allowed voice, and the table gets kMeasureVoiceOverflow.
int AssignColumnVoices(MeasurePlaybackTable& table, const uint8_t* records, int column);
// Voices, times and the measure length; grace notes on the beat unless `graceBeforeBeat`, the
// length from the time signature with `lockToSignature`. 0 when a column could not be laid out.
int LayoutMeasure(MeasurePlaybackTable& table, const uint8_t* records, bool graceBeforeBeat, bool lockToSignature);
void TimeGraceNotesOnBeat(MeasurePlaybackTable& table, const uint8_t* records);
// Grace runs end where their main column starts, taking the time from the note before. A run that
// opens a measure after the piece's start (also one that opens a system) is left to the previous
// measure (the first column to emit moves past it); one that opens the piece sounds on the beat;
// `leaveOpeningRun` leaves it in any case. Columns taken over from the next measure end at the measure end.
void TimeGraceNotesBeforeBeat(MeasurePlaybackTable& table, const uint8_t* records, bool leaveOpeningRun = false);
// Appends the next measure's leading grace run (its first columns to emit) to the table's
// columns, up to the table's 64; their number is recorded as taken over.
void TakeOverGraceColumns(MeasurePlaybackTable& table, const MeasurePlaybackTable& next, uint8_t* nextRecords);
// -1 when the stem in slot a of the column belongs above the earlier stems of voice b, 1 below,
// 0 when nothing orders them.
int CompareVoiceOrder(MeasurePlaybackTable& table, const uint8_t* records, int column, int a, int b);
// Moves the stems of slots `from`..last of columns first..last one slot on (`count` > 0) or back,
// leaving the slots whose flags hold `keep` where they are; nothing falls off the table.
void ShiftVoiceSlot(MeasurePlaybackTable& table, int from, int count, int firstColumn, int lastColumn, uint32_t keep);
