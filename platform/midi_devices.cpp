/*
 * Carries short MIDI messages between the program and its devices: FluidSynth plays port 0, RtMidi
 * drives the ALSA ports above it. On port 0 the system set holds messages and volume until a
 * sounding note or a caller of synth() loads the synthesizer, which then gets them in order. Other
 * ports open at their first message. An input must be opened, then started, before its callback
 * gets anything. The capture set follows the same rules in memory, without hardware, for tests.
 */
#include "platform/midi_devices.h"

#include <fluidsynth.h>
#include <rtmidi/RtMidi.h>

#include <QFile>
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/service_slot.h"
#include "platform/timer_library.h"

namespace {
MidiDevices g_noMidiDevices;
// Objects in one file are constructed in order of declaration, so g_noMidiDevices has to stay
// above the slot that is given it.
ServiceSlot<MidiDevices> g_midiDevices{g_noMidiDevices};

// The header keeps the FluidSynth objects as void*, so it needs no FluidSynth include; this casts
// one back.
fluid_synth_t* Synth(void* p) { return static_cast<fluid_synth_t*>(p); }
// Loud enough for a solo instrument, with room for full chords and drums.
constexpr double kSynthGain = 0.5;

// FluidSynth's messages would go to the terminal; the synthesizer reports its own failures.
void QuietFluidLog(int, const char*, void*) {}
}  // namespace

MidiDevices& TheMidiDevices() { return g_midiDevices.Get(); }
MidiDevices* SetMidiDevices(MidiDevices* devices) { return g_midiDevices.Install(devices); }

MidiOutCaps MidiDevices::OutputCaps(int /*port*/) { return MakeMidiOutCaps("", kModMidiPort, 0); }

std::string MidiDevices::ErrorText(int code) {
  switch (code) {
    case kMidiNoError: return "The specified command was carried out.";
    case kMidiErrorBadDevice: return "The specified device identifier is out of range.";
    case kMidiErrorAllocated: return "The specified resource is already allocated.";
    // kMidiErrorGeneral has no case of its own and gets this text too.
    default: return "An unknown MIDI error occurred.";
  }
}

MidiOutCaps MakeMidiOutCaps(const std::string& name, uint16_t technology, uint32_t support) {
  MidiOutCaps caps{};
  // Copies at most 31 bytes into the zeroed record, so the name always ends in a null: a name of
  // 40 bytes loses its last 9.
  std::memcpy(caps.name, name.data(), std::min<size_t>(name.size(), sizeof caps.name - 1));
  caps.technology = technology;
  caps.voices = technology == kModSoftwareSynth ? 256 : 0;
  caps.notes = technology == kModSoftwareSynth ? 256 : 0;
  // One bit for each of the 16 MIDI channels.
  caps.channelMask = 0xFFFF;
  caps.support = support;
  return caps;
}

// ---- the built-in synthesizer ----

const char* SoftSynth::DefaultSoundFont() { return "/usr/share/sounds/sf2/TimGM6mb.sf2"; }

// On failure the three handles stay null and error_ says why. The other methods test for that, so
// a synthesizer without a sound font ignores messages and renders silence.
SoftSynth::SoftSynth(const std::string& soundFont) {
  // FluidSynth keeps its log functions for the whole process, one per level, so they are replaced
  // before anything here can log.
  for (int level = FLUID_PANIC; level <= FLUID_DBG; ++level)
    fluid_set_log_function(level, QuietFluidLog, nullptr);
  if (!QFile::exists(QString::fromStdString(soundFont))) {
    error_ = "The sound font " + soundFont + " is missing.";
    return;
  }
  fluid_settings_t* settings = new_fluid_settings();
  fluid_settings_setnum(settings, "synth.sample-rate", kSampleRate);
  // Lets Send and SetVolume be called from other threads while the audio driver renders.
  fluid_settings_setint(settings, "synth.threadsafe-api", 1);
  fluid_settings_setint(settings, "synth.reverb.active", 0);
  fluid_settings_setint(settings, "synth.chorus.active", 0);
  fluid_settings_setnum(settings, "synth.gain", kSynthGain);
  fluid_synth_t* synth = new_fluid_synth(settings);
  // The last argument resets the channels' presets, so that they take their sounds from the font
  // just loaded.
  if (!synth || fluid_synth_sfload(synth, soundFont.c_str(), 1) == FLUID_FAILED) {
    // The synthesizer refers to its settings, so it goes before them.
    if (synth) delete_fluid_synth(synth);
    delete_fluid_settings(settings);
    error_ = "The sound font " + soundFont + " cannot be read.";
    return;
  }
  // Stored only once the font has loaded, so ok() means a synthesizer that can play.
  settings_ = settings;
  synth_ = synth;
}

