// Editing the 1 MB song of the MIDI file benchmark: selecting every event of its busiest track,
// copying and pasting them (goal: under 200 ms), and transposing and shifting the whole song (goal:
// under 50 ms).
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <climits>
#include <memory>
#include <string>

#include "bench/midi_file/midi_song_file.h"
#include "midi/model/midi_document_core.h"
#include "midi/model/midi_track.h"
#include "platform/clipboard.h"

namespace {

// Times two edits on the generated song: copying and pasting its busiest track, and transposing
// and shifting all of it. LoadSong gives each pass a document of its own, because the edits change
// it, and loading and freeing happen while the timer is paused. The document is also the current
// one until the pass ends.
std::unique_ptr<MidiDocumentCore> LoadSong() {
  auto doc = std::make_unique<MidiDocumentCore>();
  SetCurrentMidDoc(doc.get());
  QByteArray bytes = MidiSongFile();
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  std::string message;
  doc->sequence.Load(buffer, &message);
  doc->sequence.BuildMeasureMap(doc->measureMap);
  return doc;
}

// The first track wins a tie, since a later one must have more events. Starting at -1 lets even an
// empty track be chosen; without tracks the result is 0.
int BusiestTrack(CMidiSequence& s) {
  int best = 0, most = -1;
  for (int n = s.GetFirstTrackIndex(); n != kNoTrack; n = s.GetNextTrackIndex(n)) {
    if (static_cast<int>(s.GetTrack(n)->events().GetCount()) > most) {
      most = static_cast<int>(s.GetTrack(n)->events().GetCount());
      best = n;
    }
  }
  return best;
}

void BM_CopyPasteBusiestTrack(benchmark::State& state) {
  InProcessClipboard clipboard;
  // Keeps the copy off the installed clipboard service. The replacement lives on the stack, so the
  // previous service is put back before the function returns.
  ClipboardService* previous = SetClipboardService(&clipboard);
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<MidiDocumentCore> doc = LoadSong();
    const int track = BusiestTrack(doc->sequence);
    state.ResumeTiming();
    doc->sequence.SelectTracks(track, track, 0);
    doc->sequence.CopySelection(kNoTime);
    // Pastes at the song's length, behind the existing events, so the document grows with the
    // pass.
    benchmark::DoNotOptimize(doc->sequence.PasteEvents(track, doc->songLength, false, 0));
    state.PauseTiming();
    doc.reset();
    SetCurrentMidDoc(nullptr);
    state.ResumeTiming();
  }
  SetClipboardService(previous);
}
BENCHMARK(BM_CopyPasteBusiestTrack)->Unit(benchmark::kMillisecond);

void BM_TransposeAndShiftSong(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<MidiDocumentCore> doc = LoadSong();
    const int last = doc->sequence.GetLastTrackIndex();
    state.ResumeTiming();
    // Covers track 0 to the last. Run again on the same document, it would start from events
    // already moved.
    doc->sequence.TransposeAndShift(2, 96, 0, last, 0, 0, 0, INT_MAX - 1, false);
    state.PauseTiming();
    doc.reset();
    SetCurrentMidDoc(nullptr);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_TransposeAndShiftSong)->Unit(benchmark::kMillisecond);

}  // namespace
