// The machine's MIDI devices: output ports (port 0 the built-in synthesizer, then the system's
// ports) and input devices with a callback. The program installs the system's devices; without
// them there are no ports. Tests install a capture set.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

constexpr int kMaxMidiPorts = 32;
// Port volumes are percentages, as the console shows them and scores store them: 100 is full.
constexpr int kFullVolume = 100;

#pragma pack(push, 1)
// Capability record of an output port.
struct MidiOutCaps {
  uint16_t manufacturerId;
  uint16_t productId;
  uint32_t driverVersion;
  char name[32];
  uint16_t technology;  // 1 port, 7 software synthesizer
  uint16_t voices;
  uint16_t notes;
  uint16_t channelMask;
  uint32_t support;  // bit 0 volume, bit 1 left/right volume
};
#pragma pack(pop)
static_assert(sizeof(MidiOutCaps) == 52);
static_assert(offsetof(MidiOutCaps, technology) == 40);

enum MidiOutTechnology : uint16_t { kModMidiPort = 1, kModSoftwareSynth = 7 };
enum MidiOutSupport : uint32_t { kMidiCapsVolume = 1, kMidiCapsLeftRightVolume = 2 };

// Input callback: called on the device's thread with a short message (status in bits 0-7) and the
// milliseconds since the input started.
using MidiInputCallback = std::function<void(uint32_t message, uint32_t timestampMs)>;

enum MidiDeviceError { kMidiNoError = 0, kMidiErrorGeneral = 1, kMidiErrorBadDevice = 2, kMidiErrorAllocated = 4 };

class MidiDevices {
 public:
  virtual ~MidiDevices() = default;
  // Output ports, port 0 included; at most 32.
  virtual int OutputCount() { return 0; }
  virtual MidiOutCaps OutputCaps(int port);
  // Sends a short message (status in bits 0-7) to the port; nothing for a port that does not exist.
  virtual void Send(int /*port*/, uint32_t /*message*/) {}
  // Output volume of a port, 0 to kFullVolume each side.
  virtual void SetVolume(int /*port*/, int /*left*/, int /*right*/) {}
  // Readies the ports of the mask (bit n port n) before something plays on them (a preview note,
  // a recording's thru and metronome), on the caller's thread: the built-in synthesizer loads its
  // sound font and opens the audio here. Else it loads at the first note it gets.
  virtual void PrepareOutputs(uint32_t /*portMask*/) {}
  // Input devices; at most 32.
  virtual int InputCount() { return 0; }
  virtual std::string InputName(int /*device*/) { return {}; }
  // Each returns kMidiNoError or an error code.
  virtual int OpenInput(int /*device*/, MidiInputCallback /*callback*/) { return kMidiErrorBadDevice; }
  virtual int StartInput(int /*device*/) { return kMidiErrorBadDevice; }
  virtual int StopInput(int /*device*/) { return kMidiErrorBadDevice; }
  virtual int CloseInput(int /*device*/) { return kMidiErrorBadDevice; }
  virtual std::string ErrorText(int code);
};

MidiDevices& TheMidiDevices();
MidiDevices* SetMidiDevices(MidiDevices* devices);

// A capability record with the name (cut to 31 characters).
MidiOutCaps MakeMidiOutCaps(const std::string& name, uint16_t technology, uint32_t support);

// The built-in synthesizer: the General MIDI sound font through FluidSynth, rendering 44.1 kHz
// 16-bit stereo. Thread-safe.
class SoftSynth {
 public:
  static constexpr int kSampleRate = 44100;
  static const char* DefaultSoundFont();
  // Loads the sound font; ok() is false (with error()) when it cannot.
  explicit SoftSynth(const std::string& soundFont = DefaultSoundFont());
  ~SoftSynth();
  SoftSynth(const SoftSynth&) = delete;
  SoftSynth& operator=(const SoftSynth&) = delete;

  bool ok() const { return synth_ != nullptr; }
  const std::string& error() const { return error_; }
  void Send(uint32_t message);
  void SetVolume(int left, int right);
  // Interleaved stereo frames.
  void Render(int16_t* frames, int count);
  // Plays through the machine's audio; false when no audio driver opens.
  bool OpenAudio();

