// Times of a song: the time base sent to the engine, time texts in ticks or measure:beat:tick, and
// snapping to the editing grid. All act on the current MIDI document.
#pragma once

#include <cstdint>
#include <string>

enum MidiTimeFormat { kTimeDisplay = 0, kTimeTicks = 1, kTimeMeasureBeatTick = 2, kTimeMeasureBeat = 3 };

// Program-wide display format (1 ticks, 2 measure:beat:tick).
int MidiTimeDisplayFormat();
void SetMidiTimeDisplayFormat(int format);

void SetTickRate(uint16_t rate);
void SetWholeNoteTicks(uint16_t ticks);
int32_t GetSongLength();
// Number of measures that the song's last event reaches.
int GetSongMeasureCount();

std::string FormatMidiTime(int32_t time, int format, bool zeroBased);
// The time in ticks, or 0x7FFFFFFF when the text is no valid time in the display format.
int32_t ParseMidiTime(const std::string& text, bool zeroBased);

// With step 0 the document's snap step applies (none when snapping is off).
int32_t SnapTimeNearest(int32_t time, int32_t origin, int32_t step);
int32_t SnapTimeUp(int32_t time, int32_t origin, int32_t step);
