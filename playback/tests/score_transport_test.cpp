/*
 * Drives score playback end to end, from the score commands through the player to a recording
 * output device, on a clock that moves as the tests run it. A typical test renders the fixture's
 * score into a song, starts play, runs the clock a set time and takes the sent messages, comparing
 * their keys and times with the song's own note rows. Other tests call the document directly:
 * engine reports, solo and mute, play ranges, port settings, preview notes and record mode. Taking
 * the sent messages empties the list, so where a test takes them decides which stretch of time it
 * checks. Device masks, profile values and metronome settings outlive a document, so several tests
 * put them back.
 */
#include <algorithm>
#include <map>
#include <string>

#include "midi/engine/midi_recorder.h"
#include "midi/engine/virtual_drum_kit.h"
#include "midi/model/device_masks.h"
#include "midi/model/midi_device_tables.h"
#include "platform/profile.h"
#include "platform/window_message.h"
#include "playback/tests/transport_fixture.h"
#include "score/model/model_services.h"
#include "score/model/port_settings.h"

namespace {

// Microseconds of a tick at 192 ticks a second, and at 384 after a doubled tempo from `change`.
int64_t TickMicros(int tick, int change = INT_MAX) {
  // Widened before multiplying: tick * 1000000 would overflow 32 bits from tick 2148 on. With the
  // default `change` every tick takes this branch, so tick 288 gives 1500000.
  if (tick <= change) return int64_t{tick} * 1000000 / 192;
  // The part up to `change` keeps the old rate and only the rest runs at the doubled one: tick 576
  // with a change at 384 gives 2000000 + 500000 = 2500000.
  return int64_t{change} * 1000000 / 192 + int64_t{tick - change} * 1000000 / 384;
}

// Adds one lookup to the shared fixture; the store, the header, the shell and the devices all come
// from the base.
class ScoreTransport : public TransportFixture {
 protected:
  // The channel-map entry of the staff's track.
  int StaffChannelKey() {
    // The track may be null, which the loop tests on each pass, so a missing track ends in -1 like
    // a track that uses no channel.
    CMidiTrack* t = doc().sequence.GetTrack(doc().TrackOfStaffVoice(0, 1));
    // The lowest channel set in the use mask wins. What comes back is its entry in the channel
    // table, with the port above the low four bits and the MIDI channel in them.
    for (int c = 0; c < 16; ++c)
      if (t && (t->channel_use_mask() >> c & 1)) return t->channel_map(c);
    // Callers that index the table or mask the key need a real entry, so -1 has to be ruled out
    // first.
    return -1;
  }
};

TEST_F(ScoreTransport, PlaysProgramsVolumesAndEveryNoteAtItsTick) {
  ASSERT_NO_FATAL_FAILURE(BuildAndRender());
  // The song's tempo doubles at the second measure; the song was edited by hand and is kept.
  doc().sequence.SetTempo(250000, 384);
  // The modified flag is what makes the start of play ask. The keep answer must then leave the
  // tempo set above in the song, or the note times checked below would be those of a fresh
  // rendering.
  doc().SetModifiedFlag(true);
  shell.answer = PlaybackTransportShell::kKeepMidi;
  const std::vector<NoteRow> notes = Notes();
  // Eight quarter notes in two measures of 384 ticks, so rows 0 to 3 are the first measure and
  // rows 4 to 7 the second.
  ASSERT_EQ(notes.size(), 8u);
  doc().karaokeBuilt = 0;
  ASSERT_EQ(PlayPauseScoreMidi(store, header, INT_MAX), 1);
  EXPECT_EQ(shell.asked, 1);
  EXPECT_EQ(doc().karaokeBuilt, 1) << "the start of play builds the karaoke lines";
  EXPECT_EQ(doc().scoreLink.synced, 1) << "building them leaves the song a rendering of the score";
  // The first measure takes 2 s and the second, at double tempo, 1 s. The remaining half second
  // lets the player reach the end and stop.
  Run(3500000);
  const auto sent = devices.TakeSent();
  const auto firstNote = std::find_if(sent.begin(), sent.end(), [](const auto& s) { return IsNoteOn(s.message); });
  const int key = StaffChannelKey();
  ASSERT_GE(key, 0);
  // Looks only at what was sent ahead of the first note-on. A program change matches on status and
  // channel alone, since its data byte is the program number; a control change must also carry the
  // wanted controller.
  const auto before = [&](uint32_t status, int data1) {
    return std::any_of(sent.begin(), firstNote, [&](const auto& s) {
      return (s.message & 0xFF) == (status | (key & 15)) && (status == 0xC0 || int((s.message >> 8) & 0x7F) == data1);
    });
  };
  EXPECT_TRUE(before(0xC0, 0)) << "program at the start";
  EXPECT_TRUE(before(0xB0, 7)) << "volume at the start";
  const std::vector<Sounded> ons = NoteOns(sent);
  ASSERT_EQ(ons.size(), notes.size());
  for (size_t i = 0; i < ons.size(); ++i) {
    EXPECT_EQ(ons[i].key, notes[i].key) << i;
    // Row 4 at tick 384 is due at 2000000 and row 5 at tick 480 at 2250000, so a tempo change that
    // is lost or applied late shows up from row 5 on. One millisecond of slack covers the timer
    // steps.
    EXPECT_NEAR(double(ons[i].micros), double(TickMicros(notes[i].tick, 384)), 1000.0) << "note " << i;
  }
  EXPECT_FALSE(doc().IsPlaying()) << "the end of the song stops the player";
}

TEST_F(ScoreTransport, StopEndsEverySoundingNote) {
  ASSERT_NO_FATAL_FAILURE(BuildAndRender());
  ASSERT_EQ(PlayPauseScoreMidi(store, header, INT_MAX), 1);
  // Quarters start at 0, 0.5 and 1.0 s, so at 1.1 s one note is still on and the stop has
  // something to end.
  Run(1100000);  // inside the third quarter
  ASSERT_EQ(StopScoreMidi(store, header), 1);
  std::map<int, int> sounding;
  for (const auto& s : devices.TakeSent()) {
    // Channel and key together name a sounding note: 0x403093 is channel index 3 and key 0x30,
    // giving 0x330. The port is left out.
    const int k = (s.message & 0x0F) << 8 | ((s.message >> 8) & 0x7F);
    // A note-off with nothing sounding is passed over. Counting it would take the key below zero
    // and could hide a later note that stays on.
    if (IsNoteOn(s.message)) ++sounding[k];
    else if (IsNoteOff(s.message) && sounding[k] > 0) --sounding[k];
  }
  for (const auto& [k, count] : sounding) EXPECT_EQ(count, 0) << "key " << k;
  EXPECT_FALSE(doc().IsBusy());
  // INT_MAX stands for no position, so a stop does not leave the place where it happened behind.
  EXPECT_EQ(doc().position, INT_MAX);
}

TEST_F(ScoreTransport, SuspendAndResumeGoOnWhereItStopped) {
  ASSERT_NO_FATAL_FAILURE(BuildAndRender());
  const std::vector<NoteRow> notes = Notes();
  ASSERT_EQ(PlayPauseScoreMidi(store, header, INT_MAX), 1);
  Run(1100000);
  ASSERT_EQ(SuspendMidiPlayback(), 1);
  // Throws away the notes played so far and whatever the suspension itself sent, so the next take
  // covers the pause alone.
  devices.TakeSent();
  Run(700000);
  EXPECT_TRUE(NoteOns(devices.TakeSent()).empty()) << "nothing sounds while paused";
  ASSERT_EQ(ResumeMidiPlayback(), 1);
  Run(4000000);
  // Three of the eight notes had started by 1.1 s, which leaves five.
  const std::vector<Sounded> ons = NoteOns(devices.TakeSent());
  // The notes not yet played follow, shifted by the pause.
  ASSERT_EQ(ons.size(), 5u);
  for (size_t i = 0; i < ons.size(); ++i) {
    EXPECT_EQ(ons[i].key, notes[i + 3].key);
    // The clock runs on during the pause, so each remaining note comes 700 ms late: row 3 at tick
    // 288 is due at 1.5 s and sounds at 2.2 s.
    EXPECT_NEAR(double(ons[i].micros), double(TickMicros(notes[i + 3].tick) + 700000), 2000.0) << i;
  }
}

TEST_F(ScoreTransport, LoopRestartsAtThePlayRangeStart) {
  ASSERT_NO_FATAL_FAILURE(BuildAndRender());
  const std::vector<NoteRow> notes = Notes();
  // Measures are counted from 1 and the last one is included, so 2 to 2 is ticks 384 to 768, a
  // pass of 2 s.
  ASSERT_EQ(SetScorePlayRange(store, header, 2, 2), 1);
  ASSERT_EQ(SetScoreMidiLoop(store, header, 1), 1);
  EXPECT_EQ(GetScoreMidiLoop(store, header), 1);
  ASSERT_EQ(PlayPauseScoreMidi(store, header, INT_MAX), 1);
  Run(4500000);  // two passes of the second measure and part of a third
  const std::vector<Sounded> ons = NoteOns(devices.TakeSent());
  // A lower bound, because the third pass has already begun by 4.5 s and adds notes of its own.
  ASSERT_GE(ons.size(), 8u);
  // The index wraps every four notes: i = 3 expects row 7 and i = 4 expects row 4 again, the first
  // note of the second pass.
  for (size_t i = 0; i < 8; ++i) EXPECT_EQ(ons[i].key, notes[4 + i % 4].key) << i;
  EXPECT_TRUE(doc().IsPlaying());
}

TEST_F(ScoreTransport, SpaceAndPlayResumeWhereItPaused) {
  ASSERT_NO_FATAL_FAILURE(BuildAndRender());
  const std::vector<NoteRow> notes = Notes();
  ASSERT_EQ(PlayPauseScoreMidi(store, header, INT_MAX), 1);
  Run(1100000);  // three notes sounded
  doc().PlayPause(true);  // Space
  // A paused song still counts as playing; only the player's paused flag tells the two apart, so
  // both are checked throughout.
  ASSERT_TRUE(doc().IsPlaying() && doc().player().paused());
  devices.TakeSent();
  Run(700000);
  EXPECT_TRUE(NoteOns(devices.TakeSent()).empty()) << "nothing sounds while paused";
  doc().PlayPause(true);  // Space again
  EXPECT_TRUE(doc().IsPlaying() && !doc().player().paused()) << "resumed, not stopped";
  // The next note is due 400 ms after the resume, at 1.5 s of song time against 1.1 s played, so
  // half a second is enough to hear it.
  Run(500000);
  std::vector<Sounded> ons = NoteOns(devices.TakeSent());
  ASSERT_FALSE(ons.empty());
  EXPECT_EQ(ons[0].key, notes[3].key) << "the next note after the pause";

  // Pauses a second time so that the resume can come from the score command instead of the
  // document's own call. Both have to go on from a pause.
  doc().PlayPause(true);
  ASSERT_TRUE(doc().player().paused());
  ASSERT_EQ(PlayPauseScoreMidi(store, header, INT_MAX), 1);  // the Play command
  EXPECT_TRUE(doc().IsPlaying() && !doc().player().paused()) << "Play after a pause resumes";
}

// After the song has played to its end, Space and Play-Pause play it again from the start of the
// play range.
TEST_F(ScoreTransport, PlayAtTheEndStartsAgainFromTheRangeStart) {
  ASSERT_NO_FATAL_FAILURE(BuildAndRender());
  const std::vector<NoteRow> notes = Notes();
  const struct {
    const char* road;
    int firstMeasure;  // of the play range, 0 none
  } roads[] = {{"Space", 0}, {"Play-Pause", 0}, {"Space", 2}, {"Play-Pause", 2}};
  // The order of the rows matters: the range set by the third row is not cleared, so the two rows
  // without a range have to come first.
  for (const auto& r : roads) {
    SCOPED_TRACE(std::string(r.road) + " from measure " + std::to_string(r.firstMeasure));
    // A last measure of 0 leaves the end open, so play from measure 2 still runs to the end of the
    // song.
    if (r.firstMeasure) ASSERT_EQ(SetScorePlayRange(store, header, r.firstMeasure, 0), 1);
    ASSERT_EQ(PlayPauseScoreMidi(store, header, INT_MAX), 1);
    // The whole song lasts 4 s and the second measure alone 2 s, so 5 s passes the end in every
    // row.
    Run(5000000);
    ASSERT_FALSE(doc().IsPlaying()) << "the end stops";
    devices.TakeSent();
    if (std::string(r.road) == "Space") doc().PlayPause(true);
    else ASSERT_EQ(PlayPauseScoreMidi(store, header, INT_MAX), 1);
    EXPECT_TRUE(doc().IsPlaying() && !doc().player().paused());
    // Shorter than the 500 ms of a quarter, so the first note-on taken belongs to the start
    // position and not to a later beat.
    Run(300000);
    const std::vector<Sounded> ons = NoteOns(devices.TakeSent());
    ASSERT_FALSE(ons.empty());
    EXPECT_EQ(ons[0].key, notes[r.firstMeasure ? 4 : 0].key) << "the range's first note";
    // Stops the replay so that the next row begins from an idle transport; otherwise its first
    // play command would pause this one.
    ASSERT_EQ(StopScoreMidi(store, header), 1);
  }
}

// Stop, running or paused, goes back to the start of the play range: Play starts there again.
TEST_F(ScoreTransport, StopReturnsToThePlayRangeStart) {
  ASSERT_NO_FATAL_FAILURE(BuildAndRender());
  const std::vector<NoteRow> notes = Notes();
  ASSERT_EQ(SetScorePlayRange(store, header, 2, 0), 1);
  for (const bool paused : {false, true}) {
    SCOPED_TRACE(paused ? "paused" : "playing");
    ASSERT_EQ(PlayPauseScoreMidi(store, header, INT_MAX), 1);
    // Far enough into the range to have passed its first notes. A stop that kept the position
    // would make the next play begin with a later row than 4.
    Run(1100000);
    if (paused) doc().PlayPause(true);
    // The same stop is used from both states; a paused player is still busy, so the stop has to
    // end it and not merely leave it paused.
    ASSERT_EQ(StopScoreMidi(store, header), 1);
    EXPECT_FALSE(doc().IsBusy());
    devices.TakeSent();
    ASSERT_EQ(PlayPauseScoreMidi(store, header, INT_MAX), 1);
    Run(300000);
    const std::vector<Sounded> ons = NoteOns(devices.TakeSent());
    ASSERT_FALSE(ons.empty());
    EXPECT_EQ(ons[0].key, notes[4].key) << "the range's first note";
    ASSERT_EQ(StopScoreMidi(store, header), 1);
  }
}

TEST_F(ScoreTransport, StoppingAPausedPlaybackPutsTheChannelsBack) {
  ASSERT_NO_FATAL_FAILURE(BuildAndRender());
  ASSERT_EQ(PlayPauseScoreMidi(store, header, INT_MAX), 1);
  Run(600000);
  doc().PlayPause(true);
  EXPECT_TRUE(doc().IsPlaying() && doc().player().paused());
  const int key = StaffChannelKey();
  // The score's own program is 0, so 77 is a change that only a restore on stopping can undo.
  doc().channels[key].program = 77;  // as a console row would leave it
  devices.TakeSent();
  // For a paused song this call stops. It has to put back the channel table and also send the
  // program again, or the table and the device would disagree.
  doc().PauseOrStop();
  EXPECT_FALSE(doc().IsBusy());
  EXPECT_EQ(doc().channels[key].program, 0);
  const auto sent = devices.TakeSent();
  // Matches a program change on the low four bits of the key, which are the MIDI channel; the
  // program number itself is checked in the table above.
  EXPECT_TRUE(std::any_of(sent.begin(), sent.end(), [&](const auto& s) { return (s.message & 0xFF) == (0xC0u | (key & 15)); }));
}

TEST_F(ScoreTransport, StateMachine) {
  ASSERT_NO_FATAL_FAILURE(BuildAndRender());
  struct Case {
    const char* state;
    bool idle, canPlay, busy, scoreBusy;
  } cases[] = {
      {"idle", true, true, false, false},
      {"play", false, true, true, true},
      {"pause", true, true, true, false},
      {"stop", true, true, false, false},
  };
  MidiDocBase& d = doc();
  // The rows are steps, not separate cases: each starts from the state the previous one left. Play
  // and pause are the same command, and its effect depends on that state.
  for (const Case& c : cases) {
    const std::string s = c.state;
    if (s == "play") PlayPauseScoreMidi(store, header, INT_MAX);
    if (s == "pause") PlayPauseScoreMidi(store, header, INT_MAX);
    if (s == "stop") StopScoreMidi(store, header);
    // A paused transport counts as idle although it can still be stopped, so idle and busy are not
    // opposites: in the pause row both hold.
    EXPECT_EQ(d.IsTransportIdle(), c.idle) << c.state;
    EXPECT_EQ(CanPlayPauseScoreMidi(store, header) != 0, c.canPlay) << c.state;
    EXPECT_EQ(CanStopScoreMidi(store, header) != 0, c.busy) << c.state;
    EXPECT_EQ(IsScoreMidiBusy(store, header) != 0, c.scoreBusy) << c.state;
    EXPECT_EQ(CanShowScoreMidiDevices(store, header) != 0, !c.scoreBusy) << c.state;
  }
  // Record mode without an input cannot start.
  d.recordMode = 1;
  // In record mode being idle also requires an enabled input. With the mask at 0 the document
  // reports not idle although nothing plays, and setting one bit is enough to change that.
  CurrentDeviceMasks().input = 0;
  EXPECT_FALSE(d.IsTransportIdle());
  CurrentDeviceMasks().input = 1;
  EXPECT_TRUE(d.IsTransportIdle());
  d.recordMode = 0;
}

TEST_F(ScoreTransport, TempoReports) {
  ASSERT_NO_FATAL_FAILURE(BuildStaves());
  MidiDocBase& d = doc();
  struct Case {
    int timeCode;
    uint32_t kind, value;
    uint16_t rate, whole;
  } cases[] = {
      {0, 0x100, 500000, 192, 384},  // 120 quarters a minute
      {0, 0x100, 250000, 384, 384},
      {0, 0x1FF, 1000000, 96, 384},
      {0, 0x100, 0, 192, 384},       // a tempo of 0 changes nothing
      {0, 0x300, 250000, 192, 384},  // not a tempo
      {1, 0x100, 250000, 192, 192},  // time code: the whole note changes, the rate stays
      {1, 0x100, 1000000, 192, 768},
  };
  // Without time code the tempo sets the tick rate: 96 ticks a quarter at 250000 microseconds
  // gives 384 a second. With time code the rate stays at 192 and the whole note gives way: four
  // quarters of 250000 last one second, hence 192 ticks, and at 1000000 they last four, hence 768.
  // The 0x1FF row shows that the low byte of the kind does not matter here.
  for (const Case& c : cases) {
    d.timeCode = c.timeCode;
    // Both values are set again for each row, as a report overwrites them and a row expecting no
    // change would otherwise see the previous result.
    d.tickRateCurrent = 192;
    d.wholeNoteTicksCurrent = 384;
    d.OnEngineMetaEvent(c.kind, c.value);
    EXPECT_EQ(d.tickRateCurrent, c.rate) << c.kind << " " << c.value;
    EXPECT_EQ(d.wholeNoteTicksCurrent, c.whole) << c.kind << " " << c.value;
  }
  d.timeCode = 0;
  d.OnEngineMetaEvent(0x200, 3u << 16 | 3u << 8);
  EXPECT_EQ(d.timeSigNumeratorCurrent, 3);
  EXPECT_EQ(d.timeSigPowerCurrent, 3);
}

TEST_F(ScoreTransport, ChannelReports) {
  ASSERT_NO_FATAL_FAILURE(BuildStaves());
  MidiDocBase& d = doc();
  struct Case {
    int pending;  // -1 none
    int report;   // 0 program, 1 volume, 2 pan
    uint32_t packed;
    int channel, value;
  } cases[] = {
      {-1, 0, 0x0533, 5, 0x33}, {0x12, 0, 0x0521, 0x12, 0x21}, {-1, 1, 0x1750, 0x17, 0x50},
      {-1, 2, 0x0210, 2, 0x10}, {0x1FF, 1, 0x0040, 0x1FF, 0x40},
  };
  // The packed value holds the channel in the high byte and the setting in the low one: 0x0533 is
  // channel 5, value 0x33. A channel announced beforehand takes its place, so 0x0521 after 0x12
  // lands on 0x12. That is how entries above 255 are reached, up to 0x1FF, the last of the table.
  for (const Case& c : cases) {
    if (c.pending >= 0) d.OnEngineEventChannel(static_cast<uint32_t>(c.pending));
    if (c.report == 0) d.OnEngineProgram(c.packed, 96);
    if (c.report == 1) d.OnEngineVolume(c.packed, 96);
    if (c.report == 2) d.OnEnginePan(c.packed, 96);
    const ChannelState& s = d.channels[c.channel];
    EXPECT_EQ(c.report == 0 ? s.program : c.report == 1 ? s.volume : s.pan, c.value) << c.channel;
    EXPECT_EQ(d.nextEventChannel, MidiDocumentCore::kNoChannel) << "the pending channel is used once";
    EXPECT_EQ(d.position, 96);
  }
  // A channel beyond the table is ignored.
  d.OnEngineEventChannel(0x300);
  // The announced 0x300 still replaces the packed channel 5, so the report is dropped and does not
  // fall back to channel 5.
  d.OnEngineProgram(0x0577, 0);
  EXPECT_NE(d.channels[5].program, 0x77);
}

TEST_F(ScoreTransport, SoloAndMute) {
  ASSERT_NO_FATAL_FAILURE(BuildStaves());
  MidiDocBase& d = doc();
  // Only port 0 is enabled, so solo may set the mute bit 0x80 on entries 0 to 15 except the chosen
  // one.
  CurrentDeviceMasks().output = 1;
  d.SoloChannel(3);
  EXPECT_EQ(d.soloChannel, 3);
  for (int c = 0; c < 16; ++c) EXPECT_EQ((d.channels[c].flags & 0x80) != 0, c != 3) << c;
  EXPECT_EQ(d.channels[16 + 3].flags & 0x80, 0) << "a disabled port is left alone";
  d.UpdateSoloChannel();
  EXPECT_EQ(d.soloChannel, 3);
  // With one more channel audible no single channel stands alone, and the solo state, worked out
  // again from the mute bits, has to end.
  d.channels[4].flags &= ~0x80;
  d.UpdateSoloChannel();
  EXPECT_EQ(d.soloChannel, MidiDocumentCore::kNoChannel);
  d.UnmuteAllChannels();
  for (int c = 0; c < 16; ++c) EXPECT_EQ(d.channels[c].flags & 0x80, 0) << c;
  // A muted channel's notes are not sent.
  d.SoloChannel(3);
  devices.TakeSent();
  // The low byte holds status and channel, then come key and velocity: 0x403091 is a note-on for
  // channel index 1, key 0x30, velocity 0x40.
  SendMidiShortMessage(0x403091);  // channel 2 (index 1)
  SendMidiShortMessage(0x403093);  // index 3
  const auto sent = devices.TakeSent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].message & 0xFF, 0x93u);
  d.UnmuteAllChannels();
}

