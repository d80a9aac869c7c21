// The beam list's operations on beam links (line geometry, count fitting, joining) and on the beam
// stacks at the stem ends.
#include <gtest/gtest.h>

#include "recognition/symbols/tests/stem_test_records.h"
#include "recognition/symbols/loc_stem.h"
#include "recognition/symbols/stem_links.h"
#include "recognition/symbols/tests/symbol_scene.h"

namespace {


TEST(StemLinks, LineGeometry) {
  CBeamLink l = TestBeamLink(100, 50, 200, 60, 8);
  EXPECT_DOUBLE_EQ(l.slope, 0.1);
  EXPECT_EQ(l.YAt(150), 55);
  EXPECT_EQ(l.YAt(104), 50);  // 0.4 + 0.5 truncates to 0
  EXPECT_EQ(l.YAt(105), 51);
  EXPECT_EQ(YOnLine(0, POINT{100, 50}, 0.1), 41);  // -9.5 truncates towards 0
  EXPECT_EQ(VerticalDistance(POINT{150, 58}, POINT{100, 50}, 0.1), 3);
  l.SetXRange(120, 180);
  EXPECT_EQ(l.x0, 120);
  EXPECT_EQ(l.y0, 52);
  EXPECT_EQ(l.y1, 58);
  EXPECT_EQ(l.UpdateSlope(), 60);
  EXPECT_DOUBLE_EQ(l.slope, 0.1);
}

TEST(StemLinks, FitCountMovesTheCountToTheStaveThickness) {
  const struct {
    int count, thickness, T, wantCount, wantThickness;
  } cases[] = {
      {3, 12, 5, 4, 9},   // 36 beams' worth of rows: 3 x 5 = 15 < 36 - 2
      {3, 5, 5, 3, 5},    // fits
      {3, 3, 8, 2, 5},    // 9 + 4 < 24: one fewer, (9 + 1) / 2
      {1, 20, 5, 1, 20},  // single beams keep their count
      {2, -6, 6, 2, -6},  // an upward trace fits by its size
  };
  for (const auto& c : cases) {
    CLocalizerBase params;
    params.beamThickness = c.T;
    CBeamLink l = TestBeamLink(0, 0, 50, 0, c.thickness, c.count);
    l.FitCount(params);
    EXPECT_EQ(l.count, c.wantCount) << c.count << " " << c.thickness;
    EXPECT_EQ(l.thickness, c.wantThickness) << c.count << " " << c.thickness;
  }
}

TEST(StemLinks, TryJoinNeedsMatchingThicknessAndAnInkedGap) {
  SymbolScene scene(400, 200, 20, -1);
  scene.image.Fill(100, 50, 160, 58);  // left piece
  scene.image.Fill(190, 50, 260, 58);  // right piece, a white gap between
  scene.image.Fill(100, 120, 260, 128);  // the same pieces bridged
  ASSERT_TRUE(scene.Encode());
  const struct {
    CBeamLink a, b;
    int joined;
  } cases[] = {
      {TestBeamLink(100, 50, 160, 50, 8), TestBeamLink(190, 50, 260, 50, 8), 0},     // white gap
      {TestBeamLink(100, 120, 160, 120, 8), TestBeamLink(190, 120, 260, 120, 8), 1},  // bridged
      {TestBeamLink(100, 120, 160, 120, 4), TestBeamLink(150, 120, 260, 120, 9), 0},  // 9 is more than twice 4
      {TestBeamLink(100, 120, 160, 120, 8), TestBeamLink(150, 120, 260, 240, 8), 0},  // slopes 0.9 apart or more
      {TestBeamLink(100, 120, 160, 120, 8), TestBeamLink(150, 140, 260, 140, 8), 0},  // not on one line
      {TestBeamLink(100, 120, 170, 120, 8), TestBeamLink(150, 121, 260, 121, 8), 1},  // overlapping pieces
  };
  CBeamLink far = cases[1].a;
  EXPECT_EQ(far.TryJoin(cases[1].b, 3, scene.page), 0) << "x ranges apart by more than the tolerance";
  for (const auto& c : cases) {
    CBeamLink a = c.a;
    EXPECT_EQ(a.TryJoin(c.b, 40, scene.page), c.joined) << c.a.x1 << " " << c.b.x0 << " " << c.b.thickness;
    if (c.joined) {
      EXPECT_EQ(a.x0, 100);
      EXPECT_EQ(a.x1, 260);
      EXPECT_EQ(a.thickness, 8);
    }
  }
}

TEST(StemLinks, BeamStacksOnEitherSideOfTheStem) {
  const struct {
    int xl, xr, end, result, left, right, tip;
  } cases[] = {
      {300, 420, 0, 1, 0, 1, 40},   // reaches only right: the top moves onto the beam
      {200, 302, 0, 1, 1, 0, 40},   // only left
      {200, 420, 1, 1, 1, 1, 48},   // both; the bottom end moves to the beam's bottom
      {300, 310, 0, 0, 0, 0, 20},   // ends within 3/2 of its thickness on both sides
  };
  for (const auto& c : cases) {
    CLocStem s;
    s.stem = RECT{300, 20, 302, 160};
    const int result = s.SetBeamStack(40, c.xl, c.xr, 8, 0.05, c.end);
    EXPECT_EQ(result, c.result) << c.xl << " " << c.xr;
    const CBeamStack& k = s.beamStacks[c.end];
    EXPECT_EQ(k.leftCount, c.left) << c.xl;
    EXPECT_EQ(k.rightCount, c.right) << c.xr;
    EXPECT_EQ(c.end == 0 ? s.stem.top : s.stem.bottom, c.end == 0 ? c.tip : (c.result ? c.tip : 160));
    int x = 0, top = 0, bottom = 0;
    EXPECT_EQ(s.GetStackSide(c.end, 1, &x, &top, &bottom), c.right);
    if (c.right) {
      EXPECT_EQ(x, 302);
      EXPECT_EQ(bottom - top, 8);
    }
    s.ClearBeamStack(c.end);
    EXPECT_FALSE(s.HasBeamStackAt(c.end));
  }
}

}  // namespace
