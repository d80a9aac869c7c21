// Send-time error of the MIDI timer library on the real clock: 32nd-note chords at 200 bpm for
// 10 s to a capture port, refilled on this (the user-interface) thread. Goal: p99 under 1 ms.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <vector>

#include "midi/engine/engine_messages.h"
#include "midi/engine/midi_player.h"
#include "midi/model/midi_document_core.h"
#include "midi/model/midi_sequence.h"
#include "midi/model/midi_track.h"
#include "midi/model/note_event.h"
#include "platform/midi_devices.h"
#include "platform/timer_library.h"

namespace {

void BM_TimerJitter(benchmark::State& state) {
  int argc = 1;
  char name[] = "timer_jitter";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  CaptureMidiDevices devices(1, 0);
  SetMidiDevices(&devices);
  InitializeDll();
  MidiDocumentCore doc;
  SetCurrentMidDoc(&doc);
  doc.undoRecording = 0;
  doc.sequence.InitNewSong();
  doc.sequence.SetTempo(300000, 0);  // 200 quarter notes a minute: 320 ticks a second
  CMidiTrack* track = doc.sequence.GetTrack(1);
  constexpr int kStep = 12, kTicks = 3200;
  for (int32_t t = 0; t < kTicks; t += kStep)
    for (int k = 0; k < 3; ++k) {
      CNoteEvent n(true, 255);
      n.SetPitch(48 + k * 4 + (t / kStep) % 12);
      n.set_delta(t);
      MidiMergeRecord m;
      m.track = track;
      m.duration = kStep / 2;
      n.MergeIntoTrack(m);
    }
  doc.sequence.BuildMeasureMap(doc.measureMap);
  std::vector<double> errors;
  for (auto _ : state) {
    EngineMessageReceiver receiver;
    CMidiPlayer player(&receiver);
    receiver.set_player(&player);
    player.Play(&doc.sequence, 320, 1, false, false);
    // The message loop runs as the program's does, waiting for the library's reports.
    QEventLoop loop;
    QTimer check;
    QElapsedTimer clock;
    clock.start();
    QObject::connect(&check, &QTimer::timeout, [&] {
      if (!player.buffer() || clock.elapsed() > 12000) loop.quit();
    });
    check.start(50);
    loop.exec();
    const auto sent = devices.TakeSent();
    if (sent.empty()) continue;
    // Ticks of the messages in the order sent: each chord's three note-ons, then their note-offs.
    std::vector<int32_t> ticks;
    for (int32_t t = 0; t < kTicks; t += kStep) {
      for (int k = 0; k < 3; ++k) ticks.push_back(t);
      for (int k = 0; k < 3; ++k) ticks.push_back(t + kStep / 2);
    }
    const int64_t t0 = sent[0].micros;
    for (size_t i = 0; i < sent.size() && i < ticks.size(); ++i)
      errors.push_back(std::abs(double(sent[i].micros - t0 - int64_t{ticks[i]} * 1000000 / 320)) / 1000.0);
  }
  std::sort(errors.begin(), errors.end());
  if (!errors.empty()) {
    state.counters["p50_ms"] = errors[errors.size() / 2];
    state.counters["p99_ms"] = errors[errors.size() * 99 / 100];
    state.counters["max_ms"] = errors.back();
    state.counters["messages"] = double(errors.size());
  }
  BeforeFreeDll();
  SetMidiDevices(nullptr);
  SetCurrentMidDoc(nullptr);
}
BENCHMARK(BM_TimerJitter)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
