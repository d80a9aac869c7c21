/*
 * Checks the tracing of strokes through run-encoded images, the line and parabola fits, and the
 * histograms of column profiles. The tracing tests draw rectangles into a small image, encode it
 * into the page and then trace within a search rectangle, so encoding has to come before tracing.
 * The fits and histograms work on plain arrays; the fits take from the page only the unit that
 * sets how many points they need.
 */
#include <gtest/gtest.h>

#include "recognition/page/line_tracing.h"
#include "recognition/page/tests/test_page.h"

namespace {

// Each test gets its own page, whose row and column runs are filled by encoding the drawn image.
class LineTracingTest : public ::testing::Test {
 protected:
  RecognitionPage page;
};

TEST_F(LineTracingTest, HorizontalTraceFollowsASlopedStrokeAcrossRows) {
  // A stroke falling one row every 100 pixels, 2 rows thick.
  TestPage image(600, 60);
  // The pieces meet at their ends and neighbours share one row: rows 20 and 21, then 21 and 22, up
  // to 24 and 25. That keeps the stroke connected from column 50 to 550.
  for (int k = 0; k < 5; ++k) image.Fill(50 + 100 * k, 20 + k, 150 + 100 * k, 22 + k);
  ASSERT_TRUE(image.Encode(page));
  POINT left, right;
  // The rectangle covers columns 250 to 350 only, the middle piece. The trace starts from the ink
  // found there and follows it out of the rectangle to both ends of the stroke.
  EXPECT_EQ(TraceHorizontalLine(page, ShortRect{250, 10, 350, 40}, 0, left, right, page.rowRuns.words), 1);
  EXPECT_EQ(left.x, 50);
  EXPECT_EQ(right.x, 550);
  EXPECT_EQ(left.y, 21);
  EXPECT_EQ(right.y, 24);

  // No ink in the rectangle: both points are (0, 0).
  EXPECT_EQ(TraceHorizontalLine(page, ShortRect{0, 40, 600, 60}, 4, left, right, page.rowRuns.words), 1);
  EXPECT_EQ(left, (POINT{0, 0}));
  EXPECT_EQ(right, (POINT{0, 0}));
}

TEST_F(LineTracingTest, HorizontalTraceBridgesGapsShorterThanAsked) {
  TestPage image(400, 20);
  image.Fill(40, 10, 200, 12);
  // The white gap runs from column 200 to 206, 6 columns. Asking for 8 bridges it, asking for 6 or
  // 0 does not.
  image.Fill(206, 10, 360, 12);
  ASSERT_TRUE(image.Encode(page));
  POINT left, right;
  TraceHorizontalLine(page, ShortRect{0, 5, 400, 15}, 0, left, right, page.rowRuns.words);
  EXPECT_EQ(left.x, 40);
  EXPECT_EQ(right.x, 200) << "no bridging without a gap";
  TraceHorizontalLine(page, ShortRect{0, 5, 400, 15}, 8, left, right, page.rowRuns.words);
  EXPECT_EQ(right.x, 360);
  TraceHorizontalLine(page, ShortRect{0, 5, 400, 15}, 6, left, right, page.rowRuns.words);
  EXPECT_EQ(right.x, 200) << "a gap of 6 is not shorter than 6";
}

TEST_F(LineTracingTest, VerticalTraceIgnoresARunMostlyBelowTheRectangle) {
  TestPage image(60, 300);
  // Only 40 of its 210 rows lie in rows 50 to 120, whereas the short stroke lies there with all
  // 60. In rows 60 to 280 the long one has 200 rows inside and is chosen, and its ends are
  // reported beyond the rectangle.
  image.Fill(10, 80, 12, 290);  // long, mostly below rows 50..120
  image.Fill(40, 55, 42, 115);  // shorter, inside
  ASSERT_TRUE(image.Encode(page));
  POINT top, bottom;
  TraceVerticalLine(page, ShortRect{0, 50, 60, 120}, 0, top, bottom, page.columnRuns.words);
  EXPECT_EQ(top, (POINT{40, 55}));
  EXPECT_EQ(bottom, (POINT{40, 115}));
  // Over rows that hold most of it, the long stroke wins.
  TraceVerticalLine(page, ShortRect{0, 60, 60, 280}, 0, top, bottom, page.columnRuns.words);
  EXPECT_EQ(top, (POINT{10, 80}));
  EXPECT_EQ(bottom, (POINT{10, 290}));
}

TEST(LineFits, FitLineAndParabola) {
  RecognitionPage page;
  page.SetValues(100, 100, 300);  // u = 4: at least 8 points
  int16_t line[20] = {0};
  // The fits count a point (0, 0) in: these values lie on curves through it.
  for (int i = 1; i < 20; ++i) line[i] = static_cast<int16_t>(3 * i);
  float slope = 0, intercept = 0, residual = -1;
  EXPECT_EQ(FitLine(page, line, 20, slope, intercept, residual), 20);
  EXPECT_NEAR(slope, 3.0, 1e-4);
  EXPECT_NEAR(intercept, 0.0, 1e-3);
  EXPECT_NEAR(residual, 0.0, 1e-4);

  int16_t para[20] = {0};
  for (int i = 1; i < 20; ++i) para[i] = static_cast<int16_t>(i * i + 2 * i);
  float a = 0, b = 0, c = 0;
  EXPECT_EQ(FitParabola(page, para, 20, a, b, c, residual), 20);
  EXPECT_NEAR(a, 1.0, 1e-3);
  EXPECT_NEAR(b, 2.0, 1e-2);
  EXPECT_NEAR(c, 0.0, 5e-2);

  // Points stop at the first zero value.
  line[1] = 0;
  EXPECT_EQ(FitLine(page, line, 20, slope, intercept, residual), 0) << "second entry 0: no point";
  // Any value but 0 serves here, as only the number of points is checked from now on.
  line[1] = 10;
  line[6] = 0;
  EXPECT_EQ(FitLine(page, line, 20, slope, intercept, residual), 0) << "6 < 2u";
  line[6] = 18;
  line[12] = 0;
  // Entries 0 to 11 come before the zero, 12 points, which is enough for the minimum of 8.
  EXPECT_EQ(FitLine(page, line, 20, slope, intercept, residual), 12);
}

TEST(ProfileHistograms, CountsAndPeak) {
  int16_t profile[12] = {0, 1, 2, 9, 9, 9, 9, 8, 9, 3, 3, 20};
  ProfileHistogramRecord record;
  EXPECT_EQ(ProfileHistogram(ShortRect{0, 0, 12, 2}, profile, record), 0) << "two rows high";
  // The result is the largest count: the value 9 stands in five columns. The value 20 equals the
  // height of the rectangle and is still counted.
  EXPECT_EQ(ProfileHistogram(ShortRect{0, 0, 12, 20}, profile, record), 5);
  EXPECT_EQ(record.counts[9], 5);
  EXPECT_EQ(record.counts[3], 2);
  EXPECT_EQ(record.counts[20], 1);

  int counts[20];
  CountColumnsReaching(ShortRect{0, 0, 12, 20}, 0, 12, profile, counts);
  EXPECT_EQ(counts[0], 12);
  // Entry v counts the columns whose value is at least v: five columns of 9 and the one of 20 give
  // 6. Over columns 3 to 7 the four 9s give 4, as the 8 in column 7 falls short.
  EXPECT_EQ(counts[9], 6);
  EXPECT_EQ(counts[10], 1);
  CountColumnsReaching(ShortRect{0, 0, 12, 20}, 3, 7, profile, counts);
  EXPECT_EQ(counts[9], 4);
  EXPECT_EQ(counts[10], 0);
}

TEST(ProfileHistograms, PeakValueSearch) {
  ProfileHistogramRecord record;
  record.rect = ShortRect{0, 0, 100, 60};
  // One entry for each value from 0 to the height of 60.
  record.counts.assign(61, 0);
  record.counts[40] = 30;  // the strongest value
  record.counts[41] = 32;
  record.counts[42] = 10;
  record.counts[10] = 2;
  record.spacing = 20;
  record.peak = 32;
  EXPECT_EQ(HistogramPeakValue(record), 41);

  record.spacing = 4000;
  EXPECT_EQ(HistogramPeakValue(record), 4087) << "a spacing beyond the table";

  // A peak below 8 cannot lower the level: the search must still end.
  record.spacing = 2;
  record.peak = 5;
  record.counts.assign(61, 0);
  record.counts[30] = 6;
  record.counts[31] = 6;
  // Both values have the same count of 6, above the recorded peak of 5, and the higher value is
  // returned.
  EXPECT_EQ(HistogramPeakValue(record), 31);
}

}  // namespace