TEST_F(ScoreTransport, FollowingBacklogHysteresis) {
  ASSERT_NO_FATAL_FAILURE(BuildStaves());
  MidiDocBase& d = doc();
  QObject follower;
  ASSERT_EQ(SetScoreFollowWindow(store, header, &follower), 1);
  // The message that reports the backlog carries this position, so a distinct value shows that it
  // was passed on.
  d.lastFollowedPosition = 480;
  struct Message {
    uint32_t msg;
    intptr_t lParam;
  };
  std::vector<Message> got;
  // Stands in for the following window and records each window message. Returning true marks every
  // event as handled.
  struct Catch : QObject {
    std::vector<Message>* out;
    bool event(QEvent* e) override {
      if (WindowMessageEvent* m = AsWindowMessage(e)) out->push_back({m->msg, m->lParam});
      return true;
    }
  } catcher;
  catcher.out = &got;
  d.scoreLink.followWindow = &catcher;
  // Counts from 1 to 39 answer true; from 40 on following is off and the answer is false. The
  // message goes out at that change only, so the six refusals from 40 to 45 post it once.
  for (int i = 1; i <= 45; ++i) EXPECT_EQ(d.CountUpScoreFollow(), i < 40) << i;
  QCoreApplication::sendPostedEvents(&catcher);
  ASSERT_EQ(got.size(), 1u) << "0x605 once";
  EXPECT_EQ(got[0].msg, 0x605u);
  EXPECT_EQ(got[0].lParam, 480);
  // Here `left` is the backlog after the call: the first takes 45 down to 44. Following stays off
  // until 20 is reached, and the gap between 40 and 20 keeps it from flickering on and off around
  // one limit.
  for (int left = 44; left > 20; --left) EXPECT_FALSE(d.CountDownScoreFollow()) << left;
  CountDownScoreFollow(store, header);  // down to 20
  EXPECT_EQ(d.scoreFollowingOn, 1);
}

