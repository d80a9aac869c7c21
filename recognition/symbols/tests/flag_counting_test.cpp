#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "recognition/symbols/flag_counting.h"
#include "recognition/symbols/tests/symbol_scene.h"

namespace {

constexpr int kStemX = 200;

// A stem of x 200..203 over rows top..bottom with `flags` curved flags on its free end, 15 rows
// apart; hanging down from the top, or rising from the bottom.
RECT DrawFlaggedStem(SymbolScene& scene, int top, int bottom, int flags, bool hangsDown, int spacing = 15) {
  scene.image.Fill(kStemX, top, kStemX + 3, bottom);
  const int dir = hangsDown ? 1 : -1;
  for (int k = 0; k < flags; ++k) {
    const double y = hangsDown ? top + k * spacing : bottom - 1 - k * spacing;
    scene.Stroke(kStemX + 2, y, kStemX + 15, y + dir * 22, 6);
    scene.Stroke(kStemX + 15, y + dir * 22, kStemX + 22, y + dir * 45, 4);
  }
  return RECT{kStemX, top, kStemX + 3, bottom};
}

TEST(FlagCounting, TheCurveTracerCountsCurvedFlags) {
  for (bool down : {true, false}) {
    for (int flags = 0; flags <= 4; ++flags) {
      SymbolScene scene(400, 360);
      const RECT stem = down ? DrawFlaggedStem(scene, 40, 170, flags, true) : DrawFlaggedStem(scene, 150, 280, flags, false);
      ASSERT_TRUE(scene.Encode());
      RECT box;
      EXPECT_EQ(CountFlagsByCurves(scene.page, stem, down ? 1 : 0, box, scene.params), flags)
          << (down ? "down " : "up ") << flags;
      EXPECT_EQ(IsRectEmpty(box), flags == 0);
      if (flags > 0) {
        EXPECT_GE(box.left, kStemX + 2);
        EXPECT_LE(box.right, kStemX + 30);
      }
    }
  }
}

TEST(FlagCounting, TheCurveTracerStopsAtSixFlags) {
  SymbolScene scene(400, 400, 20, -1);
  const RECT stem = DrawFlaggedStem(scene, 40, 250, 9, true, 16);
  ASSERT_TRUE(scene.Encode());
  RECT box;
  const int n = CountFlagsByCurves(scene.page, stem, 1, box, scene.params);
  EXPECT_LE(n, kMaxFlags);
  EXPECT_GE(n, 4);
}

TEST(FlagCounting, TheBandCounterCountsStraightFlagsAndNotSolidBands) {
  const struct {
    int flags;
    bool solid;
    int expected;
  } cases[] = {{0, false, 0}, {1, false, 1}, {2, false, 2}, {3, false, 3}, {0, true, 0}};
  for (const auto& c : cases) {
    SymbolScene scene(400, 300);
    scene.image.Fill(kStemX, 40, kStemX + 3, 170);
    const int Wf = scene.Wf();
    for (int k = 0; k < c.flags; ++k) scene.Stroke(kStemX + 2, 44 + 20 * k, kStemX + 3 + Wf, 44 + 20 * k + Wf / 2, 6);
    if (c.solid) scene.image.Fill(kStemX + 3, 50, kStemX + 3 + Wf, 80);
    ASSERT_TRUE(scene.Encode());
    RECT box;
    EXPECT_EQ(CountFlagsByBands(scene.page, RECT{kStemX, 40, kStemX + 3, 170}, 1, box, scene.params), c.expected)
        << c.flags << (c.solid ? " solid" : "");
    EXPECT_EQ(IsRectEmpty(box), c.expected == 0);
  }
}

TEST(FlagCounting, AStaffUnderEightPixelsHighCountsNothing) {
  SymbolScene scene(400, 300, 20, -1);
  const RECT stem = DrawFlaggedStem(scene, 40, 170, 2, true);
  ASSERT_TRUE(scene.Encode());
  RECT box;
  ASSERT_GT(CountFlagsByBands(scene.page, stem, 1, box, scene.params), 0);
  ASSERT_EQ(CountFlagsByCurves(scene.page, stem, 1, box, scene.params), 2);
  scene.params.staffHeight = 7;
  EXPECT_EQ(CountFlagsByBands(scene.page, stem, 1, box, scene.params), 0);
  EXPECT_EQ(CountFlagsByCurves(scene.page, stem, 1, box, scene.params), 0);
  EXPECT_TRUE(IsRectEmpty(box));
}

TEST(FlagProfiles, CleaningAndPeaks) {
  int16_t v[] = {1, 2, 40, 4, 5, 6, 14, 6, 5, 4, 3, 1, 1};
  CleanProfile(v, 13, 10, true);
  const int16_t cleaned[] = {1, 2, 3, 4, 5, 6, 6, 6, 5, 4, 3, 1, 1};
  for (int i = 0; i < 13; ++i) EXPECT_EQ(v[i], cleaned[i]) << i;
  int end = 13;
  EXPECT_EQ(NextProfilePeak(v, 0, end), 7);
  EXPECT_EQ(end, 11);
  EXPECT_TRUE(IsFlagPeak(7, 13, v, -1));
  const int16_t cliff[] = {0, 9, 9, 9, 1, 0};
  EXPECT_FALSE(IsFlagPeak(3, 6, cliff, 1));
  int16_t gaps[] = {-1, 4, -1, -1, 10, -1};
  CleanProfile(gaps, 6, 100, false);
  const int16_t filled[] = {4, 4, 6, 8, 10, 10};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(gaps[i], filled[i]) << i;
}

}  // namespace

