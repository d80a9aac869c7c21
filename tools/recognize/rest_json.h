// The region pass's part of --localizer-json: every region the rest classifier took with its type
// and confidence, the stemless heads, the wavy lines, the pedal lists' items, and the "pedl" records written into the score.
#pragma once

#include <utility>
#include <vector>

#include "platform/win_types.h"

struct RecognitionPage;
struct ScoreHeader;

struct RestRegion {
  int stave, kind, confidence;
  RECT box;
};

// The heads the stemless head classifier found in one region: position code and box each.
struct StemlessHeads {
  int stave;
  RECT region;
  std::vector<std::pair<int, RECT>> heads;
};

// Runs the region driver over the staff bands and gaps with the rest classifier (and, given
// `heads`, the stemless head classifier), as the region pass does; the rests go to the page
// localizer's rest list and to `rests`.
int RunRestRegionPass(const RecognitionPage& page, std::vector<RestRegion>& rests,
                      std::vector<StemlessHeads>* heads = nullptr);
void PrintStemlessHeads(const std::vector<StemlessHeads>& regions);
// The wavy vertical lines (arpeggio pieces) the region pass took: [stave, [box]].
void PrintArpeggioPieces();
void PrintRestRegions(const std::vector<RestRegion>& rests);
void PrintPedalLists();
// Every "pedl" record of the row's page, staff by staff: [staff, x, value].
void PrintPedalRecords(ScoreHeader* header, int row, int staves);
