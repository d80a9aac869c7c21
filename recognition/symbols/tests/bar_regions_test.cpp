// Bar regions, stroke lists and the ledger-line finder on drawn staves.
#include <gtest/gtest.h>

#include <vector>

#include "recognition/symbols/bar_regions.h"
#include "recognition/symbols/tests/bar_scan_staff.h"
#include "recognition/symbols/tests/symbol_scene.h"

namespace {

std::vector<int16_t> BrtList() {
  std::vector<int16_t> list(kStrokeListValues + 8, 0);
  EmptyStrokeList(list.data());
  return list;
}

TEST(BarRegions, LeftAndRightEdgesOfABar) {
  RecognitionPage page;
  page.SetValues(1000, 600, 300);  // u = 4
  const StaffRecord staff = LevelTestStaff(50, 950, 200);
  const StaffContext context{&page, nullptr, &staff, nullptr};
  BarlineEntry entries[4] = {};
  entries[1] = {300, 200, 305, 280, 2};
  entries[2] = {600, 200, 606, 280, 2};
  entries[3] = {935, 200, 940, 280, 2};  // closes the staff: 939 lies within S of 950
  const BarRow row{entries, 4, 1};
  struct Case {
    int bar, signsRight, result, left, right;
  } cases[] = {
      {1, 400, 1, 54, 298},   // the first bar ignores the start signs; half a unit before the barline
      {2, 0, 1, 308, 598},    // one unit right of the barline before it
      {2, 400, 1, 404, 598},  // but never left of the start signs + one unit
      {3, 0, 1, 609, 933},
      {4, 0, 0, 0, 0},  // the previous barline closes the staff
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bar);
    BarRegions regions;
    regions.startSigns.right = I16(c.signsRight);
    LinePoints points;
    ASSERT_EQ(GetBarRegions(c.bar, context, points, regions, row), c.result);
    if (!c.result) continue;
    for (const ShortRect* r : {&regions.above, &regions.band, &regions.below}) {
      EXPECT_EQ(r->left, c.left);
      EXPECT_EQ(r->right, c.right);
    }
  }
}

TEST(BarRegions, BandsAroundTheStaffAndTheirNeighbourLimits) {
  RecognitionPage page;
  page.SetValues(1000, 500, 300);
  LinePoints points;
  BarlineEntry entries[2] = {};
  const BarRow row{entries, 1, 1};
  // Alone, near the top and the bottom: the regions stop at the page.
  {
    const StaffRecord staff = LevelTestStaff(50, 950, 100);  // H 80, C 140
    const StaffContext context{&page, nullptr, &staff, nullptr};
    BarRegions r;
    ASSERT_EQ(GetBarRegions(1, context, points, r, row), 1);
    EXPECT_EQ(r.band.top, 60);
    EXPECT_EQ(r.band.bottom, 220);
    EXPECT_EQ(r.above.top, 0) << "C - H/2 - 2H lies above the page";
    EXPECT_EQ(r.above.bottom, 100);
    EXPECT_EQ(r.below.top, 180);
    EXPECT_EQ(r.below.bottom, 340);
    const StaffRecord low = LevelTestStaff(50, 950, 380);
    const StaffContext lowContext{&page, nullptr, &low, nullptr};
    ASSERT_EQ(GetBarRegions(1, lowContext, points, r, row), 1);
    EXPECT_EQ(r.below.bottom, 500) << "the page height";
    EXPECT_EQ(r.band.bottom, 500);
  }
  // Between two staves: the neighbours pull the regions in.
  {
    const StaffRecord above = LevelTestStaff(50, 950, 20), staff = LevelTestStaff(50, 950, 200), below = LevelTestStaff(50, 950, 380);
    const StaffContext context{&page, &above, &staff, &below};
    BarRegions r;
    ASSERT_EQ(GetBarRegions(1, context, points, r, row), 1);
    EXPECT_EQ(r.above.top, 20 + 80 + 80 / 4) << "a quarter staff height below the previous bottom line";
    EXPECT_EQ(r.below.bottom, 380 - 80 / 4);
    EXPECT_LE(r.below.top, r.below.bottom);
  }
}

