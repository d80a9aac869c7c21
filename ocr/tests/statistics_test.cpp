/*
 * Checks the sample statistics, the selection of the k-th smallest value and the robust line fit.
 * Expected values come from a sorted copy of the input or from the line that generated the points,
 * so they do not depend on the code under test. Several of these functions reorder the array they
 * are given, and the tests hand them a fresh copy for each call. The selection counts ranks and
 * array slots from 1, which is why its arrays carry an unused first element.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <vector>

#include "ocr/statistics.h"

using namespace ocr;

TEST(SampleStats, TrimsEvenlyFromBothEnds) {
  const struct {
    const char* name;
    std::vector<int32_t> values;
    // Thirteen values kept from index 1 with count 11 lose the 1 and the 130, leaving 2 to 12 with
    // a mean of 7.
    int32_t keptFrom, keptCount;  // of the sorted values
  } cases[] = {
      {"six values keep all", {9, 1, 5, 3, 7, 100}, 0, 6},
      {"ten keep nine, one more cut from the top", {10, 9, 8, 7, 6, 5, 4, 3, 2, 1}, 0, 9},
      {"thirteen keep eleven", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 130}, 1, 11},
      {"twenty keep sixteen", {20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1}, 2, 16},
  };
  for (const auto& c : cases) {
    std::vector<int32_t> v = c.values;
    std::vector<int32_t> sorted = c.values;
    std::sort(sorted.begin(), sorted.end());
    double mean, variance, tmean, tvariance;
    SampleStats(v.data(), static_cast<int32_t>(v.size()), &mean, &variance, &tmean, &tvariance);

    // The start value 0.0 makes the sum a double; an integer 0 would also make the mean an integer
    // division.
    const double all = std::accumulate(sorted.begin(), sorted.end(), 0.0) / sorted.size();
    double sq = 0;
    for (int32_t x : sorted) sq += (x - all) * (x - all);
    EXPECT_DOUBLE_EQ(mean, all) << c.name;
    // The variance divides by the number of values, not by one less.
    EXPECT_DOUBLE_EQ(variance, sq / sorted.size()) << c.name;

    const auto first = sorted.begin() + c.keptFrom, last = first + c.keptCount;
    const double kept = std::accumulate(first, last, 0.0) / c.keptCount;
    double ksq = 0;
    for (auto it = first; it != last; ++it) ksq += (*it - kept) * (*it - kept);
    EXPECT_DOUBLE_EQ(tmean, kept) << c.name;
    EXPECT_DOUBLE_EQ(tvariance, ksq / c.keptCount) << c.name;
    EXPECT_EQ(v, sorted) << c.name << ": trimmed outputs sort in place";
  }
}

TEST(SampleStats, PlainOutputsLeaveOrder) {
  std::vector<int32_t> v = {3, 1, 2};
  double mean;
  // Outputs that are not wanted may be null. Without the trimmed ones no sorting is needed, so the
  // input keeps its order.
  SampleStats(v.data(), 3, &mean, nullptr, nullptr, nullptr);
  EXPECT_DOUBLE_EQ(mean, 2.0);
  EXPECT_EQ(v, (std::vector<int32_t>{3, 1, 2}));
}

TEST(MedianStats, LowerMedianAndDeviation) {
  const struct {
    std::vector<int32_t> values;
    // The deviation is the mean squared distance from the median, without a root. For 1, 3, 5, 9
    // the lower median is 3 and the deviation (4 + 0 + 4 + 36) / 4 = 11.
    double median, deviation;
  } cases[] = {
      {{5, 1, 9, 3}, 3, 11},
      {{4, 8}, 4, 0},  // two values: the first, no deviation
      {{7}, 7, 0},
      {{2, 2, 9, 1, 2}, 2, (0 + 0 + 49 + 1 + 0) / 5.0},
  };
  for (const auto& c : cases) {
    std::vector<int32_t> v = c.values;
    double median, deviation;
    MedianStats(v.data(), static_cast<int32_t>(v.size()), &median, &deviation);
    EXPECT_DOUBLE_EQ(median, c.median) << ::testing::PrintToString(c.values);
    EXPECT_DOUBLE_EQ(deviation, c.deviation) << ::testing::PrintToString(c.values);
  }
}

TEST(SelectKth, EveryRankOfShuffledValues) {
  const std::vector<double> base = {5, -2, 9, 9, 0, 3.5, 12, -7, 1, 1, 4};
  std::vector<double> sorted = base;
  std::sort(sorted.begin(), sorted.end());
  for (int32_t k = 1; k <= static_cast<int32_t>(base.size()); ++k) {
    std::vector<double> v = {0};  // slot 0 unused
    // Refilled for every rank, since the previous selection has rearranged its array.
    v.insert(v.end(), base.begin(), base.end());
    EXPECT_EQ(SelectKth(k, static_cast<int32_t>(base.size()), v.data()), sorted[k - 1]) << "k=" << k;
  }
}

// The fit reads the next rank as the least value after the selected one: the selection leaves the
// values of lower rank before it and the higher after it, with ties and runs of equal values.
TEST(SelectKth, PartitionsAroundTheRank) {
  // A fixed seed gives the same arrays on every run, so a reported round can be repeated.
  std::mt19937 random(3);
  for (int round = 0; round < 200; ++round) {
    const int32_t n = 1 + static_cast<int32_t>(random() % 60);
    // Up to 60 values drawn from at most 20 distinct ones produce many ties; a spread of 1 makes
    // them all equal.
    const int spread = 1 + static_cast<int>(random() % 20);
    std::vector<double> base(static_cast<size_t>(n));
    for (double& v : base) v = static_cast<double>(random() % spread) - spread / 2.0;
    std::vector<double> sorted = base;
    std::sort(sorted.begin(), sorted.end());
    for (int32_t k = 1; k <= n; ++k) {
      std::vector<double> v = {0};  // slot 0 unused
      v.insert(v.end(), base.begin(), base.end());
      const double kth = SelectKth(k, n, v.data());
      ASSERT_EQ(kth, sorted[static_cast<size_t>(k) - 1]) << "round " << round << " k " << k;
      // Values equal to the selected one may stand on either side of it, so neither side is
      // compared strictly.
      for (int32_t i = 1; i <= n; ++i)
        ASSERT_TRUE(i < k ? v[i] <= kth : i > k ? v[i] >= kth : v[i] == kth) << "round " << round << " k " << k << " i " << i;
    }
  }
}

TEST(RobustLineFit, ExactLineHasNoDeviation) {
  std::vector<int32_t> xs, ys;
  for (int32_t x = 0; x < 12; ++x) {
    xs.push_back(x * 7);
    ys.push_back(40 + 2 * x * 7);
  }
  double slope, intercept, dev;
  ASSERT_EQ(RobustLineFit(xs.data(), ys.data(), static_cast<int32_t>(xs.size()), &slope, &intercept, &dev), 0);
  EXPECT_NEAR(slope, 2.0, 1e-9);
  EXPECT_NEAR(intercept, 40.0, 1e-9);
  EXPECT_NEAR(dev, 0.0, 1e-9);
}

// A text baseline with 30 % of its points thrown off (descenders, specks) still fits the true line.
TEST(RobustLineFit, IgnoresThirtyPercentOutliers) {
  std::vector<int32_t> xs, ys;
  for (int32_t i = 0; i < 40; ++i) {
    const int32_t x = 10 + i * 25;
    int32_t y = 500 + (x * 3) / 100;  // slope 0.03, the truncation adds under one pixel of noise
    // Hits 12 of the 40 points. Index 5 of each ten moves by 60 and indexes 2 and 8 by -45, so the
    // shifts do not cancel and would pull a plain average.
    if (i % 10 == 2 || i % 10 == 5 || i % 10 == 8) y += (i % 2 ? 60 : -45);
    xs.push_back(x);
    ys.push_back(y);
  }
  double slope, intercept, dev;
  ASSERT_EQ(RobustLineFit(xs.data(), ys.data(), 40, &slope, &intercept, &dev), 0);
  // At the last x, 985, a slope error of 0.002 is about 2 pixels.
  EXPECT_NEAR(slope, 0.03, 0.002);
  EXPECT_NEAR(intercept, 500.0, 1.0);
  for (size_t i = 0; i < xs.size(); ++i)
    if (!(i % 10 == 2 || i % 10 == 5 || i % 10 == 8)) {
      // The shifted points are skipped; the other 28 must lie close to the fitted line, whatever
      // the outliers did.
      EXPECT_LE(std::fabs(ys[i] - (intercept + slope * xs[i])), 1.5) << "inlier " << i;
    }
}

TEST(RobustLineFit, RefusesPointsWithoutSpread) {
  // With every x equal the points stand on a vertical line, for which no slope exists.
  const int32_t xs[] = {4, 4, 4, 4, 4}, ys[] = {1, 2, 3, 4, 5};
  // Start values that show a refused fit writes neither output. The deviation pointer may be null.
  double slope = -1, intercept = -1;
  EXPECT_EQ(RobustLineFit(xs, ys, 5, &slope, &intercept, nullptr), -1);
  EXPECT_EQ(slope, -1);
  EXPECT_EQ(intercept, -1);
}
