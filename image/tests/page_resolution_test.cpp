/*
 * Checks how a page's resolution is accepted or replaced before recognition, and how an estimate
 * is made from the staff interval or the x-height. The table covers the choice between given,
 * suggested and fallback values with its messages; the last test draws staves to have the interval
 * measured from pixels.
 */
#include "image/page_resolution.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Both bounds belong to the range, and a suggestion counts only outside it: 1200 dpi stays
// although 400 is suggested.
TEST(PageResolution, OutsideTheRangeTakesTheSuggestionOrTheFallback) {
  const struct {
    int dpi, suggested, used;
    const char* message;  // empty: kept without a word
  } cases[] = {
      {100, 0, 100, ""},
      {1200, 400, 1200, ""},
      {300, 250, 300, ""},
      {99, 0, 300, "Page resolution 99 dpi is outside 100-1200 dpi: recognised at 300 dpi, the page giving no estimate."},
      {40000, 320, 320, "Page resolution 40000 dpi is outside 100-1200 dpi: recognised at 320 dpi, estimated from the page."},
      {0, 600, 600, "Page gives no resolution: recognised at 600 dpi, estimated from the page."},
      {-5, 0, 300, "Page gives no resolution: recognised at 300 dpi, the page giving no estimate."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dpi);
    std::string message;
    EXPECT_EQ(CheckedPageResolution(c.dpi, c.suggested, &message), c.used);
    EXPECT_EQ(message, c.message);
  }
}

TEST(PageResolution, EstimatesFromStaffIntervalAndXHeight) {
  EXPECT_EQ(ResolutionOfStaffInterval(0), 0);
  EXPECT_EQ(ResolutionOfStaffInterval(21), 296);  // a 1.8 mm space at 300 dpi
  // Estimates are held within the same range: 2 pixels would give about 28 dpi and 400 pixels
  // about 5644.
  EXPECT_EQ(ResolutionOfStaffInterval(2), 100);
  EXPECT_EQ(ResolutionOfStaffInterval(400), 1200);
  EXPECT_EQ(ResolutionOfXHeight(20), 298);
  EXPECT_EQ(ResolutionOfXHeight(-1), 0);
}

// A music page of staves 28 pixels apart, stored top-down and bottom-up, at a resolution it does
// not give.
TEST(PageResolution, MusicPageMeasuresItsStaffInterval) {
  const int width = 800, height = 1000, stride = 100;
  std::vector<uint8_t> bits(static_cast<size_t>(stride) * height, 0xFF);  // a clear bit is black
  for (int top : {200, 500, 800})
    for (int line = 0; line < 5; ++line)
      for (int y = top + 28 * line; y < top + 28 * line + 3; ++y)
        for (int x = 80; x < 720; ++x) bits[static_cast<size_t>(y) * stride + x / 8] &= static_cast<uint8_t>(~(0x80 >> (x % 8)));
  std::string message;
  EXPECT_EQ(CheckedMusicPageResolution(40000, bits.data(), stride, width, height, &message), ResolutionOfStaffInterval(28));
  // Starting at the last stored row with a negative stride turns the page upside down, but the
  // staff lines stay 28 pixels apart.
  EXPECT_EQ(CheckedMusicPageResolution(0, bits.data() + (height - 1) * stride, -stride, width, height, &message),
            ResolutionOfStaffInterval(28));
  EXPECT_EQ(CheckedMusicPageResolution(0, nullptr, stride, 0, 0, &message), kFallbackPageDpi);
  std::vector<uint8_t> blank(bits.size(), 0xFF);
  EXPECT_EQ(CheckedMusicPageResolution(65535, blank.data(), stride, width, height, &message), kFallbackPageDpi);
  // The earlier calls left a message, which must go before the silent case can be checked.
  message.clear();
  EXPECT_EQ(CheckedMusicPageResolution(400, blank.data(), stride, width, height, &message), 400);
  EXPECT_TRUE(message.empty());
}

}  // namespace