SoftSynth::~SoftSynth() {
  // The driver pulls sound from the synthesizer on its own thread, so it has to stop first; the
  // settings go last because both others were made from them.
  if (audio_) delete_fluid_audio_driver(static_cast<fluid_audio_driver_t*>(audio_));
  if (synth_) delete_fluid_synth(Synth(synth_));
  if (settings_) delete_fluid_settings(static_cast<fluid_settings_t*>(settings_));
}

void SoftSynth::Send(uint32_t message) {
  if (!synth_) return;
  fluid_synth_t* s = Synth(synth_);
  // The message packs its bytes from the lowest up. For 0x643C90 the status is 0x90, the channel
  // 0, d1 is 0x3C (note 60) and d2 is 0x64 (velocity 100).
  const int status = message & 0xF0, channel = message & 0x0F;
  const int d1 = (message >> 8) & 0x7F, d2 = (message >> 16) & 0x7F;
  switch (status) {
    case 0x80: fluid_synth_noteoff(s, channel, d1); break;
    case 0x90:
      // In MIDI a note-on with velocity 0 ends the note.
      if (d2) fluid_synth_noteon(s, channel, d1, d2);
      else fluid_synth_noteoff(s, channel, d1);
      break;
    case 0xA0: fluid_synth_key_pressure(s, channel, d1, d2); break;
    case 0xB0: fluid_synth_cc(s, channel, d1, d2); break;
    case 0xC0: fluid_synth_program_change(s, channel, d1); break;
    case 0xD0: fluid_synth_channel_pressure(s, channel, d1); break;
    // The bend is a 14-bit value with its low 7 bits first: d1 = 0 and d2 = 64 give 64 << 7 =
    // 8192, the centre.
    case 0xE0: fluid_synth_pitch_bend(s, channel, d1 | (d2 << 7)); break;
    case 0xF0:
      // For system messages the low four bits are part of the status, not a channel, so the whole
      // byte is compared. Only the reset, 0xFF, is acted on.
      if ((message & 0xFF) == 0xFF) fluid_synth_system_reset(s);
      break;
    default: break;
  }
}

// Keeps both sides for Render and, once a driver is open, scales the gain too: left 50 and right
// 80 give 0.5 * 80 / 100 = 0.4.
void SoftSynth::SetVolume(int left, int right) {
  left_ = std::clamp(left, 0, kFullVolume);
  right_ = std::clamp(right, 0, kFullVolume);
  // Through an audio driver only the louder side can be set.
  if (audio_ && synth_) fluid_synth_set_gain(Synth(synth_), static_cast<float>(kSynthGain * std::max(left_, right_) / double(kFullVolume)));
}

void SoftSynth::Render(int16_t* frames, int count) {
  if (!synth_) {
    // A frame is two samples, so the buffer must hold 2 * count values.
    std::fill(frames, frames + 2 * count, int16_t{0});
    return;
  }
  // Left starts at index 0 and right at index 1, both in steps of 2, which interleaves them in the
  // one buffer.
  fluid_synth_write_s16(Synth(synth_), count, frames, 0, 2, frames, 1, 2);
  if (left_ == kFullVolume && right_ == kFullVolume) return;
  for (int i = 0; i < count; ++i) {
    // Multiplied as int before dividing, so nothing overflows: a sample of 20000 at volume 50
    // becomes 1000000 / 100 = 10000.
    frames[2 * i] = static_cast<int16_t>(frames[2 * i] * left_ / kFullVolume);
    frames[2 * i + 1] = static_cast<int16_t>(frames[2 * i + 1] * right_ / kFullVolume);
  }
}

