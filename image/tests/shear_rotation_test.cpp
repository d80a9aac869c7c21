#include <gtest/gtest.h>

#include <random>

#include "image/image_api.h"
#include "image/shear_rotation.h"
#include "image/tests/test_images.h"

namespace {

std::string Bits(const uint8_t* row, int count) {
  std::string s;
  for (int i = 0; i < count; ++i) s += (row[i / 8] >> (7 - i % 8)) & 1 ? '1' : '0';
  return s;
}

}  // namespace

TEST(ShearRotation, RowShiftFillsAndKeepsPadding) {
  // 1-bit rows of 27 pixels in four bytes: five padding bits.
  const uint32_t mask = RowPaddingMask(27, 1, 4);
  EXPECT_EQ(mask, 0x1Fu);
  const struct {
    int n;
    const char* after;
  } cases[] = {
      {0, "000000000111111111000000000"},
      {-3, "000000111111111000000000111"},
      {3, "111000000000111111111000000"},
      {-11, "111111100000000011111111111"},
      {9, "111111111000000000111111111"},
      {40, "111111111111111111111111111"},
  };
  for (const auto& c : cases) {
    uint8_t row[4] = {0x00, 0x7F, 0xC0, 0x00};  // pixels 9 to 17 set, padding clear
    RowShift(row, c.n, 1, 4, mask);
    EXPECT_EQ(Bits(row, 27), c.after) << c.n;
    EXPECT_EQ(c.n == 0 ? 0 : row[3] & 0x1F, c.n == 0 ? 0 : 0x1F) << "padding set after a shift, n " << c.n;
  }

  // 8 bits and up: whole pixels move, vacated bytes are 0 and the padding is cleared.
  uint8_t gray[8] = {1, 2, 3, 4, 5, 6, 0xEE, 0xEE};
  RowShift(gray, -2, 8, 8, RowPaddingMask(6, 8, 8));
  EXPECT_EQ(std::vector<uint8_t>(gray, gray + 8), (std::vector<uint8_t>{3, 4, 5, 6, 0, 0, 0, 0}));
  uint8_t rgb[8] = {1, 2, 3, 4, 5, 6, 0, 0};
  RowShift(rgb, 1, 24, 8, RowPaddingMask(2, 24, 8));
  EXPECT_EQ(std::vector<uint8_t>(rgb, rgb + 8), (std::vector<uint8_t>{0, 0, 0, 1, 2, 3, 0, 0}));
  // 4 bits: a single pixel moves by half a byte, filled with ones.
  uint8_t nibbles[4] = {0x12, 0x34, 0x00, 0x00};
  RowShift(nibbles, 1, 4, 4, RowPaddingMask(4, 4, 4));
  EXPECT_EQ(std::vector<uint8_t>(nibbles, nibbles + 4), (std::vector<uint8_t>{0xF1, 0x23, 0xFF, 0xFF}));
}

TEST(ShearRotation, ColumnShiftMovesOnePixelColumn) {
  // Three stored rows of a 1-bit picture 10 wide; column 9 (second byte, bit 6) is shifted.
  uint8_t bits[12] = {0x00, 0x40, 0, 0, 0x00, 0x00, 0, 0, 0xFF, 0xBF, 0, 0};
  ColumnShift(bits, 9, 1, 1, 3, 4);
  EXPECT_EQ(bits[1] & 0x40, 0x40) << "the first stored row is filled";
  EXPECT_EQ(bits[5] & 0x40, 0x40) << "row 1 took row 0";
  EXPECT_EQ(bits[9] & 0x40, 0x00) << "row 2 took row 1";
  EXPECT_EQ(bits[9] & 0xBF, 0xBF) << "other pixels of the byte untouched";
  EXPECT_EQ(bits[8], 0xFF);

  uint8_t gray[12] = {1, 2, 0, 0, 3, 4, 0, 0, 5, 6, 0, 0};
  ColumnShift(gray, 1, -2, 8, 3, 4);
  EXPECT_EQ(gray[1], 6);
  EXPECT_EQ(gray[5], 0);
  EXPECT_EQ(gray[9], 0);
  EXPECT_EQ(gray[0], 1);
}

TEST(ShearRotation, ZeroIsTheIdentityAndSmallAnglesMatchRotation) {
  ScopedImage page;
  ASSERT_EQ(CreateImage(page.get(), 120, 161, IMAGE_BILEVEL), 0);
  std::mt19937 random(9);
  for (int y = 0; y < 120; ++y)
    for (int x = 0; x < 161; ++x)
      if (random() % 2) SetBilevelPixel(GetImageRow(page.get(), y), x);
  ScopedImage copy;
  ASSERT_EQ(CopyImage(copy.get(), page.get()), 0);
  ASSERT_EQ(ImgShearRotate(page.get(), 0, 1), 1);
  EXPECT_EQ(BilevelRows(page.get()), BilevelRows(copy.get()));
  EXPECT_EQ(ImgShearRotate(page.get(), 5, 0), 0);
  EXPECT_EQ(BilevelRows(page.get()), BilevelRows(copy.get())) << "disabled";
  ImageRecord empty{};
  EXPECT_EQ(ImgShearRotate(&empty, 5, 1), 0);

  // A black disc with a notch, turned clockwise by the shears and by the plain rotation (which
  // turns counter-clockwise for positive angles): every pixel agrees with one of the other's
  // pixels at most one away.
  for (double degrees : {1.5, -3.0, 7.0}) {
    ScopedImage shape;
    const int w = 201, h = 151;
    ASSERT_EQ(CreateImage(shape.get(), h, w, IMAGE_BILEVEL), 0);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const int dx = x - w / 2, dy = y - h / 2;
        if (dx * dx + dy * dy < 50 * 50 && !(dx > 10 && std::abs(dy) < 8)) SetBilevelPixel(GetImageRow(shape.get(), y), x);
      }
    ScopedImage plain;
    ASSERT_EQ(RotateAnyAngle(1, plain.get(), shape.get(), -degrees), 0);
    ASSERT_EQ(Invert(shape.get()), 0);  // the shears fill with set bits: white after inverting back
    ASSERT_EQ(ImgShearRotate(shape.get(), degrees, 1), 1);
    ASSERT_EQ(Invert(shape.get()), 0);
    // Both turn about the integer centre.
    const int ox = GetImageWidth(plain.get()) / 2 - w / 2, oy = GetImageHeight(plain.get()) / 2 - h / 2;
    auto black = [](const ImageRecord* image, int x, int y) {
      if (x < 0 || y < 0 || x >= GetImageWidth(image) || y >= GetImageHeight(image)) return false;
      return GetBilevelPixel(GetImageRow(image, y), x);
    };
    int far = 0, pixels = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const bool mine = black(shape.get(), x, y);
        pixels += mine;
        bool near = false;
        for (int ny = -1; ny <= 1 && !near; ++ny)
          for (int nx = -1; nx <= 1 && !near; ++nx) near = black(plain.get(), x + ox + nx, y + oy + ny) == mine;
        far += !near;
      }
    EXPECT_GT(pixels, 7000);
    EXPECT_EQ(far, 0) << degrees << " degrees";
  }
}
