// MIDI thru from the input thread while the user-interface thread opens and closes documents and
// moves the forced channel. Also run under ThreadSanitizer by scripts/tsan_thru.sh.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "platform/midi_devices.h"
#include "platform/testing/scoped_service.h"
#include "platform/timer_library.h"
#include "playback/midi_doc_base.h"
#include "playback/score_transport.h"

namespace {

TEST(ThruThreads, InputThreadNeverTouchesADocument) {
  timer_library::UseManualClock(true);
  CaptureMidiDevices devices{1, 0};
  ScopedService<MidiDevices> slot{SetMidiDevices, &devices};
  InitializeDll();
  constexpr int kMessages = 3000;
  std::atomic<bool> started{false};
  std::thread input([&] {
    started = true;
    for (int i = 0; i < kMessages; ++i) SendMidiShortMessage(0x403090);
  });
  while (!started) std::this_thread::yield();
  for (int round = 0; round < 200; ++round) {
    auto doc = std::make_unique<MidiDocBase>();
    SetCurrentMidDoc(doc.get());
    SetForcedMidiChannel(0, round % 16);
    PublishThruState(doc.get());
    if (round % 3 == 0) SetForcedMidiChannel(0, -1);
    doc.reset();  // the document goes while the input thread sends
    PublishThruState(nullptr);
  }
  input.join();
  // Every message came through once, on the document's port, its channel forced or not.
  int thru = 0;
  for (const auto& s : devices.TakeSent())
    if ((s.message & 0xFFFFF0) == 0x403090u) {
      ++thru;
      ASSERT_EQ(s.port, 0);
    }
  EXPECT_EQ(thru, kMessages);
  SetCurrentMidDoc(nullptr);
  BeforeFreeDll();
  timer_library::UseManualClock(false);
}

}  // namespace
