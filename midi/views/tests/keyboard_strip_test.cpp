/*
 * Checks the arithmetic of the keyboard strip: logical y to key and back, the outlines of white
 * and black keys, the keys an area touches, and the height of labels.
 */
#include <gtest/gtest.h>

#include "midi/views/keyboard_strip.h"
#include "midi/views/mid_dc.h"

namespace {

// A key is 128 units high and key 0 starts at -6144, so y = -1 gives 6143 / 128, rounded down to
// 47.
TEST(KeyBoardScale, KeysFromLogicalYClampAtBothEnds) {
  const struct {
    int32_t y;
    int key;
  } cases[] = {{-6144, 0}, {-1, 47}, {0, 48}, {127, 48}, {128, 49}, {6143, 95}, {20000, 95}, {-20000, 0}};
  for (const auto& c : cases) EXPECT_EQ(CKeyBoard::KeyFromLogY(c.y), c.key) << c.y;
  int32_t bottom = -1, top = -1;
  CKeyBoard::GetKeyLogRange(48, &bottom, &top);  // middle C
  EXPECT_EQ(bottom, 0);
  EXPECT_EQ(top, 128);
  CKeyBoard::GetKeyLogRange(0, &bottom, nullptr);
  EXPECT_EQ(bottom, CKeyBoard::logYmin);
}

// C fills 0 to 128 and gains 64 units of C sharp's row, up to 192; E and F have no black key
// between them and meet at 640.
TEST(KeyBoardScale, WhiteKeysReachHalfARowIntoTheirBlackNeighbours) {
  const struct {
    int note;
    RECT r;  // left, top, right, bottom in a strip from 0 to 100
  } cases[] = {{60, {0, 192, 100, 0}},        // C
               {61, {0, 256, 75, 128}},       // C sharp: three quarters wide, its own row
               {62, {0, 448, 100, 192}},      // D
               {64, {0, 640, 100, 448}},      // E
               {65, {0, 832, 100, 640}},      // F
               {71, {0, 1536, 100, 1344}}};   // B
  for (const auto& c : cases) {
    const RECT r = CKeyBoard::KeyRect(c.note - CKeyBoard::kFirstNote, 0, 100);
    EXPECT_EQ(r.left, c.r.left) << c.note;
    EXPECT_EQ(r.top, c.r.top) << c.note;
    EXPECT_EQ(r.right, c.r.right) << c.note;
    EXPECT_EQ(r.bottom, c.r.bottom) << c.note;
    EXPECT_EQ(CKeyBoard::IsBlackNote(c.note), c.note == 61) << c.note;
  }
  int first = -1, last = -1;
  ASSERT_TRUE(CKeyBoard::KeyRange(0, 256, &first, &last));
  // Logical y 0 to 256 touches keys 48 to 50; the range is one key wider on both sides.
  EXPECT_EQ(first, 47);
  EXPECT_EQ(last, 51);
  ASSERT_TRUE(CKeyBoard::KeyRange(-6144, -6000, &first, &last));
  EXPECT_EQ(first, 0);
}

TEST(KeyBoardScale, LabelsOfAHundredPixelStripStayAtMostTwentyPixelsHigh) {
  const struct {
    int32_t keyPixels100, height;  // 100 times a key's height in pixels
  } cases[] = {{6400, 20}, {2400, 15}, {100, 1}};
  for (const auto& c : cases) {
    CMidDC dc;
    dc.SetWindowExt(1000, 12800);
    // A hundred keys span keyPixels100 pixels, so 2400 makes a key 24 pixels high.
    dc.SetViewportExt(100, -c.keyPixels100);
    const RECT strip{0, 0, 1000, -128};
    EXPECT_EQ(CKeyBoard::LabelHeight(dc, strip), c.height) << c.keyPixels100;
  }
}

}  // namespace
