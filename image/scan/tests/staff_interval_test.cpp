/*
 * Tests the estimate of staff line spacing and page skew, and the resolution advice derived from
 * it. Pages are drawn with known spacing and angle, or loaded from engraved samples, and put into
 * a holder that the estimate reads. The advice functions and the small row helpers are called
 * directly with numbers.
 */
#include "image/scan/staff_interval.h"

#include <gtest/gtest.h>

#include <QFile>

#include "image/page/page_holder.h"
#include "image/scan/tests/staff_page_fixture.h"

namespace {

using scan_test::MakeStaffPage;
using scan_test::StaffPageSpec;

// A holder with the page in the page convention.
struct StaffHolder {
  // MakeStaffPage draws black as set bits, so the palette call is needed to bring the page to the
  // convention the estimate reads.
  explicit StaffHolder(const StaffPageSpec& spec) : holder(NewHolder(MakeStaffPage(spec))) {
    SetBilevelPalette(holder, nullptr);
  }
  // The holder starts out null, so a page that could not be loaded shows up in the caller's
  // ASSERT.
  explicit StaffHolder(const char* fixture) {
    const QByteArray path = QByteArray(ORVANTA_SOURCE_DIR "/recognition/page/tests/data/") + fixture;
    LoadPageFile(path.constData(), 1, &holder);
  }
  ~StaffHolder() { FreePageHolder(&holder); }
  PageHolder holder = nullptr;
};

TEST(StaffIntervalEstimate, SyntheticPages) {
  struct Case {
    const char* name;
    StaffPageSpec spec;
    int dpi;
    int interval;
    double degrees;
  } cases[] = {
      {"level staves", {1000, 1400, 20, 2, 0, {250, 450, 650}}, 300, 20, 0.0},
      {"preview spacing 10", {850, 1100, 10, 1, 0, {200, 300, 400}}, 100, 10, 0.0},
      {"descending to the right", {2000, 2800, 23, 3, -1.0, {500, 800, 1100}}, 300, 23, -1.0},
      {"rising to the right", {2000, 2800, 23, 3, 0.8, {500, 800, 1100}}, 300, 23, 0.8},
      // A dark run taller than dpi / 5 + 1 rows is no line.
      {"lines too thick", {1000, 1400, 40, 22, 0, {250, 650}}, 100, 0, 0.0},
      {"no staves", {1000, 1400, 20, 2, 0, {}}, 300, 0, 0.0},
  };
  for (const Case& c : cases) {
    StaffHolder page(c.spec);
    // Starts at -1 so that a result of 0 proves the function wrote it.
    int interval = -1;
    const double angle = EstimateStaffInterval(page.holder, 1, &interval, c.dpi);
    EXPECT_EQ(interval, c.interval) << c.name;
    EXPECT_NEAR(angle, c.degrees, 0.1) << c.name;
  }
}

// Pages a few rows tall have no estimate, and the search over them ends.
TEST(StaffIntervalEstimate, TinyPagesEnd) {
  for (const int height : {1, 2, 3, 4, 7, 8}) {
    for (const int width : {1, 16, 64, 200}) {
      // The five lines start at row 0, one row apart, and the drawing leaves out rows below the
      // page.
      StaffHolder page(StaffPageSpec{width, height, 1, 1, 0, {0}});
      int interval = -1;
      EXPECT_EQ(EstimateStaffInterval(page.holder, 1, &interval, 300), 0.0) << width << " x " << height;
      EXPECT_EQ(interval, 0) << width << " x " << height;
    }
  }
}

TEST(StaffIntervalEstimate, IntervalOnlyWhenWanted) {
  StaffHolder page(StaffPageSpec{1000, 1400, 20, 2, 0, {250, 450, 650}});
  int interval = -1;
  // With 0 as the second argument the interval is not worked out, but the output is still set to
  // 0.
  EstimateStaffInterval(page.holder, 0, &interval, 300);
  EXPECT_EQ(interval, 0);
}

TEST(StaffIntervalEstimate, EngravedPages) {
  // The interval is a whole number while the measured spacing is not, hence the tolerance of 1. A
  // page turned clockwise has lines falling to the right, so its angle is negative.
  struct Case {
    const char* file;
    double spacing;
    double degrees;
  } cases[] = {
      {"piano.tif", 20.75, 0.0},
      {"choir.tif", 20.77, 0.0},
      {"eight_staves.tif", 14.5, 0.0},
      {"piano_rotated_cw.tif", 20.75, -1.0},
      {"choir_rotated_ccw.tif", 20.77, 1.0},
  };
  for (const Case& c : cases) {
    StaffHolder page(c.file);
    ASSERT_TRUE(page.holder) << c.file;
    int interval = 0;
    const double angle = EstimateStaffInterval(page.holder, 1, &interval, 300);
    EXPECT_NEAR(interval, c.spacing, 1.0) << c.file;
    EXPECT_NEAR(angle, c.degrees, 0.2) << c.file;
  }
}

TEST(StaffIntervalEstimate, DeskewLevelsThePage) {
  StaffHolder page(StaffPageSpec{2000, 2800, 23, 3, -1.0, {500, 800, 1100}});
  // Takes an array of holders and its length; here one holder stands for the array.
  DeskewAllPages(&page.holder, 1, 300);
  // The null output goes with the 0 that asks for no interval.
  EXPECT_NEAR(EstimateStaffInterval(page.holder, 0, nullptr, 300), 0.0, 0.15);
}

TEST(StaffIntervalEstimate, NearestPointAndBlackCounts) {
  const POINT points[] = {{0, 100}, {0, 140}, {0, 120}, {0, 160}};
  POINT p{5, 130};
  // Returns the distance and overwrites p with the point found: 120 and 140 are both 10 away from
  // 130.
  EXPECT_EQ(FindNearestByY(points, 4, &p), 10);
  EXPECT_EQ(p.y, 140);  // the first of two equally near points
  // Page convention: clear bits are black.
  const uint8_t rows[] = {0xFF, 0xFF, 0x00, 0x00, 0x0F, 0xF0, 0xFE, 0x7F};
  int counts[4];
  // Four rows of two bytes. The third row, 0F F0, has four clear bits in each byte, which makes 8;
  // FE 7F has one in each, which makes 2.
  StripBlackCounts(rows, counts, 4, 2);
  EXPECT_EQ(counts[0], 0);
  EXPECT_EQ(counts[1], 16);
  EXPECT_EQ(counts[2], 8);
  EXPECT_EQ(counts[3], 2);
}

// The advice is resolution × 23 / interval, cut down to tens and kept within 150 to 600; a preview
// counts as 100 dpi. Interval 3 gives 766 and so 600. Spacings near 23, such as 20 and 24, need no
// rescan, and an interval of 0 gives no advice.
TEST(ResolutionAdvice, AfterPreviewAndAfterScan) {
  struct PreviewCase {
    int interval, advice;
  } previews[] = {{10, 230}, {5, 460}, {30, 150}, {0, 0}, {3, 600}};
  for (const PreviewCase& c : previews) EXPECT_EQ(PreviewResolutionAdvice(c.interval), c.advice) << c.interval;
  struct ScanCase {
    int resolution, interval, advice;
  } scans[] = {
      {300, 17, 400}, {300, 20, 0}, {300, 24, 0}, {300, 0, 0},
      {300, 40, 170},  // 172 to tens
      {600, 60, 230}, {150, 5, 600}, {600, 200, 150},
      {300, 28, 240},
      {150, 28, 0},  // 150 is the lower limit: no change to offer
  };
  for (const ScanCase& c : scans)
    EXPECT_EQ(ScanResolutionAdvice(c.resolution, c.interval), c.advice) << c.resolution << " " << c.interval;
}

}  // namespace