TEST(StrokeLists, InsertRectSortedOrdersAndRefusesTheTwoHundredFiftyFirst) {
  std::vector<int16_t> list = BrtList();
  ASSERT_EQ(InsertRectSorted(ShortRect{10, 20, 12, 40}, list.data()), 1);
  ASSERT_EQ(InsertRectSorted(ShortRect{5, 20, 7, 40}, list.data()), 1);
  ASSERT_EQ(InsertRectSorted(ShortRect{10, 20, 14, 44}, list.data()), 1);
  EXPECT_EQ(list[1], 8) << "the equal one goes before the stored one";
  const int16_t expected[] = {5, 20, 7, 40, 10, 20, 14, 44, 10, 20, 12, 40};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(list[4 + i], expected[i]) << i;

  std::vector<int16_t> full = BrtList();
  for (int i = 0; i < 250; ++i) ASSERT_EQ(InsertRectSorted(ShortRect{I16(i), 0, I16(i + 1), 9}, full.data()), 1);
  full[kStrokeListValues] = 0x5A5A;
  EXPECT_EQ(InsertRectSorted(ShortRect{0, 0, 1, 1}, full.data()), 0);
  EXPECT_EQ(full[0], kStrokeListValues);
  EXPECT_EQ(full[kStrokeListValues], 0x5A5A) << "nothing written past the list";
}

TEST(StrokeLists, FindColumnRunsAndMerge) {
  const int16_t profile[] = {0, 9, 9, 3, 12, 30, 12, 0};
  const ShortRect area{100, 0, 108, 50};
  std::vector<int16_t> list = BrtList();
  EXPECT_EQ(FindColumnRuns(31, area, profile, list.data()), 0) << "a threshold above every column";
  EXPECT_EQ(FindColumnRuns(9, area, profile, list.data()), 2);
  const int16_t runs[] = {101, 2, 9, 0, 104, 3, 30, 0};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(list[4 + i], runs[i]) << i;
  EXPECT_EQ(FindColumnRuns(31, area, profile, list.data()), 2) << "the existing count";

  // One entry in each list at the same x: one widened entry.
  std::vector<int16_t> a = BrtList(), b = BrtList(), c = BrtList(), out = BrtList();
  const int16_t entries[3][4] = {{200, 3, 40, 0}, {200, 2, 80, 0}, {200, 4, 20, 0}};
  std::vector<int16_t>* lists[3] = {&a, &b, &c};
  for (int k = 0; k < 3; ++k) {
    std::copy(entries[k], entries[k] + 4, lists[k]->data() + 4);
    (*lists[k])[0] = 8;
  }
  ASSERT_EQ(MergeStrokeLists(out.data(), a.data(), b.data(), c.data(), 4), 1);
  EXPECT_EQ(out[0], 8);
  EXPECT_EQ(out[4], 198) << "x - u / 2";
  EXPECT_EQ(out[5], 4 + 4 + 2) << "the widest, widened by u and the half unit it moved";
  EXPECT_EQ(out[6], 20) << "max(2u, greatest / 4)";
}

TEST(StrokeLists, SubtractProfileOverSharedColumns) {
  int16_t profile[] = {5, 5, 5, 5, 5};
  const int16_t other[] = {1, 2, 3, 4};
  EXPECT_EQ(SubtractProfile(ShortRect{10, 0, 15, 10}, profile, ShortRect{12, 5, 16, 20}, other), 1);
  const int16_t expected[] = {5, 5, 4, 3, 2};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(profile[i], expected[i]) << i;
  EXPECT_EQ(SubtractProfile(ShortRect{10, 0, 15, 10}, profile, ShortRect{12, 10, 16, 20}, other), 0);
}

// A note head (block) on n ledger lines above or below a staff at rows 200..280 (S 20); without
// `drawLines` the same head stands there alone.
testing::AssertionResult BrtLedgerVerdict(int lines, bool above, bool drawLines, int* result) {
  SymbolScene scene(400, 500, 20, 200, 2);
  const int x = 190;
  for (int k = 1; drawLines && k <= lines; ++k) {
    const int y = above ? 200 - 20 * k : 280 + 20 * k;
    scene.image.Fill(x - 12, y, x + 32, y + 2);
  }
  // The head hangs from the outermost line.
  const int outer = above ? 200 - 20 * lines : 280 + 20 * lines;
  scene.Disc(x + 10, outer + (above ? -5 : 5), 12, 9);
  if (!scene.Encode()) return testing::AssertionFailure() << "encoding failed";
  StaffRecord staff = LevelTestStaff(0, 399, 200);
  const StaffContext context{&scene.page, nullptr, &staff, nullptr};
  const ShortRect block = above ? ShortRect{I16(x - 2), I16(outer - 15), I16(x + 22), I16(200 - 20 + 4)}
                                : ShortRect{I16(x - 2), I16(280 + 20 - 4), I16(x + 22), I16(outer + 15)};
  int32_t table[25] = {};
  *result = bar_ledgers::FindLedgerLines(context, block, scene.table.buffers[5], table);
  return testing::AssertionSuccess();
}

