// The start signs of every staff for --localizer-json without --clef: the clef recognised at the
// staff start, the key after it, the clef changes in the staff, and the time signatures of every
// system with their vote.
#pragma once

#include <vector>

#include "recognition/symbols/symbol_driver.h"

struct RecognitionPage;
struct ScoreHeader;
struct TrBufTable;

// A key change or time signature found at a barline.
struct BarSignFound {
  int stave = 0, x = 0, key = 0, time = 0;
};

// ,"start_signs": [...] and ,"systems": [...].
void PrintStartSigns(const StartSignsResult& result);
// The key changes and time signatures at every barline inside the staves after the start signs
// (each bar after a barline scanned as the bar scans do), entered into the localizer's lists.
std::vector<BarSignFound> FindBarSigns(const RecognitionPage& page, const StartSignsResult& start,
                                       StavePositions* positions, const TrBufTable& buffers);
// ,"bar_signs": [...].
void PrintBarSigns(const std::vector<BarSignFound>& found);
