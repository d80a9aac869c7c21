// The bar-region analyser: drawn strokes at the edges of its rules, its found list's order and
// limit, and the stem candidates of engraved pages against their truth (make_stem_pages.sh,
// make_bar_scan_pages.sh).
#include <gtest/gtest.h>

#include "recognition/symbols/tests/engraved_page.h"

#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "image/tiff_page.h"
#include "recognition/page/page_setup.h"
#include "recognition/symbols/bar_region_analyser.h"
#include "recognition/symbols/bar_scans.h"
#include "recognition/symbols/page_localizer.h"
#include "recognition/symbols/recognition_context.h"
#include "recognition/symbols/tests/bar_scan_staff.h"
#include "recognition/symbols/tests/symbol_scene.h"

namespace {

// One bar over a 400 x 500 page whose staff lies at rows 200..280 (S 20, K 10: rise threshold 8,
// gap bridge 6, widest stroke 5); `neighbours` adds staves at rows 20 and 380 to the context.
struct BatScene {
  explicit BatScene(bool neighbours = false) : scene(400, 500, 20, 200, 2) {
    if (neighbours) {
      previous = LevelTestStaff(0, 399, 20);
      next = LevelTestStaff(0, 399, 380);
    }
  }
  // The rectangles found in the one bar.
  std::vector<ShortRect> Run(const CSymbolList* leftovers = nullptr) {
    // The list is also empty when encoding or setting up the bar regions fails. Otherwise it holds
    // copies taken after RemoveContained, so a stroke lying inside another's rectangle is not in
    // it.
    std::vector<ShortRect> out;
    if (!scene.Encode()) return out;
    const StaffContext context{&scene.page, previous.spacing ? &previous : nullptr, &current,
                               next.spacing ? &next : nullptr};
    BarlineEntry entries[2] = {};
    LinePoints points;
    BarRegions regions;
    if (!GetBarRegions(1, context, points, regions, BarRow{entries, 1, 1})) return out;
    analyser->SetKnownAreas(leftovers, nullptr);
    analyser->Run(context, scene.table, regions);
    analyser->RemoveContained();
    for (int i = 0; i < analyser->FoundCount(); ++i) out.push_back(analyser->Found(i));
    return out;
  }
  SymbolScene scene;
  StaffRecord previous, current = LevelTestStaff(0, 399, 200), next;
  std::unique_ptr<CBarRegionAnalyser> analyser = std::make_unique<CBarRegionAnalyser>();
};

TEST(BarRegionAnalyser, StrokesAtTheEdgesOfItsRules) {
  // gapAt is the first blank row and gap the number of blank rows; gap 0 means an unbroken stroke.
  // Bottoms are exclusive: 100 to 107 is 7 rows, one short of the rise threshold of 0.4 * 20 = 8.
  // A gap of 6 blanks rows 170..175 and is bridged, since 0.3 * 20 = 6, while 7 leaves two
  // strokes, rows 120..169 and 177..259. Both breaks lie above the staff's first line at row 200,
  // so no staff line can fill them.
  struct Case {
    const char* name;
    int x, width, top, bottom, gapAt, gap;
    int found;
  } cases[] = {
      {"a stem through the staff", 150, 3, 150, 270, 0, 0, 1},
      {"a stem below the staff", 150, 3, 230, 340, 0, 0, 1},
      {"tallest column below 0.4 spacing", 150, 3, 100, 107, 0, 0, 0},
      {"a break of 0.3 spacing is bridged", 150, 3, 120, 260, 170, 6, 1},
      {"one row more makes two strokes", 150, 3, 120, 260, 170, 7, 2},
      {"narrower than the widest stroke", 150, 5, 150, 270, 0, 0, 1},
      {"as wide as the widest stroke", 150, 6, 150, 270, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BatScene s;
    s.scene.image.Fill(c.x, c.top, c.x + c.width, c.gap ? c.gapAt : c.bottom);
    if (c.gap) s.scene.image.Fill(c.x, c.gapAt + c.gap, c.x + c.width, c.bottom);
    const std::vector<ShortRect> found = s.Run();
    ASSERT_EQ(static_cast<int>(found.size()), c.found);
    if (c.found == 1 && !c.gap) {
      EXPECT_EQ(found[0].left, c.x);
      EXPECT_EQ(found[0].right, c.x + c.width);
      EXPECT_EQ(found[0].top, c.top);
      EXPECT_EQ(found[0].bottom, c.bottom);
    }
  }
}

TEST(BarRegionAnalyser, TieBetweenTwoStavesGoesToTheCurrentOne) {
  // Staves at rows 200..280 and 380..460: a stroke 30 rows from each belongs to the current one;
  // one row nearer the next staff it does not.
  for (int shift : {0, 1}) {
    SCOPED_TRACE(shift);
    BatScene s(true);
    // Unshifted, the stroke starts 310 - 280 = 30 rows under the current staff and ends 380 - 350
    // = 30 rows above the next, and the tie keeps it here. Shifted, the distances are 31 and 29,
    // so this run has to report nothing.
    s.scene.image.Fill(150, 310 + shift, 153, 350 + shift);
    EXPECT_EQ(static_cast<int>(s.Run().size()), shift ? 0 : 1);
  }
}

TEST(BarRegionAnalyser, LeftoverAreasRefuseOrCutStrokes) {
  CPlainSymbolList leftovers;
  leftovers.AppendItem(-1, RECT{140, 150, 170, 190});
  {
    BatScene s;
    s.scene.image.Fill(150, 155, 153, 185);  // inside the area
    EXPECT_TRUE(s.Run(&leftovers).empty());
  }
  {
    BatScene s;
    s.scene.image.Fill(150, 110, 153, 180);  // enters it from above
    const std::vector<ShortRect> found = s.Run(&leftovers);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].top, 110);
    EXPECT_EQ(found[0].bottom, 150) << "cut at the area's top";
  }
}

