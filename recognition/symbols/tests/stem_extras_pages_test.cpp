// Engraved pages of whole notes and whole-note chords, dotted notes beside dotted rests, accidentals
// right after a key signature and scripts between close stems, recognised into a score as the
// program does it. The stems and heads written are compared with LilyPond's Stem and NoteHead
// boxes: stems found, missed and false; heads found at their engraved staff position (whole notes
// also apart). The figures per size are held at those of the rate file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recognition/symbols/tests/page_score.h"
#include "recognition/symbols/tests/stem_truth.h"

namespace {

testing::AssertionResult SxpMeasurePage(const std::string& name, StTallies& tallies) {
  StTruthPage truth;
  if (auto r = StReadTruth(std::string(ORVANTA_TEST_DATA) + "/" + name + ".txt", truth); !r) return r;
  std::vector<WrittenStem> stems;
  if (auto r = RecognizeAndReadStems(name, &stems); !r) return r;
  std::erase_if(stems, [](const WrittenStem& s) { return s.steps.empty(); });  // rests
  std::vector<bool> claimed(stems.size(), false);
  StTally& found = tallies["stems"];
  for (const StTruthStem& t : truth.stems) {
    const int m = MatchWrittenStem(stems, (t.l + t.r) / 2, (t.t + t.b) / 2, truth.spacing);
    if (m < 0) {
      ++found.missed;
      continue;
    }
    ++found.found;
    claimed[static_cast<size_t>(m)] = true;
  }
  // Every head against the notes of the written stem that holds its middle, each note taken once.
  std::vector<std::vector<bool>> taken;
  for (const WrittenStem& s : stems) taken.emplace_back(s.steps.size(), false);
  for (const StTruthMark& h : truth.heads) {
    bool whole = true;
    for (const StTruthStem& t : truth.stems) whole = whole && t.id != h.stem;
    StTally& heads = tallies[whole ? "whole_heads" : "heads"];
    const int m = MatchWrittenStem(stems, (h.l + h.r) / 2, (h.t + h.b) / 2, truth.spacing);
    bool hit = false;
    for (size_t k = 0; m >= 0 && !hit && k < stems[static_cast<size_t>(m)].steps.size(); ++k)
      if (!taken[static_cast<size_t>(m)][k] && stems[static_cast<size_t>(m)].steps[k] == h.pos + 132)
        hit = taken[static_cast<size_t>(m)][k] = true;
    ++(hit ? heads.found : heads.missed);
    if (m >= 0 && whole) claimed[static_cast<size_t>(m)] = true;
  }
  for (size_t i = 0; i < stems.size(); ++i) {
    found.falses += !claimed[i];
    for (bool t : taken[i]) tallies["heads"].falses += !t;
  }
  tallies["whole_heads"];
  return testing::AssertionSuccess();
}

TEST(StemExtrasPages, StemsAndHeadsHoldTheirRecordedFigures) {
  ASSERT_NO_FATAL_FAILURE(StHoldRates("stem_extra_rates.txt", "stem_extras_", SxpMeasurePage));
}

}  // namespace