namespace {

// The curved flags of the first test scaled to staff spaces of 15, 21 and 27 pixels, 1 to 3 flags
// up and down.
TEST(FlagCounting, CurvedFlagsAtThreeSizes) {
  int right = 0, total = 0;
  for (int S : {15, 21, 27}) {
    const double k = S / 20.0;
    for (bool down : {true, false}) {
      for (int flags = 1; flags <= 3; ++flags) {
        SymbolScene scene(400, 500, S, 150);
        const int top = 40, bottom = top + static_cast<int>(130 * k);
        scene.image.Fill(kStemX, top, kStemX + 3, bottom);
        const int dir = down ? 1 : -1;
        for (int f = 0; f < flags; ++f) {
          const double y = down ? top + f * 15 * k : bottom - 1 - f * 15 * k;
          scene.Stroke(kStemX + 2, y, kStemX + 15 * k, y + dir * 22 * k, 6 * k);
          scene.Stroke(kStemX + 15 * k, y + dir * 22 * k, kStemX + 22 * k, y + dir * 45 * k, 4 * k);
        }
        ASSERT_TRUE(scene.Encode());
        RECT box;
        const int n = CountFlagsByCurves(scene.page, RECT{kStemX, top, kStemX + 3, bottom}, down ? 1 : 0, box, scene.params);
        ++total;
        right += n == flags;
        EXPECT_LE(n, flags) << "S " << S << (down ? " down " : " up ") << flags;
      }
    }
  }
  EXPECT_EQ(right, total);
}

}  // namespace

