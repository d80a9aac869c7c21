/*
 * Checks how the voices of a score get their playback pairs of output and channel: stepping from
 * pair to pair, searching for an unused one, assigning a voice or a whole staff, and handing out
 * pairs over a complete score. The fixture installs a bridge whose enabled output count sets how
 * far a search can run. Tests build parts first, because the voice helpers lock existing part
 * blocks, then write stem counts and voice records and read the records and header fields back.
 */
#include <string>
#include <vector>

#include "platform/testing/scoped_service.h"
#include "score/model/staff_definitions.h"
#include "score/model/voice_channels.h"
#include "score_fixture.h"

namespace {

// Playback side with a settable output count. Ordinals come from integer division, so port 10 is
// ordinal 2, which lets a test tell a port from an ordinal.
class OutputsBridge : public NullPlaybackBridge {
 public:
  int GetEnabledOutputCount() override { return outputs; }
  // Ports are numbered 5 apart.
  int GetEnabledOutputOrdinal(int port) override { return port / 5; }

  int outputs = 1;
};

// Output and channel as the tests compare them; 255 in both is how the one-byte record fields show
// a voice without a pair.
struct Pair {
  int output, channel;
  bool operator==(const Pair&) const = default;
};
std::string Str(Pair p) { return "(" + std::to_string(p.output) + "," + std::to_string(p.channel) + ")"; }

class VoiceChannelsTest : public ScoreFixture {
 protected:
  // Parts with the given staff counts (identifiers 0..n-1), each of `pages` pages of `systems` systems.
  void Build(const std::vector<int>& staves, int pages, int systems) {
    SetUpKindsAndFormat();
    // A failed ASSERT leaves just the function it stands in, so nested helper calls are wrapped to
    // stop the caller as well.
    for (int count : staves) ASSERT_NO_FATAL_FAILURE(AddPart(count, pages, systems, 0));
    ASSERT_TRUE(CursorEnterPart(header, 0, 0));
  }

  // Gives a voice music by writing its 16-bit stem count into one staff stream: voice 2 is at
  // kStemCounts + 4. Row 0's cursor stays on that staff.
  void Stems(int part, int page, int system, int staff, int voice, int count = 1) {
    ASSERT_TRUE(CursorSeekStaff(header, 0, part, page, system, staff, 0, false));
    Put16(S(), stream::kStemCounts + 2 * static_cast<size_t>(voice), count);
  }

  // The pointer outlives the lock, so it must not be kept across a call that resizes the part
  // block.
  uint8_t* Voice(int part, int staff, int voice) {
    MemLockGuard block(header->parts[part]);  // blocks move only when resized
    return PartVoiceRecord(block.data(), staff, voice);
  }
  void SetVoice(int part, int staff, int voice, Pair pair, bool inUse) {
    uint8_t* v = Voice(part, staff, voice);
    v[voice_record::kOutput] = static_cast<uint8_t>(pair.output);
    v[voice_record::kChannel] = static_cast<uint8_t>(pair.channel);
    v[voice_record::kInUse] = inUse ? 1 : 0;
  }
  Pair PairOf(int part, int staff, int voice) {
    const uint8_t* v = Voice(part, staff, voice);
    return {v[voice_record::kOutput], v[voice_record::kChannel]};
  }
  // Counters lie in runs of 16 channels per output, so (1, 4) is entry 20.
  uint8_t& Usage(int output, int channel) { return header->channelUsage[output * 16 + channel]; }

