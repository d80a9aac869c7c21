/*
 * Checks the way from colour to grey to bilevel, and the reduction of bilevel pages to smaller
 * grey ones. MakeGray and DrawBilevel build tiny inputs whose results can be worked out by hand,
 * and BilevelRows and Gray read the outcome back. Records on the stack are freed by ScopedImage;
 * those from ImgNewEmpty are released with ImgDelete, except where ImgConvertToGray has already
 * freed its argument.
 */
#include <gtest/gtest.h>

#include <vector>

#include "image/reduction.h"
#include "image/tests/test_images.h"
#include "image/threshold.h"

namespace {

// A grey image whose pixels, row by row, take the given values.
void MakeGray(ImageRecord* image, int width, int height, const std::vector<int>& values) {
  // The values repeat when there are fewer of them than pixels, so a short list fills the image in
  // fixed proportions.
  ASSERT_EQ(CreateImage(image, height, width, IMAGE_GRAY), 0);
  for (int i = 0; i < width * height; ++i)
    GetImageRow(image, i / width)[i % width] = static_cast<uint8_t>(values[i % values.size()]);
}

}  // namespace

// A pixel turns black when its value is below the level. At 128 the values 0, 1, 100, 127, 3 and
// 50 are black while 128 itself stays white, which gives "###...##.#.".
TEST(Threshold, LevelsAndPacking) {
  ScopedImage gray;
  ASSERT_NO_FATAL_FAILURE(MakeGray(gray.get(), 11, 2, {0, 1, 100, 254, 255, 128, 127, 3, 200, 50, 255}));
  SetImageXResolution(gray.get(), 300);
  const struct {
    int level;
    const char* row;
  } cases[] = {
      {0, "..........."},   {1, "#.........."},   {128, "###...##.#."},
      {255, "####.#####."}, {256, "..........."},  // taken as an unsigned byte: 0
  };
  for (const auto& c : cases) {
    ScopedImage bilevel;
    ASSERT_EQ(ThresholdImage(bilevel.get(), gray.get(), c.level), 0);
    EXPECT_EQ(BilevelRows(bilevel.get())[1], c.row) << "level " << c.level;
    EXPECT_EQ(GetImageXResolution(bilevel.get()), 300);
    // Bits past the width stay clear.
    EXPECT_EQ(GetImageRow(bilevel.get(), 0)[1] & 0x1F, 0) << "level " << c.level;
  }
}

// The expected levels lie 20 above the lowest of the best splits: a split at 12 gives 32, one at 0
// gives 20, and one at 240 would give 260 and is held at 254.
TEST(Threshold, AutomaticLevel) {
  const struct {
    const char* name;
    std::vector<int> values;
    int level;
  } cases[] = {
      {"single value", {90}, 20},
      {"black and white halves tie, lowest wins", {0, 255}, 20},
      {"two clusters split between them", {10, 12, 10, 11, 200, 201, 202, 200}, 32},
      {"split at 240 is capped", {240, 240, 250, 250}, 254},
  };
  for (const auto& c : cases) {
    ScopedImage gray;
    ASSERT_NO_FATAL_FAILURE(MakeGray(gray.get(), 8, 4, c.values));
    EXPECT_EQ(AutoThresholdLevel(gray.get()), c.level) << c.name;
  }
}

TEST(Threshold, InPlaceKeepsTheRecord) {
  ImageRecord* gray = ImgNewEmpty();
  ASSERT_NO_FATAL_FAILURE(MakeGray(gray, 4, 1, {0, 200, 50, 255}));
  // A marker outside the bitmap, to show that only the pixels are exchanged and the other fields
  // of the record survive.
  gray->offsetX = 7;
  ASSERT_EQ(ImgThreshold(gray, 100), 0);
  EXPECT_EQ(GetImageType(gray), IMAGE_BILEVEL);
  EXPECT_EQ(BilevelRows(gray)[0], "#.#.");
  EXPECT_EQ(gray->offsetX, 7);
  EXPECT_EQ(ImgThreshold(gray, 100), 0) << "bilevel stays";
  EXPECT_EQ(ImgThreshold(nullptr, 100), IMG_FAILURE);

  ImageRecord* grey2 = ImgNewEmpty();
  ASSERT_NO_FATAL_FAILURE(MakeGray(grey2, 4, 1, {0}));
  // Comparing the pointer later shows that the old bitmap was neither freed nor replaced when the
  // allocation failed.
  uint8_t* dib = grey2->dib;
  ImgFailNextAllocations(1);
  EXPECT_EQ(ImgThreshold(grey2, 100), IMG_FAILURE);
  EXPECT_EQ(grey2->dib, dib) << "a failed threshold leaves the record as it was";
  ImgDelete(grey2);
  ImgDelete(gray);

  ImageRecord* rgb = ImgNewEmpty();
  ASSERT_EQ(CreateImage(rgb, 1, 2, IMAGE_RGB24), 0);
  // The refused record still belongs to the caller, unlike one passed to ImgConvertToGray.
  EXPECT_EQ(ImgThreshold(rgb, 100), IMG_FAILURE);
  ImgDelete(rgb);
}

TEST(Threshold, ColourToGray) {
  ImageRecord* rgb = ImgNewEmpty();
  ASSERT_EQ(CreateImage(rgb, 1, 2, IMAGE_RGB24), 0);
  SetImageXPelsPerMeter(rgb, 11811);
  // The grey value is the mean of the three bytes, rounded down: 61 / 3 gives 20 and 764 / 3 gives
  // 254.
  const uint8_t pixels[] = {10, 20, 31, 255, 255, 254};
  std::copy(pixels, pixels + 6, GetImageRow(rgb, 0));
  ImageRecord* gray = ImgConvertToGray(rgb);  // frees rgb
  ASSERT_NE(gray, nullptr);
  EXPECT_EQ(GetImageType(gray), IMAGE_GRAY);
  EXPECT_EQ(Gray(gray, 0, 0), 20);
  EXPECT_EQ(Gray(gray, 1, 0), 254);
  EXPECT_EQ(GetImageHeader(gray)->biXPelsPerMeter, 11811);
  EXPECT_EQ(ImgConvertToGray(gray), nullptr) << "not 24-bit; freed all the same";
}

