// The page localizer set up from engraved pages (the staff finding's fixtures): one stave per
// staff with its system links, the engraved staff height and the page's rotation as its slope.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recognition/page/tests/engraved_score_page.h"
#include "recognition/symbols/page_localizer.h"
#include "recognition/symbols/recognition_context.h"

namespace {

std::string PageFixture(const char* name) {
  std::string dir = ORVANTA_TEST_DATA;
  dir.replace(dir.rfind("symbols/tests/data"), std::string("symbols/tests/data").size(), "page/tests/data");
  return dir + "/" + name + ".tif";
}

TEST(LocalizerEngraved, OneStavePerStaffWithLinksHeightAndSlope) {
  const struct {
    const char* name;
    std::vector<int> systems;  // staves per system
    double slope;              // tangent of the clockwise rotation
  } pages[] = {{"piano", {2, 2, 2}, 0.0}, {"choir", {4, 4}, 0.0}, {"piano_rotated_cw", {2, 2, 2}, 0.017455}};
  constexpr int kEngravedHeight = 83;  // 199 - 116 on the clean pages
  for (const auto& p : pages) {
    SCOPED_TRACE(p.name);
    RecognitionContext session;
    CPageLocalizer& loc = session.Localizer();
    EngravedScorePage score;
    ASSERT_TRUE(score.Load(PageFixture(p.name)));
    const RecognitionPage& page = score.page;
    ScoreHeader* h = score.h;
    HandBarlinesToLocalizer(loc, page);
    SetUpLocalizerStaves(loc, page);
    LocSetStaveLinks(loc, h, 0);
    int stave = 0;
    for (int n : p.systems) {
      for (int k = 0; k < n; ++k, ++stave) {
        SCOPED_TRACE(stave);
        ASSERT_LT(stave, loc.CountStaves());
        const CLocalizerBase& params = loc.GetStave(stave)->params;
        EXPECT_EQ(params.setUp, 1);
        EXPECT_NEAR(params.H(), kEngravedHeight, 1);
        EXPECT_NEAR(params.slope, p.slope, 0.0015);
        EXPECT_EQ(loc.GetStaveLinks(stave)[0], k + 1 < n ? 1 : 0) << "below";
        EXPECT_EQ(loc.GetStaveLinks(stave)[1], k > 0 ? 1 : 0) << "above";
      }
    }
    EXPECT_EQ(loc.CountStaves(), stave);
    // The barline list is sorted by stave, then by left edge, and names only the page's staves.
    const CSymbolList& bars = loc.barlineList;
    EXPECT_GT(bars.GetCount(), 2 * stave);
    for (int i = 1; i < bars.GetCount(); ++i) {
      const SymbolItem& a = *bars.GetItem(i - 1);
      const SymbolItem& b = *bars.GetItem(i);
      ASSERT_TRUE(a.stave < b.stave || (a.stave == b.stave && a.rect.left <= b.rect.left)) << i;
    }
    EXPECT_LT(bars.GetItem(bars.GetCount() - 1)->stave, stave);
  }
}

}  // namespace
