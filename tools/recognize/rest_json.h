// The region pass's part of --localizer-json: every region the rest classifier took with its type
// and confidence, the pedal lists' items, and the "pedl" records written into the score.
#pragma once

#include <vector>

#include "platform/win_types.h"

struct RecognitionPage;
struct ScoreHeader;

struct RestRegion {
  int stave, kind, confidence;
  RECT box;
};

// Runs the region driver over the staff bands and gaps with the rest classifier, as the region
// pass does; the rests go to the page localizer's rest list and to `rests`.
int RunRestRegionPass(const RecognitionPage& page, std::vector<RestRegion>& rests);
void PrintRestRegions(const std::vector<RestRegion>& rests);
void PrintPedalLists();
// Every "pedl" record of the row's page, staff by staff: [staff, x, value].
void PrintPedalRecords(ScoreHeader* header, int row, int staves);
