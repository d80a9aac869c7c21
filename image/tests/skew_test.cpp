/*
 * Draws pages with known slopes and checks the angle that Deskew reports for them, then tests the
 * steps on their own. img2ptimg turns an image into the x positions of the black pixels in each
 * row, VertHistoAngle sums those into bins along a given angle, and SkewObjective scores the bins
 * as one number. The point image and the bins belong to the caller, so a test frees them before it
 * fills the same variable again.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "image/skew.h"
#include "image/tests/test_images.h"

namespace {

// A page of staves whose lines descend to the right by `degrees` (rise for negative angles).
void DrawStaffPage(ImageRecord* page, int width, int height, double degrees) {
  ASSERT_EQ(CreateImage(page, height, width, IMAGE_BILEVEL), 0);
  const double slope = std::tan(degrees * M_PI / 180);
  for (int top = 80; top + 80 < height; top += 140)
    for (int line = 0; line < 5; ++line)
      for (int x = width / 10; x < width - width / 10; ++x) {
        // The line turns about the middle column, which keeps its level position. At 1.15 degrees
        // on a 900 wide page the left end, x = 90, moves by lround(-360 × 0.0201) = -7 rows, and
        // the right end by about as much the other way.
        const int y0 = top + 14 * line + static_cast<int>(std::lround((x - width / 2) * slope));
        for (int y = y0; y < y0 + 2; ++y)
          if (y >= 0 && y < height) SetBilevelPixel(GetImageRow(page, y), x);
      }
}

}  // namespace

TEST(Skew, StaffPagesAtKnownAngles) {
  const struct {
    int width, height;
    double degrees;
    double tolerance;
  } cases[] = {
      // Level lines: the profile stays as sharp while the lines drift by less than a pixel along
      // their length (720 pixels here), about 0.08 degrees.
      {900, 700, 0.0, 0.08},
      {900, 700, 0.3, 0.05},   {900, 700, 1.15, 0.05},   {900, 700, -2.0, 0.05},
      {1700, 1400, 0.3, 0.05}, {1700, 1400, 1.15, 0.05}, {1700, 1400, -2.0, 0.05}, {1700, 1400, -0.6, 0.05},
  };
  for (const auto& c : cases) {
    ScopedImage page;
    ASSERT_NO_FATAL_FAILURE(DrawStaffPage(page.get(), c.width, c.height, c.degrees));
    EXPECT_NEAR(Deskew(page.get()), c.degrees, c.tolerance) << c.width << "x" << c.height << " at " << c.degrees;
  }
}

TEST(Skew, GrayPagesAreThresholdedAt127) {
  ScopedImage page;
  ASSERT_NO_FATAL_FAILURE(DrawStaffPage(page.get(), 900, 700, 1.15));
  ScopedImage gray;
  ASSERT_EQ(CreateImage(gray.get(), 700, 900, IMAGE_GRAY), 0);
  // Black becomes 126 and white 127, the two values on either side of the limit. A comparison that
  // also took 127 as black would see a solid page with no lines to measure.
  for (int y = 0; y < 700; ++y)
    for (int x = 0; x < 900; ++x) GetImageRow(gray.get(), y)[x] = GetBilevelPixel(GetImageRow(page.get(), y), x) ? 126 : 127;
  EXPECT_NEAR(Deskew(gray.get()), 1.15, 0.05);
  for (int y = 0; y < 700; ++y) std::fill_n(GetImageRow(gray.get(), y), 900, 127);
  EXPECT_EQ(Deskew(gray.get()), 0.0) << "nothing below 127";
}

TEST(Skew, EmptyAndUnsupportedImages) {
  ScopedImage white;
  ASSERT_EQ(CreateImage(white.get(), 200, 1200, IMAGE_BILEVEL), 0);
  EXPECT_EQ(Deskew(white.get()), 0.0);
  // The log must exist before Deskew is called, since it only collects messages sent while its
  // callback is installed.
  MessageLog log;
  ScopedImage colour;
  ASSERT_EQ(CreateImage(colour.get(), 10, 10, IMAGE_RGB24), 0);
  EXPECT_EQ(Deskew(colour.get()), kSkewError);
  EXPECT_TRUE(log.Contains("1 Deskew: Works only with BINARY or GRAY images"));
}

TEST(Skew, ProjectionAndObjective) {
  ScopedImage image;
  ASSERT_NO_FATAL_FAILURE(DrawBilevel(image.get(), {"..........", ".######...", "..........", "....#....."}));
  PointImage points{};
  ASSERT_EQ(img2ptimg(&points, image.get()), 0);
  EXPECT_EQ(points.rows[0].pointCount, 0);
  EXPECT_EQ(points.rows[0].xs, nullptr);
  ASSERT_EQ(points.rows[1].pointCount, 6);
  EXPECT_EQ(points.rows[1].xs[0], 1);
  EXPECT_EQ(points.rows[1].xs[5], 6);
  int32_t* bins = nullptr;
  // At angle 0 the bins are the rows themselves, so four rows give four bins and the empty rows
  // keep theirs.
  ASSERT_EQ(VertHistoAngle(&points, 0, &bins), 4);
  EXPECT_EQ(bins[1], 6);
  EXPECT_EQ(bins[3], 1);
  ImgFreeMemory(bins);
  // Sorted bins 6, 1 with weights N and N − 1.
  EXPECT_DOUBLE_EQ(SkewObjective(0, &points), -(4.0 * 6 + 3.0 * 1) / (4 + 3));
  // Every pixel counted once at any angle.
  const int n = VertHistoAngle(&points, 10, &bins);
  // The number of bins at a slant is left open; only the sum is fixed, at 6 + 1 = 7 pixels.
  ASSERT_GT(n, 0);
  int total = 0;
  for (int i = 0; i < n; ++i) total += bins[i];
  EXPECT_EQ(total, 7);
  ImgFreeMemory(bins);
  FreePointImage(&points);

  ScopedImage one;
  ASSERT_NO_FATAL_FAILURE(DrawBilevel(one.get(), {"....", "####", "...."}));
  ASSERT_EQ(img2ptimg(&points, one.get()), 0);
  // With a single filled bin the weight cancels out: -(3 × 4) / 3 = -4.
  EXPECT_DOUBLE_EQ(SkewObjective(0, &points), -4.0) << "one black row: minus its count";
  FreePointImage(&points);

  ImgFailNextAllocations(1);
  MessageLog log;
  EXPECT_EQ(img2ptimg(&points, one.get()), IMG_FAILURE);
  EXPECT_TRUE(log.Contains("img2ptimg: Allocation error 1"));
  // Freeing after the failed call requires img2ptimg to leave the points in a state that can still
  // be released.
  FreePointImage(&points);
}