// Can be called again: an open driver is kept, and after a failure audio_ is still null, so the
// next call tries anew.
bool SoftSynth::OpenAudio() {
  if (audio_) return true;
  if (!synth_) return false;
  audio_ = new_fluid_audio_driver(static_cast<fluid_settings_t*>(settings_), Synth(synth_));
  return audio_ != nullptr;
}

// ---- the system's devices ----

struct SystemMidiDevices::Ports {
  std::vector<std::unique_ptr<RtMidiOut>> outs;  // index port - 1, opened on first use
  // Set when opening a port throws, so that Send does not try again at each message.
  std::vector<bool> outFailed;
  struct In {
    std::unique_ptr<RtMidiIn> in;
    MidiInputCallback callback;
    // Messages that arrive while this is false are dropped, though their time still counts in
    // elapsed.
    bool started = false;
    // Seconds, summed from the gaps RtMidi reports between messages.
    double elapsed = 0;
  };
  // Sized once in the constructor. RtMidi holds the address of an element while that input is
  // open, so the vector must not be resized then.
  std::vector<In> ins;
  std::mutex lock;
};

namespace {
void OnRtMidiInput(double delta, std::vector<unsigned char>* bytes, void* user) {
  auto* in = static_cast<SystemMidiDevices::Ports::In*>(user);
  // Added before the checks, because each delta covers only the time since the previous message;
  // leaving out a dropped one would make later timestamps too early.
  in->elapsed += delta;
  if (!in->started || !bytes || bytes->empty() || bytes->size() > 3 || !in->callback) return;
  uint32_t message = 0;
  // The first byte goes lowest: 90 3C 64 becomes 0x643C90, the layout SoftSynth::Send takes apart.
  for (size_t i = 0; i < bytes->size(); ++i) message |= uint32_t{(*bytes)[i]} << (8 * i);
  in->callback(message, static_cast<uint32_t>(in->elapsed * 1000.0));
}

void QuietRtMidiError(RtMidiError::Type, const std::string&, void*) {}
}  // namespace

// Lists the ports once, so the counts and port numbers stay the same for the object's lifetime.
SystemMidiDevices::SystemMidiDevices(bool renderOnly) : ports_(std::make_unique<Ports>()), renderOnly_(renderOnly) {
  // Keeps the JACK library from starting a server when an audio driver looks for one.
  setenv("JACK_NO_START_SERVER", "1", 1);
  // Without ALSA the machine simply has no ports (and the probes would throw).
  if (!QFile::exists(QStringLiteral("/dev/snd/seq"))) return;
  try {
    RtMidiOut probe(RtMidi::LINUX_ALSA, "Orvanta");
    probe.setErrorCallback(QuietRtMidiError, nullptr);
    // One fewer than the limit, since port 0 is the synthesizer.
    const unsigned n = std::min(probe.getPortCount(), unsigned{kMaxMidiPorts - 1});
    for (unsigned i = 0; i < n; ++i) outputNames_.push_back(probe.getPortName(i));
  } catch (const RtMidiError&) {
    // A failure partway drops the names already read, so the list is whole or empty.
    outputNames_.clear();
  }
  try {
    RtMidiIn probe(RtMidi::LINUX_ALSA, "Orvanta");
    probe.setErrorCallback(QuietRtMidiError, nullptr);
    const unsigned n = std::min(probe.getPortCount(), unsigned{kMaxMidiPorts});
    for (unsigned i = 0; i < n; ++i) inputNames_.push_back(probe.getPortName(i));
  } catch (const RtMidiError&) {
    inputNames_.clear();
  }
  ports_->outs.resize(outputNames_.size());
  ports_->outFailed.assign(outputNames_.size(), false);
  ports_->ins = std::vector<Ports::In>(inputNames_.size());
}

