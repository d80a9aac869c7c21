// Lengths of written values in render units: note and rest values with dots, whole-measure and
// multi-measure rests, tuplets and grace notes.
#pragma once

#include <cstdint>

#include "playback/measure_table.h"

// Ticks of a measure of the time signature (4/4: 384).
int32_t MeasureTicks(int numerator, int log2Denominator);
// The written value of a stem (value byte, dots byte) in render units, before tuplets. A rest of
// bit 7 lasts its count of measures; a breve rest that fits twice and a whole rest that fits once
// into the measure last two measures and one (`wholeMeasure` then set).
uint32_t WrittenLength(uint8_t value, uint8_t dots, bool rest, int numerator, int log2Denominator,
                       bool* wholeMeasure);
// A length played as a tuplet of n in the time of d; n of 0 leaves it alone.
uint32_t ApplyTuplet(uint32_t length, int n, int d);
// The slot's length from its stem in the stream (records offsets count from the stream's first
// record), the column's time signature and its tuplet references; a grace column plays a quarter.
uint32_t ComputeStemLength(const uint8_t* records, PlaybackVoiceSlot& slot, const PlaybackColumn& column);
