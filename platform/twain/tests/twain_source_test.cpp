/*
 * Drives the SANE wrapper against SANE's test backend and checks the numbers and pixels that come
 * back. The fixture's backend member writes the configuration before SetUp loads the manager and
 * opens a source, so a test body starts with a device ready. A scan test sets options, acquires a
 * DIB, copies it into a DibView and frees the block before checking. The first test does without
 * the fixture, because it needs a configuration that names no backend.
 */
#include "platform/twain/twain_source.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/twain/testing/sane_test_backend.h"

ORVANTA_SANE_TEST_BACKEND_PROGRAM()

namespace {

// Rows start after the 40-byte header and a palette of 4-byte entries, 2 for 1 bit and 256
// otherwise: at byte 48 or 1064.
struct DibView {
  int width = 0, height = 0, bitCount = 0;
  std::vector<uint8_t> bytes;
  // Rows are padded to 4 bytes: 98 pixels at 1 bit give (98 + 31) / 32 = 4 words, so 16 bytes.
  int stride() const { return ((width * bitCount + 31) / 32) * 4; }
  const uint8_t* rows() const { return bytes.data() + 40 + 4 * (bitCount == 1 ? 2 : 256); }
};

// Copies the whole block, so the view stays usable after MemFree.
DibView ReadDib(HMEM dib) {
  DibView v;
  MemLockGuard lock(dib);
  v.bytes.assign(lock.data(), lock.data() + MemSize(dib));
  std::memcpy(&v.width, v.bytes.data() + 4, 4);
  std::memcpy(&v.height, v.bytes.data() + 8, 4);
  uint16_t bits = 0;
  std::memcpy(&bits, v.bytes.data() + 14, 2);
  v.bitCount = bits;
  return v;
}

class TwainSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(twain::LoadManager(), 0);
    // The empty name is not in the list, so the first device is opened.
    ASSERT_EQ(twain::OpenSource(QString()), 0);
  }
  SaneTestBackend backend_;
};

TEST(TwainSourceManager, WithoutBackendsThereIsNoSource) {
  SaneTestBackend backend("");
  ASSERT_EQ(twain::LoadManager(), 0);
  EXPECT_TRUE(twain::ListSources().isEmpty());
  EXPECT_EQ(twain::OpenSource(QString()), -3);
  EXPECT_FALSE(twain::SourceOpen());
}

TEST_F(TwainSourceTest, BilevelScanOfSolidBlackIsAllSetBits) {
  EXPECT_TRUE(twain::SupportsPixelType(twain::kBlackWhite));
  ASSERT_TRUE(twain::SetCapability(twain::kCapPixelType, twain::kUInt16, twain::kBlackWhite));
  ASSERT_TRUE(twain::SetCapability(twain::kCapXResolution, twain::kFix32, 100));
  ASSERT_TRUE(twain::SetOptionText("test-picture", "Solid black"));
  // 1.0 inch is 25.4 mm and 0.5 inch 12.7 mm, rounded to 25 and 13; at 100 dpi that is 98.4 by
  // 51.2, which gives 98 and 51.
  ASSERT_TRUE(twain::SetArea({0, 0, 1.0, 0.5}));
  HMEM dib = 0;
  ASSERT_EQ(twain::AcquireNative(&dib), twain::kAcquired);
  const DibView v = ReadDib(dib);
  MemFree(dib);
  EXPECT_EQ(v.bitCount, 1);
  // The area is whole millimetres: 25 mm and 13 mm.
  EXPECT_EQ(v.width, 98);
  EXPECT_EQ(v.height, 51);
  // Palette entry 1 (set bits) is black, and every pixel of every row is set.
  EXPECT_EQ(v.bytes[40 + 4], 0);
  EXPECT_EQ(v.bytes[40], 255);
  for (int row = 0; row < v.height; ++row)
    for (int x = 0; x < v.width; ++x) ASSERT_TRUE(v.rows()[row * v.stride() + x / 8] & (0x80 >> (x % 8))) << row << "," << x;
}

TEST_F(TwainSourceTest, GreyScanOfUnknownHeightIsReadToTheEnd) {
  ASSERT_TRUE(twain::SetCapability(twain::kCapPixelType, twain::kUInt16, twain::kGray));
  ASSERT_TRUE(twain::SetCapability(twain::kCapBitDepth, twain::kUInt16, 8));
  ASSERT_TRUE(twain::SetOptionText("hand-scanner", "yes"));
  ASSERT_TRUE(twain::SetOptionText("test-picture", "Solid white"));
  HMEM dib = 0;
  ASSERT_EQ(twain::AcquireNative(&dib), twain::kAcquired);
  const DibView v = ReadDib(dib);
  MemFree(dib);
  EXPECT_EQ(v.bitCount, 8);
  // The height follows from the bytes read, so no exact figure is expected.
  EXPECT_GT(v.height, 0);
  EXPECT_EQ(v.rows()[0], 255);
}

