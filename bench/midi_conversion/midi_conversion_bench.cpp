// MIDI-to-score conversion of four tracks of 200 measures of eighth-note chords, with the render of
// the new score's playback that ends it. Goal: under 1 s.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QString>

#include "app/services.h"
#include "platform/ui/modal.h"
#include "playback/links/midi_conversion.h"
#include "playback/links/midi_to_enf_dlg.h"
#include "playback/midi_doc_base.h"
#include "playback/midi_document_factory.h"
#include "playback/midi_pair_registry.h"
#include "score/engine/current_store.h"
#include "score/document/emf_score.h"
#include "score/model/score_store.h"

namespace {

// Writes a generated MIDI file to the temporary directory and times its conversion to a score.
// Song assembles the file from Chunk, Put32 and PutVar; each pass then opens it as a new source
// document, makes it and a new store current, and runs ConvertMidDocToScore. Loading and clean-up
// are kept out of the time by pausing it.
void Put32(QByteArray& b, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b.append(static_cast<char>((v >> s) & 0xFF));
}
// Collects groups of seven bits from the lowest up, then appends them in reverse, with the high
// bit set on all but the last byte. 48 gives 30 and 200 gives 81 48 in hex; zero still gives one
// byte, and five bytes hold any 32-bit value.
void PutVar(QByteArray& b, uint32_t v) {
  char bytes[5];
  int n = 0;
  bytes[n++] = static_cast<char>(v & 0x7F);
  while (v >>= 7) bytes[n++] = static_cast<char>(0x80 | (v & 0x7F));
  while (n) b.append(bytes[--n]);
}
// The id must have four characters, and the body must be complete, as its size is written ahead of
// it.
void Chunk(QByteArray& file, const char* id, const QByteArray& body) {
  file.append(id, 4);
  Put32(file, static_cast<uint32_t>(body.size()));
  file.append(body);
}

// Format 1, 96 ticks a quarter: a conductor and four tracks of three-note eighth chords.
QByteArray Song(int measures) {
  QByteArray file;
  QByteArray header;
  // The lengths are passed explicitly because the data contains zero bytes, at which a plain
  // string append would stop.
  header.append("\x00\x01\x00\x05\x00\x60", 6);
  Chunk(file, "MThd", header);
  QByteArray conductor;
  conductor.append("\x00\xFF\x51\x03\x07\xA1\x20", 7);
  conductor.append("\x00\xFF\x58\x04\x04\x02\x18\x08", 8);
  conductor.append("\x00\xFF\x2F\x00", 4);
  Chunk(file, "MTrk", conductor);
  for (int t = 0; t < 4; ++t) {
    QByteArray track;
    // The bases are 36, 48, 60 and 72, so the highest key is 72 + 7 + 8 = 87, within the MIDI
    // limit of 127.
    const int base = 36 + 12 * t, channel = t;
    for (int e = 0; e < measures * 8; ++e) {
      const int key = base + (e % 8);
      for (int k = 0; k < 3; ++k) {
        PutVar(track, 0);
        track.append(static_cast<char>(0x90 | channel)).append(static_cast<char>(key + 4 * k)).append('\x50');
      }
      for (int k = 0; k < 3; ++k) {
        // Just the first release waits, 48 ticks for an eighth; the other two fall at the same
        // moment, and the next chord follows with delta 0.
        PutVar(track, k == 0 ? 48 : 0);
        track.append(static_cast<char>(0x80 | channel)).append(static_cast<char>(key + 4 * k)).append('\x00');
      }
    }
    track.append("\x00\xFF\x2F\x00", 4);
    Chunk(file, "MTrk", track);
  }
  return file;
}

void BM_ConvertFourTracks200Measures(benchmark::State& state) {
  int argc = 1;
  char name[] = "bench";
  char* argv[] = {name, nullptr};
  ToolStartup startup(argc, argv);
  const QString path = QDir::tempPath() + "/midi_conversion_bench.mid";
  {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(Song(200)) <= 0) {
      state.SkipWithError("the song could not be written");
      return;
    }
  }
  for (auto _ : state) {
    state.PauseTiming();
    MidiDocBase* source = TheMidiDocumentFactory().CreateMidiDocument(nullptr);
    source->OpenMidiFile(path, false, false, false);
    source->SetModifiedFlag(false);
    // The conversion is handed just the store and the score, so the source is made current
    // beforehand.
    SetCurrentMidDoc(source);
    ScoreStore* store = ScoreStoreCreate();
    AttachProgramStore(store);
    SetCurrentScoreStore(store);
    // Queued before the conversion so that its dialog is accepted without a user; a dialog of
    // another type is left alone by this script.
    PushModalScript([](QDialog& dialog) {
      if (auto* d = dynamic_cast<CMidiToEnfDlg*>(&dialog)) d->accept();
    });
    state.ResumeTiming();
    int made = 0;
    {
      // The score goes out of scope inside the timed part, before its store is destroyed below.
      CEMFScore score(store, ScoreStoreInit(store));
      made = ConvertMidDocToScore(store, &score);
    }
    state.PauseTiming();
    if (!made) state.SkipWithError("the conversion failed");
    ClearModalScripts();
    // Skipped when source is no longer the current document after the conversion.
    if (CurrentMidiDocBase() == source) TheMidiDocumentFactory().CloseMidiDocument(source);
    DestroyScoreMidDoc(store);
    ScoreStoreDestroy(store);
    SetCurrentScoreStore(nullptr);
    state.ResumeTiming();
  }
  QFile::remove(path);
}
BENCHMARK(BM_ConvertFourTracks200Measures)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
