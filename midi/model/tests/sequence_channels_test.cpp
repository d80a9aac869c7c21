/*
 * Covers the sequence's queries across tracks: controllers and programs in effect, pitch ranges,
 * free channels, the channel to record on and the auxiliary tracks. Most of them turn on the
 * channel map, which gives each of a track's 16 channels a key of port times 16 plus channel, so
 * that different tracks can share one output. Tests set up notes and maps on two tracks and ask
 * the sequence for its answer. The set of available ports is state shared outside the document,
 * which the fixture clears around each test.
 */
#include <gtest/gtest.h>

#include "midi/model/device_masks.h"
#include "midi/model/midi_sequence.h"
#include "midi/model/tests/midi_test_support.h"

namespace {

// The inherited track has index 0 and second has index 1, the numbers the queries take.
class SequenceChannelsTest : public MidiDocTest {
 protected:
  SequenceChannelsTest() {
    second = doc.sequence.AddTrack();
    CurrentDeviceMasks() = MidiDeviceMasks{};
  }
  // The masks outlive the document, so ports set by one test would change the free channels
  // another one finds.
  ~SequenceChannelsTest() override { CurrentDeviceMasks() = MidiDeviceMasks{}; }

  CMidiTrack* second;
};

TEST_F(SequenceChannelsTest, FindControlAndProgramChangeOverAllTracks) {
  // Track 0 channel 0 and track 1 channel 3 both map to port 0 channel 0; track 1 channel 2 does not.
  AddNote(track, 60, 0, 10, 0);
  AddNote(second, 60, 0, 10, 3);
  AddNote(second, 60, 0, 10, 2);
  second->set_channel_map(3, 0);
  second->set_channel_map(2, 2);
  Append(track, CControlChangeEvent(0, 7, 10), 100);
  Append(second, CControlChangeEvent(3, 7, 20), 200);
  Append(second, CControlChangeEvent(2, 7, 99), 250);  // another key
  Append(track, CControlChangeEvent(0, 10, 55), 300);  // another controller
  Append(track, CProgramChangeEvent(0, 5), 100);
  Append(second, CProgramChangeEvent(3, 6), 400);
  Append(second, CProgramChangeEvent(3, 7), 500);

  // The two lookups run in opposite directions. A controller is the latest at or before the time
  // over all tracks. For a program each track offers its first at or after the time, and the
  // latest of these wins: at 50 that is 100 against 400, so program 6.
  const struct {
    int32_t time;
    int control;  // value found, -1 none
    int program;
  } cases[] = {
      {50, -1, 6},    // nothing in effect yet; programs: track 0 at 100, track 1 at 400: the later
      {150, 10, 6},   // track 1's program at 400 is the latest of the earliest-after
      {220, 20, 6},   // the later controller wins; track 0 has no program after 220
      {450, 20, 7},
      {600, 20, -1},  // no program at or after 600
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.time);
    CControlChangeEvent* cc = doc.sequence.FindControlChange(7, 0, c.time);
    EXPECT_EQ(cc ? cc->data2() : -1, c.control);
    CProgramChangeEvent* pc = doc.sequence.FindProgramChange(0, c.time);
    EXPECT_EQ(pc ? pc->data1() : -1, c.program);
  }
  EXPECT_EQ(doc.sequence.FindControlChange(7, 5 * 16, 1000), nullptr) << "no channel maps to port 5";
}

TEST_F(SequenceChannelsTest, PitchRangeByTrackAndTime) {
  AddNote(track, 40, 0, 100);
  AddNote(track, 72, 200, 300);
  AddNote(second, 30, 250, 260);
  AddNote(second, 90, 800, 900);
  Append(second, CControlChangeEvent(0, 7, 120), 100);  // not a pitch
  // Track 127 stands for all tracks. A range without notes keeps the starting values, low 0x7FFF
  // and high 0, so low above high means empty. From 150 to 500 the note 40 has ended and 90 has
  // not begun, which leaves 30 and 72.
  const struct {
    int track;
    int32_t start, end;
    int low, high;
  } cases[] = {
      {127, 0, 1000, 30, 90}, {0, 0, 1000, 40, 72},    {1, 0, 500, 30, 30},
      {127, 150, 500, 30, 72}, {127, 400, 700, 0x7FFF, 0}, {1, 0, 200, 0x7FFF, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.track << " " << c.start << "-" << c.end);
    int low = -1, high = -1;
    doc.sequence.GetPitchRange(&low, &high, c.start, c.end, c.track);
    EXPECT_EQ(low, c.low);
    EXPECT_EQ(high, c.high);
  }
}

