// enfdump --play FILE.enf: renders the score into its MIDI partner and plays it from the score
// side through the default output, printing the position each second.
// enfdump --play --wav OUT.wav FILE.enf: the same through the built-in synthesizer into a WAV file,
// faster than real time; prints the length and the peak.
#include "tools/enf_dump/enf_play.h"

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <climits>
#include <cstdio>
#include <memory>
#include <vector>

#include "midi/engine/midi_player.h"
#include "platform/midi_devices.h"
#include "platform/save_file.h"
#include "platform/timer_library.h"
#include "playback/midi_doc_base.h"
#include "playback/midi_pair_registry.h"
#include "playback/score_rendering.h"
#include "playback/score_transport.h"
#include "score/document/document_services.h"
#include "score/document/emf_score.h"

namespace {

void PutLe(QByteArray& b, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b.append(static_cast<char>((v >> (8 * i)) & 0xFF));
}

bool WriteWav(const QString& path, const std::vector<int16_t>& samples) {
  QByteArray header;
  const uint32_t data = static_cast<uint32_t>(samples.size() * 2);
  header.append("RIFF");
  PutLe(header, 36 + data, 4);
  header.append("WAVEfmt ");
  PutLe(header, 16, 4);
  PutLe(header, 1, 2);
  PutLe(header, 2, 2);
  PutLe(header, SoftSynth::kSampleRate, 4);
  PutLe(header, SoftSynth::kSampleRate * 4, 4);
  PutLe(header, 4, 2);
  PutLe(header, 16, 2);
  header.append("data");
  PutLe(header, data, 4);
  std::unique_ptr<SaveFile> file = MakeSaveFile(path);
  return file->Open() && file->Write(header) && file->Write(samples.data(), qint64(data)) && file->Commit();
}

// Plays until the partner stops, rendering the synthesizer block by block on the manual clock.
int RenderToWav(MidiDocBase& doc, SoftSynth& synth, const char* out) {
  constexpr int kBlock = 64;
  constexpr int64_t kMaxFrames = int64_t{SoftSynth::kSampleRate} * 60 * 30;  // half an hour
  std::vector<int16_t> samples;
  int16_t block[2 * kBlock];
  int64_t frames = 0, songFrames = -1;
  int quietBlocks = 0;
  while (frames < kMaxFrames) {
    timer_library::AdvanceClock(frames * 1000000 / SoftSynth::kSampleRate - timer_library::ClockMicros());
    QCoreApplication::sendPostedEvents(PlaybackReportWindow());
    synth.Render(block, kBlock);
    samples.insert(samples.end(), block, block + 2 * kBlock);
    frames += kBlock;
    if (songFrames < 0 && !doc.IsPlaying()) songFrames = frames;
    if (songFrames >= 0) {
      const bool quiet = std::all_of(block, block + 2 * kBlock, [](int16_t s) { return std::abs(int{s}) < 8; });
      quietBlocks = quiet ? quietBlocks + 1 : 0;
      if (quietBlocks * kBlock > SoftSynth::kSampleRate / 10 || frames - songFrames > 10 * SoftSynth::kSampleRate) break;
    }
  }
  int peak = 0;
  for (int16_t s : samples) peak = std::max(peak, std::abs(int{s}));
  if (!WriteWav(QString::fromLocal8Bit(out), samples)) {
    std::fprintf(stderr, "cannot write %s\n", out);
    return 1;
  }
  std::printf("length %.3f s (song %.3f s), peak %d\n", double(frames) / SoftSynth::kSampleRate,
              double(std::max<int64_t>(songFrames, 0)) / SoftSynth::kSampleRate, peak);
  return peak > 0 ? 0 : 1;
}

int PlayInRealTime(MidiDocBase& doc) {
  QTimer seconds;
  QObject::connect(&seconds, &QTimer::timeout, [&] {
    if (!doc.IsPlaying()) {
      QCoreApplication::quit();
      return;
    }
    std::printf("%d\n", doc.position == INT_MAX ? 0 : doc.position);
    std::fflush(stdout);
  });
  seconds.start(1000);
  if (doc.IsPlaying()) QCoreApplication::exec();
  return 0;
}

}  // namespace

int PlayScore(CEMFScore& score, const char* wav) {
  ScoreStore* store = score.GetStore();
  ScoreHeader* header = score.GetHeader();
  std::unique_ptr<SystemMidiDevices> renderer;
  MidiDevices* previousDevices = nullptr;
  if (wav) {
    renderer = std::make_unique<SystemMidiDevices>(/*renderOnly=*/true);
    if (!renderer->synth()->ok()) {
      std::fprintf(stderr, "%s\n", renderer->synth()->error().c_str());
      return 1;
    }
    previousDevices = SetMidiDevices(renderer.get());
  }
  ScoreMidiService& midi = ScoreMidi();
  midi.CreatePartner(store);
  MidiDocBase* doc = LookupScoreMidDoc(store, header);
  int result = 1;
  if (!doc) {
    std::fprintf(stderr, "the score has no MIDI partner\n");
  } else {
    if (!RenderScorePlayback(header, 0, kMidiCreationText))
      std::fprintf(stderr, "the score did not render whole; the song holds what rendered\n");
    PlayPauseScoreMidi(store, header, INT_MAX);
    if (!doc->IsPlaying()) std::fprintf(stderr, "the score has nothing to play\n");
    else result = wav ? RenderToWav(*doc, *renderer->synth(), wav) : PlayInRealTime(*doc);
    StopScoreMidi(store, header);
  }
  midi.DestroyPartner(store);
  if (wav) SetMidiDevices(previousDevices);
  return result;
}
