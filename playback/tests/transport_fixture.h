// A rendered score whose partner plays through the timer library on its manual clock into capture
// ports, with the program's engine host and a scripted transport shell.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <climits>
#include <utility>
#include <vector>

#include "midi/engine/engine_host.h"
#include "midi/engine/midi_player.h"
#include "platform/midi_devices.h"
#include "platform/testing/scoped_service.h"
#include "platform/timer_library.h"
#include "playback/midi_doc_engine_host.h"
#include "playback/score_rendering.h"
#include "playback/score_transport.h"
#include "playback/tests/render_fixture.h"

// Stands in for the user interface: a test sets the public fields beforehand to choose the answers
// and reads the counters and last arguments afterwards. Nothing here opens a window or waits.
class ScriptedTransportShell : public PlaybackTransportShell {
 public:
  int AskRefreshFromScore(bool refreshMidiCommand) override {
    ++asked;
    lastAskWasRefreshCommand = refreshMidiCommand;
    return answer;
  }
  bool SaveMidiAs(MidiDocBase&) override {
    ++saves;
    return saveSucceeds;
  }
  bool InputMonitorShown() override { return monitorShown; }
  void ShowInputMonitor(bool show) override { monitorShown = show; }
  int OpenMidiView(MidiDocBase&, bool, int kind, int track) override {
    // Noted before the answer is given, so a view that is then cancelled is listed too.
    opened.push_back({kind, track});
    return viewOpens;
  }
  CMidView* ActivePianoRoll(MidiDocBase&, int* track) override {
    *track = pianoRollTrack;
    return pianoRoll;
  }
  void ShowViewChannel(CMidView*, int channel) override { shownChannel = channel; }
  ViewFacts DescribeView(CMidView* view) override {
    // The view is only compared by address, never used, so a test may set any pointer. Null and
    // unknown views get empty facts.
    if (!view || view != pianoRoll) return {};
    return ViewFacts{true, pianoRollTrack, false, shownChannel};
  }
  bool AskRecordProgram(MidiDocBase&, CMidView*, int, int channel, int* program) override {
    // Keeps the program offered by the caller before it is overwritten. On Cancel, a negative
    // answer, the caller's value stays as it was.
    askedProgram = {channel, *program};
    if (programAnswer < 0) return false;
    *program = programAnswer;
    return true;
  }
  void ShowConsoles(MidiDocBase&) override { ++consolesShown; }
  bool monitorShown = false;
  std::vector<std::pair<int, int>> opened;  // (kind, track) of each view opened
  int viewOpens = 1;                        // 0: the view is cancelled
  CMidView* pianoRoll = nullptr;            // the active piano roll, never drawn through
  int pianoRollTrack = 127;
  int shownChannel = 0;
  std::pair<int, int> askedProgram{0, -1};  // (channel, program) the dialog was given
  int programAnswer = -1;                   // -1: Cancel
  int consolesShown = 0;
  int answer = kRefresh;
  bool saveSucceeds = true;
  int asked = 0;
  int saves = 0;
  bool lastAskWasRefreshCommand = false;
};

// The capture ports, engine host and shell are members, so they are in place before SetUp starts
// the library and remain until after TearDown.
class TransportFixture : public RenderFixture {
 protected:
  static constexpr int kQuarter = 4;
  static constexpr int kE4 = 128, kG4 = 130, kB4 = 132;

  void SetUp() override {
    // The manual clock is chosen before the library starts, so no real time enters a test.
    timer_library::UseManualClock(true);
    InitializeDll();
    RenderFixture::SetUp();
  }
  void TearDown() override {
    // Playback stops while the score and its partner still exist; after that the steps of SetUp
    // are undone in reverse order.
    if (MidiDocBase* d = LookupScoreMidDoc(store, header)) d->player().Stop(false);
    RenderFixture::TearDown();
    BeforeFreeDll();
    timer_library::UseManualClock(false);
  }
  // Two measures of four quarter notes (E G B G, then G B E G), rendered.
  void BuildAndRender() {
    ASSERT_NO_FATAL_FAILURE(BuildStaves(1, 1));
    for (int p : {kE4, kG4, kB4, kG4}) Chord(kQuarter, {p});
    Append(kKindBarl);
    for (int p : {kG4, kB4, kE4, kG4}) Chord(kQuarter, {p});
    Append(kKindBarl);
    // At 120 a quarter lasts 500000 microseconds, so the eight notes take four seconds.
    header->tempo = 120;
    ASSERT_EQ(RenderScorePlayback(header, 0, 0), 1);
    doc().SetModifiedFlag(false);
  }
  // Advances the clock in steps, handling the library's reports after each.
  void Run(int64_t micros, int64_t step = 1000) {
    // Time moves in whole steps: Run(2500) with the default step advances 3000. A smaller step
    // lets reports be handled closer to their moment.
    for (int64_t done = 0; done < micros; done += step) {
      timer_library::AdvanceClock(step);
      QCoreApplication::sendPostedEvents(PlaybackReportWindow());
    }
  }
  struct Sounded {
    int64_t micros;
    int key;
  };
  // The status is the lowest byte, then key, then velocity: 0x403090 is key 0x30 with velocity
  // 0x40. A note-on with velocity 0 counts as a note-off.
  static bool IsNoteOn(uint32_t m) { return (m & 0xF0) == 0x90 && ((m >> 16) & 0x7F) != 0; }
  static bool IsNoteOff(uint32_t m) { return (m & 0xF0) == 0x80 || ((m & 0xF0) == 0x90 && ((m >> 16) & 0x7F) == 0); }
  std::vector<Sounded> NoteOns(const std::vector<CaptureMidiDevices::Sent>& sent) {
    std::vector<Sounded> out;
    for (const auto& s : sent)
      if (IsNoteOn(s.message)) out.push_back({s.micros, static_cast<int>((s.message >> 8) & 0x7F)});
    return out;
  }

  // Members are destroyed in reverse order, so each slot goes before the object it was given.
  CaptureMidiDevices devices{3, 1};
  ScopedService<MidiDevices> devicesSlot{SetMidiDevices, &devices};
  MidiDocEngineHost host;
  ScopedService<MidiEngineHost> hostSlot{SetMidiEngineHost, &host};
  ScriptedTransportShell shell;
  ScopedService<PlaybackTransportShell> shellSlot{SetPlaybackTransportShell, &shell};
};
