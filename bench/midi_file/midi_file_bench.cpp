// Reading and writing a Standard MIDI File of about 1 MB (goal: under 20 ms each).
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QByteArray>
#include <memory>

#include "midi/model/midi_document_core.h"
#include "midi/model/midi_event_kinds.h"
#include "midi/model/midi_track.h"
#include "midi/model/note_event.h"

namespace {

// 11 tracks of notes and controller sweeps (about 1 MB), written as format 1.
QByteArray MakeFile() {
  MidiDocumentCore doc;
  SetCurrentMidDoc(&doc);
  doc.undoRecording = 0;
  for (int t = 0; t < 11; ++t) {
    CMidiTrack* track = doc.sequence.AddTrack();
    for (int i = 0; i < 8000; ++i) {
      const int32_t time = i * 24;
      CNoteEvent on(true, 255), off(false, 255);
      on.SetChannel(t);
      off.SetChannel(t);
      on.SetPitch(36 + (i * 7 + t) % 60);
      off.SetPitch(on.GetPitch());
      on.set_delta(time);
      off.set_delta(time + 20);
      on.InsertCopyIntoTrack(track, false, 0);
      off.InsertCopyIntoTrack(track, false, 0);
      CControlChangeEvent cc(t, 11, i % 128);
      cc.set_delta(time + 20);
      cc.InsertCopyIntoTrack(track, false, 0);
    }
    CMetaEvent end(kMetaEndOfTrack, 0, nullptr);
    end.set_delta(8000 * 24);
    end.InsertCopyIntoTrack(track, false, 0);
  }
  doc.sequence.header().format = 1;
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  doc.sequence.Save(buffer, kSaveFormat1);
  SetCurrentMidDoc(nullptr);
  return bytes;
}

const QByteArray& File() {
  static const QByteArray bytes = MakeFile();
  return bytes;
}

void BM_ReadMidiFile(benchmark::State& state) {
  QByteArray bytes = File();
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
  QByteArray bytes = File();
  MidiDocumentCore doc;
  SetCurrentMidDoc(&doc);
  QBuffer in(&bytes);
  in.open(QIODevice::ReadOnly);
  std::string message;
  doc.sequence.Load(in, &message);
  doc.sequence.BuildMeasureMap(doc.measureMap);
  for (auto _ : state) {
    QByteArray out;
    out.reserve(bytes.size() + 1024);
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    benchmark::DoNotOptimize(doc.sequence.Save(buffer, kSaveFormat1));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size());
  SetCurrentMidDoc(nullptr);
}
BENCHMARK(BM_WriteMidiFile)->Unit(benchmark::kMillisecond);

}  // namespace