TEST(Reduction, HalvingAndGeneralPathDifferOnPartlyBlackBlocks) {
  // Blocks of 0 to 4 black pixels: halving gives (255 × white) >> 2, the general path
  // 255 − ⌊255 × black / 4⌋.
  ScopedImage source;
  // The first two rows hold blocks of 4, 3, 2, 1 and 0 black pixels from left to right. Three
  // black of four leave one white, 255 >> 2 = 63.
  ASSERT_NO_FATAL_FAILURE(DrawBilevel(source.get(), {"####.#.#..", "###.#.....", "..........", ".........."}));
  const int halved[] = {0, 63, 127, 191, 255};
  ScopedImage half;
  ASSERT_EQ(ResizeImage(half.get(), source.get(), 5, 2), 0) << "5 = 10 / 2, 2 = 4 / 2: halving";
  for (int x = 0; x < 5; ++x) EXPECT_EQ(Gray(half.get(), x, 0), halved[x]) << x;
  EXPECT_EQ(Gray(half.get(), 0, 1), 255);

  // The general path over blocks of four rows by two columns: 255 − ⌊255 × black / 8⌋.
  const int general[] = {128, 160, 192, 224, 255};
  ScopedImage resized;
  // A height of 1 is not 4 / 2, so this leaves the halving path although the width is still half.
  // Four black of eight give 255 - 127 = 128.
  ASSERT_EQ(ResizeImage(resized.get(), source.get(), 5, 1), 0);
  for (int x = 0; x < 5; ++x) EXPECT_EQ(Gray(resized.get(), x, 0), general[x]) << x;

  // 6 wide, 8 high to 3 by 3: the general path, first block two rows by two columns.
  ScopedImage tall;
  ASSERT_NO_FATAL_FAILURE(
      DrawBilevel(tall.get(), {"#.....", "......", "......", "......", "......", "......", "......", "......"}));
  ScopedImage three;
  ASSERT_EQ(ResizeImage(three.get(), tall.get(), 3, 3), 0);
  // One black pixel of four gives 255 - 63 = 192 here; halving would give 191, so the value also
  // tells which path ran.
  EXPECT_EQ(Gray(three.get(), 0, 0), 192);
  EXPECT_EQ(GetImageWidth(three.get()), 3);
}

TEST(Reduction, HalvingIgnoresOddLastRowAndColumnAndFillsTheTail) {
  ScopedImage source;
  // The black pixels in column 4 and the solid last row lie outside the 2 by 2 blocks. If they
  // were counted, the blocks expected to be 255 would come out darker.
  ASSERT_NO_FATAL_FAILURE(DrawBilevel(source.get(), {"#...#", ".....", "....#", ".....", "#####"}));
  ScopedImage half;
  ASSERT_EQ(ResizeImage(half.get(), source.get(), 2, 2), 0);
  EXPECT_EQ(GetImageWidth(half.get()), 2);
  EXPECT_EQ(GetImageHeight(half.get()), 2);
  EXPECT_EQ(Gray(half.get(), 0, 0), 191);
  EXPECT_EQ(Gray(half.get(), 1, 0), 255);
  EXPECT_EQ(Gray(half.get(), 1, 1), 255);

  // 30 wide: 15 output pixels, three of them after the three whole bytes.
  ScopedImage wide;
  std::string top(30, '.');
  top[25] = top[28] = '#';
  ASSERT_NO_FATAL_FAILURE(DrawBilevel(wide.get(), {top, std::string(30, '#')}));
  ScopedImage wideHalf;
  ASSERT_EQ(ReduceBilevelToGray(wideHalf.get(), wide.get()), 0);
  // Output pixel 11 covers columns 22 and 23, the last of the whole bytes: two black of four, 127.
  // Pixel 12 covers 24 and 25, where the extra black at 25 makes three, 63.
  EXPECT_EQ(Gray(wideHalf.get(), 11, 0), 127);
  EXPECT_EQ(Gray(wideHalf.get(), 12, 0), 63);
  EXPECT_EQ(Gray(wideHalf.get(), 13, 0), 127);
  EXPECT_EQ(Gray(wideHalf.get(), 14, 0), 63);
}

TEST(Reduction, ResizeToBilevelAndBadSizes) {
  ScopedImage source;
  ASSERT_NO_FATAL_FAILURE(DrawBilevel(source.get(), {"##..", "##..", "....", "...."}));
  // The reduced grey values are 0 and 255, so level 200 turns just the solid block black.
  ImageRecord* small = ImgResizeToBilevel(source.get(), 2, 2, 200);
  ASSERT_NE(small, nullptr);
  EXPECT_EQ(BilevelRows(small), (std::vector<std::string>{"#.", ".."}));
  ImgDelete(small);
  ScopedImage none;
  EXPECT_EQ(ResizeImage(none.get(), source.get(), 0, 3), IMG_UNSUPPORTED);
  ScopedImage larger;
  ASSERT_EQ(ResizeImage(larger.get(), source.get(), 8, 3), 0) << "enlarging takes at least one column";
  // Enlarging repeats source columns: the first output column comes from black column 0 and the
  // last from the white right half.
  EXPECT_EQ(Gray(larger.get(), 0, 0), 0);
  EXPECT_EQ(Gray(larger.get(), 7, 2), 255);
}
