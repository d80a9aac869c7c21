// The meter a page's measures show, for a page whose time signature was not read: the length most
// of its measures between barlines add up to.
#pragma once

#include <cstdint>

#include "score/model/score_store.h"

// The measure lengths (ticks, a quarter 0x4000) of every staff of the page on row `row`: each
// measure closed by a barline, as the longest of its voices' durations; a measure holding a
// measure rest or a tuplet is left out.
// The length most of them share, 0 when fewer than three, or fewer than half of them, do.
int32_t CommonMeasureTicks(ScoreHeader* header, int row);
// The meter of a measure length: quarters over 4 when it holds whole quarters (2 to 6), else
// eighths over 8 (3 to 12), else sixteenths over 16; false when none fits.
bool MeterOfMeasureTicks(int32_t ticks, int& numerator, int& denominator);
// When no staff of the page on row 0 holds a time signature and the page is its part's first, the meter of
// its measures (other than 4/4) is entered after the start signs of its first system. Returns the
// time value entered (numerator x 256 + denominator), else 0.
int TakeMeterOfMeasures(ScoreHeader* header);