TEST_F(ScoreTransport, PlayRangeInMeasures) {
  ASSERT_NO_FATAL_FAILURE(BuildAndRender());
  MidiDocBase& d = doc();
  const int measures = d.measureMap.GetCount();
  ASSERT_GE(measures, 2);
  // Measures added past the end take the length of the last one, which the final row relies on for
  // its expected ticks.
  const int32_t length = d.measureMap.GetLength(measures - 1);
  struct Case {
    int first, last;
    int32_t start, end;
  } cases[] = {
      {1, 0, INT_MAX, INT_MAX},
      {3, 2, 2 * 384, INT_MAX},
      {2, 2, 384, 2 * 384},
      {0, 1, INT_MAX, 384},
      {measures + 2, measures + 3, (measures + 1) * length, (measures + 3) * length},
  };
  // Starting at measure 1, or at 0, is kept as INT_MAX and not as tick 0. An end before the start
  // is dropped, as for 3 to 2. In a map of two measures of 384 ticks the last row asks for 4 to 5,
  // giving 3 * 384 = 1152 and 5 * 384 = 1920.
  for (const Case& c : cases) {
    ASSERT_EQ(SetScorePlayRange(store, header, c.first, c.last), 1);
    EXPECT_EQ(d.playStart, c.start) << c.first << "-" << c.last;
    EXPECT_EQ(d.playEnd, c.end) << c.first << "-" << c.last;
  }
  EXPECT_EQ(d.measureMap.GetCount(), measures + 3) << "the map was extended";
}

