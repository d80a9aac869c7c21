// Plays a MIDI file through the program's player and MIDI timer library.
//   midiplay --wav OUT.wav FILE.mid   renders through the built-in synthesizer, faster than real
//                                     time, to 44.1 kHz 16-bit stereo; prints length and peak.
//                                     The samples stream to the file; a song longer than
//                                     --max-seconds S (2 hours) is refused
//   midiplay FILE.mid [--port N]      plays in real time through the default output or port N,
//                                     printing the position each second
//   midiplay --list                   prints the outputs and inputs
// With ORVANTA_MIDIPLAY_DELIVERIES set, --wav also prints on stderr how many posted messages the
// rendering delivered.
#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "midi/engine/engine_messages.h"
#include "midi/engine/midi_player.h"
#include "midi/model/midi_document_core.h"
#include "midi/model/midi_sequence.h"
#include "platform/midi_devices.h"
#include "platform/save_file.h"
#include "platform/timer_library.h"
#include "platform/window_message.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: midiplay --wav OUT.wav [--max-seconds S] FILE.mid\n"
               "       midiplay FILE.mid [--port N]\n"
               "       midiplay --list\n");
  return 2;
}

void PutLe(QByteArray& b, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b.append(static_cast<char>((v >> (8 * i)) & 0xFF));
}

QByteArray WavHeader(uint32_t dataBytes) {
  QByteArray header;
  header.append("RIFF");
  PutLe(header, 36 + dataBytes, 4);
  header.append("WAVEfmt ");
  PutLe(header, 16, 4);
  PutLe(header, 1, 2);  // PCM
  PutLe(header, 2, 2);
  PutLe(header, SoftSynth::kSampleRate, 4);
  PutLe(header, SoftSynth::kSampleRate * 4, 4);
  PutLe(header, 4, 2);
  PutLe(header, 16, 2);
  header.append("data");
  PutLe(header, dataBytes, 4);
  return header;
}

// The samples go to the save file in pieces of a fixed buffer; the header, written first with no
// length, is rewritten with the length at the end.
class WavStream {
 public:
  explicit WavStream(const QString& path) : file_(MakeSaveFile(path)) {
    ok_ = file_->Open() && file_->Write(WavHeader(0));
    buffer_.reserve(kBufferSamples);
  }
  void Append(const int16_t* samples, int count) {
    buffer_.insert(buffer_.end(), samples, samples + count);
    if (buffer_.size() >= kBufferSamples) Drain();
  }
  bool Commit() {
    Drain();
    const uint64_t bytes = dataBytes_;
    ok_ = ok_ && bytes <= 0xFFFFFFFFu - 36 && file_->seek(0) && file_->Write(WavHeader(uint32_t(bytes))) &&
          file_->Commit();
    return ok_;
  }

 private:
  static constexpr size_t kBufferSamples = 1 << 16;
  void Drain() {
    const qint64 bytes = qint64(buffer_.size() * sizeof(int16_t));
    ok_ = ok_ && file_->Write(buffer_.data(), bytes);
    dataBytes_ += uint64_t(bytes);
    buffer_.clear();
  }
  std::unique_ptr<SaveFile> file_;
  std::vector<int16_t> buffer_;
  uint64_t dataBytes_ = 0;
  bool ok_ = false;
};

int List() {
  MidiDevices& d = TheMidiDevices();
  std::printf("Outputs:\n");
  for (int p = 0; p < d.OutputCount(); ++p) std::printf("  %d %s\n", p, d.OutputCaps(p).name);
  std::printf("Inputs:\n");
  for (int i = 0; i < d.InputCount(); ++i) std::printf("  %d %s\n", i, d.InputName(i).c_str());
  return 0;
}

// Counts the window messages delivered to the object it watches.
class DeliveryCounter : public QObject {
 public:
  int64_t count = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (AsWindowMessage(event)) ++count;
    return false;
  }
};

