/*
 * Checks rotation by comparing pixels of the source with pixels of the result. Quarter and half
 * turns must move each pixel exactly; other angles are checked by size, by the filling of the
 * corners and by the slope of a turned bar. The recorded transform is checked on its own, by
 * sending source points through it and looking at where they land. Rotate writes to a second image
 * and keeps the resolutions, while ImgRotate works in place and exchanges them at quarter turns.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "image/rotation.h"
#include "image/tests/test_images.h"

namespace {

// The fixed seed makes a failure repeatable. Noise has no symmetry to hide a turn in the wrong
// direction.
void RandomBilevel(ImageRecord* image, int width, int height, unsigned seed) {
  ASSERT_EQ(CreateImage(image, height, width, IMAGE_BILEVEL), 0);
  std::mt19937 random(seed);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (random() & 1) SetBilevelPixel(GetImageRow(image, y), x);
}

void RandomGray(ImageRecord* image, int width, int height, unsigned seed) {
  ASSERT_EQ(CreateImage(image, height, width, IMAGE_GRAY), 0);
  std::mt19937 random(seed);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) GetImageRow(image, y)[x] = static_cast<uint8_t>(random());
}

// Reads a gray value or a bit, so that one comparison serves both types.
int Pixel(const ImageRecord* image, int x, int y) {
  return GetImageType(image) == IMAGE_GRAY ? GetImageRow(image, y)[x] : GetBilevelPixel(GetImageRow(image, y), x);
}

// Whether the bits past the width of every row are clear.
bool PaddingClear(const ImageRecord* image) {
  // Goes through all 8 * stride bits of a row, which is meaningful for bilevel images only.
  const int width = GetImageWidth(image);
  for (int y = 0; y < GetImageHeight(image); ++y)
    for (int x = width; x < static_cast<int>(image->stride) * 8; ++x)
      if (GetBilevelPixel(GetImageRow(image, y), x)) return false;
  return true;
}

}  // namespace

TEST(Rotation, QuarterAndHalfTurnsArePermutations) {
  struct Turn {
    double angle;
    bool swapsSize;
    // Source pixel (x, y) of a w-by-h image lands at result (column, row).
    std::pair<int, int> (*map)(int x, int y, int w, int h);
  };
  // Positive angles turn counter-clockwise: at 90 degrees pixel (0, 0) of a 9x5 image lands at
  // column 0, row 8 of a 5x9 result. 270 must equal -90, and -270 must equal 90.
  const Turn turns[] = {
      {90, true, [](int x, int y, int w, int) { return std::pair{y, w - 1 - x}; }},
      {-90, true, [](int x, int y, int, int h) { return std::pair{h - 1 - y, x}; }},
      {270, true, [](int x, int y, int, int h) { return std::pair{h - 1 - y, x}; }},
      {-270, true, [](int x, int y, int w, int) { return std::pair{y, w - 1 - x}; }},
      {180, false, [](int x, int y, int w, int h) { return std::pair{w - 1 - x, h - 1 - y}; }},
      {-180, false, [](int x, int y, int w, int h) { return std::pair{w - 1 - x, h - 1 - y}; }},
      {360, false, [](int x, int y, int, int) { return std::pair{x, y}; }},
  };
  // Widths 9 and 13 end inside a byte and 16 ends on a byte boundary, so rows with and without a
  // partial last byte are turned.
  const struct {
    int width, height;
    bool gray;
  } sizes[] = {{9, 5, false}, {16, 3, false}, {13, 21, false}, {7, 4, true}};
  for (const auto& size : sizes) {
    for (const auto& turn : turns) {
      SCOPED_TRACE(testing::Message() << turn.angle << " degrees on " << size.width << "x" << size.height
                                      << (size.gray ? " grey" : " bilevel"));
      ScopedImage source;
      if (size.gray) {
        ASSERT_NO_FATAL_FAILURE(RandomGray(source.get(), size.width, size.height, 7));
      } else {
        ASSERT_NO_FATAL_FAILURE(RandomBilevel(source.get(), size.width, size.height, 7));
      }
      // Two different values, because an exchange of equal ones would not show.
      SetImageXResolution(source.get(), 300);
      SetImageYResolution(source.get(), 150);
      ScopedImage result;
      ASSERT_EQ(Rotate(result.get(), source.get(), turn.angle, 1), 0);
      EXPECT_EQ(GetImageWidth(result.get()), turn.swapsSize ? size.height : size.width);
      EXPECT_EQ(GetImageHeight(result.get()), turn.swapsSize ? size.width : size.height);
      EXPECT_EQ(GetImageXResolution(result.get()), 300) << "resolutions stay as they were";
      // Mismatches are counted to get one failure per case. As the mapping is one to one and the
      // sizes agree, a count of 0 covers every pixel of the result.
      int wrong = 0;
      for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x) {
          const auto [col, row] = turn.map(x, y, size.width, size.height);
          wrong += Pixel(result.get(), col, row) != Pixel(source.get(), x, y);
        }
      EXPECT_EQ(wrong, 0);
      if (!size.gray) {
        EXPECT_TRUE(PaddingClear(result.get()));
      }
    }
  }
}

TEST(Rotation, QuarterTurnTransformMapsSourcePixels) {
  // The recorded transform takes the centre of every source pixel to the centre of its result pixel.
  ScopedImage source;
  ASSERT_NO_FATAL_FAILURE(RandomBilevel(source.get(), 10, 6, 3));
  for (double angle : {90.0, -90.0, 180.0}) {
    ScopedImage result;
    ASSERT_EQ(Rotate(result.get(), source.get(), angle, 1), 0);
    const double a = result.record.angle;
    int wrong = 0;
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 10; ++x) {
        // Using centres keeps the result half a pixel away from the borders, so rounding in cos
        // and sin cannot make floor pick a neighbour. At 90 degrees the centre (0.5, 0.5) turns to
        // (0.5, -0.5), and offsets 0 and 10 bring it to (0.5, 9.5), inside pixel (0, 9).
        const double cx = std::cos(a) * (x + 0.5) + std::sin(a) * (y + 0.5) + result.record.offsetX;
        const double cy = std::cos(a) * (y + 0.5) - std::sin(a) * (x + 0.5) + result.record.offsetY;
        wrong += Pixel(result.get(), static_cast<int>(std::floor(cx)), static_cast<int>(std::floor(cy))) !=
                 Pixel(source.get(), x, y);
      }
    EXPECT_EQ(wrong, 0) << angle;
  }
}

TEST(Rotation, AngleDispatch) {
  MessageLog log;
  // The line with the angle is a level 3 message and would be filtered out at verbosity 1.
  SetLibraryVerbosity(3);
  ScopedImage source;
  ASSERT_NO_FATAL_FAILURE(RandomBilevel(source.get(), 100, 100, 5));
  ScopedImage tiny;
  // Over 100 pixels, 0.01 degrees moves an edge by less than 0.02 pixel.
  ASSERT_EQ(Rotate(tiny.get(), source.get(), 0.01, 1), 0);
  EXPECT_EQ(BilevelRows(tiny.get()), BilevelRows(source.get())) << "too small to change the size: a copy";
  EXPECT_TRUE(log.Contains("3 Rotate: Rotation d'image d'un angle = 0.010000"));

  ScopedImage oblong;
  ASSERT_NO_FATAL_FAILURE(RandomBilevel(oblong.get(), 100, 60, 5));
  ScopedImage odd;
  // 630 - 360 = 270; the recorded angle is that value in radians, not its equivalent of -90.
  ASSERT_EQ(Rotate(odd.get(), oblong.get(), 630, 1), 0);
  EXPECT_EQ(odd.record.angle, 270 * 0.017453292519943278) << "one step only: 270, a general rotation";
  SetLibraryVerbosity(1);

  ScopedImage colour;
  ASSERT_EQ(CreateImage(colour.get(), 3, 3, IMAGE_RGB24), 0);
  ScopedImage none;
  // Colour is refused for quarter turns and for other angles alike, and the result record stays
  // empty.
  EXPECT_EQ(Rotate(none.get(), colour.get(), 90, 1), IMG_UNSUPPORTED);
  EXPECT_EQ(none.record.dib, nullptr);
  EXPECT_EQ(Rotate(none.get(), colour.get(), 30, 0), IMG_UNSUPPORTED);
  EXPECT_TRUE(log.Contains("1 Rotate: Image type not supported"));
}

// Flag 1 fills with white and flag 0 with black. The expected numbers differ by type because a
// clear bilevel bit is white while gray 0 is black.
TEST(Rotation, SamplingFillsCornersByFlag) {
  const struct {
    bool gray;
    int flag;
    int corner;
  } cases[] = {{false, 1, 0}, {false, 0, 1}, {true, 1, 255}, {true, 0, 0}};
  for (const auto& c : cases) {
    ScopedImage source;
    if (c.gray) {
      ASSERT_EQ(CreateImage(source.get(), 40, 60, IMAGE_GRAY), 0);
      // 128 differs from both fill values, so the centre check cannot pass on filled pixels.
      for (int y = 0; y < 40; ++y) std::fill_n(GetImageRow(source.get(), y), 60, 128);
    } else {
      ASSERT_EQ(CreateImage(source.get(), 40, 60, IMAGE_BILEVEL), 0);
    }
    ScopedImage result;
    ASSERT_EQ(RotateAnyAngle(c.flag, result.get(), source.get(), 30), 0);
    // 40 * sin 30 + 60 * cos 30 is 71.96, and adding 0.5 before the cut rounds it to 72.
    EXPECT_EQ(GetImageWidth(result.get()), static_cast<int>(40 * 0.5 + 60 * std::cos(M_PI / 6) + 0.5));
    EXPECT_EQ(Pixel(result.get(), 0, 0), c.corner) << "gray " << c.gray << " flag " << c.flag;
    const int w = GetImageWidth(result.get()), h = GetImageHeight(result.get());
    EXPECT_EQ(Pixel(result.get(), w / 2, h / 2), c.gray ? 128 : 0) << "the centre is source";
  }
}

TEST(Rotation, ForwardAndSamplingRotationTurnTheSameWay) {
  // A horizontal bar turned by +20 degrees (counter-clockwise) rises to the right.
  ScopedImage source;
  ASSERT_EQ(CreateImage(source.get(), 61, 121, IMAGE_BILEVEL), 0);
  for (int x = 10; x < 111; ++x) SetBilevelPixel(GetImageRow(source.get(), 30), x);
  for (int expand : {1, 0}) {
    ScopedImage result;
    ASSERT_EQ(expand ? RotateBinaryExpand(result.get(), source.get(), 20)
                     : RotateAnyAngle(1, result.get(), source.get(), 20),
              0);
    // Gives the topmost black row of a column, or -1 if the column has none.
    auto rowOf = [&](int x) {
      for (int y = 0; y < GetImageHeight(result.get()); ++y)
        if (GetBilevelPixel(GetImageRow(result.get(), y), x)) return y;
      return -1;
    };
    const int w = GetImageWidth(result.get());
    const int left = rowOf(w / 2 - 30), right = rowOf(w / 2 + 30);
    ASSERT_GE(left, 0);
    ASSERT_GE(right, 0);
    // Rows count downwards, so a bar rising to the right has the larger row on the left: over 60
    // columns at 20 degrees the difference is about 21.8.
    EXPECT_NEAR(left - right, 60 * std::tan(20 * M_PI / 180), 2) << "expand " << expand;
    // The bar's midpoint maps through the recorded transform onto the bar.
    const double a = result.record.angle;
    // The centre of pixel (60, 30), the middle of a bar that runs from column 10 to 110.
    const double mx = 60.5, my = 30.5;
    const double rx = std::cos(a) * mx + std::sin(a) * my + result.record.offsetX;
    const double ry = std::cos(a) * my - std::sin(a) * mx + result.record.offsetY;
    EXPECT_NEAR(rowOf(static_cast<int>(rx)), ry, 1.5) << "expand " << expand;
  }
}

TEST(Rotation, InPlaceExchangesResolutionsAtQuarterTurns) {
  ImageRecord* image = ImgNew(20, 30);
  SetImageXResolution(image, 300);
  SetImageYResolution(image, 150);
  // The image is 30 wide and 20 high, so the turn makes it 20 wide, and its 300 by 150 dpi must
  // become 150 by 300 to keep the printed size.
  ASSERT_EQ(ImgRotate(image, 90), 0);
  EXPECT_EQ(GetImageWidth(image), 20);
  EXPECT_EQ(GetImageXResolution(image), 150);
  EXPECT_EQ(GetImageYResolution(image), 300);
  ASSERT_EQ(ImgRotate(image, 180), 0);
  EXPECT_EQ(GetImageXResolution(image), 150);
  ASSERT_EQ(ImgRotate(image, 15), 0);
  EXPECT_GT(GetImageWidth(image), 20);

  // A failed turn must leave the old bitmap in place, so it may be released only once the new one
  // exists.
  uint8_t* dib = image->dib;
  ImgFailNextAllocations(1);
  EXPECT_EQ(ImgRotate(image, 90), IMG_FAILURE);
  EXPECT_EQ(image->dib, dib) << "unchanged on failure";
  ImgDelete(image);
}
