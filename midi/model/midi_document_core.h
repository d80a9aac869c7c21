// The state of a MIDI document that the model reads and writes, and the observer through which the
// model tells views, consoles and the timing engine about changes. The document classes install an
// observer; without one the notifications go nowhere.
#pragma once

#include <array>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "midi/model/measure_map.h"
#include "midi/model/midi_sequence.h"
#include "platform/win_types.h"

class CMidiObject;

// Hint passed with a view update code.
struct CMidiUpdateHint {
  int track = 0;  // 127 = several or none
  std::vector<CMidiObject*> objects;
  std::vector<RECT> extents;  // former extents (update 20)
};

// View update codes.
enum MidiUpdateCode {
  kUpdateMeasure = 7,
  kUpdateTimeFormat = 8,
  kUpdateInstrument = 9,
  kUpdateInstrumentSettings = 10,
  kUpdateSongLength = 17,
  kUpdateTrackRange = 18,
  kUpdateEventsChanged = 19,
  kUpdateEventsMoved = 20,
  kUpdateSelection = 21,
  kUpdateEventsRemoved = 22,
  kUpdateEventsInserted = 23,
  kUpdateTrackRemoving = 24,
  kUpdateTrackAdded = 25,
  kUpdateTrackChanged = 26,
  kUpdateEventsShifted = 27,
  kUpdateTracksSelected = 28,
  kUpdateGraph = 29,
};

// Console codes.
enum MidiConsoleCode {
  kConsoleTransport = 12,
  kConsoleRebuildRows = 14,
  kConsoleVoiceOn = 15,
  kConsoleVoiceOff = 16,
  kConsolePosition = 17,
  kConsoleTrackRemoved = 24,
  kConsoleTrackName = 26,
};

class MidiDocumentObserver {
 public:
  virtual ~MidiDocumentObserver() = default;
  virtual void OnViewUpdate(void* /*sender*/, int /*code*/, const CMidiUpdateHint* /*hint*/) {}
  virtual void OnConsoleNotify(int /*code*/, uint32_t /*value*/) {}
  virtual void OnRefreshConsoleRows(int /*code*/, int /*track*/, int /*channel*/) {}
  // A short message for the output devices (status bits 0-7, data 8-23, port 24-31).
  virtual void OnShortMessage(uint32_t /*message*/) {}
  // A command for the timing engine (tick rate 0x87, whole-note ticks 0x88 in bits 24-31).
  virtual void OnEngineCommand(uint32_t /*message*/) {}
  virtual void OnDetachTrackers(CMidiObject& /*object*/) {}
  // A file error for the user (the MIDI error box).
  virtual void OnErrorBox(const std::string& /*text*/) {}
  // A track's name changed in a document linked to a score.
  virtual void OnLinkedTrackName(int /*track*/) {}
  // A track's voice slot got another output channel: the console row of that slot follows it.
  virtual void OnSyncConsoleRowChannel(int /*track*/, int /*slot*/) {}
};

// Per port and channel (index port x 16 + channel).
struct ChannelState {
  uint16_t bank = 0;
  uint8_t program = 255;  // 255 = unknown
  uint8_t volume = 100;
  uint8_t pan = 64;
  int8_t transposition = 0;
  uint8_t reserved = 0;
  uint8_t flags = 0;  // bit 0 program, bit 1 volume, bit 2 pan set by hand, bit 7 muted
};

class MidiDocumentCore {
 public:
  MidiDocumentCore();
  ~MidiDocumentCore();
  MidiDocumentCore(const MidiDocumentCore&) = delete;
  MidiDocumentCore& operator=(const MidiDocumentCore&) = delete;

  void NotifyViews(void* sender, int code, const CMidiUpdateHint* hint);
  void NotifyConsoles(int code, uint32_t value);
  void RefreshConsoleRows(int code, int track, int channel);
  void SetModifiedFlag(bool modified) { modified_ = modified; }
  bool IsModified() const { return modified_; }
  // Rounds to the nearest snap step counted from the start of the measure holding the time.
  int32_t SnapToGrid(int32_t time) const;
  int32_t SnapUpToGrid(int32_t time) const;
  // Sets the song length; with notify, views get update 17 and consoles code 17.
  void SetSongLength(int32_t length, bool notify);

  void set_observer(MidiDocumentObserver* o) { observer_ = o; }
  MidiDocumentObserver* observer() const { return observer_; }

 private:
  struct CurrentGuard {
    ~CurrentGuard();
    MidiDocumentCore* previous = nullptr;
  } guard_;  // declared before the sequence so that it is destroyed after it

 public:
  CMidiSequence sequence;
  CMeasureMap measureMap;

  // Time base: stored values and the ones last sent to the engine.
  uint16_t wholeNoteTicks = 384;
  uint16_t wholeNoteTicksCurrent = 384;
  uint16_t tickRate = 192;
  uint16_t tickRateCurrent = 192;
  int32_t timeCode = 0;
  uint8_t framesPerSecond = 0;
  uint8_t timeSigNumerator = 4;
  uint8_t timeSigPower = 2;
  uint8_t timeSigNumeratorCurrent = 4;
  uint8_t timeSigPowerCurrent = 2;
  int32_t snapStep = 24;
  int32_t snapOn = 1;
  uint8_t defaultVelocity = 120;
  int32_t songLength = 0;
  int32_t selStart = 0;
  int32_t selEnd = 0;
  int32_t position = INT_MAX;
  int32_t playStart = INT_MAX;
  int32_t playEnd = INT_MAX;
  int32_t playRangeMark = INT_MAX;
  int32_t allowOverlap = 1;
  int32_t undoRecording = 1;
  int32_t consoleQuiet = 0;
  bool linkedToScore = false;
  int8_t transposition = 0;
  std::array<ChannelState, 512> channels{};
  // Score link: colour mode of the score and the voice slots it gives each track.
  int colorMode = 0;
  int linkedVoiceSlots = 16;
  int GetVoiceSlotCount() const { return linkedToScore ? linkedVoiceSlots : 16; }

 private:
  MidiDocumentObserver* observer_ = nullptr;
  bool modified_ = false;
};

// The document on which the model's operations act (none: they only touch the objects themselves).
MidiDocumentCore* CurrentMidDoc();
void SetCurrentMidDoc(MidiDocumentCore* doc);
