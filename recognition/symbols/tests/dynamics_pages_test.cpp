// The region driver with the mark candidate on engraved pages at three staff sizes: the nine
// dynamics below and above single staves and between the staves of a grand staff
// (make_dynamics_pages.sh). The marks found per kind are held at what was measured.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "image/tiff_page.h"
#include "recognition/page/page_setup.h"
#include "recognition/page/staff_list.h"
#include "recognition/symbols/mark_lists.h"
#include "recognition/symbols/page_localizer.h"
#include "recognition/symbols/region_driver.h"
#include "recognition/symbols/recognition_context.h"
#include "recognition/symbols/tests/engraved_page.h"

namespace {

struct DpTruth {
  std::string text;
  double l, t, r, b;
};

const char* const kDpNames[] = {"pp", "p", "mp", "fp", "mf", "f", "ff", "sfz", "sf"};

using DpTally = EngravedTally;

testing::AssertionResult DpRun(const std::string& name, std::map<std::string, DpTally>& tallies, int& falses) {
  std::ifstream in(std::string(ORVANTA_TEST_DATA) + "/" + name + ".txt");
  if (!in) return testing::AssertionFailure() << "no truth for " << name;
  std::vector<DpTruth> truth;
  std::string word;
  while (in >> word) {
    DpTruth t;
    in >> t.text >> t.l >> t.t >> t.r >> t.b;
    if (word != "dynamic" || in.fail()) return testing::AssertionFailure() << "bad truth in " << name;
    truth.push_back(t);
  }
  TiffPage image;
  RecognitionPage page;
  if (testing::AssertionResult loaded = LoadEngravedPage(name, image, page); !loaded) return loaded;
  RecognitionContext session;
  CPageLocalizer& loc = session.Localizer();
  if (RunRegionDriver(loc, page) != 1) return testing::AssertionFailure() << "the driver failed on " << name;
  std::vector<bool> matched(truth.size(), false);
  for (int m = 0; m < 9; ++m) {
    const CMarkList& list = loc.markLists.Dynamics(static_cast<DynamicMark>(m));
    for (int i = 0; i < list.GetCount(); ++i) {
      const RECT& r = list.GetItem(i)->rect;
      const double cx = (r.left + r.right) / 2.0, cy = (r.top + r.bottom) / 2.0;
      bool hit = false;
      for (size_t k = 0; k < truth.size(); ++k) {
        const DpTruth& t = truth[k];
        if (matched[k] || cx < t.l - 4 || cx > t.r + 4 || cy < t.t - 4 || cy > t.b + 4) continue;
        matched[k] = hit = true;
        if (t.text == kDpNames[m])
          ++tallies[t.text].found;
        else
          ++tallies[t.text].confused[kDpNames[m]];
        break;
      }
      falses += !hit;
    }
  }
  for (size_t k = 0; k < truth.size(); ++k)
    if (!matched[k]) ++tallies[truth[k].text].missed;
  return testing::AssertionSuccess();
}

TEST(DynamicsPages, TheMarksFoundOnEngravedPagesHoldTheirRates) {
  // Found per mark over the three sizes (of 9 each: 3 sizes x below, above, between), one under
  // what was measured (9 each, f 8). The references were set for another music font: sfz is
  // never found and sf goes to the sfz and p lists.
  const std::map<std::string, int> kAtLeast = {
      {"pp", 8}, {"p", 8}, {"mp", 8}, {"fp", 8}, {"mf", 8}, {"f", 7}, {"ff", 8}, {"sfz", 0}, {"sf", 0},
  };
  constexpr int kFalsesAtMost = 2;  // measured: none
  std::map<std::string, DpTally> tallies;
  int falses = 0;
  for (const char* name : {"dynamics_16", "dynamics_20", "dynamics_26"}) ASSERT_TRUE(DpRun(name, tallies, falses));
  ExpectEngravedRates(tallies, kAtLeast, falses, kFalsesAtMost);
}

}  // namespace
