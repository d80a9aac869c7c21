#include <gtest/gtest.h>

#include <vector>

#include "recognition/symbols/solid_blob.h"
#include "recognition/symbols/tests/symbol_scene.h"

namespace {

struct BlobCase {
  const char* what;
  double rx, ry;       // the drawn ellipse, centred at (100.5, 60.5)
  int lineY;           // a staff line of 2 rows at this y (-1 none)
  ShortRect window;
  int b;
  size_t edgeValues;   // size of the edge buffer
  bool found;
};

TEST(SolidBlob, FindsDotsAndRejectsNearMisses) {
  const BlobCase cases[] = {
      {"dot", 5, 5, -1, {80, 40, 130, 80}, 0, 200, true},
      {"dot with margin", 5, 5, -1, {80, 40, 130, 80}, 4, 200, true},
      {"dot at the right margin", 5, 5, -1, {80, 40, 108, 80}, 4, 200, false},
      {"same without margin", 5, 5, -1, {80, 40, 108, 80}, 0, 200, true},
      {"flat dash", 9, 4, -1, {80, 40, 130, 80}, 0, 200, false},
      {"wide oval", 6, 4.5, -1, {80, 40, 130, 80}, 0, 200, true},
      {"line through the middle", 5, 5, 60, {60, 40, 140, 80}, 0, 200, true},
      {"line on the top edge", 5, 5, 54, {60, 40, 140, 80}, 0, 200, true},
      {"too large", 11, 11, -1, {80, 40, 130, 80}, 0, 200, false},
      {"band open at the bottom", 5, 5, -1, {80, 40, 130, 61}, 0, 200, true},
      {"taller than the edge buffer", 5, 5, -1, {80, 40, 130, 80}, 0, 12, false},
  };
  for (const BlobCase& c : cases) {
    SymbolScene scene(300, 200, 20, -1);
    scene.Disc(100.5, 60.5, c.rx, c.ry);
    if (c.lineY >= 0) scene.image.Fill(0, c.lineY, 300, c.lineY + 2);
    ASSERT_TRUE(scene.Encode());
    // Buffers of exactly the sizes the detector may use, so any write beyond them is reported.
    std::vector<int16_t> profile(c.window.bottom - c.window.top), edges(c.edgeValues);
    ShortRect found;
    const int right = FindSolidBlob(scene.page, c.window, profile, edges, 4, 15, c.b, found);
    EXPECT_EQ(right > 0, c.found) << c.what;
    if (c.found && right > 0) {
      EXPECT_NEAR(found.left, 100.5 - c.rx, 2) << c.what;
      EXPECT_NEAR(found.right, 100.5 + c.rx, 2) << c.what;
      EXPECT_NEAR(found.top, 60.5 - c.ry, 2) << c.what;
      EXPECT_NEAR(found.bottom, 60.5 + c.ry, 2) << c.what;
      EXPECT_GE(right, found.right);
    }
  }
}

TEST(SolidBlob, NothingInkedEnoughGivesNothing) {
  SymbolScene scene(200, 120, 20, -1);
  scene.image.Fill(50, 50, 52, 90);  // a stem: rows of 2
  ASSERT_TRUE(scene.Encode());
  std::vector<int16_t> profile(60), edges(200);
  ShortRect found;
  EXPECT_EQ(FindSolidBlob(scene.page, ShortRect{40, 40, 70, 100}, profile, edges, 4, 15, 0, found), 0);
  // A window off the page finds nothing; one larger than the profile buffer is refused.
  EXPECT_EQ(FindSolidBlob(scene.page, ShortRect{300, 40, 340, 100}, profile, edges, 4, 15, 0, found), 0);
  EXPECT_EQ(FindSolidBlob(scene.page, ShortRect{40, 0, 70, 100}, profile, edges, 4, 15, 0, found), 0);
}

TEST(ReachSearches, FindTheFurthestReachingRowOrColumn) {
  SymbolScene scene(200, 120, 20, -1);
  scene.image.Fill(40, 50, 60, 51);  // row 50 reaches 10 left of x 50
  scene.image.Fill(45, 52, 70, 53);  // row 52 reaches 20 right of x 50
  scene.image.Fill(44, 54, 70, 55);  // row 54 reaches 6 left, 20 right
  scene.image.Fill(100, 30, 101, 60);
  scene.image.Fill(103, 40, 104, 70);
  scene.image.Fill(105, 40, 106, 70);
  ASSERT_TRUE(scene.Encode());
  const auto& p = scene.page;
  EXPECT_EQ(RowOfWidestLeftReach(p, 50, 48, 56, 0, 100), 50);
  EXPECT_EQ(RowOfWidestRightReach(p, 50, 48, 56, 0, 100), 52);
  EXPECT_EQ(RowOfWidestRightReach(p, 50, 48, 56, 1, 100), 54);
  EXPECT_EQ(RowOfWidestRightReach(p, 50, 48, 56, 0, 20), 48);  // runs at the maximum count nothing
  EXPECT_EQ(RowOfWidestLeftReach(p, 150, 48, 56, 1, 100), 56);
  EXPECT_EQ(ColumnOfWidestDownReach(p, 100, 106, 45, -1, 100), 103);
  EXPECT_EQ(ColumnOfWidestDownReach(p, 100, 106, 45, 1, 100), 105);
  EXPECT_EQ(ColumnOfWidestUpReach(p, 100, 106, 45, -1, 100), 100);
  EXPECT_EQ(ColumnOfWidestDownReach(p, 100, 106, 45, 0, 100), 103);
  EXPECT_EQ(ColumnOfWidestDownReach(p, 110, 111, 45, 0, 100), 110);
}

}  // namespace
