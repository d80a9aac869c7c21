// The documents' engine host as the player and the recorder meet it: the solo view's track, the
// metronome's count-in before a take, and the voices spread over the enabled outputs.
#include <algorithm>
#include <set>

#include "midi/engine/midi_recorder.h"
#include "midi/model/device_masks.h"
#include "midi/model/midi_device_tables.h"
#include "playback/tests/transport_fixture.h"
#include "score/model/staff_definitions.h"

namespace {

// Tests that drive a rendered score through the document's player, its recorder and the playback
// bridge, and compare the messages the test devices receive with the notes in the rendered tracks.
// The playback tests share one order: build staves, render, set the host state that matters,
// start, advance with Run, then read what was sent. Device masks and metronome settings are
// global, so TearDown puts both back to defaults before the base fixture goes; otherwise one
// test's outputs or count-in would carry into the next.
class EngineHost : public TransportFixture {
 protected:
  void TearDown() override {
    CurrentDeviceMasks() = MidiDeviceMasks{};
    TheMetronomeSettings() = MetronomeSettings{};
    TransportFixture::TearDown();
  }
  // Two staves of one measure each, E G B G over C C C C, rendered into two tracks.
  void BuildTwoStaves() {
    ASSERT_NO_FATAL_FAILURE(BuildStaves(1, 2));
    for (int p : {kE4, kG4, kB4, kG4}) Chord(kQuarter, {p});
    Append(kKindBarl);
    ASSERT_NO_FATAL_FAILURE(Seek(0, 1));
    for (int i = 0; i < 4; ++i) Chord(kQuarter, {kE4 - 6});
    Append(kKindBarl);
    header->tempo = 120;
    ASSERT_EQ(RenderScorePlayback(header, 0, 0), 1);
    doc().SetModifiedFlag(false);
  }
  // The keys of the notes rendered into a track.
  std::multiset<int> KeysOf(int track) {
    // A multiset keeps repeats: the upper stave has G twice and the lower one the same key four
    // times, so a dropped or doubled note still shows as a difference.
    std::multiset<int> keys;
    for (const NoteRow& r : Notes())
      if (r.track == track) keys.insert(r.key);
    return keys;
  }
  static std::multiset<int> Keys(const std::vector<Sounded>& ons) {
    std::multiset<int> keys;
    for (const Sounded& s : ons) keys.insert(s.key);
    return keys;
  }
  // Raw storage that lends its address as a view's identity. No CMidView is ever constructed here,
  // so the pointer is fit for comparing and must not be read through.
  alignas(16) static inline char rollStandIn_[16];
  CMidView* Roll() { return reinterpret_cast<CMidView*>(rollStandIn_); }
};

TEST_F(EngineHost, SoloPlaysTheSoloViewsTrackAndSilencesTheOther) {
  ASSERT_NO_FATAL_FAILURE(BuildTwoStaves());
  std::set<int> tracks;
  for (const NoteRow& r : Notes()) tracks.insert(r.track);
  ASSERT_EQ(tracks.size(), 2u);
  // The set is sorted, so the shown track is the highest number and the other the lowest.
  const int shown = *tracks.rbegin(), other = *tracks.begin();
  // With equal keys in both tracks the solo check could not tell which one was heard.
  ASSERT_NE(KeysOf(shown), KeysOf(other));
  MidiDocBase& d = doc();
  SetCurrentMidDoc(&d);
  shell.pianoRoll = Roll();
  shell.pianoRollTrack = shown;
  struct Case {
    bool solo;
    const char* name;
  };
  for (const Case c : {Case{true, "solo"}, Case{false, "all tracks"}}) {
    SCOPED_TRACE(c.name);
    // Toggling only on a difference makes each case independent of the state the previous one
    // left.
    if (d.player().solo != c.solo) d.ToggleSolo();
    d.PlayFrom(Roll(), false, false, false);
    EXPECT_EQ(host.SoloViewTrack(), c.solo ? shown : 127);
    // The measure lasts 2 s at tempo 120; the extra half second lets its last note in.
    Run(2'500'000);
    const std::multiset<int> heard = Keys(NoteOns(devices.TakeSent()));
    std::multiset<int> wanted = KeysOf(shown);
    if (!c.solo) wanted.merge(KeysOf(other));
    EXPECT_EQ(heard, wanted);
    d.Stop();
  }
  // A view that is no longer a window plays everything again.
  d.ToggleSolo();
  // The loop ended with solo off, so the toggle above turned it on. The player now names a view
  // the shell no longer shows, and 127 stands for no solo track.
  d.player().soloView = Roll();
  shell.pianoRoll = nullptr;
  EXPECT_EQ(host.SoloViewTrack(), 127);
  d.player().soloView = nullptr;
}

TEST_F(EngineHost, TheMetronomeLeadInClicksBeforeTheTakesFirstEvent) {
  ASSERT_NO_FATAL_FAILURE(BuildAndRender());
  const std::vector<NoteRow> notes = Notes();
  MidiDocBase& d = doc();
  SetCurrentMidDoc(&d);
  constexpr int64_t kMeasure = 2'000'000;  // 4/4 at 120 quarters a minute
  struct Case {
    int leadIn;
    int64_t firstNote;
  };
  // Two measures of lead-in put the first note at 4 s, none puts it at 0.
  for (const Case c : {Case{2, 2 * kMeasure}, Case{0, 0}}) {
    SCOPED_TRACE(c.leadIn);
    TheMetronomeSettings().leadIn = c.leadIn;
    EXPECT_EQ(host.CountInMeasures(), c.leadIn);
    d.recordMode = 1;
    const int64_t start = timer_library::ClockMicros();
    d.PlayPauseFromView(nullptr, false);
    ASSERT_TRUE(d.recorder().IsRecording());
    // A quarter is 96 ticks, so a 4/4 measure is 384 and two measures shift the song by 768.
    EXPECT_EQ(d.player().start_shift(), c.leadIn * 384) << "the song waits for the count-in";
    Run(c.firstNote + 600'000);
    const auto sent = devices.TakeSent();
    std::vector<int64_t> clicks, song;
    for (const auto& s : sent) {
      if (!IsNoteOn(s.message)) continue;
      // Channel 9, counted from zero, is the drum channel; it separates the clicks from the song's
      // notes.
      if ((s.message & 0x0F) == 9) clicks.push_back(s.micros - start);
      else song.push_back(s.micros - start);
    }
    ASSERT_FALSE(song.empty());
    EXPECT_NEAR(double(song.front()), double(c.firstNote), 2000.0) << "the first event after the lead-in";
    // The 1 ms margin leaves out a click that falls together with the first note. With two
    // measures the clicks at 0 to 3.5 s count, which makes 8, and one at 4 s does not.
    const auto before = std::count_if(clicks.begin(), clicks.end(), [&](int64_t t) { return t < song.front() - 1000; });
    EXPECT_EQ(before, c.leadIn * 4) << "a click on every beat of the lead-in";
    d.Stop();
    EXPECT_FALSE(d.IsBusy());
  }
  EXPECT_EQ(Notes(), notes) << "nothing was played into the song";
}

TEST_F(EngineHost, ThePartnerRemovesARemovedBarlinesMeasureEvent) {
  ASSERT_NO_FATAL_FAILURE(BuildStaves(1, 1));
  Chord(kQuarter, {kE4});
  const uint16_t link = GetU16(At(Barline()), record::kId);
  const int staff = GetPlaybackStaffIndex(header, 0);
  ScorePlaybackBridge& bridge = PairedPlaybackBridge();
  // The event must exist first, or the -1 after the removal would prove nothing.
  ASSERT_GE(bridge.GetScoreEventTime(store, header, 0, staff, link), 0);
  EXPECT_EQ(bridge.RemoveScoreMarkEvent(store, header, 0, staff, link, 0), 1);
  EXPECT_EQ(bridge.GetScoreEventTime(store, header, 0, staff, link), -1);
  EXPECT_EQ(bridge.RemoveScoreMarkEvent(store, header, 0, staff, link, 0), 0) << "the event is gone";
}

TEST_F(EngineHost, EnabledOutputsAreCountedAndNumberedFromTheDeviceTable) {
  ASSERT_EQ(TheMidiDeviceTables().outputCount, 3) << "the built-in port and two devices";
  // Bit n of the mask enables port n. An ordinal past the last enabled output gives that last one,
  // and a disabled port gives ordinal 0: mask 0b101 maps ordinals 0, 1, 2 to ports 0, 2, 2, and
  // ports 0, 1, 2 to ordinals 0, 0, 1.
  struct Case {
    uint8_t mask;
    int count;
    std::vector<int> ports;     // of ordinals 0, 1, 2
    std::vector<int> ordinals;  // of ports 0, 1, 2
  };
  const Case cases[] = {
      {0b001, 1, {0, 0, 0}, {0, 0, 0}},
      {0b101, 2, {0, 2, 2}, {0, 0, 1}},
      {0b110, 2, {1, 2, 2}, {0, 0, 1}},
      {0b111, 3, {0, 1, 2}, {0, 1, 2}},
      {0b1001, 1, {0, 0, 0}, {0, 0, 0}},  // port 3 is no device
  };
  ScorePlaybackBridge& bridge = PairedPlaybackBridge();
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.mask));
    CurrentDeviceMasks().output = c.mask;
    EXPECT_EQ(bridge.GetEnabledOutputCount(), c.count);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(bridge.GetEnabledOutputPort(i), c.ports[i]) << "ordinal " << i;
      EXPECT_EQ(bridge.GetEnabledOutputOrdinal(i), c.ordinals[i]) << "port " << i;
    }
    EXPECT_EQ(bridge.GetEnabledOutputPort(255), 255) << "no output stays none";
    EXPECT_EQ(bridge.GetEnabledOutputOrdinal(255), 255);
  }
}