SystemMidiDevices::~SystemMidiDevices() {
  // Closed here so that no callback reaches the Ports while they are destroyed. CloseInput merely
  // returns an error for inputs that are not open.
  for (int d = 0; d < InputCount(); ++d) CloseInput(d);
}

int SystemMidiDevices::OutputCount() { return 1 + static_cast<int>(outputNames_.size()); }

MidiOutCaps SystemMidiDevices::OutputCaps(int port) {
  if (port == 0) return MakeMidiOutCaps("MIDI Mapper", kModSoftwareSynth, kMidiCapsVolume | kMidiCapsLeftRightVolume);
  if (port < 1 || port >= OutputCount()) return MakeMidiOutCaps("", kModMidiPort, 0);
  return MakeMidiOutCaps(outputNames_[port - 1], kModMidiPort, 0);
}

// Callers that arrive during loading wait in call_once. The result is never null, but its ok() is
// false when the sound font did not load.
SoftSynth* SystemMidiDevices::synth() {
  // The audio driver opens unless render-only; then the volumes and messages kept before.
  std::call_once(synthOnce_, [this] {
    auto synth = std::make_unique<SoftSynth>();
    // Comes before the volume, because SoftSynth::SetVolume changes the gain only once a driver is
    // open.
    if (!renderOnly_) synth->OpenAudio();
    // Held until synthLoaded_ is set, so another thread's message is either in held_ before the
    // replay or sees the loaded synthesizer; none is lost between the two.
    std::lock_guard<std::mutex> hold(heldLock_);
    if (heldVolume_) synth->SetVolume(heldLeft_, heldRight_);
    for (const uint32_t m : held_) synth->Send(m);
    held_ = {};
    synth_ = std::move(synth);
    // Set after synth_, with release order, so a thread that reads true also sees the finished
    // pointer.
    synthLoaded_.store(true, std::memory_order_release);
  });
  return synth_.get();
}

namespace {
// Channels hold up to 128 controllers, a program, pressure and bend each; a song's reset sends a
// few hundred messages. More than this many waiting load the synthesizer.
constexpr size_t kMostHeld = 4096;

bool SoundsNote(uint32_t message) { return (message & 0xF0) == 0x90 && ((message >> 16) & 0x7F) != 0; }
}  // namespace

bool SystemMidiDevices::Hold(uint32_t message) {
  const int status = message & 0xF0;
  // A fresh synthesizer is in its reset state, and nothing sounds yet to end.
  if ((message & 0xFF) == 0xFF) {
    // The reset cancels what waits: after a program change, a reset and a controller, only the
    // controller is held.
    held_.clear();
    return false;
  }
  // A note-on that gets here has velocity 0, as Send takes the sounding ones straight to the
  // synthesizer.
  if (status == 0x80 || status == 0x90) return false;
  held_.push_back(message);
  return held_.size() > kMostHeld;
}

void SystemMidiDevices::Send(int port, uint32_t message) {
  if (port == 0) {
    if (!synthLoaded() && !SoundsNote(message)) {
      std::unique_lock<std::mutex> hold(heldLock_);
      // Checked again under the lock, since another thread may have loaded the synthesizer after
      // the first check.
      if (!synthLoaded()) {
        const bool load = Hold(message);
        // synth() takes heldLock_ itself, and a std::mutex locked twice by one thread would
        // deadlock.
        hold.unlock();
        if (load) synth();
        // The message that reached the limit is already in held_ and goes out with the replay;
        // sending it here too would double it.
        return;
      }
    }
    // Loads the synthesizer if need be, so held programs and controllers take effect before the
    // note that set this off.
    synth()->Send(message);
    return;
  }
  if (port < 1 || port >= OutputCount()) return;
  // Covers opening as well as sending, so two threads cannot open the same port twice.
  std::lock_guard<std::mutex> hold(ports_->lock);
  auto& out = ports_->outs[port - 1];
  if (!out && !ports_->outFailed[port - 1]) {
    try {
      out = std::make_unique<RtMidiOut>(RtMidi::LINUX_ALSA, "Orvanta");
      out->setErrorCallback(QuietRtMidiError, nullptr);
      // RtMidi counts its ports from 0, so port 1 here is its port 0.
      out->openPort(port - 1, "Orvanta out");
    } catch (const RtMidiError&) {
      out.reset();
      ports_->outFailed[port - 1] = true;
    }
  }
  if (!out) return;
  const int status = message & 0xFF;
  // Program change and channel pressure carry one data byte: 0xC5 & 0xE0 is 0xC0, so two bytes go
  // out. 0x95 & 0xE0 is 0x80, so a note-on sends three.
  const size_t length = status >= 0xF8 ? 1 : ((status & 0xE0) == 0xC0 || status == 0xF1 || status == 0xF3) ? 2 : 3;
  unsigned char bytes[3] = {static_cast<unsigned char>(message), static_cast<unsigned char>(message >> 8),
                            static_cast<unsigned char>(message >> 16)};
  try {
    out->sendMessage(bytes, length);
  } catch (const RtMidiError&) {
  }
}

