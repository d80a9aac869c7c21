// The wavy line test refuses, rather than overruns, a profile buffer too small for the candidate;
// the barline finding's question sizes its own buffer for any candidate.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "recognition/page/run_length_page.h"
#include "recognition/page/tests/test_page.h"
#include "recognition/symbols/wavy_line.h"

namespace {

TEST(WavyLineCapacity, ASmallBufferRefusesAndTheBarlineQuestionGrowsItsOwn) {
  TestPage image(100, 400);
  for (int y = 20; y < 380; ++y) {
    const int c = 50 + static_cast<int>(std::lround(3 * std::sin(2 * M_PI * (y - 20) / 60.0)));
    image.Fill(c - 1, y, c + 2, y + 1);
  }
  RecognitionPage page;
  ASSERT_TRUE(image.Encode(page));
  const struct {
    int capacity;
    bool wavy;
  } cases[] = {{800, true}, {360, false}, {300, false}, {8, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.capacity);
    std::vector<int16_t> buffer(static_cast<size_t>(c.capacity) + 16, int16_t{0x5A5A});
    RECT r{40, 20, 61, 380};
    EXPECT_EQ(IsWavyVerticalLine(page, r, buffer.data(), c.capacity, 72), c.wavy);
    for (size_t i = static_cast<size_t>(c.capacity); i < buffer.size(); ++i) ASSERT_EQ(buffer[i], 0x5A5A) << i;
  }
  WavyLineBarlineTest barlines;
  EXPECT_EQ(barlines.IsWavyBarlineCandidate(page, ShortRect{40, 20, 61, 380}), 1);
}

}  // namespace