TEST_F(ScoreTransport, ThruForcedChannelAndDefaultMask) {
  ASSERT_NO_FATAL_FAILURE(BuildStaves());
  EnableSound(0x7);
  MidiMessage(0x99000007u, 0);  // every capture port enabled
  SetCurrentMidDoc(&doc());
  // Channel messages have their low four bits replaced by 4. In system messages such as 0xF8 and
  // 0xF2 those bits are part of the status, so they must pass unchanged.
  SetForcedMidiChannel(0, 4);
  devices.TakeSent();
  struct Case {
    uint32_t in, out;
  } cases[] = {{0x403090, 0x403094}, {0x00107B1, 0x00107B4}, {0xF8, 0xF8}, {0x7F3CF2, 0x7F3CF2}};
  for (const Case& c : cases) {
    SendMidiShortMessage(c.in);
    const auto sent = devices.TakeSent();
    ASSERT_FALSE(sent.empty()) << std::hex << c.in;
    EXPECT_EQ(sent[0].message, c.out) << std::hex << c.in;
    EXPECT_EQ(sent[0].port, 0) << "the document's output port";
  }
  // A channel of -1 lifts the forcing; the note sent below then keeps its own channel 0.
  SetForcedMidiChannel(0, -1);
  // Without a document, a stored "OutDevs" of 0 sends to port 0 alone.
  ProfileWriteInt(QStringLiteral("Midi Devs"), QStringLiteral("OutDevs"), 0);
  // The output mask is held in a cache, so the 0 just stored would not be read without dropping
  // it.
  playback_testing::ForgetCachedOutputMask();
  SetCurrentMidDoc(nullptr);
  SendMidiShortMessage(0x403090);
  const auto sent = devices.TakeSent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].port, 0);
  EXPECT_EQ(sent[0].message, 0x403090u);
  ProfileWriteInt(QStringLiteral("Midi Devs"), QStringLiteral("OutDevs"), 1);
}