TEST_F(TwainSourceTest, ReadFailuresAreReported) {
  struct Case {
    const char* value;
    twain::AcquireStatus expected;
  } cases[] = {{"SANE_STATUS_JAMMED", twain::kJammed}, {"SANE_STATUS_IO_ERROR", twain::kFailed}};
  for (const Case& c : cases) {
    ASSERT_TRUE(twain::SetOptionText("read-return-value", c.value));
    HMEM dib = 0;
    EXPECT_EQ(twain::AcquireNative(&dib), c.expected) << c.value;
    // AcquireNative clears the handle on entry, so a failure leaves nothing to free.
    EXPECT_EQ(dib, 0u);
  }
  // A failed read cancels the backend's reader thread while it runs: only where it waits.
  EXPECT_GT(SaneDeferredCancelTypes(), 0);
}

TEST_F(TwainSourceTest, AreaIsQuantisedAndClamped) {
  // In millimetres, left 25.4 goes to 25, right 177.8 to 178, and bottom 254 is clamped to 200.
  ASSERT_TRUE(twain::SetArea({1, 1, 7, 10}));
  twain::Area area;
  ASSERT_TRUE(twain::GetArea(&area));
  // Whole millimetres, at most 200 mm.
  EXPECT_NEAR(area.left, 25.0 / 25.4, 1e-6);
  EXPECT_NEAR(area.right, 178.0 / 25.4, 1e-6);
  EXPECT_NEAR(area.bottom, 200.0 / 25.4, 1e-6);
}

TEST_F(TwainSourceTest, NearestAllowedValueOfRangesAndLists) {
  ASSERT_TRUE(twain::SetOptionText("enable-test-options", "yes"));
  struct Case {
    const char* option;
    double asked, set;
  } cases[] = {
      {"int-constraint-range", 7, 8},            // 4..192 in steps of 2
      {"int-constraint-range", 300, 192},
      {"int-constraint-range", -5, 4},
      {"int-constraint-word-list", 30, 42},      // -42, -8, 0, 17, 42, …
      {"int-constraint-word-list", -100, -42},
      {"fixed-constraint-word-list", 100, 129.5},  // -32.7, 12.1, 42, 129.5
  };
  // A value goes the full way round: chosen from the constraint, set, and read back. For 7 the
  // range computes (7 - 4) / 2 = 1.5 steps, rounds to 2 and gives 8; for 30 the item 42 is 12 away
  // and 17 is 13 away.
  for (const Case& c : cases) {
    twain::Container container;
    ASSERT_TRUE(twain::GetOption(c.option, &container)) << c.option;
    const double value = twain::NearestAllowed(container, c.asked);
    EXPECT_NEAR(value, c.set, 1e-3) << c.option << " " << c.asked;
    ASSERT_TRUE(twain::SetOption(c.option, value));
    ASSERT_TRUE(twain::GetOption(c.option, &container));
    EXPECT_NEAR(container.current, c.set, 1e-3) << c.option;
  }
}

TEST_F(TwainSourceTest, CapabilitiesWithoutOptionsAreRefused) {
  twain::Container c;
  EXPECT_FALSE(twain::GetCapability(twain::kCapBrightness, &c));
  EXPECT_FALSE(twain::SetCapability(twain::kCapBrightness, twain::kFix32, -100));
  // Automatic brightness has no entry in the option mapping, so it is refused whatever the device
  // offers.
  EXPECT_FALSE(twain::SetCapability(twain::kCapAutoBright, twain::kBool, 0));
  EXPECT_TRUE(twain::SetCapability(twain::kCapUnits, twain::kUInt16, twain::kInches));
  ASSERT_TRUE(twain::GetCapability(twain::kCapXResolution, &c));
  EXPECT_EQ(c.kind, twain::kRange);
}

TEST_F(TwainSourceTest, FeederGivesTenPagesThenNoDocuments) {
  // With the feeder chosen, AcquireNative does not cancel after a good page, so the next call
  // continues the batch.
  ASSERT_TRUE(twain::SelectFeeder(true));
  ASSERT_TRUE(twain::SetCapability(twain::kCapPixelType, twain::kUInt16, twain::kBlackWhite));
  ASSERT_TRUE(twain::SetCapability(twain::kCapXResolution, twain::kFix32, 20));
  int pages = 0;
  for (;;) {
    HMEM dib = 0;
    const twain::AcquireStatus status = twain::AcquireNative(&dib);
    if (status != twain::kAcquired) {
      EXPECT_EQ(status, twain::kNoDocuments);
      break;
    }
    MemFree(dib);
    // Ends the test at the twentieth page, should the feeder not run dry.
    ASSERT_LT(++pages, 20);
  }
  EXPECT_EQ(pages, 10);
}

}  // namespace
