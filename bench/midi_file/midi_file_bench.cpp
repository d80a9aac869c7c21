// Reading and writing a Standard MIDI File of about 1 MB (goal: under 20 ms each).
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QByteArray>
#include <memory>

#include "midi/model/midi_document_core.h"
#include "midi/model/midi_event_kinds.h"
#include "midi/model/midi_track.h"
#include "midi/model/note_event.h"
#include "bench/midi_file/midi_song_file.h"

namespace {

// Times loading the generated song from memory and saving it back to memory, so no disk access is
// measured. The read benchmark makes a new document for each pass, while the write benchmark loads
// one document up front and saves it repeatedly. Both fetch the song before making their own
// document current, because the first MidiSongFile() call leaves no document current.
void BM_ReadMidiFile(benchmark::State& state) {
  QByteArray bytes = MidiSongFile();
  for (auto _ : state) {
    // Making and freeing the document is not part of the read.
    state.PauseTiming();
    auto doc = std::make_unique<MidiDocumentCore>();
    SetCurrentMidDoc(doc.get());
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    std::string message;
    state.ResumeTiming();
    benchmark::DoNotOptimize(doc->sequence.Load(buffer, &message));
    state.PauseTiming();
    doc.reset();
    SetCurrentMidDoc(nullptr);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size());
}
BENCHMARK(BM_ReadMidiFile)->Unit(benchmark::kMillisecond);

void BM_WriteMidiFile(benchmark::State& state) {
  QByteArray bytes = MidiSongFile();
  MidiDocumentCore doc;
  SetCurrentMidDoc(&doc);
  QBuffer in(&bytes);
  in.open(QIODevice::ReadOnly);
  std::string message;
  doc.sequence.Load(in, &message);
  doc.sequence.BuildMeasureMap(doc.measureMap);
  for (auto _ : state) {
    QByteArray out;
    // Room for the input's size and 1 KB more, to spare the save repeated growing of the array.
    out.reserve(bytes.size() + 1024);
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    benchmark::DoNotOptimize(doc.sequence.Save(buffer, kSaveFormat1));
  }
  // The rate is based on the size of the input file, not on the bytes saved.
  state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size());
  // doc is on the stack, so the current pointer is cleared before it goes.
  SetCurrentMidDoc(nullptr);
}
BENCHMARK(BM_WriteMidiFile)->Unit(benchmark::kMillisecond);

}  // namespace
