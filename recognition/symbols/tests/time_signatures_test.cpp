// Time signatures: the profile helpers and allowed numbers, the system vote, and the time
// signatures engraved by LilyPond (times.ly) after the clef at three staff sizes.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "image/tiff_page.h"
#include "recognition/page/page_setup.h"
#include "recognition/symbols/clefs.h"
#include "recognition/symbols/localizer_base.h"
#include "recognition/symbols/page_localizer.h"
#include "recognition/symbols/time_signature_digits.h"
#include "recognition/symbols/time_signature_search.h"

namespace {

TEST(TimeSigProfiles, MinMaxMeanAndValueLists) {
  const int16_t p[] = {4, 1, 9, 9, 1, 6};
  int at = -1;
  EXPECT_EQ(ProfileMin(p, 0, 5, &at), 1);
  EXPECT_EQ(at, 1);  // the first of equal entries
  EXPECT_EQ(ProfileMax(p, 0, 5, &at), 9);
  EXPECT_EQ(at, 2);
  EXPECT_EQ(ProfileMin(p, 4, 2, &at), 1);  // from > to: the entry at from
  EXPECT_EQ(at, 4);
  EXPECT_EQ(ProfileMean(p, 2, 2), 0);  // a single entry
  EXPECT_EQ(ProfileMean(p, 0, 1), 3);  // (5 + 1) / 2
  EXPECT_EQ(ProfileMean(p, 1, 3), 6);  // (19 + 1) / 3
  const struct {
    int value;
    bool upper, lower;
  } cases[] = {{1, true, false}, {2, true, true},   {7, false, false}, {10, false, false},
               {12, true, false}, {16, false, true}, {3, true, false},  {0, false, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(IsInValueList(c.value, kTimeSigUppers), c.upper) << c.value;
    EXPECT_EQ(IsInValueList(c.value, kTimeSigLowers), c.lower) << c.value;
  }
}

TEST(TimeSigProfiles, LoopShapeTests) {
  // A waist: the profile falls and rises again inside the middle half.
  const int16_t waist[] = {6, 6, 6, 5, 3, 5, 6, 6, 6, 6};
  const int16_t bowl[] = {2, 3, 4, 5, 6, 6, 5, 4, 3, 2};
  EXPECT_EQ(EightTestWaist(waist, 10), 1);
  EXPECT_EQ(EightTestWaist(bowl, 10), 0);
  // Rising twice, then falling twice and never rising again fails the nine's third quarter.
  const int16_t hump[] = {0, 0, 0, 1, 2, 3, 2, 1, 0, 0};
  EXPECT_EQ(NineTestThirdQuarter(hump, 10), 0);
  EXPECT_EQ(NineTestThirdQuarter(waist, 10), 1);
}

int TimeValue(int upper, int lower) { return upper * 256 + lower; }

TEST(TimeSigVote, SystemsAgreeOnOneSignature) {
  const struct {
    const char* name;
    std::vector<int> values;
    bool wins;
    int b, c;
  } cases[] = {
      {"3/4 3/4 8/4", {TimeValue(3, 4), TimeValue(3, 4), TimeValue(8, 4)}, true, 3, 4},
      {"6/8 and nothing", {TimeValue(6, 8), 0}, true, 6, 8},
      {"8/8 alone", {TimeValue(8, 8)}, true, 8, 8},
      {"8/8 and nothing", {TimeValue(8, 8), 0}, false, 0, 0},
      {"3 and 8 equally often", {TimeValue(3, 4), TimeValue(8, 4)}, true, 3, 4},
      {"common time on one of two", {kTimeCommon, 0}, true, 0, kTimeCommon},
      {"cut time on two of three", {kTimeCut, kTimeCut, TimeValue(2, 2)}, true, 0, kTimeCut},
      {"nothing read", {0, 0, 0}, false, 0, 0},
      {"numbers beyond the counters", {TimeValue(40, 90), TimeValue(40, 90)}, false, 0, 0},
  };
  for (const auto& c : cases) {
    TimeVote vote;
    EXPECT_EQ(TimeSignatureVote(c.values.data(), int(c.values.size()), vote), c.wins) << c.name;
    if (!c.wins) continue;
    EXPECT_EQ(vote.b, c.b) << c.name;
    EXPECT_EQ(vote.c, c.c) << c.name;
  }
}

// times.ly: per line the time signature after the clef.
const int kTimePageStarts[] = {TimeValue(2, 4), TimeValue(3, 4),  TimeValue(4, 4), TimeValue(5, 4),
                               TimeValue(6, 8), TimeValue(9, 8),  TimeValue(12, 8), TimeValue(3, 16),
                               kTimeCommon,     kTimeCut};

class TimePages : public testing::Test {
 protected:
  void SetUp() override {
    store_.assign(size_t(kTrBufCount) * 16384, 0);
    for (int i = 0; i < kTrBufCount; ++i) table_.buffers[i] = store_.data() + size_t(i) * 16384;
    table_.length = 16384;
  }
  // The time signatures read after each start clef: the number right.
  int Read(const std::string& name, std::string& line) {
    TiffPage image;
    std::string error;
    if (!LoadTiffPage(std::string(ORVANTA_TEST_DATA) + "/" + name + ".tif", 0, image, error)) {
      ADD_FAILURE() << error;
      return 0;
    }
    RecognitionPage page;
    if (SetUpPageStaves(page, image.bits.data(), image.width, image.height, image.dpi) <= 0 || !page.staffList ||
        page.staffList->count != 10) {
      ADD_FAILURE() << name << ": not ten staves";
      return 0;
    }
    int right = 0;
    for (int j = 0; j < 10; ++j) {
      const StaffRecord& staff = page.staffList->staves[j];
      ShortRect clef{};
      RecognizeStaffStartClef(page, staff, j, table_, clef);
      const int got = FindTimeSignature(page, clef, table_.buffers[5], staff);
      right += got == kTimePageStarts[j];
      char text[32];
      std::snprintf(text, sizeof text, " %d/%d", got >> 8, got & 0xFF);
      line += text;
    }
    return right;
  }
  TrBufTable table_;
  std::vector<int16_t> store_;
};

TEST_F(TimePages, StartSignaturesAtThreeSizes) {
  const struct {
    const char* name;
    int right;
  } pages[] = {{"times_16", 4}, {"times_20", 1}, {"times_26", 2}};  // measured
  for (const auto& p : pages) {
    std::string line;
    const int right = Read(p.name, line);
    std::printf("%s: %d of 10;%s\n", p.name, right, line.c_str());
    EXPECT_GE(right, p.right) << p.name;
  }
}

}  // namespace