  OutputsBridge bridge;
  // The member exists for its initializer, which points storePartner at the bridge before a test
  // body runs. It has to stay below `bridge`, since members are constructed in declaration order.
  ScorePlaybackBridge* const partnerSet_ = storePartner = &bridge;
};

// Channel 9 is jumped both ways, 8 to 10 and 10 to 8. At the end of an output the step goes on to
// the neighbouring output; where there is none it turns round without repeating the end, so 15
// leads to 14 with direction -1.
TEST_F(VoiceChannelsTest, IteratorZigZagsOverTheEnabledOutputsPastTheDrumChannel) {
  const struct {
    int outputs;
    int output, channel, direction;
    int toOutput, toChannel, toDirection;
  } cases[] = {
      {1, 0, 0, 1, 0, 1, 1},     {1, 0, 8, 1, 0, 10, 1},   {1, 0, 10, -1, 0, 8, -1},
      {1, 0, 15, 1, 0, 14, -1},  {1, 0, 0, -1, 0, 1, 1},   {2, 0, 15, 1, 1, 0, 1},
      {2, 1, 0, -1, 0, 15, -1},  {2, 1, 15, 1, 1, 14, -1}, {3, 1, 15, 1, 2, 0, 1},
      {0, 0, 15, 1, 0, 14, -1},  // no enabled output counts as one
  };
  for (const auto& c : cases) {
    bridge.outputs = c.outputs;
    int o = c.output, ch = c.channel, d = c.direction;
    ChannelIteratorStep(&o, &ch, &d, header);
    EXPECT_EQ(Str({o, ch}) + std::to_string(d), Str({c.toOutput, c.toChannel}) + std::to_string(c.toDirection))
        << "outputs " << c.outputs << " from " << Str({c.output, c.channel}) << " direction " << c.direction;
  }
}

// With users on channels 0, 1 and 3 the first find gives 2 and moves the search past 3 to 4. The
// next finds give 4 and 5 although no usage was counted in between: the stored position keeps them
// apart.
TEST_F(VoiceChannelsTest, SearchSkipsPairsWithUsersAndSharesWhenAllAreTaken) {
  int o = -1, c = -1;
  Usage(0, 0) = 1;
  Usage(0, 1) = 2;
  Usage(0, 3) = 1;
  ASSERT_EQ(ScoreFindFreeChannel(header, &o, &c), 1);
  EXPECT_EQ(Str({o, c}), "(0,2)") << "the first search starts the search";
  EXPECT_EQ(header->searchChannel, 4) << "the search waits on the next free pair";
  EXPECT_EQ(header->searchDirection, 1);
  ScoreFindFreeChannel(header, &o, &c);
  EXPECT_EQ(Str({o, c}), "(0,4)");
  ScoreFindFreeChannel(header, &o, &c);
  EXPECT_EQ(Str({o, c}), "(0,5)");
  EXPECT_EQ(ScoreFindFreeChannel(nullptr, &o, &c), 0);
  EXPECT_EQ(ScoreFindFreeChannel(header, nullptr, &c), 0);

  // One output with every channel but 9 in use: (0, 0), the search left at (0, 0, +1).
  for (int ch = 0; ch < 16; ++ch) Usage(0, ch) = ch == 9 ? 0 : 1;
  header->searchDirection = 0;
  // Channel 9 has no user but is still not picked, so a taken pair is shared instead.
  ASSERT_EQ(ScoreStartChannelSearch(header, &o, &c), 1);
  EXPECT_EQ(Str({o, c}), "(0,0)");
  EXPECT_EQ(Str({header->searchOutput, header->searchChannel}) + std::to_string(header->searchDirection), "(0,0)1");

  // A second enabled output is free.
  bridge.outputs = 2;
  header->searchDirection = 0;
  ScoreFindFreeChannel(header, &o, &c);
  EXPECT_EQ(Str({o, c}), "(1,0)");
}

TEST_F(VoiceChannelsTest, AssigningAPairCountsUsageClearsSoloAndTakesSharedSettings) {
  ASSERT_NO_FATAL_FAILURE(Build({2}, 1, 1));
  using namespace voice_record;
  // Voice 0 of staff 0 starts as the counted user of the solo pair (0, 3); voice 2 of staff 1 is
  // already on (1, 4) with settings to take over.
  SetVoice(0, 0, 0, {0, 3}, true);
  Usage(0, 3) = 1;
  header->soloOutput = 0;
  header->soloChannel = 3;
  SetVoice(0, 1, 2, {1, 4}, false);
  Voice(0, 1, 2)[kVolume] = 77;
  Voice(0, 1, 2)[kProgram] = 12;

  ASSERT_EQ(VoiceAssignChannel(header, 0, 0, 0, 1, 4, true), 1);
  EXPECT_EQ(Usage(0, 3), 0);
  EXPECT_EQ(Usage(1, 4), 1);
  EXPECT_EQ(header->soloOutput, 255) << "the voice left the solo pair";
  EXPECT_EQ(Voice(0, 0, 0)[kVolume], 77) << "settings of the other voice on (1, 4)";
  EXPECT_EQ(Voice(0, 0, 0)[kProgram], 12);
  EXPECT_EQ(Voice(0, 0, 0)[kInUse], 1) << "its own in-use byte stays";

  // Not in use: no counting. A device port is turned into an ordinal.
  ASSERT_EQ(VoiceAssignChannel(header, 0, 1, 1, 10, 6, false), 1);
  EXPECT_EQ(PairOf(0, 1, 1), (Pair{2, 6}));
  EXPECT_EQ(Usage(2, 6), 0);

  // Voice 255 over voices 0-2 that have pairs: all three on one pair.
  SetVoice(0, 1, 0, {0, 1}, false);
  SetVoice(0, 1, 2, {0, 2}, false);
  ASSERT_EQ(VoiceAssignChannel(header, 0, 1, kVoiceAll, 0, 5, true), 1);
  for (int v = 0; v < 3; ++v) EXPECT_EQ(PairOf(0, 1, v), (Pair{0, 5})) << "voice " << v;
  EXPECT_EQ(PairOf(0, 1, 3), (Pair{255, 255}));

  EXPECT_EQ(VoiceAssignChannel(header, 0, 2, 0, 0, 1, true), 0) << "staff beyond the part's staves";
  EXPECT_EQ(VoiceAssignChannel(header, 0, 0, 4, 0, 1, true), 0);
  EXPECT_EQ(VoiceAssignChannel(header, 0, 0, 0, 300, 1, true), 0);
}

TEST_F(VoiceChannelsTest, SharedSettingsComeFromOtherPartsWhenTheOwnPartHasNone) {
  ASSERT_NO_FATAL_FAILURE(Build({1, 1}, 1, 1));
  // This is the one other voice on (0, 7), so a pan of 33 can come from nowhere else. That it is
  // not in use makes no difference.
  SetVoice(1, 0, 3, {0, 7}, false);
  Voice(1, 0, 3)[voice_record::kPan] = 33;
  ASSERT_TRUE(CursorEnterPart(header, 0, 0));
  ASSERT_EQ(VoiceAssignChannel(header, 0, 0, 1, 0, 7, true), 1);
  EXPECT_EQ(Voice(0, 0, 1)[voice_record::kPan], 33);
}

// Pairs go out in order of part, staff and voice, whichever page or system holds the stems. The
// search gives (0, 0), steps over (0, 1) because it has a user, then gives (0, 2), (0, 3) and (0,
// 4).
TEST_F(VoiceChannelsTest, VoicesWithStemsGetFreePairsPartByPart) {
  ASSERT_NO_FATAL_FAILURE(Build({2, 1}, 2, 2));
  ASSERT_NO_FATAL_FAILURE(Stems(0, 0, 0, 0, 0));
  ASSERT_NO_FATAL_FAILURE(Stems(0, 1, 1, 0, 2));  // only in the last system of the part
  ASSERT_NO_FATAL_FAILURE(Stems(0, 0, 1, 1, 1));
  ASSERT_NO_FATAL_FAILURE(Stems(1, 0, 0, 0, 0));
  ASSERT_NO_FATAL_FAILURE(Stems(1, 1, 0, 0, 3));
  SetVoice(1, 0, 3, {0, 9}, false);  // drums keep their channel
  SetVoice(0, 1, 3, {0, 1}, true);   // in use without stems: keeps its pair, which has a user
  Usage(0, 1) = 1;
  SetVoice(0, 1, 2, {0, 5}, false);  // unused without stems: loses its pair
  SetVoice(1, 0, 2, {3, 9}, false);  // unused on the drum channel: kept
  header->soloOutput = 0;
  header->soloChannel = 1;
  // A leftover search position at channel 12; the first voice still gets (0, 0), so the assignment
  // starts its search afresh.
  header->searchOutput = 0;
  header->searchChannel = 12;
  header->searchDirection = 1;
  ASSERT_TRUE(CursorSeekStaff(header, 3, 1, 1, 0, 0, 0, false));

  ASSERT_EQ(ScoreAssignVoiceChannels(header), 1);
  EXPECT_EQ(CursorGetPartIndex(header, 3), 1) << "row 3 goes back";
  EXPECT_EQ(CursorGetPageIndex(header, 3), 1);
  EXPECT_EQ(CursorGetStaffIndex(header, 3), 0);
  const struct {
    int part, staff, voice;
    Pair expected;
  } cases[] = {
      {0, 0, 0, {0, 0}},     {0, 0, 2, {0, 2}},     {0, 1, 1, {0, 3}},     {1, 0, 0, {0, 4}},
      {1, 0, 3, {0, 9}},     {0, 1, 3, {0, 1}},     {0, 1, 2, {255, 255}}, {1, 0, 2, {3, 9}},
      {0, 0, 1, {255, 255}}, {0, 0, 3, {255, 255}}, {1, 0, 1, {255, 255}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Str(PairOf(c.part, c.staff, c.voice)), Str(c.expected))
        << "part " << c.part << " staff " << c.staff << " voice " << c.voice;
  EXPECT_EQ(header->soloOutput, 255);
  EXPECT_EQ(Usage(0, 1), 1) << "usage counters are left as they are";
  EXPECT_EQ(Usage(0, 0), 0);
  EXPECT_EQ(ScoreAssignVoiceChannels(nullptr), 0);
}

// Twenty voices meet 15 usable channels per output. Voices 0 to 8 take channels 0 to 8, voice 9
// skips to 10 and voice 14 takes 15, so voice 15 is the first one past the end.
TEST_F(VoiceChannelsTest, ManyVoicesNeverGetTheDrumChannel) {
  for (int outputs : {1, 2}) {
    Restart();
    bridge.outputs = outputs;
    ASSERT_NO_FATAL_FAILURE(Build({5}, 1, 1));
    for (int s = 0; s < 5; ++s)
      for (int v = 0; v < 4; ++v) ASSERT_NO_FATAL_FAILURE(Stems(0, 0, 0, s, v));
    ASSERT_EQ(ScoreAssignVoiceChannels(header), 1);
    std::vector<Pair> pairs;
    for (int s = 0; s < 5; ++s)
      for (int v = 0; v < 4; ++v) pairs.push_back(PairOf(0, s, v));
    for (const Pair& p : pairs) {
      EXPECT_NE(p.channel, 9) << outputs << " outputs";
      EXPECT_LT(p.output, outputs);
      EXPECT_LT(p.channel, 16);
    }
    EXPECT_EQ(Str(pairs[9]), "(0,10)") << outputs << " outputs";
    // Past the last channel one output turns back and shares; a second output is taken first.
    EXPECT_EQ(Str(pairs[15]), outputs == 1 ? "(0,14)" : "(1,0)");
  }
}

}  // namespace