void SystemMidiDevices::SetVolume(int port, int left, int right) {
  if (port != 0) return;
  if (!synthLoaded()) {
    std::lock_guard<std::mutex> hold(heldLock_);
    if (!synthLoaded()) {
      heldLeft_ = left;
      heldRight_ = right;
      // Only the latest volume is kept. Without the flag synth() leaves the fresh synthesizer at
      // its full volume.
      heldVolume_ = true;
      return;
    }
  }
  synth()->SetVolume(left, right);
}

void SystemMidiDevices::PrepareOutputs(uint32_t portMask) {
  // Only bit 0 matters here; the system's ports still open at their first message.
  if (portMask & 1) synth();
}

int SystemMidiDevices::InputCount() { return static_cast<int>(inputNames_.size()); }

std::string SystemMidiDevices::InputName(int device) {
  return device >= 0 && device < InputCount() ? inputNames_[device] : std::string();
}

int SystemMidiDevices::OpenInput(int device, MidiInputCallback callback) {
  if (device < 0 || device >= InputCount()) return kMidiErrorBadDevice;
  auto& in = ports_->ins[device];
  if (in.in) return kMidiErrorAllocated;
  try {
    in.in = std::make_unique<RtMidiIn>(RtMidi::LINUX_ALSA, "Orvanta");
    in.in->setErrorCallback(QuietRtMidiError, nullptr);
    in.in->ignoreTypes(true, false, true);  // no system exclusive or active sensing; clock passes
    // The callback and its state are in place before RtMidi gets the address, as messages can
    // arrive on its thread once the port is open.
    in.callback = std::move(callback);
    in.started = false;
    in.elapsed = 0;
    in.in->setCallback(OnRtMidiInput, &in);
    in.in->openPort(device, "Orvanta in");
  } catch (const RtMidiError&) {
    // Leaves the device closed, so a later try is not refused as already allocated.
    in.in.reset();
    return kMidiErrorGeneral;
  }
  return kMidiNoError;
}

int SystemMidiDevices::StartInput(int device) {
  if (device < 0 || device >= InputCount() || !ports_->ins[device].in) return kMidiErrorBadDevice;
  // Timestamps count from 0 again at each start, also after StopInput, which leaves the port open.
  ports_->ins[device].elapsed = 0;
  ports_->ins[device].started = true;
  return kMidiNoError;
}

int SystemMidiDevices::StopInput(int device) {
  if (device < 0 || device >= InputCount() || !ports_->ins[device].in) return kMidiErrorBadDevice;
  ports_->ins[device].started = false;
  return kMidiNoError;
}

int SystemMidiDevices::CloseInput(int device) {
  if (device < 0 || device >= InputCount() || !ports_->ins[device].in) return kMidiErrorBadDevice;
  auto& in = ports_->ins[device];
  try {
    in.in->cancelCallback();
    in.in->closePort();
  } catch (const RtMidiError&) {
  }
  // Outside the try, so the device counts as closed even when closing the port throws.
  in.in.reset();
  in.started = false;
  return kMidiNoError;
}

