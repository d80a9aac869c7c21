/*
 * Checks the recorder and the MIDI input functions against captured devices, with time moved on by
 * hand. Each recorder test starts a take on track 1, feeds packed short messages through `Play`,
 * lets time pass with `Run`, and compares the track's notes with exact ticks. The expected times
 * follow from 500,000 units of `Run` being 96 ticks, so a measure of 384 ticks takes 2,000,000.
 * The input tests at the end use no take and look only at which ports a mask opens.
 */
#include "midi/engine/midi_recorder.h"

#include <gtest/gtest.h>


#include "midi/engine/tests/engine_fixture.h"
#include "midi/model/measure_map.h"
#include "midi/model/midi_event_kinds.h"
#include "midi/model/midi_sequence.h"
#include "midi/model/midi_undo_list.h"

namespace {

class RecorderTest : public EngineTest {
 protected:
  void SetUp() override {
    doc.sequence.InitNewSong();
    doc.sequence.BuildMeasureMap(doc.measureMap);
    doc.measureMap.ExtendToTick(384 * 16);
    // The expected times below are the raw ticks at which messages arrive, so snapping is switched
    // off.
    doc.snapOn = 0;
    host.view = reinterpret_cast<CMidView*>(&host);  // any view: the host answers for it
    host.viewTrack = 1;
    // One-based: channel 5 is index 4, the base to which the tests expect the index in a message's
    // status byte to be added.
    host.displayChannel = 5;
    recorder.set_input_mask(1);
  }
  CMidiTrack* Track() { return doc.sequence.GetTrack(1); }
  // "time:on|off pitch channel" of every note event of the track in list order.
  std::vector<std::string> Notes() {
    std::vector<std::string> out;
    for (ListPos p = Track()->events().GetHeadPosition(); p; p = Track()->events().NextIndex(p)) {
      const CMidiEvent* e = Track()->GetEventAt(p);
      // The end-of-track event shares this list, so anything that is not a note is passed over.
      if (!e->IsNote()) continue;
      out.push_back(std::to_string(e->GetTime()) + (e->IsNoteOn() ? ":on " : ":off ") + std::to_string(e->GetPitch()) +
                    " " + std::to_string(e->GetChannel()));
    }
    return out;
  }
  // A message is packed with the status in the low byte, then the pitch, then the velocity:
  // 0x643C93 is a note-on for index 3, pitch 60, velocity 100. A failed ASSERT leaves only this
  // helper, which is why callers wrap it in ASSERT_NO_FATAL_FAILURE.
  void Play(uint32_t message) {
    ASSERT_TRUE(devices.Play(0, message)) << "the library has the input open";
    // No event loop runs in a test, so events posted to the receiver are delivered here, before
    // the caller moves time on.
    QCoreApplication::sendPostedEvents(&receiver);
  }
};

TEST_F(RecorderTest, RealTimeTakeLandsOnTheViewChannelAndHeldNotesCloseAtStop) {
  recorder.Start(host.view, &doc.sequence, 192, 4, false, false);
  ASSERT_TRUE(recorder.IsRecording());
  Run(500'000);                                 // tick 96
  ASSERT_NO_FATAL_FAILURE(Play(0x643C93));      // channel 4 (index 3) -> (4 + 3) mod 16 = 7
  Run(500'000);                                 // tick 192
  ASSERT_NO_FATAL_FAILURE(Play(0x003C83));
  ASSERT_NO_FATAL_FAILURE(Play(0x644093));      // still held at stop
  recorder.Stop(false);
  EXPECT_FALSE(recorder.IsRecording());
  // The note still held at tick 192 ends at 193, so a note begun at the very moment of the stop is
  // still one tick long.
  EXPECT_EQ(Notes(), (std::vector<std::string>{"96:on 60 7", "192:off 60 7", "192:on 64 7", "193:off 64 7"}));
  EXPECT_EQ(recorder.held_count(), 0);
  EXPECT_TRUE(doc.IsModified());
}

TEST_F(RecorderTest, StepTimeChordIsOneStepAndOneUndoGroup) {
  recorder.Start(host.view, &doc.sequence, 192, 4, false, true);
  const int undoBefore = doc.sequence.undo().GetCount();
  // The chord's step must not end with the first release, so pitch 60 goes up here while 64 stays
  // down.
  for (uint32_t m : {0x643C90u, 0x644090u, 0x3C80u}) ASSERT_NO_FATAL_FAILURE(Play(m));
  EXPECT_EQ(recorder.step_time(), 0) << "one key still held";
  ASSERT_NO_FATAL_FAILURE(Play(0x4080));
  EXPECT_EQ(recorder.step_time(), 96) << "one quarter note step";
  ASSERT_NO_FATAL_FAILURE(Play(0x644390));
  ASSERT_NO_FATAL_FAILURE(Play(0x4380));
  EXPECT_EQ(recorder.step_time(), 192);
  // Both notes of the chord end at the step's end, tick 96, whichever key was released first, and
  // the next step begins at that same tick.
  EXPECT_EQ(Notes(), (std::vector<std::string>{"0:on 60 4", "0:on 64 4", "96:off 60 4", "96:off 64 4", "96:on 67 4",
                                               "192:off 67 4"}));
  // Each chord: a group begin, its four (or two) insertions and a group end.
  EXPECT_EQ(doc.sequence.undo().GetCount() - undoBefore, 6 + 4);
  recorder.Stop(false);
}

TEST_F(RecorderTest, NotesDuringTheCountInAreDropped) {
  host.countIn = 2;
  recorder.Start(host.view, &doc.sequence, 192, 4, false, false);
  Run(1'000'000);  // inside the two count-in measures (4 s)
  ASSERT_NO_FATAL_FAILURE(Play(0x643C90));
  ASSERT_NO_FATAL_FAILURE(Play(0x3C80));
  Run(3'500'000);  // 96 ticks after the count-in
  ASSERT_NO_FATAL_FAILURE(Play(0x643E90));
  ASSERT_NO_FATAL_FAILURE(Play(0x3E80));
  recorder.Stop(false);
  // Run has covered 4.5 s, of which 4 s are count-in, leaving 0.5 s or 96 ticks. On and off arrive
  // at the same tick, so the off is expected one tick later.
  EXPECT_EQ(Notes(), (std::vector<std::string>{"96:on 62 4", "97:off 62 4"}));
}

TEST_F(RecorderTest, EndOfTrackMovesAfterTheTake) {
  recorder.Start(host.view, &doc.sequence, 192, 4, false, false);
  Run(2'000'000);
  ASSERT_NO_FATAL_FAILURE(Play(0x643C90));
  Run(1'000'000);
  ASSERT_NO_FATAL_FAILURE(Play(0x3C80));
  recorder.Stop(false);
  const CMidiEvent* tail = Track()->GetTailEvent();
  ASSERT_TRUE(tail);
  EXPECT_TRUE(tail->IsEndOfTrack());
  // 2,000,000 units are 384 ticks and 1,000,000 more are 192, so the note ends at 576 and the end
  // of track must not lie before it.
  EXPECT_EQ(tail->GetTime(), 576);
}

TEST_F(RecorderTest, MidiStopEndsTheTake) {
  recorder.Start(host.view, &doc.sequence, 192, 4, false, false);
  ASSERT_NO_FATAL_FAILURE(Play(0x643C90));
  // 0xFC is the MIDI Stop real-time message; the take has to end from it alone, with no call to
  // `Stop`.
  ASSERT_NO_FATAL_FAILURE(Play(0xFC));
  EXPECT_FALSE(recorder.IsRecording());
  EXPECT_EQ(recorder.buffer(), 0u);
  EXPECT_EQ(Notes().size(), 2u) << "the held note closed";
}

TEST_F(RecorderTest, NothingHappensWithoutInputDevices) {
  // Replaces the mask of 1 that `SetUp` has set, leaving no input to record from.
  recorder.set_input_mask(0);
  recorder.Start(host.view, &doc.sequence, 192, 4, false, false);
  EXPECT_FALSE(recorder.IsRecording());
}

class MidiInputTest : public EngineTest {};

TEST_F(MidiInputTest, InputsUpToThirtyTwoOpen) {
  CaptureMidiDevices many(1, 32);
  ScopedService<MidiDevices> scoped(SetMidiDevices, &many);
  // Bit n of the mask stands for input n, so this asks for inputs 0, 20 and 31; the top bit checks
  // that the mask is handled as unsigned.
  OpenMidiInputs(0x80100001u);
  EXPECT_EQ(OpenMidiInputMask(), 0x80100001u);
  EXPECT_TRUE(many.IsInputOpen(31));
  CloseMidiInputs();
  EXPECT_FALSE(many.IsInputOpen(31));
}

TEST_F(MidiInputTest, InputThatFailsStaysClosedAndTheOthersOpen) {
  devices.FailOpen(0, kMidiErrorBadDevice);
  OpenMidiInputs(0x3);
  // Input 0 refuses to open, so its bit is missing from the mask while input 1 keeps its own.
  EXPECT_EQ(OpenMidiInputMask(), 0x2u);
  CloseMidiInputs();
}

}  // namespace