TEST_F(EngineHost, VoicesBeyondTheFirstOutputsChannelsPlayOnTheSecondEnabledOutput) {
  CurrentDeviceMasks().output = 0b101;  // the built-in port and device port 2
  // More staves than the 15 channels an output has left without the drum channel, so three voices
  // must move on.
  constexpr int kStaves = 18;
  ASSERT_NO_FATAL_FAILURE(BuildStaves(1, kStaves));
  for (int s = 0; s < kStaves; ++s) {
    ASSERT_NO_FATAL_FAILURE(Seek(0, s));
    Chord(kQuarter, {kE4});
    Append(kKindBarl);
    Put16(S(), stream::kStemCounts, 1);  // voice 0 has stems, as the chord editing counts them
  }
  header->tempo = 120;
  ASSERT_EQ(RenderScorePlayback(header, 0, 0), 1);
  std::set<std::pair<int, int>> pairs;
  int onSecond = 0;
  for (int s = 0; s < kStaves; ++s) {
    ASSERT_NO_FATAL_FAILURE(Seek(0, s));
    int port = -1, channel = -1;
    ASSERT_EQ(VoiceGetChannel(header, 0, s, 0, &port, &channel), 1);
    SCOPED_TRACE(s);
    EXPECT_TRUE(port == 0 || port == 2) << port;
    EXPECT_NE(channel, 9) << "the drum channel is kept";
    EXPECT_TRUE(pairs.insert({port, channel}).second) << "every voice has its own pair";
    onSecond += port == 2;
  }
  EXPECT_EQ(onSecond, kStaves - 15) << "15 channels of the first output, the rest on the second";
  ASSERT_EQ(PlayPauseScoreMidi(store, header, INT_MAX), 1);
  Run(1'000'000);
  int heardOnSecond = 0;
  // Each stave holds a single one-note chord, so note-ons on port 2 count the voices that really
  // sound there, not just those assigned to it.
  for (const auto& s : devices.TakeSent()) heardOnSecond += IsNoteOn(s.message) && s.port == 2;
  EXPECT_EQ(heardOnSecond, kStaves - 15);
}

}  // namespace