std::string SystemMidiDevices::ErrorText(int code) { return MidiDevices::ErrorText(code); }

// ---- test devices ----

MidiOutCaps CaptureMidiDevices::OutputCaps(int port) {
  if (port == 0) return MakeMidiOutCaps("MIDI Mapper", kModSoftwareSynth, kMidiCapsVolume | kMidiCapsLeftRightVolume);
  return MakeMidiOutCaps("Capture " + std::to_string(port), kModMidiPort, 0);
}

void CaptureMidiDevices::Send(int port, uint32_t message) {
  std::lock_guard<std::mutex> hold(lock_);
  // The clock is read under the lock, so records are stored in the order their times were taken.
  if (port >= 0 && port < outputs_) sent_.push_back({timer_library::ClockMicros(), port, message});
}

void CaptureMidiDevices::SetVolume(int port, int left, int right) {
  std::lock_guard<std::mutex> hold(lock_);
  // The bound is the size of volumes_, not outputs_, so a volume is kept even for a port this set
  // does not offer.
  if (port < 0 || port >= kMaxMidiPorts) return;
  volumes_[port][0] = left;
  volumes_[port][1] = right;
}

std::string CaptureMidiDevices::InputName(int device) { return "Capture in " + std::to_string(device); }

int CaptureMidiDevices::OpenInput(int device, MidiInputCallback callback) {
  std::lock_guard<std::mutex> hold(lock_);
  if (device < 0 || device >= inputs_) return kMidiErrorBadDevice;
  // A code set by FailOpen wins over the check for an input already open.
  if (failOpen_[device]) return failOpen_[device];
  if (in_[device].open) return kMidiErrorAllocated;
  in_[device] = {std::move(callback), true, false};
  return kMidiNoError;
}

int CaptureMidiDevices::StartInput(int device) {
  std::lock_guard<std::mutex> hold(lock_);
  if (device < 0 || device >= inputs_ || !in_[device].open) return kMidiErrorBadDevice;
  in_[device].started = true;
  return kMidiNoError;
}

int CaptureMidiDevices::StopInput(int device) {
  std::lock_guard<std::mutex> hold(lock_);
  if (device < 0 || device >= inputs_ || !in_[device].open) return kMidiErrorBadDevice;
  in_[device].started = false;
  return kMidiNoError;
}

int CaptureMidiDevices::CloseInput(int device) {
  std::lock_guard<std::mutex> hold(lock_);
  if (device < 0 || device >= inputs_ || !in_[device].open) return kMidiErrorBadDevice;
  in_[device] = {};
  return kMidiNoError;
}

bool CaptureMidiDevices::Play(int device, uint32_t message, uint32_t timestampMs) {
  MidiInputCallback callback;
  {
    std::lock_guard<std::mutex> hold(lock_);
    // Started implies open, as CloseInput clears both flags.
    if (device < 0 || device >= inputs_ || !in_[device].started) return false;
    callback = in_[device].callback;
  }
  // Called on a copy and without the lock, so the callback may itself use this object, for
  // instance to stop the input.
  callback(message, timestampMs);
  return true;
}

std::vector<CaptureMidiDevices::Sent> CaptureMidiDevices::TakeSent() {
  std::lock_guard<std::mutex> hold(lock_);
  // Takes the records and empties the list in one step under the lock. The memory set aside by
  // Reserve leaves with them, so call Reserve again before the next run.
  return std::exchange(sent_, {});
}

void CaptureMidiDevices::Reserve(size_t count) {
  std::lock_guard<std::mutex> hold(lock_);
  const size_t size = sent_.size();
  sent_.resize(size + count);  // written, so its pages are in place
  // Shrinking keeps the capacity: with 5 records and a count of 100 the list grows to 105 and
  // returns to 5, with room for 100 more.
  sent_.resize(size);
}

bool CaptureMidiDevices::IsInputOpen(int device) {
  std::lock_guard<std::mutex> hold(lock_);
  return device >= 0 && device < inputs_ && in_[device].open;
}
