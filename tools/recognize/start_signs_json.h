// The start signs of every staff for --localizer-json without --clef: the clef recognised at the
// staff start, the key after it, the clef changes in the staff, and the time signatures of every
// system with their vote.
#pragma once

#include <vector>

#include "recognition/symbols/clefs.h"
#include "recognition/symbols/time_signature_search.h"

struct RecognitionPage;
struct ScoreHeader;
struct TrBufTable;

struct StartSignsResult {
  std::vector<StartClefResult> clefs;
  std::vector<int> changes, keys, times;
  std::vector<TimeVote> votes;  // per system
};

// Runs the clef, key and time-signature searches and enters what they find into the localizer's
// lists.
void RecognizeStartSigns(const RecognitionPage& page, ScoreHeader* header, int row, const TrBufTable& buffers,
                         StartSignsResult* result);
// ,"start_signs": [...] and ,"systems": [...].
void PrintStartSigns(const StartSignsResult& result);
