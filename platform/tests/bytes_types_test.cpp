/*
 * Pins the byte-order readers and writers down on one small buffer, and the MulDiv and COLORREF
 * helpers on literal values.
 */
#include <gtest/gtest.h>

#include "platform/bytes.h"
#include "platform/win_types.h"

TEST(Bytes, EndianReadsAndWritesAtOddOffsets) {
  uint8_t buf[9] = {};
  PutBE32(buf, 1, 0x11223344);
  PutLE16(buf, 5, 0xA1B2);
  EXPECT_EQ(buf[1], 0x11);
  EXPECT_EQ(buf[4], 0x44);
  EXPECT_EQ(buf[5], 0xB2);
  EXPECT_EQ(buf[6], 0xA1);
  EXPECT_EQ(GetBE32(buf, 1), 0x11223344u);
  EXPECT_EQ(GetLE32(buf, 1), 0x44332211u);
  EXPECT_EQ(GetLE16(buf, 5), 0xA1B2);
  EXPECT_EQ(GetBE16(buf, 5), 0xB2A1);
  EXPECT_EQ(GetLE16s(buf, 5), static_cast<int16_t>(0xA1B2));
  // Fills bytes 7 and 8, the end of the buffer. 0xFFFE read as signed is 0xFFFE - 0x10000 = -2.
  PutBE16(buf, 7, 0xFFFE);
  EXPECT_EQ(GetBE16s(buf, 7), -2);
  // Replaces bytes 0 to 3, so the checks of the first value have to stay above this write.
  PutLE32(buf, 0, 0xFFFFFFF6u);
  EXPECT_EQ(GetLE32s(buf, 0), -10);
}

TEST(WinTypes, MulDivRoundsHalfAwayFromZero) {
  const struct {
    int32_t a, b, c, want;
  } cases[] = {
      {10, 3, 4, 8},     // 7.5 -> 8
      {-10, 3, 4, -8},   // -7.5 -> -8
      {10, -3, 4, -8},
      {10, 3, -4, -8},
      {-10, -3, -4, -8},
      {7, 1, 3, 2},      // 2.33 -> 2
      {5, 1, 3, 2},      // 1.67 -> 2
      {1, 1, 2, 1},      // 0.5 -> 1
      {-1, 1, 2, -1},
      {0, 5, 7, 0},
      {5, 5, 0, -1},     // zero divisor
      {0x7FFFFFFF, 2, 1, -1},  // overflow
      {0x40000000, 4, 2, -1},
      {0x7FFFFFFF, 3, 3, 0x7FFFFFFF},
      {100000, 100000, 100000, 100000},  // 64-bit product
  };
  // A result of -1 is ambiguous: -1*1/2 rounds to it, and 0x7FFFFFFF*2/1 = 4294967294 returns it
  // for not fitting 32 bits.
  for (const auto& c : cases)
    EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.want) << c.a << "*" << c.b << "/" << c.c;
}

TEST(WinTypes, ColorRefIsBgr) {
  COLORREF c = 0x00C08000;  // blue C0, green 80, red 00
  EXPECT_EQ(GetRValue(c), 0x00);
  EXPECT_EQ(GetGValue(c), 0x80);
  EXPECT_EQ(GetBValue(c), 0xC0);
  EXPECT_EQ(RGB(0, 0x80, 0xC0), c);
}