int RenderWav(const char* out, int64_t maxSeconds, CMidiPlayer& player, EngineMessageReceiver& receiver,
              SoftSynth& synth) {
  constexpr int kBlock = 64;  // the synthesizer's own block: messages take effect at its start
  WavStream wav(QString::fromLocal8Bit(out));
  int16_t block[2 * kBlock];
  int64_t frames = 0;
  int64_t songFrames = -1;
  int quietBlocks = 0;
  int peak = 0;
  const int64_t kMaxTail = 10LL * SoftSynth::kSampleRate;
  const int64_t maxSongFrames = maxSeconds * SoftSynth::kSampleRate;
  DeliveryCounter deliveries;
  receiver.installEventFilter(&deliveries);
  for (;;) {
    // Everything due before this block is sent, then the block is rendered.
    const int64_t blockStart = frames * 1000000 / SoftSynth::kSampleRate;
    timer_library::AdvanceClock(blockStart - timer_library::ClockMicros());
    // Without a receiver: Qt drops the delivered entries from its list only then, and a walk for one
    // receiver goes over every message posted since, which made rendering quadratic in the length.
    QCoreApplication::sendPostedEvents();
    synth.Render(block, kBlock);
    wav.Append(block, 2 * kBlock);
    for (int16_t s : block) peak = std::max(peak, std::abs(int{s}));
    frames += kBlock;
    if (songFrames < 0 && !player.buffer()) songFrames = frames;
    if (songFrames < 0 && frames > maxSongFrames) {
      // The work file goes with the stream; an earlier file of that name stays.
      std::fprintf(stderr, "midiplay: the song plays longer than %lld s; not rendered\n",
                   static_cast<long long>(maxSeconds));
      return 1;
    }
    if (songFrames >= 0) {
      const bool quiet = std::all_of(block, block + 2 * kBlock, [](int16_t s) { return std::abs(int{s}) < 8; });
      quietBlocks = quiet ? quietBlocks + 1 : 0;
      // The release tail ends after 100 ms of silence.
      if (quietBlocks * kBlock > SoftSynth::kSampleRate / 10 || frames - songFrames > kMaxTail) break;
    }
  }
  receiver.removeEventFilter(&deliveries);
  if (qEnvironmentVariableIsSet("ORVANTA_MIDIPLAY_DELIVERIES"))
    std::fprintf(stderr, "deliveries %lld\n", static_cast<long long>(deliveries.count));
  if (!wav.Commit()) {
    std::fprintf(stderr, "midiplay: cannot write %s\n", out);
    return 1;
  }
  std::printf("length %.3f s (song %.3f s), peak %d\n", double(frames) / SoftSynth::kSampleRate,
              double(songFrames) / SoftSynth::kSampleRate, peak);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const char* wav = nullptr;
  const char* file = nullptr;
  int port = -1;
  int64_t maxSeconds = 2 * 60 * 60;
  bool list = false;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--wav") && i + 1 < argc) wav = argv[++i];
    else if (!std::strcmp(argv[i], "--port") && i + 1 < argc) port = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--max-seconds") && i + 1 < argc) maxSeconds = std::max(1, std::atoi(argv[++i]));
    else if (!std::strcmp(argv[i], "--list")) list = true;
    else if (argv[i][0] != '-' && !file) file = argv[i];
    else return Usage();
  }
  if (!list && !file) return Usage();
  // Rendering runs on the manual clock, advanced by the rendered audio.
  if (wav) timer_library::UseManualClock(true);
  // No window and no document classes: the core application object for the posted messages, the
  // machine's ports (or only the synthesizer), and the timer library. The player reads the
  // enabled outputs from the profile itself.
  QCoreApplication app(argc, argv);
  SystemMidiDevices renderer(/*renderOnly=*/true);
  struct Devices {
    explicit Devices(MidiDevices* devices) { SetMidiDevices(devices); }
    ~Devices() { SetMidiDevices(nullptr); }
  };
  MidiDevices* played = &renderer;
  if (!wav) {
    static SystemMidiDevices* system = new SystemMidiDevices;  // input threads may run until exit
    played = system;
  }
  const Devices devices(played);
  if (list) return List();
  struct TimerLibrary {
    TimerLibrary() { InitializeDll(); }
    ~TimerLibrary() { BeforeFreeDll(); }
  };
  const TimerLibrary timerLibrary;
  if (wav && !renderer.synth()->ok()) {
    std::fprintf(stderr, "midiplay: %s\n", renderer.synth()->error().c_str());
    return 1;
  }
  if (port >= TheMidiDevices().OutputCount() || port < -1 || port >= 16) {
    std::fprintf(stderr, "midiplay: there is no output port %d\n", port);
    return 1;
  }

  MidiDocumentCore doc;
  SetCurrentMidDoc(&doc);
  std::string message;
  if (!doc.sequence.LoadFile(file, &message)) {
    std::fprintf(stderr, "midiplay: %s\n", message.c_str());
    return 1;
  }
  if (!message.empty()) std::fprintf(stderr, "midiplay: warning: %s\n", message.c_str());
  doc.sequence.BuildMeasureMap(doc.measureMap);
  EngineMessageReceiver receiver;
  CMidiPlayer player(&receiver);
  receiver.set_player(&player);
  if (port >= 0) player.set_output_mask(1u << port);
  player.Play(&doc.sequence, doc.tickRate, 1, false, false);

  int result = 0;
  if (wav) {
    result = RenderWav(wav, maxSeconds, player, receiver, *renderer.synth());
  } else {
    QTimer seconds;
    QObject::connect(&seconds, &QTimer::timeout, [&] {
      if (!player.buffer()) {
        QCoreApplication::quit();
        return;
      }
      std::printf("%d\n", timer_library::CurrentTick());
      std::fflush(stdout);
    });
    seconds.start(1000);
    if (player.buffer()) QCoreApplication::exec();
  }
  player.Stop(false);
  SetCurrentMidDoc(nullptr);
  return result;
}