 private:
  void* settings_ = nullptr;
  void* synth_ = nullptr;
  void* audio_ = nullptr;
  std::string error_;
  int left_ = kFullVolume, right_ = kFullVolume;
};

// The machine's devices: port 0 "MIDI Mapper" is the built-in synthesizer (heard when an audio
// driver opens, unless render-only), ports 1-31 and the inputs are the ALSA sequencer's through
// RtMidi; without ALSA there are none. The synthesizer loads when something plays on it (a
// note-on, PrepareOutputs, synth()): the messages and volumes it gets before are kept and handed
// to it then, so a score rendered to its song, which only resets the ports, loads no sound font.
class SystemMidiDevices : public MidiDevices {
 public:
  explicit SystemMidiDevices(bool renderOnly = false);
  ~SystemMidiDevices() override;
  int OutputCount() override;
  MidiOutCaps OutputCaps(int port) override;
  void Send(int port, uint32_t message) override;
  void SetVolume(int port, int left, int right) override;
  void PrepareOutputs(uint32_t portMask) override;
  int InputCount() override;
  std::string InputName(int device) override;
  int OpenInput(int device, MidiInputCallback callback) override;
  int StartInput(int device) override;
  int StopInput(int device) override;
  int CloseInput(int device) override;
  std::string ErrorText(int code) override;
  // The synthesizer, loaded now if it was not.
  SoftSynth* synth();
  bool synthLoaded() const { return synthLoaded_.load(std::memory_order_acquire); }
  // Ports and inputs found on the system (without the synthesizer).
  const std::vector<std::string>& systemOutputs() const { return outputNames_; }
  struct Ports;

 private:
  std::unique_ptr<SoftSynth> synth_;
  std::unique_ptr<Ports> ports_;
  std::vector<std::string> outputNames_;
  std::vector<std::string> inputNames_;
  std::once_flag synthOnce_;
  bool renderOnly_;
  // Before the synthesizer loads: what it was sent, under heldLock_.
  std::atomic<bool> synthLoaded_{false};
  std::mutex heldLock_;
  std::vector<uint32_t> held_;
  int heldLeft_ = kFullVolume, heldRight_ = kFullVolume;
  bool heldVolume_ = false;
  // Whether the message is kept for the synthesizer (under heldLock_); true when too many wait
  // and it has to load.
  bool Hold(uint32_t message);
};

// Test devices: outputs that record what they get with the library's clock, inputs played by the
// test.
class CaptureMidiDevices : public MidiDevices {
 public:
  struct Sent {
    int64_t micros;
    int port;
    uint32_t message;
    bool operator==(const Sent&) const = default;
  };
  explicit CaptureMidiDevices(int outputs = 1, int inputs = 0) : outputs_(outputs), inputs_(inputs) {}
  int OutputCount() override { return outputs_; }
  MidiOutCaps OutputCaps(int port) override;
  void Send(int port, uint32_t message) override;
  void SetVolume(int port, int left, int right) override;
  int InputCount() override { return inputs_; }
  std::string InputName(int device) override;
  int OpenInput(int device, MidiInputCallback callback) override;
  int StartInput(int device) override;
  int StopInput(int device) override;
  int CloseInput(int device) override;

  // Plays a message on an input (from any thread); false when the input is not open and started.
  bool Play(int device, uint32_t message, uint32_t timestampMs = 0);
  std::vector<Sent> TakeSent();
  // Makes room for `count` more messages beforehand: sending then touches no fresh memory, whose
  // page faults can keep the timing thread waiting for an ordinary thread.
  void Reserve(size_t count);
  bool IsInputOpen(int device);
  // Makes opening the device fail with the code.
  void FailOpen(int device, int code) { failOpen_[device] = code; }
  int volume(int port, int side) const { return volumes_[port][side]; }

 private:
  int outputs_;
  int inputs_;
  std::vector<Sent> sent_;
  struct Input {
    MidiInputCallback callback;
    bool open = false;
    bool started = false;
  };
  Input in_[kMaxMidiPorts];
  int failOpen_[kMaxMidiPorts] = {};
  int volumes_[kMaxMidiPorts][2] = {};
  std::mutex lock_;
};
