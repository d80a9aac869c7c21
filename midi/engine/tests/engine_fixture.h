// A current MIDI document with a player and a recorder over the timer library on its manual clock,
// capture ports and inputs, and a host that records what the engine tells the document.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <climits>
#include <string>
#include <vector>

#include "midi/engine/engine_host.h"
#include "midi/engine/engine_messages.h"
#include "midi/engine/midi_player.h"
#include "midi/engine/midi_recorder.h"
#include "midi/model/midi_document_core.h"
#include "midi/model/midi_track.h"
#include "platform/midi_devices.h"
#include "platform/testing/scoped_service.h"
#include "platform/timer_library.h"

class RecordingHost : public MidiEngineHost {
 public:
  void NotifyConsoles(int code, uint32_t value) override { consoles.push_back({code, value}); }
  int CountInMeasures() override { return countIn; }
  CMidView* ActivePianoRoll() override { return view; }
  int ViewTrack(CMidView*) override { return viewTrack; }
  int ViewDisplayChannel(CMidView*) override { return displayChannel; }
  bool PlayFrom(CMidView*, bool, bool) override { return false; }
  void SendMidiShortMessage(uint32_t m) override { thru.push_back(m); }
  void ShowPosition(int32_t tick) override { positions.push_back(tick); }

  std::vector<std::pair<int, uint32_t>> consoles;
  std::vector<uint32_t> thru;
  std::vector<int32_t> positions;
  int countIn = 0;
  CMidView* view = nullptr;
  int viewTrack = 127;
  int displayChannel = 0;
};

class EngineTest : public ::testing::Test {
 protected:
  EngineTest() {
    timer_library::UseManualClock(true);
    InitializeDll();
    SetCurrentMidDoc(&doc);
    receiver.set_player(&player);
    receiver.set_recorder(&recorder);
  }
  ~EngineTest() override {
    recorder.StopRecordingOnly();
    player.Stop(false);
    CloseMidiInputs();
    BeforeFreeDll();
    timer_library::UseManualClock(false);
    SetCurrentMidDoc(nullptr);
  }
  // Advances the clock in steps, handling the reports after each as the message loop would.
  void Run(int64_t micros, int64_t step = 5000) {
    for (int64_t done = 0; done < micros; done += step) {
      timer_library::AdvanceClock(step);
      QCoreApplication::sendPostedEvents(&receiver);
    }
  }
  // Messages sent to the ports without their times.
  std::vector<uint32_t> SentMessages() {
    std::vector<uint32_t> m;
    for (const auto& s : devices.TakeSent()) m.push_back(s.message);
    return m;
  }

  CaptureMidiDevices devices{2, 2};
  ScopedService<MidiDevices> scopedDevices{SetMidiDevices, &devices};
  RecordingHost host;
  ScopedService<MidiEngineHost> scopedHost{SetMidiEngineHost, &host};
  MidiDocumentCore doc;
  EngineMessageReceiver receiver;
  CMidiPlayer player{&receiver};
  CMidiRecorder recorder{&receiver, &player};
};