TEST(BarRegionAnalyser, FoundListMergesOrdersAndStopsAtAThousand) {
  auto analyser = std::make_unique<CBarRegionAnalyser>();
  // Same columns, ends far apart: one rectangle covering both.
  ASSERT_TRUE(analyser->AddFound(ShortRect{10, 100, 12, 200}));
  // AddFound answers true for a merge as well, so it is the count that tells no second entry was
  // made.
  ASSERT_TRUE(analyser->AddFound(ShortRect{11, 150, 12, 300}));
  ASSERT_EQ(analyser->FoundCount(), 1);
  EXPECT_EQ(analyser->Found(0).top, 100);
  EXPECT_EQ(analyser->Found(0).bottom, 300);
  // Falling left, then falling top; a nested rectangle goes in RemoveContained.
  ASSERT_TRUE(analyser->AddFound(ShortRect{40, 10, 42, 50}));
  ASSERT_TRUE(analyser->AddFound(ShortRect{40, 60, 42, 90}));
  // This one overlaps both strokes at left 40 but is merged with neither. It holds the stroke of
  // rows 10..50 entirely, so RemoveContained drops that one, while the stroke reaching row 90
  // sticks out below its bottom of 80 and stays.
  ASSERT_TRUE(analyser->AddFound(ShortRect{38, 0, 46, 80}));
  const int lefts[] = {40, 40, 38, 10}, tops[] = {60, 10, 0, 100};
  ASSERT_EQ(analyser->FoundCount(), 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(analyser->Found(i).left, lefts[i]) << i;
    EXPECT_EQ(analyser->Found(i).top, tops[i]) << i;
  }
  analyser->RemoveContained();
  ASSERT_EQ(analyser->FoundCount(), 3);
  EXPECT_EQ(analyser->Found(1).left, 38) << "the rectangle inside its neighbour went";

  analyser->Reset();
  // Strokes 2 wide stand 10 columns apart so that none merge and each takes a slot of its own.
  // Their lefts rise while the list is kept falling, so the first one added ends up last.
  for (int i = 0; i < CBarRegionAnalyser::kMaxFound; ++i)
    ASSERT_TRUE(analyser->AddFound(ShortRect{I16(10 * i), 0, I16(10 * i + 2), 40}));
  EXPECT_FALSE(analyser->AddFound(ShortRect{I16(-20), 0, I16(-18), 40})) << "the 1001st stroke";
  EXPECT_EQ(analyser->FoundCount(), CBarRegionAnalyser::kMaxFound);
  // The refused left of -20 would have sorted behind 0, so finding 0 in the last slot shows that
  // the full list was left as it was.
  EXPECT_EQ(analyser->Found(CBarRegionAnalyser::kMaxFound - 1).left, 0);
}

struct BatTruthStem {
  double l, t, r, b;
};

