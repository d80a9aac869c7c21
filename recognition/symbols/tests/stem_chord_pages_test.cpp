// The page's stem passes on engraved piano pages at three staff sizes, and on the same cases drawn
// in the program's font, the stems given from the pages' truth (make_stem_chord_pages.sh,
// make_font_stem_pages.sh): heads with their positions, kinds, accidentals and dots
// and the stems' directions after the splits, pairs, the cross-stave pass and validation; and the
// beam groups the beam list ends with (which stems share a beam, and the beams at each). The
// figures found, missed and false per kind and size are held at those of the rate files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "recognition/page/recognition_page.h"
#include "recognition/page/staff_list.h"
#include "recognition/symbols/loc_exc.h"
#include "recognition/symbols/loc_stem.h"
#include "recognition/symbols/page_localizer.h"
#include "recognition/symbols/recognition_context.h"
#include "recognition/symbols/solid_blob.h"
#include "recognition/symbols/stem_passes.h"
#include "recognition/symbols/stem_stave_passes.h"
#include "recognition/symbols/tests/engraved_page.h"
#include "recognition/symbols/tests/stem_truth.h"

namespace {

int CpLong(double v) { return static_cast<int>(std::lround(v)); }

using CpStemRef = std::pair<int, int>;  // stave, index

// The stave whose staff band lies nearest the stem's middle.
int CpNearestStave(const StaffList& list, const StTruthStem& t) {
  int best = -1, bestDistance = 0;
  const int middle = CpLong((t.t + t.b) / 2);
  for (int i = 0; i < list.count; ++i) {
    int32_t lines[6] = {CpLong(t.l)};
    GetStaffLinesAt(lines, list.staves[i]);
    const int d = middle < lines[1] ? lines[1] - middle : middle > lines[5] ? middle - lines[5] : 0;
    if (best < 0 || d < bestDistance) {
      best = i;
      bestDistance = d;
    }
  }
  return best;
}

// The surviving stem of the stave on the truth stem's line with the longest vertical overlap.
int CpMatch(CLocStave& stave, const StTruthStem& t) {
  int best = -1, bestOverlap = 0;
  const int x = CpLong((t.l + t.r) / 2), near = std::max(3, stave.params.S() / 4);
  for (int i = 0; i < stave.StemCount(); ++i) {
    const CLocStem& s = stave.GetStem(i);
    if (std::abs((s.stem.left + s.stem.right) / 2 - x) > near) continue;
    const int overlap = std::min<int>(s.stem.bottom, CpLong(t.b)) - std::max<int>(s.stem.top, CpLong(t.t));
    if (overlap > bestOverlap) {
      best = i;
      bestOverlap = overlap;
    }
  }
  return best;
}

int CpBeamsAt(const CLocStem& s) {
  int n = 0;
  for (const CBeamStack& k : s.beamStacks) n = std::max({n, static_cast<int>(k.leftCount), static_cast<int>(k.rightCount)});
  return n;
}

void CpTallyGroups(CPageLocalizer& loc, const StTruthPage& truth, const std::map<int, CpStemRef>& matched,
                   StTallies& tallies) {
  std::map<int, std::vector<const StTruthStem*>> groups;
  for (const StTruthStem& t : truth.stems)
    if (t.group >= 0) groups[t.group].push_back(&t);
  if (groups.empty()) return;
  const CBeamList& list = loc.beamList;
  std::vector<bool> used(static_cast<size_t>(list.Count()), false);
  StTally& members = tallies["beam_members"];
  StTally& exact = tallies["beam_groups"];
  for (const auto& [id, stems] : groups) {
    std::set<CpStemRef> want;
    for (const StTruthStem* t : stems)
      if (const auto m = matched.find(t->id); m != matched.end()) want.insert(m->second);
    int record = -1;
    for (int r = 0; want.size() == stems.size() && r < list.Count() && record < 0; ++r) {
      const CBeamRecord& b = list.Record(r);
      std::set<CpStemRef> got;
      for (int k = 0; k < b.linkCount; ++k) got.insert({b.links[k].stave, b.links[k].stem});
      if (got == want) record = r;
    }
    if (record < 0) {
      ++members.missed;
      ++exact.missed;
      continue;
    }
    used[static_cast<size_t>(record)] = true;
    ++members.found;
    bool counts = true;
    for (const StTruthStem* t : stems) {
      const CpStemRef at = matched.at(t->id);
      counts = counts && CpBeamsAt(*loc.GetStem(at.first, at.second)) == t->groupBeams;
    }
    ++(counts ? exact.found : exact.missed);
  }
  const int falses = static_cast<int>(std::count(used.begin(), used.end(), false));
  members.falses += falses;
  exact.falses += falses;
}

// The passes measured: the stave passes of the page, or the localizer's stem passes and clean-up.
bool g_cpLocalizerPasses = false;

class CpPassStages : public LocalizerStages {
 public:
  explicit CpPassStages(CPageLocalizer& loc) : loc_(loc) {}
  void RunStemPass(StemPass pass, const RecognitionPage& page) override {
    RunLocalizerStemPass(loc_, pass, page, 0);
  }

