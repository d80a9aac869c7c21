// Records what the MIDI inputs play into one track of the current document, in real time or step
// by step, as one undo group; and the program's own MIDI inputs with their thru and monitor.
#pragma once

#include <QObject>
#include <array>
#include <climits>
#include <cstdint>

#include "midi/model/global_list.h"
#include "midi/model/midi_object.h"
#include "platform/timer_library.h"

class CMidiPlayer;
class CMidiSequence;
class CMidView;

class CMidiRecorder : public CMidiBase {
 public:
  static constexpr uint32_t kBufferRecords = 256;

  CMidiRecorder(QObject* mainWindow, CMidiPlayer* player);
  ~CMidiRecorder() override;
  CMidiRecorder(const CMidiRecorder&) = delete;
  CMidiRecorder& operator=(const CMidiRecorder&) = delete;

  void Start(CMidView* view, CMidiSequence* sequence, int keepValue, int periodTicks, bool synchroStart, bool stepMode);
  void Stop(bool pause);
  void Pause();
  void Resume();
  void JumpTo(int32_t tick);
  void StopRecordingOnly();
  bool IsRecording() const { return buffer_ && !paused_; }
  // The active piano roll's track becomes the target; 0 when it cannot be recorded into.
  int SelectTargetTrack();
  // The same for a given view showing `track` (127 none) on display channel 1..16 (0 all).
  int SelectTargetTrack(CMidView* view, int track, bool allTracks, int displayChannel);
  void OnInputEvent();
  void ShowMonitor(bool on);
  // A step-entry key (Qt key and modifiers) shown pressed or released in the step-time monitor.
  void ForwardToMonitor(int key, int modifiers, bool down);

  bool paused() const { return paused_; }
  bool step_mode() const { return stepMode_; }
  CMidView* view() const { return view_; }
  // The view a take records into.
  void set_view(CMidView* view) { view_ = view; }
  int32_t step_time() const { return stepTime_; }
  void set_step_time(int32_t t) { stepTime_ = t; }
  int target_track() const { return targetTrack_; }
  int channel_offset() const { return channelOffset_; }
  int held_count() const { return heldCount_; }
  HCBUF buffer() const { return buffer_; }
  int32_t start_shift() const { return startShift_; }
  // Timer flag bits 1 and 2 while the metronome is on.
  uint16_t metronome_flags() const;
  bool thru() const;
  uint32_t input_mask() const { return inputMask_; }
  void set_input_mask(uint32_t mask) { inputMask_ = mask; }

  bool synchroStart = false;
  bool metronome = true;
  bool metronomeBeats = true;
  bool metronomePrimary = true;
  int stepNumerator = 1;
  int stepDenominator = 4;

 private:
  int32_t StepLength() const;
  void TakeRecord(const EngineEventRecord& r);

  bool stepMode_ = false;
  HCBUF buffer_ = 0;
  QObject* mainWindow_;
  CMidiPlayer* player_;
  bool paused_ = false;
  int keepValue_ = 0;
  int periodTicks_ = 1;
  CMidView* view_ = nullptr;
  CMidiSequence* sequence_ = nullptr;
  int32_t stepTime_ = -1;
  int targetTrack_ = 127;
  ListPos targetTail_ = 0;
  CMidView* targetView_ = nullptr;
  int channelOffset_ = 0;
  std::array<uint16_t, 128> held_{};
  int heldCount_ = 0;
  uint32_t inputMask_ = 1;
  int32_t startShift_ = 0;
  int32_t startTick_ = 0;
  bool stopped_ = false;  // a MIDI Stop ended the take inside OnInputEvent
};

// The program-wide metronome settings.
struct MetronomeSettings {
  uint32_t port = 0;
  int channel = 9;
  int leadIn = 2;  // measures counted in before a take
  int primaryPitch = 42;
  int primaryVolume = 120;
  int secondaryPitch = 42;
  int secondaryVolume = 90;
};
MetronomeSettings& TheMetronomeSettings();

// ---- the program's MIDI inputs ----
constexpr int kMaxMidiInputs = 32;

// Opens and starts the inputs of the mask (bits 0-31); nothing when they are open already.
void OpenMidiInputs(uint32_t mask);
void CloseMidiInputs();
uint32_t OpenMidiInputMask();
void SetMidiInputMask(uint32_t mask);
uint32_t GetMidiInputMask();
bool IsMidiInputOpen();
bool IsMidiThruOn();
void SetMidiThru(bool on);
// Show the step-time monitor (application flag bit 7).
bool IsStepMonitorWanted();
void SetStepMonitorWanted(bool on);
// What the input thread does with one message: drop active sensing, send thru, post to the monitor.
void OnMidiInData(uint32_t kind, uint32_t message, uint32_t timestamp);
constexpr uint32_t kMimData = 0x3C3;
constexpr uint32_t kMimMoreData = 0x3CC;

// The open monitor dialog receives each line as a window message: wParam the kind, lParam the
// timestamp << 32 | the message.
void SetMidiInputMonitor(QObject* receiver);
constexpr uint32_t kMonitorLineMessage = 0x0800;
