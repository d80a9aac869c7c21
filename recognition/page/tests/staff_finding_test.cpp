/*
 * Draws pages with staves at known rows and checks what the staff search reports about them: line
 * rows, end columns, links between staves, skew and the number found. Tests on the fixture mostly
 * run the whole path through SetUpPageStaves and read the result from page.staffList. Where a
 * single step matters, a test instead builds the run list, track or staff list by hand and calls
 * that step alone. When the stages are called one by one, the page values come first, then the run
 * blocks, the staff list and finally the search.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "platform/memory.h"
#include "recognition/page/page_setup.h"
#include "recognition/page/staff_finding.h"
#include "recognition/page/staff_list.h"
#include "recognition/page/staff_tracking.h"
#include "recognition/page/tests/test_page.h"

namespace {

class StaffFindingTest : public ::testing::Test {
 protected:
  // Leaves its result in the fixture's page, so a test that runs several images frees the page's
  // buffers in between. The resolution matters as well as the pixels, because distances used by
  // the search scale with it.
  int Run(const TestPage& image, int dpi = 300) {
    return SetUpPageStaves(page, image.bits(), image.width(), image.height(), dpi);
  }
  RecognitionPage page;
};

TEST_F(StaffFindingTest, BlankPageHasNoStaff) {
  TestPage image(1000, 1400);
  EXPECT_EQ(Run(image), 0);
  ASSERT_NE(page.staffList, nullptr);
  EXPECT_EQ(page.staffList->count, 0);
}

TEST_F(StaffFindingTest, DrawnStavesAreFoundWithTheirLines) {
  TestPage image(1200, 900);
  image.Staff(100, 1100, 200, 20, 3);
  image.Staff(100, 1100, 500, 20, 3);
  // The stroke runs from the first staff's top line to the last row of the second staff's bottom
  // line, which covers rows 580 to 582.
  image.Fill(100, 201, 103, 583);  // a line joining both staves at the left
  EXPECT_EQ(Run(image), 1);
  const StaffList& list = *page.staffList;
  ASSERT_EQ(list.count, 2);
  for (int i = 0; i < 2; ++i) {
    const StaffRecord& s = list.staves[i];
    EXPECT_EQ(s.spacing, 20) << i << ": a level staff gets no slope correction";
    EXPECT_NEAR(s.leftX, 100, 4) << i;
    EXPECT_NEAR(s.rightX, 1100, 4) << i;
    // Lines drawn 3 rows thick have their centre one row below the drawn top, hence the + 1: the
    // middle line (j = 3) of the second staff is expected at 200 + 300 + 40 + 1 = 541.
    for (int k = 0; k < s.samples(); ++k)
      for (int j = 1; j <= 5; ++j) EXPECT_NEAR(s.sample(k)[j], 200 + 300 * i + 20 * (j - 1) + 1, 1) << i << " " << k;
  }
  // The mask 12 keeps only the bits 4 and 8, so whatever else links holds does not affect the
  // check.
  EXPECT_EQ(list.staves[0].links & 12, 4) << "joined to the next";
  EXPECT_EQ(list.staves[1].links & 12, 8) << "joined to the previous";
  EXPECT_EQ(list.skew, 0);

  // Line heights at x: the ends copy a sample, inside they are interpolated.
  const StaffRecord& s = list.staves[0];
  // Element 0 carries the wanted column in; the call fills the other five with the line rows at
  // that column. The return value tells a copied sample (0) from an interpolated one (1).
  int32_t values[6] = {s.leftX};
  EXPECT_EQ(GetStaffLinesAt(values, s), 0);
  EXPECT_EQ(std::memcmp(values, s.sample(0), sizeof values), 0);
  values[0] = s.leftX + 1;
  EXPECT_EQ(GetStaffLinesAt(values, s), 1);
  EXPECT_EQ(values[0], s.leftX + 1);
  EXPECT_EQ(values[1], s.sample(0)[1]);
  // A column beyond the right end is not extrapolated: the last sample is copied and element 0 is
  // overwritten with that sample's own column.
  values[0] = 5000;
  EXPECT_EQ(GetStaffLinesAt(values, s), 0);
  EXPECT_EQ(values[0], s.lastSample()[0]);
}

TEST_F(StaffFindingTest, StavesAcrossTheWholePageEndAtItsEdges) {
  TestPage image(1000, 600);
  image.Staff(0, 1000, 200, 20, 3);
  EXPECT_EQ(Run(image), 1);
  ASSERT_EQ(page.staffList->count, 1);
  const StaffRecord& s = page.staffList->staves[0];
  EXPECT_LE(s.leftX, 2 * page.unit);
  EXPECT_GE(s.rightX, 1000 - 2 * page.unit);
  EXPECT_NEAR(s.lastSample()[5], 281, 1);
}

TEST_F(StaffFindingTest, BuffersAreFreedAfterSuccessAndFailure) {
  TestPage image(1000, 600);
  image.Staff(100, 900, 200, 20);
  // The baseline is taken once the image exists, so blocks the image may hold are not mistaken for
  // a leak of the page.
  const size_t before = MemLiveBlocks();
  EXPECT_EQ(Run(image), 1);
  page.FreeBuffers();
  EXPECT_EQ(MemLiveBlocks(), before);

  MessageCatcher messages(page);
  page.SetValues(image.width(), image.height(), 300);
  // The earlier stages are run by hand so that the forced failure strikes an allocation inside
  // FindStaves and not one of theirs.
  ASSERT_TRUE(BuildRunBlocks(page, image.bits()));
  ASSERT_TRUE(AllocateStaffList(page));
  MemFailNextAllocations(1);  // the staff track array
  EXPECT_EQ(FindStaves(page), 0);
  MemFailNextAllocations(0);
  EXPECT_EQ(messages.shown, std::vector<std::string>{": Memory"});
  // After the failure the staff list itself still exists and reads as empty; FreeBuffers must then
  // release everything down to the baseline.
  EXPECT_EQ(page.staffList->count, 0);
  page.FreeBuffers();
  EXPECT_EQ(MemLiveBlocks(), before);
}

TEST_F(StaffFindingTest, ShortStaffFragmentIsRejected) {
  TestPage image(1000, 1400);
  image.Staff(100, 900, 200, 20);
  // It is 120 columns wide, against a limit of 1000 / 8 = 125.
  image.Staff(440, 560, 600, 20);  // shorter than an eighth of the page width
  EXPECT_EQ(Run(image), 1);
  ASSERT_EQ(page.staffList->count, 1);
  EXPECT_NEAR(page.staffList->staves[0].sample(0)[1], 200, 1);
}

// A short last system that ends left of the page's middle is found with the staves above it, its
// lines kept though far shorter than theirs, level or on a turned page (rows of drift per 1000
// columns; 12 is a turn of 0.7 degrees), where the left quarter shows the long staves' lines at
// other rows than the middle does.
TEST_F(StaffFindingTest, ShortLastStaffLeftOfTheMiddleIsFound) {
  const struct {
    int drift;
  } cases[] = {{0}, {12}, {-12}};
  for (const auto& c : cases) {
    TestPage image(2480, 1300);
    // Draws column by column so the lines can drift: with drift 12 the row offset grows from 100 *
    // 12 / 1000 = 1 at the left end to 28 near column 2380. The division truncates toward zero,
    // for negative drifts too.
    const auto staff = [&](int x0, int x1, int y) {
      for (int x = x0; x < x1; ++x)
        for (int k = 0; k < 5; ++k) image.Fill(x, y + 20 * k + x * c.drift / 1000, x + 1, y + 20 * k + x * c.drift / 1000 + 2);
    };
    staff(100, 2380, 200);
    staff(100, 2380, 500);
    staff(100, 900, 800);
    RecognitionPage turned;
    EXPECT_EQ(SetUpPageStaves(turned, image.bits(), image.width(), image.height(), 300), 1) << c.drift;
    ASSERT_NE(turned.staffList, nullptr);
    ASSERT_EQ(turned.staffList->count, 3) << c.drift;
    for (int i = 0; i < 3; ++i) {
      const StaffRecord& s = turned.staffList->staves[i];
      EXPECT_NEAR(s.leftX, 100, 4) << c.drift << " " << i;
      EXPECT_NEAR(s.rightX, i < 2 ? 2380 : 900, 4) << c.drift << " " << i;
      // The search chooses the sample columns, so the expected row is worked out at each sample's
      // own column, with the same integer division as the drawing.
      for (int k = 0; k < s.samples(); ++k)
        EXPECT_NEAR(s.sample(k)[1], 200 + 300 * i + s.sample(k)[0] * c.drift / 1000, 2) << c.drift << " " << i << " " << k;
    }
  }
}

TEST_F(StaffFindingTest, The37thStaffWarnsOnceAndIsNotAdded) {
  const int staves = 38;
  TestPage image(1200, 100 + staves * 98);
  for (int k = 0; k < staves; ++k) image.Staff(100, 1100, 60 + 98 * k, 12);
  MessageCatcher messages(page);
  EXPECT_EQ(Run(image), 1);
  EXPECT_EQ(page.staffList->count, kMaxStaves);
  // Two staves exceed the limit, the 37th and the 38th, yet one message is expected.
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(messages.shown[0], "WARNING: This version recognize up to 36 staves on page.");
  // The last slot holds the 36th staff from the top, at row 60 + 98 * 35 = 3490, so the surplus is
  // dropped from the bottom of the page.
  EXPECT_NEAR(page.staffList->staves[35].sample(0)[1], 60 + 98 * 35, 1);
}

TEST(LongRunList, MergeDistanceFallsBackOnTheResolution) {
  const struct {
    int dpi, distance;
  } cases[] = {{150, 7}, {200, 9}, {300, 11}, {400, 11}, {600, 14}};
  for (const auto& c : cases) {
    RecognitionPage page;
    page.SetValues(1000, 1000, c.dpi);
    // A zeroed list has no runs to measure a distance from, which leaves the resolution as the
    // only source.
    LongRunList list{};
    MergeLongRuns(page, list);
    EXPECT_EQ(list.header.mergeDistance, c.distance) << c.dpi << " dpi";
  }
}

TEST(LongRunList, IsolatedEntriesAreDropped) {
  RecognitionPage page;
  page.SetValues(1000, 1000, 300);
  LongRunList list{};
  const int rows[] = {100, 300, 500, 520, 900};
  for (int i = 0; i < 5; ++i) {
    // Entries are numbered from 1 and header.count is one past the last, so five entries need a
    // count of 6.
    LongRun& e = list.Entry(i + 1);
    e.leftX = 100, e.rightX = 900;
    e.leftRow = e.rightRow = e.row = e.row2 = static_cast<int16_t>(rows[i]);
  }
  list.header.count = 6;
  ClusterLineSpacing(page, list);
  // Only 500 and 520 have a near neighbour; the other gaps are 200 rows or more. The survivors
  // move down to entries 1 and 2, giving a count of 3.
  ASSERT_EQ(list.header.count, 3) << "two entries kept";
  EXPECT_EQ(list.Entry(1).row, 500);
  EXPECT_EQ(list.Entry(2).row, 520);

  list.header.count = 4;  // 100, 300, 500: all apart
  for (int i = 0; i < 3; ++i) list.Entry(i + 1).row = static_cast<int16_t>(100 + 200 * i);
  ClusterLineSpacing(page, list);
  // With nothing left the count becomes 0, not the 1 that the one-past-the-last rule would
  // suggest.
  EXPECT_EQ(list.header.count, 0);
}

// A track record of five straight lines at the given rows, from x0 to x1.
void MakeTrack(const RecognitionPage& page, TrackRecord& track, int x0, int x1, const int (&rows)[5], int spacing) {
  track = TrackRecord{};
  for (int j = 0; j < 5; ++j) {
    // The five lines occupy slots 4 to 8, matching the half-open range 4 to 9 set in the header
    // below.
    TrackLine& line = track.Line(4 + j);
    line.first = kLineInitial;
    line.end = kLineInitialEnd;
    const int16_t y = int16_t(rows[j]);
    const StaffPoint points[4] = {{int16_t(x0), y}, {int16_t(x0 + 100), y}, {int16_t(x1 - 100), y}, {int16_t(x1), y}};
    std::copy(points, points + 4, line.points + kLineInitial);
  }
  track.header.first = 4;
  track.header.end = 9;
  track.header.spacing = static_cast<int16_t>(spacing);
  // The statistics are computed last, once the lines, their range and the spacing are in place.
  EndStatistics(page, track, 0);
  EndStatistics(page, track, 1);
}

TEST(StaffListAdd, AcceptsOnlyPlausibleStaves) {
  RecognitionPage page;
  TestPage image(1000, 1000);
  // The block lies under the "solid dark" rows only. The plain track runs over blank paper and is
  // still accepted, so ink below the lines is not a condition here.
  image.Fill(100, 600, 900, 680);  // a solid block
  ASSERT_TRUE(image.Encode(page));
  const struct {
    const char* name;
    int x0, x1;
    int rows[5];
    bool accepted;
  } cases[] = {
      {"plain", 100, 900, {100, 120, 140, 160, 180}, true},
      {"shorter than W/8", 100, 220, {100, 120, 140, 160, 180}, false},
      {"two lines on one printed line", 100, 900, {100, 120, 122, 160, 180}, false},
      {"solid dark", 100, 900, {600, 620, 640, 660, 680}, false},
  };
  for (const auto& c : cases) {
    StaffList list;
    TrackRecord track;
    MakeTrack(page, track, c.x0, c.x1, c.rows, 20);
    EXPECT_EQ(StaffListAdd(page, list, track), c.accepted ? 1 : 0) << c.name;
    EXPECT_EQ(list.count, c.accepted ? 1 : 0) << c.name;
    if (!c.accepted) continue;
    const StaffRecord& s = list.staves[0];
    // Halving the span twice gives four intervals and therefore 5 samples, 200 columns apart for a
    // span of 800.
    EXPECT_EQ(s.samples(), 5) << "two halvings for lines of four points";
    const int xs[5] = {100, 300, 500, 700, 900};  // 800 >> 2 from either end, and the middle
    for (int k = 0; k < 5; ++k) EXPECT_EQ(s.sample(k)[0], xs[k]) << c.name << " sample " << k;
    EXPECT_EQ(s.sample(4)[5], 180);
  }
}

TEST(StaffListSamples, CleanSamplesAndSkew) {
  RecognitionPage page;
  page.SetValues(2000, 3000, 300);  // 16 S = 800
  StaffList list;
  list.count = 5;
  // Each staff falls by this many rows over its 1800 columns, half of it by the middle sample.
  const int drifts[5] = {30, 40, 20, 60, 10};
  for (int i = 0; i < 5; ++i) {
    StaffRecord& s = list.staves[i];
    s.leftX = 100;
    s.rightX = 1900;
    s.sampleCount = 3;
    const int xs[3] = {100, 1000, 1900};
    for (int k = 0; k < 3; ++k) {
      s.sample(k)[0] = xs[k];
      for (int j = 1; j <= 5; ++j) s.sample(k)[j] = 200 * i + 20 * j + drifts[i] * k / 2;
    }
  }
  // CleanSamples must drop this sample, move the last one into its place and zero the freed slot's
  // column, as the next checks show.
  list.staves[4].sample(1)[0] = 100;  // not right of the first sample
  CleanSamples(list);
  EXPECT_EQ(list.staves[4].samples(), 2);
  EXPECT_EQ(list.staves[4].sample(1)[0], 1900);
  EXPECT_EQ(list.staves[4].sample(2)[0], 0);
  // Four staves drift by more than 15 and one does not: rising, (1800 + d/2) / d averaged.
  EXPECT_EQ(EstimateStaffSkew(page, list), (60 + 45 + 90 + 30 + 2) / 4);
  EXPECT_EQ(list.staves[0].drift, 30);
  // Flattening this staff's first line removes its drift of 60. Three rising staves out of five
  // are then too few, and the skew is reported as 0.
  list.staves[3].lastSample()[1] = list.staves[3].sample(0)[1];  // now three rising, two level
  EXPECT_EQ(EstimateStaffSkew(page, list), 0);
}

}  // namespace

namespace {

// Pages that are no music end normally; half-black noise may pass for staves, but within bounds.
TEST_F(StaffFindingTest, DegeneratePagesEndNormally) {
  // The fixed seed gives the same noise page on each run.
  std::mt19937 random(3);
  const struct {
    const char* name;
    int width, height;
    int kind;  // 0 black, 1 noise, 2 vertical stripes, 3 horizontal rules 2 rows apart
    bool noStaff;
  } cases[] = {
      {"black", 800, 1000, 0, true}, {"noise", 800, 1000, 1, false}, {"stripes", 800, 1000, 2, true},
      {"rules", 800, 1000, 3, false}, {"tiny", 9, 7, 0, true},         {"one row", 900, 1, 0, true},
  };
  for (const auto& c : cases) {
    TestPage image(c.width, c.height);
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x) {
        // The short-circuit draws a random number only for the noise page, so its pixels do not
        // depend on the sizes of the other cases.
        const bool ink = c.kind == 0 || (c.kind == 1 && random() % 2) || (c.kind == 2 && x % 6 < 3) ||
                         (c.kind == 3 && y % 4 < 2);
        if (ink) image.Ink(x, y);
      }
    // The return value is ignored because noise and rules may or may not yield staves; only the
    // bounds on the list are checked.
    Run(image);
    ASSERT_NE(page.staffList, nullptr) << c.name;
    const StaffList& list = *page.staffList;
    if (c.noStaff) {
      EXPECT_EQ(list.count, 0) << c.name;
    }
    EXPECT_LE(list.count, kMaxStaves) << c.name;
    for (int i = 0; i < list.count; ++i) {
      EXPECT_GE(list.staves[i].samples(), 1) << c.name;
      EXPECT_LE(list.staves[i].samples(), kMaxSamples) << c.name;
    }
    // The fixture's page serves all cases, so its buffers go before the next run.
    page.FreeBuffers();
  }
}

}  // namespace

namespace {

// The end refinement reads bands up to 14 S wide: on a page lower than that they must still fit.
TEST_F(StaffFindingTest, WideLowPage) {
  // At 300 dpi S is 50, so 14 S is 700 columns, far more than the 160 rows of this page.
  TestPage image(3000, 160);
  image.Staff(100, 2900, 40, 20, 3);
  image.Fill(2300, 0, 2900, 160);  // a dark mass at the right end, the page high
  EXPECT_EQ(Run(image), 1);
  ASSERT_EQ(page.staffList->count, 1);
  EXPECT_NEAR(page.staffList->staves[0].sample(0)[1], 41, 1);
}

}  // namespace
