// The start signs of every staff for --localizer-json without --clef, as the symbol driver found
// them: the clef recognised at the staff start, the key after it, the clef changes in the staff,
// the time signatures of every system with their vote, and the signs after the barlines.
#pragma once

#include <vector>

#include "recognition/symbols/symbol_driver.h"

// A key change or time signature found at a barline.
struct BarSignFound {
  int stave = 0, x = 0, key = 0, time = 0;
};

// ,"start_signs": [...] and ,"systems": [...].
void PrintStartSigns(const StartSignsResult& result);
// The key changes and time signatures the driver's bar loop kept after the barlines inside the
// staves, from its sign table: per stave, barline by barline.
std::vector<BarSignFound> BarSignsOfSlices(const BarSigns* slices, int maxBars, int staves);
// ,"bar_signs": [...].
void PrintBarSigns(const std::vector<BarSignFound>& found);
