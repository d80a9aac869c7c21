// The engraved beam pages recognised into a score as the program does it, and the beam groups read
// back from the staff streams: which stems share a beam (one "beam" record and its "bea~"
// continuations) and the beam count at each stem, against the pages' truth. The figures found,
// missed and false per size are held at those of the rate file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "recognition/symbols/tests/page_score.h"
#include "recognition/symbols/tests/stem_truth.h"
#include "score/model/record_fields.h"
#include "score/model/record_kinds.h"

namespace {

// The written stem on the truth stem's middle.
int BspMatch(const std::vector<WrittenStem>& stems, const StTruthStem& t, double spacing) {
  return MatchWrittenStem(stems, (t.l + t.r) / 2, (t.t + t.b) / 2, spacing);
}

// Per truth group: "score_groups" when its stems are exactly the stems of one written beam,
// "score_beam_counts" when besides every stem carries the engraved beam count. Written beams of
// two or more stems that match no truth group are false.
testing::AssertionResult BspMeasurePage(const std::string& name, StTallies& tallies) {
  StTruthPage truth;
  if (auto r = StReadTruth(std::string(ORVANTA_TEST_DATA) + "/" + name + ".txt", truth); !r) return r;
  std::vector<WrittenStem> stems;
  if (auto r = RecognizeAndReadStems(name, &stems); !r) return r;
  std::map<std::pair<int, int>, std::set<int>> written;  // group: its stems
  for (size_t i = 0; i < stems.size(); ++i)
    if (stems[i].group.second >= 0) written[stems[i].group].insert(static_cast<int>(i));
  std::map<int, std::vector<const StTruthStem*>> groups;
  for (const StTruthStem& t : truth.stems)
    if (t.group >= 0) groups[t.group].push_back(&t);
  StTally& exact = tallies["score_groups"];
  StTally& counted = tallies["score_beam_counts"];
  std::set<std::pair<int, int>> used;
  for (const auto& [id, members] : groups) {
    std::set<int> want;
    for (const StTruthStem* t : members)
      if (const int m = BspMatch(stems, *t, truth.spacing); m >= 0) want.insert(m);
    const std::pair<int, int> key = want.empty() ? std::pair{-1, -1} : stems[static_cast<size_t>(*want.begin())].group;
    const auto w = written.find(key);
    if (want.size() != members.size() || w == written.end() || w->second != want) {
      ++exact.missed;
      ++counted.missed;
      continue;
    }
    used.insert(key);
    ++exact.found;
    bool counts = true;
    for (const StTruthStem* t : members)
      counts = counts && stems[static_cast<size_t>(BspMatch(stems, *t, truth.spacing))].beams == t->groupBeams;
    ++(counts ? counted.found : counted.missed);
  }
  for (const auto& [key, members] : written)
    if (members.size() > 1 && !used.count(key)) {
      ++exact.falses;
      ++counted.falses;
    }
  return testing::AssertionSuccess();
}

TEST(BeamScorePages, RecognisedGroupsAreWrittenAsJoinedBeams) {
  ASSERT_NO_FATAL_FAILURE(StHoldRates("beam_score_rates.txt", "beam_groups_", BspMeasurePage));
}

}  // namespace