TEST_F(SequenceChannelsTest, FreeChannelsSkipDrumsAndUsedKeys) {
  // Each bit of ports enables one port: 2 is port 1 alone, with keys 16 to 31. The empty song
  // yields 15 keys for 16 wanted, since the drum channel, key 9, is passed over. On port 1 the
  // used key 18 is skipped, giving 16, 17 and 19.
  const struct {
    const char* name;
    uint8_t ports;
    bool useTrack;  // track 0 plays on channel 1, track 1 on port 1 channel 3
    bool staff;     // track 1 mirrors a score staff: all its slots count as used
    int wanted;
    std::vector<uint16_t> keys;
  } cases[] = {
      {"empty song", 1, false, false, 16, {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 15}},
      {"used channels", 3, true, false, 3, {1, 2, 3}},
      {"second port", 2, true, false, 3, {16, 17, 19}},
      {"staff track", 2, true, true, 2, {}},
      {"no port", 0, false, false, 4, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MidiDocumentCore local;
    SetCurrentMidDoc(&local);
    CMidiTrack* a = local.sequence.AddTrack();
    CMidiTrack* b = local.sequence.AddTrack();
    if (c.useTrack) {
      CNoteEvent on(true, 255);
      // One note serves as a template: a copy goes into track a, then the channel is changed and
      // another copy goes into b.
      on.InsertCopyIntoTrack(a, false, 0);
      on.SetChannel(2);
      on.InsertCopyIntoTrack(b, false, 0);
      b->set_channel_map(2, 16 + 2);
    }
    if (c.staff) {
      b->set_flags(CMidiTrack::kScoreStaff);
      // Spreads the staff's slots over all 16 keys of port 1, so nothing is left there to hand
      // out.
      for (int j = 0; j < 16; ++j) b->set_channel_map(j, static_cast<uint16_t>(16 + j));
    }
    CurrentDeviceMasks().output = c.ports;
    uint16_t keys[16] = {};
    const int n = local.sequence.FindFreeChannels(keys, c.wanted);
    EXPECT_EQ(std::vector<uint16_t>(keys, keys + n), c.keys);
    SetCurrentMidDoc(&doc);
  }
}

// Records which channel rows the sequence asks the console to refresh.
class SyncObserver : public RecordingObserver {
 public:
  void OnSyncConsoleRowChannel(int track, int slot) override { synced.push_back({track, slot}); }
  std::vector<std::pair<int, int>> synced;
};

TEST_F(SequenceChannelsTest, RecordChannelTakesFirstQuietChannelAndAssignsFreeKey) {
  SyncObserver sync;
  doc.set_observer(&sync);
  AddNote(track, 60, 0, 10, 0);
  AddNote(track, 62, 0, 10, 1);
  // Channels 1 and 2 carry notes: the recording goes to channel 3 (slot 3).
  EXPECT_EQ(doc.sequence.SelectRecordChannel(kNoTrack, false), 3);
  EXPECT_EQ(doc.sequence.SelectRecordChannel(1, false), 3);
  EXPECT_EQ(second->channel_map(2), 2) << "nothing assigned without asking";

  // Assigning: the slot gets the first key no track uses on port 0.
  second->set_channel_map(2, 40);
  EXPECT_EQ(doc.sequence.SelectRecordChannel(1, true), 3);
  EXPECT_EQ(second->channel_map(2), 2);
  ASSERT_EQ(sync.synced.size(), 1u);
  EXPECT_EQ(sync.synced[0], std::make_pair(1, 2));

  // A staff track keeps its channel map.
  second->set_flags(CMidiTrack::kScoreStaff);
  second->set_channel_map(2, 40);
  doc.sequence.SelectRecordChannel(1, true);
  EXPECT_EQ(second->channel_map(2), 40);
  // The sync observer is a local, so the document must let go of it before the test returns.
  doc.set_observer(&views);
}

// Auxiliary slot n lives at track index 256 - n, so slot 2 is track 254, which reads as -2 in the
// signed number. Making slot 2 does not create slot 1 at 255.
TEST_F(SequenceChannelsTest, AuxiliaryTracksAreMadeOnceAndRemoved) {
  EXPECT_EQ(doc.sequence.EnsureAuxTrack(true, 2), 2);
  CMidiTrack* aux = doc.sequence.GetTrack(254);
  ASSERT_NE(aux, nullptr);
  EXPECT_EQ(aux->number(), static_cast<int8_t>(254));
  EXPECT_EQ(Dump(aux), "1:0:meta89 2:0:meta47");
  EXPECT_EQ(doc.sequence.GetTrack(255), nullptr) << "slot 0 stays empty";
  EXPECT_EQ(doc.sequence.EnsureAuxTrack(false, 2), 2);
  EXPECT_EQ(doc.sequence.GetTrack(254), aux) << "an existing slot is kept";
  EXPECT_EQ(doc.sequence.EnsureAuxTrack(false, 0), 0);
  EXPECT_EQ(doc.sequence.GetTrack(0), track);

  // Removing a slot that was never made, or one already removed, reports kNoTrack and leaves the
  // rest alone. Asking for slot 200 is refused in the same way.
  EXPECT_EQ(doc.sequence.RemoveAuxTrack(1), kNoTrack);
  EXPECT_EQ(doc.sequence.RemoveAuxTrack(2), 2);
  EXPECT_EQ(doc.sequence.GetTrack(254), nullptr);
  EXPECT_EQ(doc.sequence.RemoveAuxTrack(2), kNoTrack);
  EXPECT_EQ(doc.sequence.EnsureAuxTrack(false, 200), kNoTrack);
}

}  // namespace
