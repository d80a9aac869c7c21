// The line localizer on engraved pages at three staff sizes: hairpins below and above a staff,
// triplet brackets, and first and second endings (make_line_pages.sh). A find matches a truth box
// of its kind at an overlap (intersection over union) of 0.5 or more; the rates are held at what
// was measured.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "settings/settings_records.h"
#include "image/tiff_page.h"
#include "recognition/page/staff_list.h"
#include "recognition/symbols/line_localizer.h"
#include "recognition/symbols/page_localizer.h"
#include "recognition/symbols/recognition_context.h"
#include "recognition/symbols/tests/engraved_page.h"

namespace {

struct LpTruth {
  std::string kind;
  double l, t, r, b;
};

double LpOverlap(const RECT& a, const LpTruth& b) {
  const double w = std::min<double>(a.right, b.r) - std::max<double>(a.left, b.l);
  const double h = std::min<double>(a.bottom, b.b) - std::max<double>(a.top, b.t);
  if (w <= 0 || h <= 0) return 0.0;
  const double both = w * h;
  return both / (double(a.right - a.left) * (a.bottom - a.top) + (b.r - b.l) * (b.b - b.t) - both);
}

testing::AssertionResult LpRun(const std::string& name, std::map<std::string, EngravedTally>& tallies, int& falses) {
  std::ifstream in(std::string(ORVANTA_TEST_DATA) + "/" + name + ".txt");
  if (!in) return testing::AssertionFailure() << "no truth for " << name;
  std::vector<LpTruth> truth;
  for (LpTruth t; in >> t.kind >> t.l >> t.t >> t.r >> t.b;)
    if (t.kind != "tuplet_number" && t.kind != "barline" && t.kind != "volta_hook") truth.push_back(t);
  TiffPage image;
  RecognitionPage page;
  if (testing::AssertionResult loaded = LoadEngravedPage(name, image, page); !loaded) return loaded;
  RecognitionContext session;
  session.options.flags = recognition_flag::kEndings | recognition_flag::kTriplets;
  SetUpLocalizerStaves(session.Localizer(), page);
  EngravedBuffers buffers(image.width, image.height);
  CLineLocalizer& lines = session.Localizer().lineLocalizer;
  lines.Locate(nullptr, page, *page.staffList, &buffers.table);

  std::vector<bool> matched(truth.size(), false);
  auto match = [&](const RECT& box, const std::string& kind) {
    bool hit = false;
    for (size_t k = 0; k < truth.size(); ++k) {
      if (truth[k].kind != kind || LpOverlap(box, truth[k]) < 0.5) continue;
      hit = true;  // a second find of a matched symbol is no false one
      if (!matched[k]) ++tallies[kind].found;
      matched[k] = true;
      break;
    }
    falses += !hit;
  };
  for (const auto& c : lines.curves)
    if (c->IsHairpin()) match(c->box, c->kind == line_kind::kCrescendo ? "crescendo" : "decrescendo");
  for (const auto& t : lines.tuplets)
    if (t->Complete()) match(t->box, "tuplet_bracket");
  for (const auto& v : lines.voltas) match(v->box, "volta");
  for (size_t k = 0; k < truth.size(); ++k)
    if (!matched[k]) ++tallies[truth[k].kind].missed;
  return testing::AssertionSuccess();
}

TEST(LinePages, HairpinsBracketsAndEndingsOnEngravedPagesHoldTheirRates) {
  // Of 12 each (3 sizes x 4), one under what was measured (crescendo 11, decrescendo 9, tuplet
  // bracket 12, volta 12, no false find).
  const std::map<std::string, int> kAtLeast = {
      {"crescendo", 10}, {"decrescendo", 8}, {"tuplet_bracket", 11}, {"volta", 11},
  };
  std::map<std::string, EngravedTally> tallies;
  int falses = 0;
  for (const char* size : {"16", "20", "26"}) {
    SCOPED_TRACE(size);
    ASSERT_TRUE(LpRun(std::string("lines_") + size, tallies, falses));
  }
  ExpectEngravedRates(tallies, kAtLeast, falses, 1);
}

}  // namespace
