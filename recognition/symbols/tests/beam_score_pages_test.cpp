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

#include "platform/testing/scoped_service.h"
#include "recognition/symbols/localizer_base.h"
#include "recognition/symbols/page_driver.h"
#include "recognition/symbols/recognition_stages.h"
#include "recognition/symbols/tests/page_score.h"
#include "recognition/symbols/tests/stem_truth.h"
#include "score/model/block_cursor.h"
#include "score/model/record_fields.h"
#include "score/model/record_kinds.h"
#include "score/model/staff_stream.h"

namespace {

// A stem record read back from a staff stream: its rectangle on the page, the beams at it and the
// beam group it belongs to (staff and identifier; identifier -1 when unbeamed).
struct BspStem {
  double l = 0, t = 0, r = 0, b = 0;
  int beams = 0;
  std::pair<int, int> group{-1, -1};
};

// One page recognised into a new score of one part.
struct BspScore : TestOnePartScore {
  testing::AssertionResult Recognize(const std::string& name) {
    TestPageJob page;
    if (auto r = page.Load(name); !r) return r;
    ScopedService<LocalizerStages> stages(SetLocalizerStages, &TheRecognitionStages());
    if (RecognizePage(store, header, &page.job) != 1) return testing::AssertionFailure() << name << " not recognised";
    return testing::AssertionSuccess();
  }
  // Every stem of the page's staves. A group whose start record and continuations disagree (stem
  // count, indexes in stream order, a continuation without its start) counts in `malformed`.
  std::vector<BspStem> Stems(int* malformed) {
    std::vector<BspStem> out;
    *malformed = 0;
    for (int s = 0; SeekPageStaff(header, 0, s) == 1; ++s) {
      const ShortRect staff = *CursorGetStaffRect(header, 0);
      uint8_t* stream = CursorStream(header, 0);
      std::map<int, std::pair<int, int>> open;  // identifier: stem count, stems seen
      int at = 0;
      for (uint8_t* rec = stream ? StreamRecordAt(stream, 0) : nullptr; rec; rec = StreamStepRecord(stream, &at)) {
        const int kind = RecordGetKind(rec);
        if (kind == kKindStem) {
          const ShortRect& e = *record::Extent(rec);
          BspStem stem{e.left + staff.left + 0.0, e.top + staff.top + 0.0, e.right + staff.left + 0.0,
                       e.bottom + staff.top + 0.0};
          stem.beams = std::max(rec[stem::kBeamLines] >> 4, rec[stem::kBeamLines] & 0x0F);
          out.push_back(stem);
        } else if (kind == kKindBeam && !out.empty()) {
          const int id = GetU16(rec, beam::kId);
          *malformed += open.count(id) != 0;
          open[id] = {rec[beam::kStemCount], 1};
          out.back().group = {s, id};
        } else if (kind == kKindBeamCont && !out.empty()) {
          const int id = GetU16(rec, beam_cont::kId);
          const auto o = open.find(id);
          if (o == open.end() || rec[beam_cont::kIndex] != o->second.second ||
              rec[beam_cont::kStemCount] != o->second.first) {
            ++*malformed;
            continue;
          }
          ++o->second.second;
          out.back().group = {s, id};
        }
      }
      for (const auto& [id, o] : open) *malformed += o.first != o.second;
    }
    return out;
  }
};

// The written stem whose rectangle holds the truth stem's middle (within half a space), nearest
// first; -1 when none.
int BspMatch(const std::vector<BspStem>& stems, const StTruthStem& t, double spacing) {
  const double x = (t.l + t.r) / 2, y = (t.t + t.b) / 2, g = spacing / 2;
  int best = -1;
  double bestDistance = 0;
  for (size_t i = 0; i < stems.size(); ++i) {
    const BspStem& s = stems[i];
    if (x < s.l - g || x > s.r + g || y < s.t - g || y > s.b + g) continue;
    const double d = std::abs((s.l + s.r) / 2 - x) + std::abs((s.t + s.b) / 2 - y);
    if (best < 0 || d < bestDistance) {
      best = static_cast<int>(i);
      bestDistance = d;
    }
  }
  return best;
}

// Per truth group: "score_groups" when its stems are exactly the stems of one written beam,
// "score_beam_counts" when besides every stem carries the engraved beam count. Written beams of
// two or more stems that match no truth group are false.
testing::AssertionResult BspMeasurePage(const std::string& name, StTallies& tallies) {
  StTruthPage truth;
  if (auto r = StReadTruth(std::string(ORVANTA_TEST_DATA) + "/" + name + ".txt", truth); !r) return r;
  BspScore score;
  if (!score.ok) return testing::AssertionFailure() << "no score";
  if (auto r = score.Recognize(name); !r) return r;
  int malformed = 0;
  const std::vector<BspStem> stems = score.Stems(&malformed);
  if (malformed) return testing::AssertionFailure() << malformed << " malformed beam records on " << name;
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
