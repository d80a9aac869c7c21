// Voices of a measure: each stem of a collected column is given the voice slot that continues its
// voice, the columns get their start times from the voices' lengths, and grace columns are timed
// on the beat (taking time from the main note) or before it (taking time from the note before).
#pragma once

#include <cstdint>

#include "playback/measure_table.h"

// Set when a stem had to go into the last allowed voice because no voice could continue it.
bool GetVoiceOverflow();
void ClearVoiceOverflow();

// Start of column i and the voice ends seen there (grace columns skipped when asked).
void ComputeColumnTimes(MeasurePlaybackTable& table, int i, bool skipGrace);
// 1 when the stem in `stemSlot` of column `column` can follow the earlier stems of voice `voice`
// (mode 0 normal, 1 one voice only, 2 several voices); links beams on the way.
int CanContinueVoice(MeasurePlaybackTable& table, const uint8_t* records, int column, int voice, int stemSlot,
                     int mode);
// Lays out the next column; 0 when all are done.
int AssignColumnVoices(MeasurePlaybackTable& table, const uint8_t* records, int column);
// Voices, times and the measure length; grace notes on the beat unless `graceBeforeBeat`, the
// length from the time signature with `lockToSignature`. 0 when a column could not be laid out.
int LayoutMeasure(MeasurePlaybackTable& table, const uint8_t* records, bool graceBeforeBeat, bool lockToSignature);
void TimeGraceNotesOnBeat(MeasurePlaybackTable& table, const uint8_t* records);
void TimeGraceNotesBeforeBeat(MeasurePlaybackTable& table, const uint8_t* records);
