/*
 * Checks integer scaling by a fraction and back, for single values, points and rectangles.
 */
#include "score/engine/scale_ratio.h"

#include <gtest/gtest.h>

#include <array>

TEST(ScaleRatio, ValuesRoundHalfUpBeforeTruncating) {
  // The expected values fit (v * numerator + denominator / 2) / denominator in integer division: 5
  // at 3/2 is (15 + 1) / 2 = 8, and -2 at 1/3 is (-2 + 1) / 3, which truncates to 0.
  const struct {
    CScaleRatio ratio;
    int v, scaled, unscaled;
  } cases[] = {
      {{1, 3}, 1, 0, 3}, {{1, 3}, 2, 1, 6}, {{2, 3}, 10, 7, 15}, {{3, 2}, 5, 8, 3}, {{1, 3}, -2, 0, -6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.ratio.numerator << "/" << c.ratio.denominator << " of " << c.v);
    EXPECT_EQ(c.ratio.Scale(c.v), c.scaled);
    EXPECT_EQ(c.ratio.Unscale(c.v), c.unscaled);
  }
}

TEST(ScaleRatio, RectanglesScaleTheirSizeOnItsOwn) {
  // Width and height are scaled and added to the scaled corner. At 2/3, 10 to 20 becomes 7 to 7 +
  // 7 = 14, while scaling 20 alone would give 13.
  const struct {
    CScaleRatio ratio;
    RECT in, scaled, unscaled;
  } cases[] = {
      {{2, 3}, {0, 0, 10, 10}, {0, 0, 7, 7}, {0, 0, 15, 15}},
      {{2, 3}, {10, 0, 20, 10}, {7, 0, 14, 7}, {15, 0, 30, 15}},
      {{1, 2}, {3, 5, 6, 6}, {2, 3, 4, 4}, {6, 10, 12, 12}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.in.left << "," << c.in.top << "," << c.in.right << "," << c.in.bottom);
    const RECT s = c.ratio.ScaleRect(c.in);
    EXPECT_EQ((std::array{s.left, s.top, s.right, s.bottom}),
              (std::array{c.scaled.left, c.scaled.top, c.scaled.right, c.scaled.bottom}));
    const RECT u = c.ratio.UnscaleRect(c.in);
    EXPECT_EQ((std::array{u.left, u.top, u.right, u.bottom}),
              (std::array{c.unscaled.left, c.unscaled.top, c.unscaled.right, c.unscaled.bottom}));
  }
  EXPECT_EQ(CScaleRatio({2, 3}).ScalePoint(10, 2).x, 7);
  EXPECT_EQ(CScaleRatio({2, 3}).UnscalePoint(10, 2).y, 3);
}