namespace {

// Draws a cut of page pixels at (left, top): '#' is ink, and a row with no '.' is a staff line
// running the scene's width.
template <size_t N>
void DrawCut(SymbolScene& scene, const char* const (&cut)[N], int left, int top, int width) {
  for (int r = 0; r < static_cast<int>(N); ++r) {
    const std::string row = cut[r];
    if (row.find('.') == std::string::npos) {
      scene.image.Fill(0, top + r, width, top + r + 1);
      continue;
    }
    for (int c = 0; c < static_cast<int>(row.size()); ++c)
      if (row[c] == '#') scene.image.Ink(left + c, top + r);
  }
}

// An eighth of a LilyPond page at 16 pt (staff space 16.5, head width 19): its stem goes down
// from a head in the third space, and its flag rises from the stem's end across the bottom staff
// line, moving 5 pixels right while the line hides it. The rows from the middle line's top down
// to the stem's end; full rows are staff lines.
const char* const kFlagAcrossLine[] = {
      "####################################",
      "####################################",
      "####################################",
      "##......####################........",
      "##......###################.........",
      "##......##################..........",
      "##......#################...........",
      "##......################............",
      "##......##############..............",
      "##......###.########................",
      "##......###.............#...........",
      "###.....###............###..........",
      "###.....###............####.........",
      "###.....###............####.........",
      "###.....###.............###.........",
      "###.....###.............####........",
      "###.....###..............###........",
      "####################################",
      "####################################",
      "###.....###..............####.......",
      "###.....###..............####.......",
      "###.....###..............####.......",
      "###.....###...............###.......",
      "###.....###...............###.......",
      "###.....###..............####.......",
      "###.....###..............####.......",
      "........###..............###........",
      "........###..............###........",
      "........###.............####........",
      "........###.............###.........",
      "........###............####.........",
      "........###...........####..........",
      "........###..........#####..........",
      "####################################",
      "####################################",
      "####################################",
      "........###......######.............",
      "........###....#######..............",
      "........###...#######...............",
      "........###.########................",
      "........############................",
      "........###########.................",
      "........##########..................",
      "........#########...................",
      "........########....................",
      "........#######.....................",
      "........#######.....................",
      "........######......................",
      "........#####.......................",
      "........#####.......................",
      "........####........................",
      "........####........................",
      "........####........................",
      "........###.........................",
      "........###.........................",
      "........###.........................",
      "........###.........................",
      ".........#..........................",
};

TEST(FlagCounting, AFlagRisingAcrossAStaffLineIsFollowedPastIt) {
  SymbolScene scene(300, 260, 17, -1);
  constexpr int kLeft = 100, kTop = 100;
  DrawCut(scene, kFlagAcrossLine, kLeft, kTop, 300);
  ASSERT_TRUE(scene.Encode());
  scene.params.filledHeadWidth = 19;  // the page's own
  // The stem's columns 8..10, from below the head (row 8) to its end.
  const RECT stem{kLeft + 8, kTop + 8, kLeft + 11, kTop + 58};
  RECT box;
  EXPECT_EQ(CountFlagsByCurves(scene.page, stem, 0, box, scene.params), 1);
  EXPECT_GE(box.right, kLeft + 26);  // the flag above the line too, not only its foot
}

// An eighth's stem and flag cut from a page turned by 0.7 degrees (staff space 21): the stem's
// right edge steps a pixel past the stem's rectangle down to the third staff line, and the flag
// crosses the second line. Rows of ink across the cut are staff lines and run the page's width.
TEST(FlagCounting, TheCurveTracerFollowsTheFlagPastTheSteppedEdgeOfATurnedStem) {
  const char* const kCut[] = {
      "................................",
      "################################",
      "################################",
      "...####.........................",
      "...####.........................",
      "...#####........................",
      "...#####........................",
      "...######.......................",
      "...######.......................",
      "...#######......................",
      "...#######......................",
      "...########.....................",
      "...#########....................",
      "...##########...................",
      "...##########...................",
      "...###########..................",
      "...############.................",
      "...#############................",
      "...#############................",
      "...##############...............",
      "...###############..............",
      "..####.############.............",
      "################################",
      "################################",
      "...###.......########...........",
      "...###.........#######..........",
      "...###..........######..........",
      "...###...........######.........",
      "...###.............#####........",
      "...###.............#####........",
      "...###..............#####.......",
      "...###...............####.......",
      "...###...............#####......",
      "...###................####......",
      "...###................####......",
      "...###.................####.....",
      "...###.................####.....",
      "...###.................####.....",
      "...###..................###.....",
      "...###..................####....",
      "...###..................####....",
      "...###..................####....",
      "...##...................###.....",
      "..####.................#####....",
      "################################",
      "..###..................####.....",
      "..###..................###......",
      "..###..................###......",
      "..###..................###......",
      "..###..................###......",
      "..###.................####......",
      "..###.................###.......",
      "..###.................###.......",
      "..###................####.......",
      "..###................###........",
      "..###................###........",
      "..###...............###.........",
      "..###...............###.........",
      "..###..............###..........",
      "..###.............####..........",
      "..###.............###...........",
      "..###............####...........",
      "..###...........####............",
      "..###...........###.............",
      "..###..........###..............",
      "################################",
      "################################",
      "#####...........................",
  };
  SymbolScene scene(400, 300, 21, -1);
  constexpr int kLeft = kStemX - 2, kTop = 80;
  DrawCut(scene, kCut, kLeft, kTop, 400);
  ASSERT_TRUE(scene.Encode());
  RECT box;
  EXPECT_EQ(CountFlagsByCurves(scene.page, RECT{kStemX, kTop + 1, kStemX + 3, kTop + 66}, 1, box, scene.params), 1);
  EXPECT_GE(box.bottom, kTop + 55);  // the flag was followed to its tip, past the third line
}

// A LilyPond sixteenth at 16 pt on a short stem down (page pixels, 300 dpi): the head above a staff
// line, the stem, and two flags rising from its foot, the second close under the first; its stroke
// slants right across the staff line between them.
const char* const kSixteenthOnShortStem[] = {
    "...####################.......",
    "...####################.......",
    "...###################........",
    "...##################.........",
    "...#################..........",
    "...################...........",
    "##############################",
    "##############################",
    "##############################",
    "...###..............####......",
    "...###..............####......",
    "...###...............###......",
    "...###...............###......",
    "...###..............####......",
    "...###..............####......",
    "...###..............###.......",
    "...###.............####.......",
    "...###.............####.......",
    "...###............####........",
    "...###...........####.........",
    "...###..........######........",
    "...###.........#######........",
    "...###........########........",
    "##############################",
    "##############################",
    "...###...#######....###.......",
    "...###..#######.....###.......",
    "...###########......###.......",
    "...##########.......###.......",
    "...#########.......####.......",
    "...########........###........",
    "...#######.........###........",
    "...######.........####........",
    "...######........####.........",
    "...#####........#####.........",
    "...####.........####..........",
    "...####.......#####...........",
    "...####......#####............",
    "...###......#####.............",
    "##############################",
    "##############################",
    "##############################",
    "...##########.................",
    "...#########..................",
    "...#########..................",
    "...########...................",
    "...#######....................",
    "...######.....................",
    "...#####......................",
    "...#####......................",
    "...####.......................",
    "...####.......................",
    "...####.......................",
    "...###........................",
    "...###........................",
    "...###........................",
    "...###........................",
    "..............................",
};

TEST(FlagCounting, TheSecondFlagOfAShortStemIsFollowedAcrossAStaffLine) {
  SymbolScene scene(300, 260, 17, -1);
  constexpr int kLeft = 100, kTop = 100;
  DrawCut(scene, kSixteenthOnShortStem, kLeft, kTop, 300);
  ASSERT_TRUE(scene.Encode());
  scene.params.filledHeadWidth = 19;  // the page's own
  // The stem's columns 3..5, from the head's staff line (row 6) to its foot.
  const RECT stem{kLeft + 3, kTop + 6, kLeft + 6, kTop + 57};
  RECT box;
  EXPECT_EQ(CountFlagsByCurves(scene.page, stem, 0, box, scene.params), 2);  // 1 when the stem's edge pulled the tracer back
}

}  // namespace
