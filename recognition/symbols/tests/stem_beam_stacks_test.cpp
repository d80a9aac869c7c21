// Stacks of beams at a stem end: the band finder, the inward extension before the head search and
// the outward one after the beam list attached a beam.
#include <gtest/gtest.h>

#include <cstdlib>

#include "recognition/symbols/loc_stem.h"
#include "recognition/symbols/stem_beam_stacks.h"
#include "recognition/symbols/tests/symbol_scene.h"

namespace {

// A stem at x 300..302 from row 100 to 200 with beams 8 rows deep leaving it to the right at the
// given top rows (and to the left when `both`).
void bsDraw(SymbolScene& scene, std::initializer_list<int> beamTops, bool both = false) {
  scene.image.Fill(300, 100, 302, 200);
  for (const int y : beamTops) scene.image.Fill(both ? 240 : 300, y, 360, y + 8);
}

TEST(BeamStacks, FindBeamBandFindsOneSolidBand) {
  SymbolScene scene(600, 300, 20, -1);
  scene.image.Fill(100, 60, 160, 68);
  scene.Beam(100, 150, 160, 165, 8);  // sloped 1/4
  for (int x = 100; x < 160; x += 4) scene.image.Fill(x, 220, x + 3, 228);  // dashed
  ASSERT_TRUE(scene.Encode());
  const struct {
    int y0, y1, xFrom, xTo;
    double slope;
    int found, top, bottom;
    const char* what;
  } cases[] = {
      {52, 60, 101, 130, 0.0, 1, 60, 67, "a flat band below the start"},
      {76, 68, 101, 130, 0.0, 1, 60, 67, "searched upwards"},
      {146, 154, 100, 140, 0.25, 1, 150, 157, "along the slope"},
      {50, 53, 101, 130, 0.0, 0, 0, 0, "less than 4 rows to search"},
      {52, 60, 101, 104, 0.0, 0, 0, 0, "less than 4 columns"},
      {90, 98, 101, 130, 0.0, 0, 0, 0, "white"},
      {216, 224, 101, 150, 0.0, 0, 0, 0, "a dashed band changes too often"},
  };
  for (const auto& c : cases) {
    int y0 = c.y0, y1 = c.y1;
    EXPECT_EQ(FindBeamBand(scene.page, y0, y1, c.xFrom, c.xTo, c.slope), c.found) << c.what;
    if (!c.found) continue;
    EXPECT_LE(std::abs(y0 - c.top), 1) << c.what << ": " << y0;
    EXPECT_LE(std::abs(y1 - c.bottom), 1) << c.what << ": " << y1;
  }
}

TEST(BeamStacks, ExtendBeamStackCountsTheBeamsBelowTheFirst) {
  const struct {
    std::initializer_list<int> beams;
    bool both;
    int left, right;
    const char* what;
  } cases[] = {
      {{100}, false, 0, 1, "one beam"},
      {{100, 114}, false, 0, 2, "two beams"},
      {{100, 114, 128}, false, 0, 3, "three beams"},
      {{100, 114}, true, 2, 2, "two beams through the stem"},
  };
  for (const auto& c : cases) {
    SymbolScene scene(600, 300, 20, -1);
    bsDraw(scene, c.beams, c.both);
    ASSERT_TRUE(scene.Encode());
    CLocStem s;
    s.stem = RECT{300, 100, 302, 200};
    ASSERT_EQ(s.SetBeamStack(100, c.both ? 240 : 300, 360, 8, 0.0, 0), 1) << c.what;
    s.beamStacks[0].rightCount = 3;  // a count from the tracer is searched again
    s.ExtendBeamStack(scene.page, 0, scene.params);
    EXPECT_EQ(s.beamStacks[0].leftCount, c.left) << c.what;
    EXPECT_EQ(s.beamStacks[0].rightCount, c.right) << c.what;
  }
  CLocStem bare;
  bare.stem = RECT{300, 100, 302, 200};
  SymbolScene scene(600, 300, 20, -1);
  ASSERT_TRUE(scene.Encode());
  EXPECT_EQ(bare.ExtendBeamStack(scene.page, 0, scene.params), 0) << "no stack, nothing to extend";
}

// A beam through the stem at row 100 and a second band 14 rows lower on one side that either
// meets the stem or stops `gap` columns short of it (the partial beam of a neighbouring stem, as
// the two sixteenths around an eighth draw them).
TEST(BeamStacks, ExtendBeamStackCountsOnlyBandsThatMeetTheStem) {
  const struct {
    bool left;
    int gap, leftCount, rightCount;
    const char* what;
  } cases[] = {
      {true, 0, 2, 1, "a second beam to the left"},
      {true, 3, 1, 1, "a partial beam ending 3 columns left of the stem"},
      {true, 5, 1, 1, "a partial beam ending 5 columns left of the stem"},
      {false, 0, 1, 2, "a second beam to the right"},
      {false, 3, 1, 1, "a partial beam starting 3 columns right of the stem"},
  };
  for (const auto& c : cases) {
    SymbolScene scene(600, 300, 20, -1);
    bsDraw(scene, {100}, true);
    if (c.left)
      scene.image.Fill(240, 114, 299 - c.gap, 122);
    else
      scene.image.Fill(303 + c.gap, 114, 360, 122);
    ASSERT_TRUE(scene.Encode());
    CLocStem s;
    s.stem = RECT{300, 100, 302, 200};
    ASSERT_EQ(s.SetBeamStack(100, 240, 360, 8, 0.0, 0), 1) << c.what;
    s.ExtendBeamStack(scene.page, 0, scene.params);
    EXPECT_EQ(s.beamStacks[0].leftCount, c.leftCount) << c.what;
    EXPECT_EQ(s.beamStacks[0].rightCount, c.rightCount) << c.what;
  }
}

TEST(BeamStacks, ExtendBeamStackForBeamAddsTheOuterBeams) {
  SymbolScene scene(600, 300, 20, -1);
  bsDraw(scene, {100, 114});
  ASSERT_TRUE(scene.Encode());
  CLocStem s;
  s.stem = RECT{300, 100, 302, 200};
  // The beam list attached the inner beam only.
  ASSERT_EQ(s.SetBeamStack(114, 300, 360, 8, 0.0, 0), 1);
  EXPECT_EQ(s.ExtendBeamStackForBeam(scene.page, 0, scene.params), 301);
  EXPECT_EQ(s.beamStacks[0].rightCount, 2);
  EXPECT_LE(std::abs(s.beamStacks[0].y0 - 100), 1);
  EXPECT_EQ(s.ExtendBeamStackForBeam(scene.page, 0, scene.params), 0) << "nothing further out";
  EXPECT_EQ(s.beamStacks[0].rightCount, 2);
}

}  // namespace