TEST_F(ScoreTransport, ChannelWalk) {
  ASSERT_NO_FATAL_FAILURE(BuildStaves());
  struct Case {
    int port, channel, step;
    int wantPort, wantChannel, wantStep;
  } cases[] = {
      {0, 8, 1, 0, 10, 1}, {0, 10, -1, 0, 8, -1}, {0, 0, -1, 0, 1, 1}, {0, 3, 1, 0, 4, 1},
  };
  // Channel index 9, the drum channel, is skipped in both directions: 8 goes to 10 and 10 goes
  // back to 8. Stepping down from channel 0 of port 0 turns the walk round to channel 1, going up.
  for (const Case& c : cases) {
    int port = c.port, channel = c.channel, step = c.step;
    ChannelWalkStep(&port, &channel, &step);
    EXPECT_EQ(port, c.wantPort) << c.channel;
    EXPECT_EQ(channel, c.wantChannel) << c.channel;
    EXPECT_EQ(step, c.wantStep) << c.channel;
  }
  // Values other than the expected ones, so that each of the three has to be written by the call.
  int port = 9, channel = 9, step = 9;
  ChannelWalkBegin(&port, &channel, &step);
  EXPECT_EQ(port, 0);
  EXPECT_EQ(channel, 0);
  EXPECT_EQ(step, 1);
  // The last enabled port turns back.
  const int last = std::max(1, PlaybackBridge().GetEnabledOutputCount()) - 1;
  port = last, channel = 15, step = 1;
  ChannelWalkStep(&port, &channel, &step);
  EXPECT_EQ(port, last);
  EXPECT_EQ(channel, 14);
  EXPECT_EQ(step, -1);
}

TEST_F(ScoreTransport, PortSettingsCommands) {
  ASSERT_NO_FATAL_FAILURE(BuildStaves());
  MidiDeviceTables& tables = TheMidiDeviceTables();
  tables.outputCount = 3;
  // The gap at port 1 separates two readings of the volume list: by port number port 2 takes 50,
  // by position among the enabled ports it would take 70.
  doc().player().set_output_mask(0x5);  // ports 0 and 2
  const uint8_t volumes[32] = {90, 70, 50};
  SendScorePortSettings(store, header, volumes, 2);
  EXPECT_EQ(tables.outputs[0].settings[0], 90);
  EXPECT_EQ(tables.outputs[0].settings[1], 90);
  EXPECT_EQ(tables.outputs[2].settings[0], 50) << "port 2 takes slot 2, past the disabled port's";
  EXPECT_EQ(devices.volume(0, 0), 90);
  EXPECT_EQ(devices.volume(2, 1), 50);
  EXPECT_EQ(devices.volume(1, 0), 0) << "port 1 untouched";
  EXPECT_EQ(doc().transposition, 2);
  // The general transposition reaches the notes.
  EnableSound(0x1);
  devices.TakeSent();
  // Key 0x3C is 60, and a transposition of 2 makes it 62, or 0x3E.
  MidiMessage(0x00403C90u, 0);
  const auto sent = devices.TakeSent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ((sent[0].message >> 8) & 0x7F, 0x3Eu);
  // Sends a transposition of 0 so that the shift does not stay in force after this test.
  SendScorePortSettings(store, header, volumes, 0);
}