// Every staff of the page scanned as the symbol driver does; the candidates of all staves.
testing::AssertionResult BatScanPage(const std::string& name, std::vector<BatTruthStem>& truth,
                                     std::vector<ShortRect>& found, std::vector<int>& onBarline) {
  std::ifstream in(std::string(ORVANTA_TEST_DATA) + "/" + name + ".txt");
  for (std::string line; std::getline(in, line);) {
    std::istringstream s(line);
    std::string what, id;
    BatTruthStem t{};
    // Lines with another keyword, or without four numbers after the id, are skipped. A file that
    // cannot be opened yields no lines at all and is reported through the empty truth below.
    if (s >> what >> id >> t.l >> t.t >> t.r >> t.b && what == "stem") truth.push_back(t);
  }
  if (truth.empty()) return testing::AssertionFailure() << "no truth for " << name;
  TiffPage image;
  RecognitionPage page;
  if (testing::AssertionResult loaded = LoadEngravedPage(name, image, page); !loaded) return loaded;
  std::vector<int16_t> store(size_t(kTrBufCount) * 8192);
  TrBufTable table;
  // The table points straight into `store`, which therefore has to stay alive and must not be
  // resized while the staves are scanned.
  for (int i = 0; i < kTrBufCount; ++i) table.buffers[i] = store.data() + size_t(i) * 8192;
  table.length = 8192;
  RecognitionContext context;
  CPageLocalizer& loc = context.Localizer();
  SetUpLocalizerStaves(loc, page);
  for (int j = 0; j < page.staffList->count; ++j) {
    BarRegions regions;
    ScanStaffBars(loc, page, j, table, regions);
    // The localizer has a single analyser for all staves, so a stave's candidates are copied out
    // before the next ScanStaffBars.
    const CBarRegionAnalyser& a = loc.barRegionAnalyser;
    const BarlineEntry* row = page.barlines.bars->row(j);
    for (int i = 0; i < a.FoundCount(); ++i) {
      const ShortRect& f = a.Found(i);
      found.push_back(f);
      // The columns have to share more than an edge: a candidate at 100..103 beside a barline at
      // 103..106 is not counted, since 103 < 103 fails. Entry 0 of the row is not compared.
      for (int k = 1; k < BarlineArray::Count(row); ++k)
        if (f.left < row[k].right && row[k].left < f.right) onBarline.push_back(f.left);
    }
    if (loc.GetStave(j)->StemCount() != a.FoundCount())
      return testing::AssertionFailure() << "stave " << j << " set up " << loc.GetStave(j)->StemCount()
                                         << " stems of " << a.FoundCount() << " candidates";
  }
  return testing::AssertionSuccess();
}

TEST(BarRegionAnalyser, EngravedStemsAreCandidatesOfTheirStaves) {
  // Recall and x error as reached (recorded when the analyser was built): stems found among the
  // candidates (vertical overlap, both edges within 3 px) and those within 1 px of LilyPond's
  // float edges.
  struct Case {
    const char* page;
    // `stems` has to equal the truth file's count, while `found` and `within1` are lower bounds,
    // so better results pass as well.
    int stems, found, within1;
  } cases[] = {
      {"bar_scans_20", 52, 52, 52},
      {"stem_kinds_14", 122, 122, 120},
      {"stem_kinds_20", 122, 122, 121},
      {"stem_kinds_26", 122, 122, 121},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    std::vector<BatTruthStem> truth;
    std::vector<ShortRect> found;
    std::vector<int> onBarline;
    ASSERT_TRUE(BatScanPage(c.page, truth, found, onBarline));
    ASSERT_EQ(static_cast<int>(truth.size()), c.stems);
    int hits = 0, within1 = 0;
    std::vector<bool> used(found.size());
    for (const BatTruthStem& t : truth) {
      double best = 1e9;
      size_t at = 0;
      for (size_t i = 0; i < found.size(); ++i) {
        const ShortRect& f = found[i];
        // The candidates of all staves are in one list, so the shared rows are what keeps a stem
        // from matching a stroke in the same columns of another staff.
        if (f.top >= t.b || f.bottom <= t.t) continue;
        // The worse of the two edges counts: for a stem at 100.4..102.6 a candidate at 100..103 is
        // 0.4 off, while one at 100..106 is 3.4 off and fails the limit of 3.
        const double e = std::max(std::abs(f.left - t.l), std::abs(f.right - t.r));
        if (e < best) best = e, at = i;
      }
      // best is still 1e9 when no candidate shares rows with the stem, so such a stem is passed
      // over here too.
      if (best > 3) continue;
      ++hits;
      within1 += best <= 1.0;
      used[at] = true;
    }
    EXPECT_GE(hits, c.found);
    EXPECT_GE(within1, c.within1);
    int others = 0;
    for (size_t i = 0; i < found.size(); ++i) others += !used[i];
    std::printf("%s: %d of %d stems, %d within 1 px, %d other candidates\n", c.page, hits, c.stems, within1, others);
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(onBarline.empty()) << "a candidate at " << onBarline.front() << " lies on a barline of its staff";
  }
}

}  // namespace
