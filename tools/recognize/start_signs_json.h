// The start signs of every staff for --localizer-json without --clef: the clef recognised at the
// staff start, the key after it, the clef changes in the staff, and the time signatures of every
// system with their vote.
#pragma once

#include <vector>

#include "recognition/symbols/symbol_driver.h"

struct RecognitionPage;
struct ScoreHeader;
struct TrBufTable;

// ,"start_signs": [...] and ,"systems": [...].
void PrintStartSigns(const StartSignsResult& result);
