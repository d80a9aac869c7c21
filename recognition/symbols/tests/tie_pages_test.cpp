// Ties and slurs on engraved pages at three staff sizes (make_tie_pages.sh): ties between single
// notes, in chords, across barlines and a system break; slurs above and below beamed and unbeamed
// groups, a phrasing slur over three bars, a tie and a slur on the same notes. A find matches a
// truth curve when their x-ranges overlap by half their union and their rows meet; it counts for
// its kind when the detector gave the truth's kind. The rates are held just under what was measured.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "app/settings/settings_records.h"
#include "image/tiff_page.h"
#include "recognition/page/staff_list.h"
#include "recognition/symbols/line_localizer.h"
#include "recognition/symbols/page_localizer.h"
#include "recognition/symbols/tests/engraved_page.h"

namespace {

struct TpCurve {
  std::string kind;
  double l, t, r, b;
};

bool TpMatches(const RECT& found, const TpCurve& c) {
  const double common = std::min<double>(found.right, c.r) - std::max<double>(found.left, c.l);
  const double both = std::max<double>(found.right, c.r) - std::min<double>(found.left, c.l);
  return both > 0 && common / both >= 0.5 && found.top <= c.b + 3 && c.t - 3 <= found.bottom;
}

struct TpTally {
  int truth = 0, found = 0, kindRight = 0, finds = 0, findsMatched = 0;
};

testing::AssertionResult TpRun(const std::string& name, std::map<std::string, TpTally>& tallies) {
  std::ifstream in(std::string(ORVANTA_TEST_DATA) + "/" + name + ".txt");
  if (!in) return testing::AssertionFailure() << "no truth for " << name;
  std::vector<TpCurve> truth;
  for (std::string line; std::getline(in, line);) {
    TpCurve c;
    int dir = 0;
    char kind[8] = {};
    if (std::sscanf(line.c_str(), "%7s %lf %lf %lf %lf %d", kind, &c.l, &c.t, &c.r, &c.b, &dir) == 6 &&
        (std::string(kind) == "tie" || std::string(kind) == "slur")) {
      c.kind = kind;
      truth.push_back(c);
      ++tallies[c.kind].truth;
    }
  }
  TiffPage image;
  RecognitionPage page;
  if (testing::AssertionResult loaded = LoadEngravedPage(name, image, page); !loaded) return loaded;
  thePageLocalizer.Reset();
  SetUpLocalizerStaves(page);
  EngravedBuffers buffers(image.width, image.height);
  const uint16_t saved = theScoreDocumentSettings.recognitionFlags;
  theScoreDocumentSettings.recognitionFlags = line_option::kTriplets;
  CLineLocalizer& lines = thePageLocalizer.lineLocalizer;
  lines.Locate(nullptr, page, *page.staffList, &buffers.table);
  theScoreDocumentSettings.recognitionFlags = saved;

  std::vector<bool> matched(truth.size(), false);
  for (const auto& c : lines.curves) {
    if (!c->IsCurve()) continue;
    const std::string kind = c->kind == line_kind::kTie ? "tie" : "slur";
    ++tallies[kind].finds;
    for (size_t k = 0; k < truth.size(); ++k) {
      if (!TpMatches(c->extent, truth[k])) continue;
      ++tallies[kind].findsMatched;  // a second find of one curve is no false one
      if (!matched[k]) {
        matched[k] = true;
        ++tallies[truth[k].kind].found;
        tallies[truth[k].kind].kindRight += truth[k].kind == kind;
      }
      break;
    }
  }
  thePageLocalizer.Reset();
  return testing::AssertionSuccess();
}

TEST(TiePages, TiesAndSlursOnEngravedPagesHoldTheirRates) {
  std::map<std::string, TpTally> tallies;
  for (const char* size : {"16", "20", "26"}) {
    SCOPED_TRACE(size);
    ASSERT_TRUE(TpRun(std::string("ties_") + size, tallies));
  }
  // Held one under the measured figures over the 3 pages: ties 17 of 30 found, all as ties; slurs 13
  // of 27 found, 5 as slurs (a slur whose ends stand level is detected as a tie; the score side's
  // placement decides); of 34 tie finds 25 and of 8 slur finds 5 match a curve.
  struct Held {
    int found, kindRight, findsMatched, finds;
  };
  const std::map<std::string, Held> kAtLeast = {{"tie", {16, 16, 24, 34}}, {"slur", {12, 4, 4, 8}}};
  for (const auto& [kind, t] : tallies) {
    std::printf("%-5s truth %d found %d (%d of its kind); finds %d, %d of them matching\n", kind.c_str(), t.truth,
                t.found, t.kindRight, t.finds, t.findsMatched);
    const Held& held = kAtLeast.at(kind);
    EXPECT_GE(t.found, held.found) << kind;
    EXPECT_GE(t.kindRight, held.kindRight) << kind;
    EXPECT_GE(t.findsMatched, held.findsMatched) << kind;
    EXPECT_LE(t.finds - t.findsMatched, held.finds - held.findsMatched + 1) << kind << ": false finds";
  }
}

}  // namespace
