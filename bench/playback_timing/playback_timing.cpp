// Send-time error of a score played from the score side: a dense piano score (beamed sixteenths
// and chords in several voices) rendered into its partner and played on the real clock into a
// capture port for up to 30 s (some 420 notes, so that p99 is not the second-worst note), the
// reports handled by the message loop. Goal: p99 under 1 ms.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <climits>
#include <deque>
#include <map>
#include <vector>

#include "midi/engine/engine_host.h"
#include "midi/model/midi_track.h"
#include "midi/model/note_event.h"
#include "platform/midi_devices.h"
#include "platform/timer_library.h"
#include "playback/links/linked_rendering_shell.h"
#include "playback/links/playback_engine_host.h"
#include "playback/midi_doc_base.h"
#include "playback/midi_pair_registry.h"
#include "playback/score_bridge.h"
#include "playback/score_rendering.h"
#include "playback/score_transport.h"
#include "score/document/emf_score.h"
#include "score/document/testing/fixture_score.h"
#include "score/model/model_services.h"
#include "score/model/score_store.h"

namespace {

// The note-on ticks of every key in the song, in time order.
std::map<int, std::deque<int32_t>> NoteOnTicks(CMidiSequence& song) {
  std::map<int, std::deque<int32_t>> ticks;
  for (int n = song.GetFirstTrackIndex(); n != 127; n = song.GetNextTrackIndex(n)) {
    CMidiTrack* t = song.GetTrack(n);
    if (!t) continue;
    for (ListPos p = t->events().GetHeadPosition(); p; p = t->events().NextIndex(p)) {
      CNoteEvent* on = AsNoteEvent(t->GetEventAt(p));
      // Only the pitch is kept, not the track or channel, so equal pitches from different tracks
      // share one queue.
      if (on && on->IsNoteOn()) ticks[on->GetPitch()].push_back(on->GetTime());
    }
  }
  // Tracks are read one after another, so a key used by two of them is out of order until sorted.
  // The matching below takes ticks from the front and relies on ascending order.
  for (auto& [key, list] : ticks) std::sort(list.begin(), list.end());
  return ticks;
}

constexpr qint64 kPlayMs = 30000;

void BM_PlaybackTiming(benchmark::State& state) {
  int argc = 1;
  char name[] = "playback_timing";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  CaptureMidiDevices devices(1, 0);
  // The devices and the shell are locals of this function, so the globals set here must be put
  // back before it returns.
  SetMidiDevices(&devices);
  MidiEngineHost* previousHost = SetMidiEngineHost(&PlaybackEngineHost());
  ScorePlaybackBridge* previousBridge = SetScorePlaybackBridge(&PairedPlaybackBridge());
  LinkedRenderingShell shell;
  RenderingShellService* previousShell = SetRenderingShellService(&shell);
  InitializeDll();
  ScoreStore* store = ScoreStoreCreate();
  SetStorePartner(store, &PairedPlaybackBridge());
  std::vector<double> errors;
  {
    // The inner scope ends the score's life before its store is destroyed.
    CEMFScore score(store);
    score.SetScoreHeader(ScoreStoreInit(store));
    ScoreHeader* header = score.GetHeader();
    if (!CreateScoreMidDoc(store, header) || !BuildDenseScore(score, 8, 2) || !RenderScorePlayback(header, 0, 0)) {
      state.SkipWithError("dense score not built");
    } else {
      MidiDocBase* doc = LookupScoreMidDoc(store, header);
      for (auto _ : state) {
        std::map<int, std::deque<int32_t>> expected = NoteOnTicks(doc->sequence);
        // Drops what was captured before this run, so that it cannot be matched to a note.
        devices.TakeSent();
        devices.Reserve(1 << 14);
        PlayPauseScoreMidi(store, header, INT_MAX);
        QEventLoop loop;
        QTimer check;
        QElapsedTimer clock;
        clock.start();
        // Polled every 50 ms, so the loop ends slightly after the music or the time limit does.
        QObject::connect(&check, &QTimer::timeout, [&] {
          if (!doc->IsPlaying() || clock.elapsed() > kPlayMs) loop.quit();
        });
        check.start(50);
        loop.exec();
        StopScoreMidi(store, header);
        const auto sent = devices.TakeSent();
        uint32_t tempo = 500000;
        doc->sequence.GetTempoAt(&tempo, 0);  // the dense score keeps one tempo
        // Ticks per second, from the tempo in microseconds per quarter: 1920 ticks a whole note at
        // 500000 give 1920500000 / 2000000 = 960. The lower bound of 1 keeps the division below
        // from dividing by zero.
        const uint64_t rate = std::max<uint64_t>(1, (uint64_t{doc->wholeNoteTicks} * 1000000 + 500000) / (4 * uint64_t{tempo}));
        int64_t origin = INT64_MIN;
        for (const auto& s : sent) {
          // The status is in the low byte, then key, then velocity: 0x403C90 is key 60 at velocity
          // 64. A note-on with velocity 0 is a note-off in MIDI and is skipped.
          if ((s.message & 0xF0) != 0x90 || ((s.message >> 16) & 0x7F) == 0) continue;
          auto& queue = expected[(s.message >> 8) & 0x7F];
          if (queue.empty()) continue;
          const int64_t due = int64_t{queue.front()} * 1000000 / rate;
          queue.pop_front();
          // The first matched note sets the origin, so its own error is 0 and the start-up delay
          // is not counted. With an origin of 2000, a note due at 500000 and sent at 502300 is 0.3
          // ms off.
          if (origin == INT64_MIN) origin = s.micros - due;
          errors.push_back(std::abs(double(s.micros - origin - due)) / 1000.0);
        }
      }
      state.counters["notes"] = double(errors.size());
    }
    DestroyScoreMidDoc(store);
  }
  ScoreStoreDestroy(store);
  std::sort(errors.begin(), errors.end());
  if (!errors.empty()) {
    state.counters["p50_ms"] = errors[errors.size() / 2];
    // With 420 notes this is index 415, the fifth largest error.
    state.counters["p99_ms"] = errors[errors.size() * 99 / 100];
    state.counters["max_ms"] = errors.back();
  }
  BeforeFreeDll();
  SetRenderingShellService(previousShell);
  SetScorePlaybackBridge(previousBridge);
  SetMidiEngineHost(previousHost);
  SetMidiDevices(nullptr);
  SetCurrentMidDoc(nullptr);
}
// One iteration, since each plays in real time; the results are in the counters, not in the
// measured time.
BENCHMARK(BM_PlaybackTiming)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
