// Plays the song of the current MIDI document through the MIDI timer library: keeps the library's
// circular buffer filled from an event range iterator that follows the song's structure, pauses,
// resumes, scrubs, loops and sounds preview notes.
#pragma once

#include <QObject>
#include <climits>
#include <cstdint>
#include <memory>

#include "midi/model/midi_object.h"
#include "platform/timer_library.h"

class CEventRangeIterator;
class CMidiSequence;
class CMidiRecorder;
class CMidView;

class CMidiPlayer : public CMidiBase {
 public:
  static constexpr uint32_t kBufferRecords = 4096;
  static constexpr int kPassesPerFill = 100;

  // The window receives the library's reports.
  explicit CMidiPlayer(QObject* mainWindow);
  ~CMidiPlayer() override;
  CMidiPlayer(const CMidiPlayer&) = delete;
  CMidiPlayer& operator=(const CMidiPlayer&) = delete;

  void Play(CMidiSequence* sequence, int keepValue, int periodTicks, bool stayPaused, bool recording);
  void Resume();
  void Pause();
  void Stop(bool notify);
  void JumpTo(int32_t tick);
  // Scrubbing while paused, inside the play range; false when refused.
  bool GoToTime(int32_t tick, QObject* captureWindow);
  void SoundOff();
  void PlayPreviewNote(int channel, int note, int velocity, int port, bool skipRepeat);
  // Ends the preview note; with a wait (in tenths of milliseconds) the library ends it later and
  // the call returns at once.
  void StopPreviewNote(int value, int wait);
  void PlayBuffer(CMidiSequence* sequence, HCBUF buffer, int keepValue, int periodTicks);
  int FillBuffer();
  bool IsRunning() const { return iterator_ && !paused_; }
  void NotifyConsoles(void* sender, int code, uint32_t value);
  // The document's handlers of WM_TAKENEVENT (taken) and of the tail of WM_EVENTPLAYED, and of
  // WM_PERIOD.
  void OnEngineTakenEvent(bool taken);
  int32_t OnEnginePeriod(int keepArmed, int32_t tick);

  void set_recorder(CMidiRecorder* recorder) { recorder_ = recorder; }
  HCBUF buffer() const { return buffer_; }
  bool paused() const { return paused_; }
  bool scrubbing() const { return scrubbing_; }
  int32_t start_shift() const { return startShift_; }
  uint32_t output_mask() const { return outputMask_; }
  void set_output_mask(uint32_t mask) { outputMask_ = mask ? mask : 1; }
  uint32_t preview_note() const { return previewNote_; }
  CEventRangeIterator* iterator() const { return iterator_.get(); }
  QObject* main_window() const { return mainWindow_; }

  bool loop = false;
  bool solo = false;
  CMidView* soloView = nullptr;
  bool externalTimer = false;
  bool previewBufferMode = false;
  int32_t lastScorePosition = 0;

 private:
  struct TimerValues {
    uint32_t period, measureMs, beatMs, clockMs;
    int32_t origin;
  };
  TimerValues ComputeTimer(int32_t tick, int32_t d, bool forPlay) const;
  void ApplyTempoAndRate(int32_t tick);
  void PostClearMarks();
  bool Put(const EngineEventRecord& r);
  bool RecorderBusy() const;

  HCBUF buffer_ = 0;
  std::unique_ptr<CEventRangeIterator> iterator_;
  QObject* mainWindow_;
  bool paused_ = false;
  int keepValue_ = 0;
  int periodTicks_ = 1;
  uint32_t previewNote_ = 0;
  CMidiSequence* sequence_ = nullptr;
  bool scrubbing_ = false;
  int lastDirection_ = 1;
  uint16_t timerFlags_ = 0;
  uint32_t outputMask_ = 1;
  int32_t startShift_ = 0;
  int32_t startTick_ = 0;
  CMidiRecorder* recorder_ = nullptr;
};