TEST(LedgerLines, ExplainBlocksOnTwoAndThreeLinesOnly) {
  struct Case {
    int lines;
    bool above;
  } cases[] = {{2, true}, {3, true}, {2, false}, {3, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.lines << (c.above ? " above" : " below"));
    int withLines = -1, without = -1;
    ASSERT_TRUE(BrtLedgerVerdict(c.lines, c.above, true, &withLines));
    ASSERT_TRUE(BrtLedgerVerdict(c.lines, c.above, false, &without));
    EXPECT_EQ(withLines, 1);
    EXPECT_EQ(without, 0);
  }
}

}  // namespace

namespace {

// The one bar of a drawn scene whose staff's top line lies at row `top`, with empty stroke lists.
struct BrtBar {
  StaffRecord staff;
  StaffContext context;
  BarRegions regions;
};

testing::AssertionResult BrtEncodeBar(SymbolScene& scene, int top, BrtBar& bar) {
  if (!scene.Encode()) return testing::AssertionFailure() << "encoding failed";
  bar.staff = LevelTestStaff(0, scene.image.width() - 1, top);
  bar.context = StaffContext{&scene.page, nullptr, &bar.staff, nullptr};
  BarlineEntry entries[2] = {};
  LinePoints points;
  if (!GetBarRegions(1, bar.context, points, bar.regions, BarRow{entries, 1, 1}))
    return testing::AssertionFailure() << "no regions";
  for (int b = 0; b < 4; ++b) EmptyStrokeList(scene.table.buffers[b]);
  return testing::AssertionSuccess();
}

// Below a staff at rows 100..180 (S 20, H 80): a word-like block 30 rows tall is collected; a head
// on three ledger lines, as tall, is explained by them and left out.
TEST(BarRegions, BlocksBelowTheFirstStaff) {
  struct Case {
    const char* name;
    bool ledgers;
    int blocks;
  } cases[] = {{"a word", false, 1}, {"a head on ledger lines", true, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SymbolScene scene(600, 500, 20, 100, 2);
    if (c.ledgers) {
      for (int y : {200, 220, 240}) scene.image.Fill(178, y, 222, y + 2);
      scene.Disc(200, 245, 12, 9);
    } else {
      scene.image.Fill(100, 240, 220, 270);
    }
    BrtBar bar;
    ASSERT_TRUE(BrtEncodeBar(scene, 100, bar));
    CollectBlocksBelow(1, bar.regions, bar.context, scene.table);
    EXPECT_EQ(StrokeEntries(scene.table.buffers[3]), c.blocks);
  }
}

// A merged stroke entry over a stem above and a stem below a staff at rows 200..280: fitted to
// their columns and split into the two runs of rows (the staff lines' short runs dropped).
TEST(StrokeLists, SplitStrokesVerticallyIntoRunsOfRows) {
  SymbolScene scene(400, 500, 20, 200, 2);
  scene.image.Fill(150, 120, 153, 170);
  scene.image.Fill(150, 300, 153, 360);
  BrtBar bar;
  ASSERT_TRUE(BrtEncodeBar(scene, 200, bar));
  int16_t* list = scene.table.buffers[0];
  const int16_t merged[] = {146, 12, 30, 240};
  std::copy(merged, merged + 4, list + 4);
  list[0] = 8;
  EXPECT_EQ(SplitStrokesVertically(bar.context, scene.table, bar.regions), 1);
  ASSERT_EQ(StrokeEntries(list), 2);
  const int16_t expected[2][4] = {{150, 3, 50, 145}, {150, 3, 60, 330}};
  for (int i = 0; i < 2; ++i)
    for (int k = 0; k < 4; ++k) EXPECT_EQ(StrokeEntry(list, i)[k], expected[i][k]) << i << "," << k;
}

}  // namespace