 private:
  CPageLocalizer& loc_;
};

void CpRunPasses(const RecognitionPage& page, RecognitionContext& session) {
  CPageLocalizer& loc = session.Localizer();
  if (!g_cpLocalizerPasses) {
    RunPageStemPasses(page, loc, 0);
    return;
  }
  LocalizerStages* before = &session.Stages();
  CpPassStages stages(loc);
  session.SetStages(&stages);
  LocRunStemPasses(loc, page);
  LocCleanUpStems(loc, page);
  session.SetStages(before);
}

testing::AssertionResult CpMeasurePage(const std::string& name, StTallies& tallies) {
  StTruthPage truth;
  if (auto r = StReadTruth(std::string(ORVANTA_TEST_DATA) + "/" + name + ".txt", truth); !r) return r;
  TiffPage image;
  RecognitionPage page;
  if (auto r = LoadEngravedPage(name, image, page); !r) return r;
  const StaffList& list = *page.staffList;
  std::vector<int16_t> store(kTrBufCount * 4096);
  TrBufTable table;
  for (int i = 0; i < kTrBufCount; ++i) table.buffers[i] = store.data() + i * 4096;
  table.length = 4096;
  RecognitionContext session;
  LocalizerStages none;  // the passes measured alone
  session.SetStages(&none);
  CPageLocalizer& loc = session.Localizer();
  for (int i = 0; i < list.count; ++i) {
    const StaffRecord& staff = list.staves[i];
    int w1 = 0, w2 = 0;
    InitialHeadWidths(staff.sample(0)[5] - staff.sample(0)[1], &w1, &w2);
    CLocStave& stave = *loc.GetStave(i);
    stave.params.Setup(staff, image.width, image.height, w1, w2);
    stave.params.trBufs = &table;
  }
  // Set up right to left, as the bar scans hand the stems over.
  std::vector<const StTruthStem*> order;
  for (const StTruthStem& t : truth.stems) order.push_back(&t);
  std::sort(order.begin(), order.end(), [](const StTruthStem* a, const StTruthStem* b) { return a->l > b->l; });
  std::map<int, int> staveOf;
  for (const StTruthStem* t : order) {
    const int s = CpNearestStave(list, *t);
    if (s < 0) return testing::AssertionFailure() << "stem " << t->id << " on no staff";
    staveOf[t->id] = s;
    // As the bar scans propose it: the ink run of the stem's middle column.
    int top = CpLong(t->t), bottom = CpLong(t->b), s0 = 0, e0 = 0;
    if (ColumnRunAt(page, CpLong((t->l + t->r) / 2 - 0.5), (top + bottom) / 2, s0, e0)) {
      top = std::min(top, s0);
      bottom = std::max(bottom, e0);
    }
    const int16_t c[5] = {1, I16(CpLong(t->l)), I16(top), I16(CpLong(t->r)), I16(bottom)};
    try {
      loc.GetStave(s)->SetUp(page, table, c, 5);
    } catch (const CLocExc&) {
    }
  }
  CpRunPasses(page, session);

  std::map<int, CpStemRef> matched;
  std::map<CpStemRef, std::vector<const StTruthStem*>> claims;
  for (const StTruthStem& t : truth.stems) {
    const int s = staveOf[t.id];
    const int i = CpMatch(*loc.GetStave(s), t);
    StTally& found = tallies["stems"];
    if (i < 0) {
      ++found.missed;
      ++tallies["direction"].missed;
      continue;
    }
    ++found.found;
    matched[t.id] = {s, i};
    claims[{s, i}].push_back(&t);
    const CLocStem& stem = *loc.GetStem(s, i);
    ++((stem.direction == 0) == (t.dir > 0) ? tallies["direction"].found : tallies["direction"].falses);
  }
  for (int s = 0; s < loc.CountStaves(); ++s)
    for (int i = 0; i < loc.GetStave(s)->StemCount(); ++i) {
      const auto c = claims.find({s, i});
      const CLocStem& stem = *loc.GetStem(s, i);
      if (c == claims.end()) {
        ++tallies["stems"].falses;
        tallies["heads"].falses += stem.noteCount;
        continue;
      }
      // The truth heads of the stems on this line against its notes, each note taken once.
      std::vector<bool> taken(static_cast<size_t>(stem.noteCount), false);
      bool dotted = false;
      for (const StTruthStem* t : c->second) {
        for (const StTruthMark& d : truth.dots) dotted = dotted || d.stem == t->id;
        for (const StTruthMark& h : truth.heads) {
          if (h.stem != t->id) continue;
          int at = -1;
          for (int j = 0; j < stem.noteCount && at < 0; ++j)
            if (!taken[static_cast<size_t>(j)] && stem.notes[j].position == h.pos + 132) at = j;
          const StTruthMark* sign = nullptr;
          for (const StTruthMark& a : truth.accidentals)
            if (a.stem == t->id && a.pos == h.pos) sign = &a;
          if (at < 0) {
            ++tallies["heads"].missed;
            ++tallies["head_kind"].missed;
            if (sign) ++tallies["accidentals"].missed;
            continue;
          }
          taken[static_cast<size_t>(at)] = true;
          const CLocNote& n = stem.notes[at];
          ++tallies["heads"].found;
          ++(n.kind == (t->log >= 2 ? 1 : 0) ? tallies["head_kind"].found : tallies["head_kind"].missed);
          if (sign)
            ++(n.accidental == sign->code ? tallies["accidentals"].found : tallies["accidentals"].missed);
          else
            tallies["accidentals"].falses += n.accidental != -1;
        }
      }
      for (int j = 0; j < stem.noteCount; ++j) tallies["heads"].falses += !taken[static_cast<size_t>(j)];
      StTally& dots = tallies["dots"];
      if (dotted)
        ++(stem.dotCount == 1 ? dots.found : dots.missed);
      else
        dots.falses += stem.dotCount != 0;
    }
  for (const StTruthStem& t : truth.stems) {  // what the stems the passes lost carried is missed
    if (matched.count(t.id)) continue;
    bool dotted = false;
    for (const StTruthMark& d : truth.dots) dotted = dotted || d.stem == t.id;
    tallies["dots"].missed += dotted;
    for (const StTruthMark& h : truth.heads) {
      if (h.stem != t.id) continue;
      ++tallies["heads"].missed;
      ++tallies["head_kind"].missed;
    }
    for (const StTruthMark& a : truth.accidentals) tallies["accidentals"].missed += a.stem == t.id;
  }
  tallies["dots"];
  tallies["accidentals"];
  CpTallyGroups(loc, truth, matched, tallies);
  return testing::AssertionSuccess();
}

TEST(StemChordPages, HeadsAndBeamsOfThePagePassesHoldTheirRecordedFigures) {
  ASSERT_NO_FATAL_FAILURE(StHoldRates("stem_chord_rates.txt", "stem_chords_", CpMeasurePage));
}

// The chord pages drawn in the program's own music font (make_font_stem_pages.sh): the same kinds,
// held one under the measured figures.
TEST(StemChordPages, FontChordPagesHoldTheirRecordedFigures) {
  ASSERT_NO_FATAL_FAILURE(StHoldRates("stem_font_chord_rates.txt", "stem_font_chords_", CpMeasurePage));
}

// The same pages through the localizer's stem passes and clean-up: stems handed between the
// staves and settled at their border, merges, splits and validation.
TEST(StemChordPages, LocalizerStemPassesHoldTheirRecordedFigures) {
  struct Use {
    Use() { g_cpLocalizerPasses = true; }
    ~Use() { g_cpLocalizerPasses = false; }
  } use;
  ASSERT_NO_FATAL_FAILURE(StHoldRates("stem_pass_rates.txt", "stem_chords_", CpMeasurePage));
}

TEST(StemChordPages, BeamGroupsHoldTheirRecordedFigures) {
  ASSERT_NO_FATAL_FAILURE(StHoldRates("beam_group_rates.txt", "beam_groups_", CpMeasurePage));
}

// The heads of the tie fixture pages: a head counts when its position code gives the engraved pitch.
TEST(StemChordPages, HeadsOfTheTiePagesHoldTheirRecordedFigures) {
  ASSERT_NO_FATAL_FAILURE(StHoldRates("tie_head_rates.txt", "ties_", CpMeasurePage));
}

}  // namespace