// Rendering sends the port volumes and the general transposition the score keeps.
TEST_F(ScoreTransport, RenderingSendsTheScorePortSettings) {
  ASSERT_NO_FATAL_FAILURE(BuildStaves());
  MidiDeviceTables& tables = TheMidiDeviceTables();
  tables.outputCount = 2;
  doc().player().set_output_mask(0x3);
  ScoreSetPortSetting(header, 0, 100);
  ScoreSetPortSetting(header, 1, 60);
  // The setting is stored as an unsigned byte, so -3 is kept as 253 and has to be read back as a
  // signed value when the transposition is set.
  ScoreSetMasterSetting(header, static_cast<uint8_t>(-3));
  ASSERT_EQ(RenderScorePlayback(header, 0, 0), 1);
  EXPECT_EQ(tables.outputs[0].settings[0], 100);
  EXPECT_EQ(tables.outputs[1].settings[1], 60);
  EXPECT_EQ(devices.volume(1, 0), 60);
  EXPECT_EQ(doc().transposition, -3);
  EXPECT_EQ(doc().masterSetting, static_cast<uint8_t>(-3));
  // Rendering again with 0 must clear the transposition; a rendering that skipped a zero setting
  // would leave -3 in force.
  ScoreSetMasterSetting(header, 0);
  ASSERT_EQ(RenderScorePlayback(header, 0, 0), 1);
  EXPECT_EQ(doc().transposition, 0);
}

TEST_F(ScoreTransport, RefreshFromScoreAnswers) {
  ASSERT_NO_FATAL_FAILURE(BuildAndRender());
  MidiDocBase& d = doc();
  struct Case {
    int answer;
    bool saves;
    int result;
    bool rendered;
  } cases[] = {
      {PlaybackTransportShell::kKeepMidi, true, 0, false},
      {PlaybackTransportShell::kRefresh, true, 1, true},
      {PlaybackTransportShell::kSaveAsMidi, true, 1, true},
      {PlaybackTransportShell::kSaveAsMidi, false, 0, false},
  };
  // Every row edits the song first, because a rendering by the row before clears the modified
  // flag, and an unmodified song is refreshed without asking.
  for (const Case& c : cases) {
    // A hand edit: the last note goes.
    CMidiTrack* t = d.sequence.GetTrack(d.TrackOfStaffVoice(0, 1));
    ASSERT_NE(t, nullptr);
    const size_t before = Notes().size();
    // The edit is a tempo of 300000 from tick 96 on. Reading the tempo at tick 200 tells whether
    // it survived, while the number of notes is the same either way.
    d.sequence.SetTempo(300000, 96);
    d.SetModifiedFlag(true);
    d.playStart = 384;
    shell.answer = c.answer;
    shell.saveSucceeds = c.saves;
    const int saves = shell.saves;
    uint32_t tempo = 0;
    // The save answer renders only once the save has succeeded. When it fails the call returns 0
    // and the edited song stays, so the changes are not lost.
    EXPECT_EQ(d.RefreshFromScore(true, true), c.result) << c.answer;
    d.sequence.GetTempoAt(&tempo, 200);
    EXPECT_EQ(tempo == 300000u, !c.rendered) << c.answer << " (the hand-made tempo stays only when kept)";
    EXPECT_EQ(d.IsModified(), !c.rendered) << c.answer;
    EXPECT_EQ(d.playStart, 384) << "the play range is kept";
    EXPECT_EQ(Notes().size(), before);
    // The counter runs on over the rows, hence the difference. A failed save counts as well, since
    // it was tried.
    EXPECT_EQ(shell.saves - saves, c.answer == PlaybackTransportShell::kSaveAsMidi ? 1 : 0);
    EXPECT_TRUE(shell.lastAskWasRefreshCommand);
  }
  // Not modified: no question.
  const int asked = shell.asked;
  d.SetModifiedFlag(false);
  EXPECT_EQ(d.RefreshFromScore(true, false), 1);
  EXPECT_EQ(shell.asked, asked);
}

TEST_F(ScoreTransport, PreviewNotesAndSuspension) {
  ASSERT_NO_FATAL_FAILURE(BuildStaves());
  SetCurrentMidDoc(nullptr);
  // Starts at a value other than 0 to show that the call clears it when there is no current
  // document.
  uint32_t bit = 7;
  EXPECT_EQ(GetFirstOutputDeviceBit(&bit), 0);
  EXPECT_EQ(bit, 0u);
  EXPECT_EQ(StartPreviewNote(0, 60, 100), 0);
  EXPECT_EQ(SuspendMidiPlayback(), 0);
  SetCurrentMidDoc(&doc());
  // Ports 1 and 2 are enabled, so the first output bit is 0x2 and the preview note has to go to
  // port 1.
  doc().player().set_output_mask(0x6);
  EXPECT_EQ(GetFirstOutputDeviceBit(&bit), 1);
  EXPECT_EQ(bit, 0x2u);
  devices.TakeSent();
  EXPECT_EQ(StartPreviewNote(0, 60, 100), 1);
  auto sent = devices.TakeSent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].port, 1);
  StopPreviewNote(0, 60);
  sent = devices.TakeSent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_TRUE(IsNoteOff(sent[0].message));
  EXPECT_EQ(IsMidiBusy(), 0);
  EXPECT_EQ(ResumeMidiPlayback(), 0);
}

