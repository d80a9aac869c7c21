#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/settings/settings_records.h"
#include "playback/tests/render_fixture.h"
#include "score/model/beam_cleanup.h"

namespace {

constexpr int kCleanupEighth = 5, kCleanupG4 = 130;

class BeamCleanupTest : public RenderFixture {
 protected:
  void SetUp() override {
    RenderFixture::SetUp();
    savedFlags_ = theScoreViewSettings.flags;
    ASSERT_NO_FATAL_FAILURE(BuildStaves());
  }
  void TearDown() override {
    theScoreViewSettings.flags = savedFlags_;
    RenderFixture::TearDown();
  }
  // A beamed eighth: its stem, then the group's beam (place 0) or a continuation.
  int BeamedEighth(int id, int count, int place) {
    Column();
    const int stem = Stem(kCleanupEighth, {kCleanupG4});
    At(stem)[stem::kFlags] |= stem::kBeamed;
    if (place == 0) {
      const int at = Append(kKindBeam);
      Put16(At(at), beam::kId, id);
      At(at)[beam::kStemCount] = static_cast<uint8_t>(count);
    } else {
      const int at = Append(kKindBeamCont);
      Put16(At(at), beam_cont::kId, id);
      At(at)[beam_cont::kStemCount] = static_cast<uint8_t>(count);
      At(at)[beam_cont::kIndex] = static_cast<uint8_t>(place);
    }
    return stem;
  }
  // The beam records of the staff as "id:count" and "~id:count.place", barlines as "|".
  std::vector<std::string> Beams() {
    std::vector<std::string> out;
    ids_.clear();
    for (int at = 0; at < StreamSendOffset(S()); at += At(at)[record::kLength]) {
      const uint8_t* r = At(at);
      const int kind = RecordGetKind(r);
      if (kind == kKindBarl) out.push_back("|");
      if (kind == kKindBeam)
        out.push_back(Name(GetU16(r, beam::kId)) + ":" + std::to_string(r[beam::kStemCount]));
      if (kind == kKindBeamCont)
        out.push_back("~" + Name(GetU16(r, beam_cont::kId)) + ":" + std::to_string(r[beam_cont::kStemCount]) + "." +
                      std::to_string(r[beam_cont::kIndex]));
      if (r[record::kLength] == 0) break;
    }
    return out;
  }
  // Group identifiers by order of appearance: a, b, ...
  std::string Name(int id) {
    for (size_t i = 0; i < ids_.size(); ++i)
      if (ids_[i] == id) return std::string(1, static_cast<char>('a' + i));
    ids_.push_back(id);
    return std::string(1, static_cast<char>('a' + ids_.size() - 1));
  }
  // Four beamed eighths with a barline after the second; the stem before the barline.
  int FourAcrossABarline() {
    BeamedEighth(50, 4, 0);
    const int second = BeamedEighth(50, 4, 1);
    Append(kKindBarl);
    BeamedEighth(50, 4, 2);
    BeamedEighth(50, 4, 3);
    Append(kKindBarl);
    return second;
  }
  std::vector<int> ids_;
  uint16_t savedFlags_ = 0;
};

TEST_F(BeamCleanupTest, BeamsSplitByABarlineBecomeTwoBeams) {
  FourAcrossABarline();
  EXPECT_EQ(TrimBeamsAtBarlines(header, 0), 1);
  const std::vector<std::string> two{"a:2", "~a:2.1", "|", "b:2", "~b:2.1", "|"};
  EXPECT_EQ(Beams(), two);
  // Nothing more to cut.
  EXPECT_EQ(TrimBeamsAtBarlines(header, 0), 1);
  EXPECT_EQ(Beams(), two);
}

TEST_F(BeamCleanupTest, BrokenBeamsJoinOnlyWithCrossMeasureBeamsKept) {
  const int second = FourAcrossABarline();
  ASSERT_EQ(TrimBeamsAtBarlines(header, 0), 1);
  At(second)[stem::kBeamBreaks] = 0x01;  // the beam broke at the barline after it
  theScoreViewSettings.flags &= static_cast<uint16_t>(~0x80);
  EXPECT_EQ(NormalizeBeamGroups(header, 0), 0);
  EXPECT_EQ(Beams(), (std::vector<std::string>{"a:2", "~a:2.1", "|", "b:2", "~b:2.1", "|"}));
  theScoreViewSettings.flags |= 0x80;
  EXPECT_EQ(NormalizeBeamGroups(header, 0), 1);
  EXPECT_EQ(Beams(), (std::vector<std::string>{"a:4", "~a:4.1", "|", "~a:4.2", "~a:4.3", "|"}));
  EXPECT_EQ(NormalizeBeamGroups(header, 0), 0);
}

}  // namespace
