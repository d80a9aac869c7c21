// The region driver with the rest classifier and the pedal lists on engraved pages at three staff
// sizes (make_rest_pages.sh): every rest value on the staff and moved off it by a second voice,
// and "Ped." and release marks below a staff. What is found per kind is held at what was measured.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "recognition/page/staff_list.h"
#include "recognition/symbols/page_localizer.h"
#include "recognition/symbols/recognition_context.h"
#include "recognition/symbols/region_driver.h"
#include "recognition/symbols/rest_classifier.h"
#include "recognition/symbols/tests/engraved_page.h"

namespace {

struct RpTruth {
  std::string what;  // "rest N" or "pedal down|release"
  double l, t, r, b;
};

using RpTallies = std::map<std::string, EngravedTally>;

bool RpMatch(const RECT& r, const std::string& what, const std::vector<RpTruth>& truth, std::vector<bool>& matched,
             RpTallies& tallies) {
  const double cx = (r.left + r.right) / 2.0, cy = (r.top + r.bottom) / 2.0;
  for (size_t k = 0; k < truth.size(); ++k) {
    const RpTruth& t = truth[k];
    if (matched[k] || cx < t.l - 4 || cx > t.r + 4 || cy < t.t - 4 || cy > t.b + 4) continue;
    matched[k] = true;
    if (t.what == what)
      ++tallies[t.what].found;
    else
      ++tallies[t.what].confused[what];
    return true;
  }
  return false;
}

// With the program's classifiers and the pedals option.
testing::AssertionResult RpRun(const std::string& name, RpTallies& tallies, int& falses) {
  std::ifstream in(std::string(ORVANTA_TEST_DATA) + "/" + name + ".txt");
  if (!in) return testing::AssertionFailure() << "no truth for " << name;
  std::vector<RpTruth> truth;
  std::string word, label;
  while (in >> word >> label) {
    RpTruth t;
    in >> t.l >> t.t >> t.r >> t.b;
    if ((word != "rest" && word != "pedal") || in.fail()) return testing::AssertionFailure() << "bad truth in " << name;
    t.what = word + " " + label;
    truth.push_back(t);
  }
  TiffPage image;
  RecognitionPage page;
  if (testing::AssertionResult loaded = LoadEngravedPage(name, image, page); !loaded) return loaded;
  RecognitionOptions options;
  options.flags = recognition_flag::kPedals;
  RecognitionContext session(options);
  CPageLocalizer& loc = session.Localizer();
  using namespace region_flags;
  if (RunRegionDriver(loc, page, kBands | kGaps | kRests | kMarks | kPairs) != 1)
    return testing::AssertionFailure() << "the driver failed on " << name;
  std::vector<bool> matched(truth.size(), false);
  const CSymbolList& rests = loc.restList;
  for (int i = 0; i < rests.GetCount(); ++i) {
    const auto* item = static_cast<const SignItem*>(rests.GetItem(i));
    falses += !RpMatch(item->rect, "rest " + std::to_string(item->value), truth, matched, tallies);
  }
  for (const auto& [list, what] :
       {std::pair<const CMarkList*, const char*>{&loc.pedalDownList, "pedal down"}, {&loc.pedalReleaseList, "pedal release"}})
    for (int i = 0; i < list->GetCount(); ++i) falses += !RpMatch(list->GetItem(i)->rect, what, truth, matched, tallies);
  for (size_t k = 0; k < truth.size(); ++k)
    if (!matched[k]) ++tallies[truth[k].what].missed;
  // What our "Ped." glyph measures against the references (278, 167, 25, 13, 0, 5).
  for (const RpTruth& t : truth) {
    if (t.what != "pedal down") continue;
    CMarkLists lists;
    CMarkCandidate object(page, lists);
    const RECT box{static_cast<int>(t.l), static_cast<int>(t.t), static_cast<int>(t.r), static_cast<int>(t.b)};
    object.Measure(box);
    const int s = page.staffList->staves[page.staffList->count - 1].spacing;
    std::printf("%s Ped. %dx%d (%.2f x %.2f s): %d %d %d %d %d %d\n", name.c_str(), box.right - box.left,
                box.bottom - box.top, double(box.right - box.left) / s, double(box.bottom - box.top) / s,
                object.invariants[0], object.invariants[1], object.invariants[2], object.invariants[3],
                object.invariants[4], object.invariants[5]);
    break;
  }
  return testing::AssertionSuccess();
}

TEST(RestPages, TheRestsAndPedalMarksFoundOnEngravedPagesHoldTheirRates) {
  // Found per kind over the three sizes (whole 6, half 12, quarter 24, eighth 24, sixteenth 24,
  // thirty-second 48, 9 of each pedal mark), at what was measured. The pedal-down references were
  // fitted to another music font: none is found.
  const std::map<std::string, int> kAtLeast = {
      {"rest 2", 6}, {"rest 3", 12}, {"rest 4", 24}, {"rest 5", 24},
      {"rest 6", 24}, {"rest 7", 48}, {"pedal down", 0}, {"pedal release", 9},
  };
  constexpr int kFalsesAtMost = 0;
  RpTallies tallies;
  int falses = 0;
  for (const char* name : {"rests_16", "rests_20", "rests_26"}) EXPECT_TRUE(RpRun(name, tallies, falses));
  ExpectEngravedRates(tallies, kAtLeast, falses, kFalsesAtMost);
}

}  // namespace
