/*
 * Checks solo and mute, which work on two levels: a solo pair in the score header, matched against
 * a voice's output and channel, and a mute byte in each voice record. Soloing one voice sets the
 * pair, while soloing a staff drops the pair and mutes the other staves. The remaining tests copy
 * channels between staves, compare voice settings and collect the voices used in a system. Build
 * clears the pairs and the solo first, so each test starts from what it sets itself.
 */
#include <gtest/gtest.h>

#include <vector>

#include "score/model/staff_definitions.h"
#include "score/model/tests/score_fixture.h"
#include "score/model/voice_channels.h"
#include "score/model/voice_solo.h"

namespace {

class VoiceSolo : public ScoreFixture {
 protected:
  // Parts of the given staff counts, one page of one system each; every voice without a pair.
  void Build(const std::vector<int>& staves) {
    SetUpKindsAndFormat();
    for (int count : staves) ASSERT_NO_FATAL_FAILURE(AddPart(count, 1, 1, 0));
    // The loop runs to kMaxStaves rather than to the part's own staff count, so records beyond the
    // staves in use hold no pair either.
    for (size_t p = 0; p < staves.size(); ++p)
      for (int s = 0; s < kMaxStaves; ++s)
        for (int v = 0; v < 4; ++v) SetPair(static_cast<int>(p), s, v, 255, 255);
    ASSERT_TRUE(CursorEnterPart(header, 0, 0));
    ScoreClearSoloPair(header);
  }
  uint8_t* Voice(int part, int staff, int voice) {
    MemLockGuard block(header->parts[part]);
    return PartVoiceRecord(block.data(), staff, voice);
  }
  void SetPair(int part, int staff, int voice, int output, int channel) {
    Voice(part, staff, voice)[voice_record::kOutput] = static_cast<uint8_t>(output);
    Voice(part, staff, voice)[voice_record::kChannel] = static_cast<uint8_t>(channel);
  }
  bool Muted(int part, int staff, int voice) { return Voice(part, staff, voice)[voice_record::kMute] != 0; }
};

// The last argument of VoiceMatchesSolo is the answer when no solo pair is set, hence 7 comes back
// as 7. Once (0, 3) is set the comparison alone decides: a match gives 1 despite a default of 0, a
// mismatch gives 0 despite a default of 1.
TEST_F(VoiceSolo, SoloPairMatching) {
  ASSERT_NO_FATAL_FAILURE(Build({1}));
  EXPECT_EQ(VoiceMatchesSolo(nullptr, 0, 3, 1), 0);
  EXPECT_EQ(VoiceMatchesSolo(header, 0, 3, 7), 7);
  EXPECT_EQ(ScoreSetSoloPair(header, 32, 0), 0);
  EXPECT_EQ(ScoreSetSoloPair(header, 0, 16), 0);
  ASSERT_EQ(ScoreSetSoloPair(header, 0, 3), 1);
  EXPECT_EQ(VoiceMatchesSolo(header, 0, 3, 0), 1);
  EXPECT_EQ(VoiceMatchesSolo(header, 0, 4, 1), 0);
}

// Solo follows the pair, not the voice: voices in parts 0 and 1 share (0, 3), so soloing the first
// also unmutes the second, while the voice on (0, 5) falls silent.
TEST_F(VoiceSolo, SoloingAVoiceUnmutesItsPairAndSilencesTheRest) {
  ASSERT_NO_FATAL_FAILURE(Build({2, 1}));
  SetPair(0, 0, 0, 0, 3);
  SetPair(1, 0, 2, 0, 3);
  SetPair(0, 1, 0, 0, 5);
  Voice(1, 0, 2)[voice_record::kMute] = 1;
  // A voice without a pair cannot be soloed; the solo pair stays.
  ASSERT_EQ(ScoreSetSoloPair(header, 1, 1), 1);
  EXPECT_EQ(VoiceSetSolo(header, 0, 0, 1, 1), 0);
  EXPECT_EQ(header->soloOutput, 1);
  EXPECT_EQ(VoiceSetSolo(header, 0, 0, 0, 1), 1);
  EXPECT_EQ(header->soloOutput, 0);
  EXPECT_EQ(header->soloChannel, 3);
  EXPECT_FALSE(Muted(1, 0, 2)) << "on the pair in another part";
  EXPECT_EQ(VoiceIsSilenced(header, 0, 1, 0), 1);
  EXPECT_EQ(VoiceIsSilenced(header, 0, 0, 0), 0);
  EXPECT_EQ(VoiceIsSoloed(header, 0, 0, 0), 1);
  // Muting a voice on the pair clears the solo.
  VoiceSetMuteFlag(header, 0, 0, 0, true);
  EXPECT_EQ(header->soloOutput, 255);
  // Off clears it too.
  ASSERT_EQ(ScoreSetSoloPair(header, 0, 3), 1);
  EXPECT_EQ(VoiceSetSolo(header, 0, 0, 0, 0), 1);
  EXPECT_EQ(header->soloOutput, 255);
  EXPECT_EQ(VoiceSetSolo(header, 0, 36, 0, 1), 0);
  EXPECT_EQ(VoiceSetSolo(header, 0, 0, 4, 1), 0);
}

// Voice 255 stands for the whole staff. Staff 1 of part 1 is the one left unmuted, and the earlier
// solo pair is cleared, as it would otherwise still silence voices by channel. Row 3 must end on
// the staff where it was parked.
TEST_F(VoiceSolo, SoloingAStaffMutesEveryOtherStaffOfEveryPart) {
  ASSERT_NO_FATAL_FAILURE(Build({2, 2, 1}));
  ASSERT_TRUE(CursorSeekStaff(header, 3, 2, 0, 0, 0, 0, false));
  ASSERT_TRUE(CursorEnterPart(header, 0, 1));
  ASSERT_EQ(ScoreSetSoloPair(header, 0, 3), 1);
  EXPECT_EQ(VoiceSetSolo(header, 0, 1, 255, 1), 1);
  EXPECT_EQ(header->soloOutput, 255);
  for (int v = 0; v < 4; ++v) {
    EXPECT_TRUE(Muted(0, 0, v));
    EXPECT_TRUE(Muted(0, 1, v));
    EXPECT_TRUE(Muted(1, 0, v));
    EXPECT_FALSE(Muted(1, 1, v));
    EXPECT_TRUE(Muted(2, 0, v));
  }
  EXPECT_EQ(CursorGetPartIndex(header, 3), 2);
  EXPECT_EQ(CursorGetStaffIndex(header, 3), 0);
}

TEST_F(VoiceSolo, ChannelsCopiedBetweenStavesAndSharedSettings) {
  ASSERT_NO_FATAL_FAILURE(Build({3}));
  SetPair(0, 0, 0, 1, 4);
  SetPair(0, 0, 1, 1, 5);
  SetPair(0, 2, 0, 1, 4);
  Voice(0, 2, 0)[voice_record::kVolume] = 90;
  // PartCopyVoiceChannels works on the raw part block, so the lock is held across the calls.
  MemLockGuard part(header->parts[0]);
  EXPECT_EQ(PartCopyVoiceChannels(3, 1, part.data()), 0);
  ASSERT_EQ(PartCopyVoiceChannels(0, 1, part.data()), 1);
  EXPECT_EQ(Voice(0, 1, 0)[voice_record::kChannel], 4);
  EXPECT_EQ(Voice(0, 1, 1)[voice_record::kChannel], 5);
  EXPECT_EQ(Voice(0, 1, 2)[voice_record::kOutput], 255);
  // Staff 1's voice 0 came onto (1, 4): its settings went to every voice on the pair.
  EXPECT_EQ(Voice(0, 0, 0)[voice_record::kVolume], Voice(0, 1, 0)[voice_record::kVolume]);

  // Receives the voice number when a single voice of the staff has a pair, as on staff 2, and 255
  // when several do, as on staff 0. The -1 shows whether it was written at all.
  int single = -1;
  EXPECT_EQ(StaffVoicesDiffer(header, 0, 2, &single), 0);
  EXPECT_EQ(single, 0);
  EXPECT_EQ(StaffVoicesDiffer(header, 0, 0, &single), 0);
  EXPECT_EQ(single, 255);
  // The cast wraps at 256, yet the two volumes still differ.
  Voice(0, 0, 1)[voice_record::kVolume] = static_cast<uint8_t>(Voice(0, 0, 0)[voice_record::kVolume] + 10);
  EXPECT_EQ(StaffVoicesDiffer(header, 0, 0, &single), 1);
  EXPECT_EQ(VoicesShareSettings(header, 0, 0, 0, 1), 0);
}

TEST_F(VoiceSolo, UsedVoicesOfASystem) {
  ASSERT_NO_FATAL_FAILURE(Build({2}));
  ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 1, 0, false));
  Put16(CursorStream(header, 0), stream::kStemCounts + 2 * 2, 3);
  // Filled with 9 so that entries the call fails to reset show up. A used voice gives 1, not its
  // stem count of 3.
  std::vector<uint32_t> flags(kMaxStaves * 4, 9);
  ASSERT_EQ(SystemCollectUsedVoices(header, 3, 0, 0, 0, flags.data()), 1);
  // Flags are indexed by the staff's identifier from the staff table, four per staff, not by its
  // position in the system.
  const int id = staff_table::Entry(CursorGetStaffTable(header, 0), 1)[staff_table::kId];
  for (int i = 0; i < kMaxStaves * 4; ++i) EXPECT_EQ(flags[i], i == id * 4 + 2 ? 1u : 0u) << i;
  EXPECT_EQ(SystemCollectUsedVoices(header, 3, 0, 0, 1, flags.data()), 0);
  EXPECT_EQ(SystemCollectUsedVoices(header, 3, 1, 0, 0, flags.data()), 0);
}

}  // namespace
