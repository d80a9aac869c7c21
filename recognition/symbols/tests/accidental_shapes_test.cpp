// The profile helpers of the accidental shape tests and the tests' confidence thresholds.
#include <gtest/gtest.h>

#include <vector>

#include "recognition/symbols/accidental_shapes.h"

namespace {

TEST(AccidentalProfiles, FirstPeak) {
  const struct {
    std::vector<int16_t> values;
    int target, tolerance, want;
  } cases[] = {
      {{1, 5, 9, 9, 4}, 9, 3, 2},   // the exact value met first
      {{1, 7, 8, 3}, 10, 4, 2},     // 8 the highest above 6, then 3 falls below both
      {{6, 2, 9}, 9, 4, 0},         // 6 is above 5; 2 falls below both
      {{3, 4, 5, 9}, 9, 2, 3},      // values at or below 7 that do not fall keep walking
  };
  for (const auto& c : cases)
    EXPECT_EQ(FindFirstPeak(c.values.data(), int(c.values.size()), c.target, c.tolerance), c.want);
  // The mirror walk from the right end.
  const int16_t tail[] = {9, 1, 5, 8, 2};
  EXPECT_EQ(FindLastPeak(tail, 5, 9, 3), 3);
}

TEST(AccidentalProfiles, SinglePeakEmptyRowsAndMinimum) {
  const struct {
    std::vector<int16_t> values;
    int want;
  } peaks[] = {{{1, 3, 5, 4, 2}, 1}, {{1, 4, 2, 5, 1}, 0}, {{7}, 1}, {{5, 5, 5}, 1}, {{5, 3, 3, 1}, 1}, {{1, 2, 3}, 1}};
  for (const auto& c : peaks) EXPECT_EQ(HasSinglePeak(c.values.data(), int(c.values.size())), c.want);
  const int16_t rows[] = {0, 3, 0, 0, 2, 0};
  EXPECT_EQ(CountEmptyRows(ShortRect{0, 10, 5, 10}, rows), 0) << "top = bottom";
  EXPECT_EQ(CountEmptyRows(ShortRect{0, 10, 5, 14}, rows), 3);
  EXPECT_EQ(CountEmptyRows(ShortRect{0, 10, 5, 9}, rows), 0);
  EXPECT_EQ(MinInRange(rows, 1, 2), 3);
  EXPECT_EQ(MinInRange(rows, 4, 4), 2) << "from >= to gives the first value";
  EXPECT_EQ(MinInRange(rows, 1, 5), 0);
}

TEST(AccidentalProfiles, ConfidenceThresholds) {
  const struct {
    int score, threshold, span, want;
  } cases[] = {
      {33, 33, 27, 0},  {34, 33, 27, 37}, {50, 33, 27, 629},  // sharp
      {18, 18, 9, 0},   {27, 18, 9, 1000},                    // flat
      {28, 28, 24, 0},  {42, 28, 24, 583},                    // natural
  };
  for (const auto& c : cases) EXPECT_EQ(ShapeConfidence(c.score, c.threshold, c.span), c.want) << c.score;
}

}  // namespace