TEST_F(ScoreTransport, PreviewNotesEndAfterTheirLength) {
  ASSERT_NO_FATAL_FAILURE(BuildAndRender());
  Run(10000);  // reports still on their way from before are handled first
  // Each call takes all messages sent since the last one, so a check for an early end does not
  // leave anything for the next check to find.
  const auto ended = [&](int key) {
    for (const auto& s : devices.TakeSent())
      if (IsNoteOff(s.message) && static_cast<int>((s.message >> 8) & 0x7F) == key) return true;
    return false;
  };
  // A sound-once note is heard at once for its length at the song's tempo (120: a quarter 500 ms).
  struct Case {
    uint32_t length;
    int key;
    int64_t endMs;
  } cases[] = {{96, 72, 500}, {48, 74, 250}, {192, 76, 1000}};
  // Lengths are in ticks at 192 a second: 48 ticks last 250 ms and 192 ticks 1000 ms.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    devices.TakeSent();
    RenderedNote n;
    n.staff = GetPlaybackStaffIndex(header, 0);
    n.pitch = c.key;
    n.length = c.length;
    n.preview = true;
    ASSERT_EQ(InsertRenderedNote(store, header, n), 1);
    const std::vector<Sounded> on = NoteOns(devices.TakeSent());
    ASSERT_EQ(on.size(), 1u);
    EXPECT_EQ(on[0].key, c.key);
    // Stops 3 ms short of the end, and the 6 ms run below passes it by 3 ms, so the note-off has
    // to fall within that window.
    Run((c.endMs - 3) * 1000);
    EXPECT_FALSE(ended(c.key)) << "ended early";
    Run(6000);
    EXPECT_TRUE(ended(c.key));
  }
  // Switching undo recording ends a previewed note 400 ms later, without waiting for it.
  devices.TakeSent();
  doc().player().PlayPreviewNote(0, 60, 100, -1, false);
  ASSERT_EQ(NoteOns(devices.TakeSent()).size(), 1u);
  // The call returns with the note still sounding. The runs below stop at 397 and 403 ms, on
  // either side of the 400.
  SetScoreMidiUndoRecording(store, header, 1);
  EXPECT_FALSE(ended(60));
  Run(397000);
  EXPECT_FALSE(ended(60));
  Run(6000);
  EXPECT_TRUE(ended(60));
}

TEST_F(ScoreTransport, RecordModeAndItsOptions) {
  ASSERT_NO_FATAL_FAILURE(BuildAndRender());
  MidiDocBase& d = doc();
  const MidiDeviceMasks saved = CurrentDeviceMasks();
  CurrentDeviceMasks().input = 0;
  EXPECT_FALSE(d.CanRecord()) << "no input device";
  CurrentDeviceMasks().input = 1;
  EXPECT_TRUE(d.CanRecord());
  struct Options {
    bool metronome, externalTimer, synchroStart;
  };
  // Reads the three switches together so that each change of state below can be compared as a
  // whole.
  const auto open = [&] {
    return Options{d.CanToggleMetronome(), d.CanToggleExternalTimer(), d.CanToggleSynchroStart()};
  };
  const auto expectOpen = [&](Options want, const char* when) {
    const Options got = open();
    EXPECT_EQ(got.metronome, want.metronome) << when;
    EXPECT_EQ(got.externalTimer, want.externalTimer) << when;
    EXPECT_EQ(got.synchroStart, want.synchroStart) << when;
  };
  expectOpen({false, false, false}, "outside record mode");
  // Entering record mode opens a piano roll of the track first.
  d.ToggleRecord(2);
  EXPECT_EQ(d.recordMode, 1);
  EXPECT_EQ(shell.opened, (std::vector<std::pair<int, int>>{{1, 2}}));
  expectOpen({true, true, true}, "record mode");
  const bool metronome = d.recorder().metronome;
  shell.monitorShown = true;
  d.ToggleMetronome();
  EXPECT_NE(d.recorder().metronome, metronome);
  EXPECT_FALSE(shell.monitorShown) << "the metronome hides the input monitor";
  // The external timer and synchro start exclude each other here: while the timer is on, synchro
  // start cannot be switched. It is turned off again so that the next step is allowed.
  d.ToggleExternalTimer();
  expectOpen({true, true, false}, "external timer on");
  d.ToggleExternalTimer();
  d.ToggleSynchroStart();
  EXPECT_TRUE(d.recorder().synchroStart);
  d.ToggleSynchroStart();
  // The drum kit in record mode leaves record mode and switches the kit off.
  d.drumKit().Enable(true, 1);
  d.ToggleVirtualDrumKit();
  EXPECT_EQ(d.recordMode, 0);
  EXPECT_FALSE(d.drumKit().IsOn());
  // Outside it: the kit on, the external timer off, record mode on and the console shown. The
  // piano roll that entering record mode opens is the active view.
  alignas(16) static char openedRoll[16];
  shell.pianoRoll = reinterpret_cast<CMidView*>(openedRoll);
  shell.pianoRollTrack = d.sequence.GetFirstTrackIndex();
  // Set by hand so that switching the kit on has something to clear, as the kit and the external
  // timer cannot be used together.
  d.player().externalTimer = true;
  const int consoles = shell.consolesShown;
  d.ToggleVirtualDrumKit();
  EXPECT_TRUE(d.drumKit().IsOn());
  EXPECT_FALSE(d.player().externalTimer);
  EXPECT_EQ(d.recordMode, 1);
  EXPECT_EQ(d.consoleShown, 1);
  EXPECT_EQ(shell.consolesShown, consoles + 1);
  expectOpen({true, false, true}, "drum kit on");
  int enabled = 0, checked = 0;
  CanToggleScoreVirtualDrumKit(store, header, &enabled, &checked);
  EXPECT_EQ(std::make_pair(enabled, checked), std::make_pair(1, 1));
  // Leaving record mode switches the kit off; the step-time switch enters and leaves with the monitor.
  d.ToggleRecord(127);
  EXPECT_FALSE(d.drumKit().IsOn());
  // The step-time switch takes no document, so it acts on the current one, which has to be set
  // first.
  SetCurrentMidDoc(&d);
  ToggleStepTimeRecord();
  EXPECT_TRUE(shell.monitorShown);
  EXPECT_EQ(d.recordMode, 1);
  ToggleStepTimeRecord();
  EXPECT_FALSE(shell.monitorShown);
  EXPECT_EQ(d.recordMode, 0);
  // The track chooser cancelled: step time is not left ticked.
  shell.viewOpens = 0;
  ToggleStepTimeRecord();
  EXPECT_FALSE(shell.monitorShown);
  EXPECT_EQ(d.recordMode, 0);
  shell.viewOpens = 1;
  d.recorder().set_view(nullptr);
  CurrentDeviceMasks() = saved;
}

