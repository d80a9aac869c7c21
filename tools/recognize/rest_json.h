// The region pass's part of --localizer-json: every region the rest classifier took with its type
// and confidence, the stemless heads, the wavy lines, the pedal lists' items, and the "pedl" records written into the score.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "platform/win_types.h"
#include "recognition/symbols/region_driver.h"

struct RecognitionPage;
struct ScoreHeader;
class CPageLocalizer;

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

// The session's classifiers (the program's) as the region passes ask them, every region they took
// noted: the rests with their type and confidence, the stemless heads.
class RecordingClassifierFactory final : public RegionClassifierFactory {
 public:
  explicit RecordingClassifierFactory(RegionClassifierFactory& inner) : inner_(inner) {}
  std::unique_ptr<CRestClassifier> MakeRestClassifier(const RecognitionPage& page, int16_t* columns) override;
  std::unique_ptr<CRegionClassifier> MakeRegionClassifier(const RecognitionPage& page, int16_t* columns) override;

  std::vector<RestRegion> rests;
  std::vector<StemlessHeads> heads;

 private:
  RegionClassifierFactory& inner_;
};

void PrintStemlessHeads(const std::vector<StemlessHeads>& regions);
// The wavy vertical lines (arpeggio pieces) the region pass took: [stave, [box]].
void PrintArpeggioPieces(const CPageLocalizer& loc);
void PrintRestRegions(const std::vector<RestRegion>& rests);
void PrintPedalLists(const CPageLocalizer& loc);
// Every "pedl" record of the row's page, staff by staff: [staff, x, value].
void PrintPedalRecords(ScoreHeader* header, int row, int staves);