// Entering record mode with a piano roll of one track active: the roll shows the recording channel
// (10 with the drum kit) and takes the recording; with step time on, the track's program is asked.
TEST_F(ScoreTransport, RecordModeTakesTheActivePianoRoll) {
  ASSERT_NO_FATAL_FAILURE(BuildAndRender());
  MidiDocBase& d = doc();
  SetCurrentMidDoc(&d);
  const int track = d.sequence.GetFirstTrackIndex();
  CMidiTrack* t = d.sequence.GetTrack(track);
  ASSERT_NE(t, nullptr);
  // A cancelled piano roll leaves everything as it was.
  shell.viewOpens = 0;
  d.ToggleRecord(track);
  EXPECT_EQ(d.recordMode, 0);
  shell.viewOpens = 1;
  // No piano roll active: record mode without a view, and the drum kit goes off.
  d.drumKit().Enable(true, 1);
  d.ToggleRecord(track);
  EXPECT_EQ(d.recordMode, 1);
  EXPECT_FALSE(d.drumKit().IsOn());
  EXPECT_EQ(shell.shownChannel, 0);
  d.ToggleRecord(127);
  // The active roll records; the drum kit records on channel 10.
  alignas(16) static char rollStandIn[16];
  shell.pianoRoll = reinterpret_cast<CMidView*>(rollStandIn);
  shell.pianoRollTrack = track;
  struct Case {
    bool kit;
    bool want10;
  };
  for (const Case c : {Case{false, false}, Case{true, true}}) {
    if (c.kit) d.drumKit().Enable(true, 1);
    else d.drumKit().Disable();
    // Cleared for each row, otherwise the channel shown in the previous row could satisfy the
    // checks.
    shell.shownChannel = 0;
    d.ToggleRecord(track);
    ASSERT_EQ(d.recordMode, 1);
    EXPECT_EQ(d.recorder().view(), shell.pianoRoll);
    EXPECT_GE(shell.shownChannel, 1);
    EXPECT_LE(shell.shownChannel, 16);
    EXPECT_EQ(shell.shownChannel == 10, c.want10) << "kit " << c.kit;
    EXPECT_EQ(shell.askedProgram.second, -1) << "step time off: no program asked";
    d.ToggleRecord(127);
    EXPECT_EQ(d.recordMode, 0);
  }
  // Step time on: Cancel inserts nothing; OK puts the program at tick 0 into the track, the engine
  // and the channel state, in one undo step.
  d.drumKit().Disable();
  // The visible input monitor is what marks step time as on, and -1 is the shell's answer for
  // Cancel.
  shell.monitorShown = true;
  shell.programAnswer = -1;
  d.SetModifiedFlag(false);
  d.ToggleRecord(track);
  const int channel = shell.shownChannel;
  ASSERT_GE(channel, 1);
  EXPECT_EQ(shell.askedProgram.first, channel);
  EXPECT_FALSE(d.IsModified());
  d.ToggleRecord(127);
  // Leaving record mode hides the monitor, so step time has to be switched on again before the
  // second entry.
  shell.monitorShown = true;
  shell.programAnswer = 33;
  devices.TakeSent();
  d.ToggleRecord(track);
  ASSERT_EQ(shell.shownChannel, channel);
  bool inserted = false;
  for (ListPos p = t->events().GetHeadPosition(); p; p = t->events().NextIndex(p)) {
    const CMidiEvent* e = t->GetEventAt(p);
    // The shown channel counts from 1 and the event's from 0, hence the minus one. The cast is
    // reached only after the status has proved to be a program change.
    inserted = inserted || ((e->status() & 0xF0) == 0xC0 && e->GetChannel() == channel - 1 &&
                            static_cast<const CChannelEvent*>(e)->data1() == 33 && e->GetTime() == 0);
  }
  EXPECT_TRUE(inserted) << "the program change at tick 0 on the view's channel";
  EXPECT_TRUE(d.IsModified());
  // Maps the track's channel to its entry in the table of 512, which must be checked before it is
  // used as an index.
  const int e = t->channel_map(channel - 1);
  ASSERT_LT(e, 512);
  EXPECT_EQ(d.channels[e].program, 33);
  const auto sent = devices.TakeSent();
  // The entry splits into port and channel: 0x12 would be port 1 and status 0xC2, and with program
  // 33 the message is 0x21C2.
  EXPECT_TRUE(std::any_of(sent.begin(), sent.end(), [&](const auto& m) {
    return m.port == e >> 4 && m.message == (33u << 8 | 0xC0u | uint32_t(e & 15));
  }));
  // The recorder takes the roll's track and channel as its target through the engine host.
  EXPECT_EQ(d.recorder().SelectTargetTrack(), 1);
  EXPECT_EQ(d.recorder().target_track(), track);
  // Offset from 0, while the shell shows channels from 1.
  EXPECT_EQ(d.recorder().channel_offset(), channel - 1);
  EXPECT_TRUE(TheMidiEngineHost().IsViewWindow(shell.pianoRoll));
  d.ToggleRecord(127);
  EXPECT_FALSE(shell.monitorShown) << "leaving record mode hides the input monitor";
  d.recorder().set_view(nullptr);
  shell.pianoRoll = nullptr;
  EXPECT_EQ(d.recorder().SelectTargetTrack(), 0) << "no piano roll, no target";
}

// Synchro start begins with the first note: switching it on drops the program-wide lead-in.
TEST_F(ScoreTransport, SynchroStartDropsTheLeadIn) {
  ASSERT_NO_FATAL_FAILURE(BuildAndRender());
  MidiDocBase& d = doc();
  // These settings belong to the whole program and not to the document, so they are copied here
  // and written back at the end.
  const MetronomeSettings saved = TheMetronomeSettings();
  TheMetronomeSettings().leadIn = 2;
  d.recorder().synchroStart = false;
  d.ToggleSynchroStart();
  EXPECT_TRUE(d.recorder().synchroStart);
  EXPECT_EQ(TheMetronomeSettings().leadIn, 0);
  // Set to a value other than 0, so that clearing the lead-in on switching off as well would be
  // noticed.
  TheMetronomeSettings().leadIn = 3;
  d.ToggleSynchroStart();
  EXPECT_FALSE(d.recorder().synchroStart);
  EXPECT_EQ(TheMetronomeSettings().leadIn, 3) << "switching it off keeps the lead-in";
  TheMetronomeSettings() = saved;
}

}  // namespace
