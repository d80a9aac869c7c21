// The state of a MIDI document that the model reads and writes, and the observer through which the
// model tells views, consoles and the timing engine about changes. The document classes install an
// observer; without one the notifications go nowhere.
#pragma once

#include <QPointer>
#include <array>
#include <climits>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "midi/model/measure_map.h"
#include "midi/model/midi_sequence.h"
#include "platform/win_types.h"

class CMidiObject;
struct ScoreHeader;
struct ScoreStore;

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
  kUpdateKaraokeLines = 32,  // the karaoke lines were built again
};

// Console codes.
enum MidiConsoleCode {
  kConsoleRefreshTempo = 0,  // the time base changed: the tempo shown again, the rows send their settings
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
  uint16_t instrumentSet = 0;  // index into the port's instrument sets
  uint8_t program = 255;  // 255 = unknown
  uint8_t volume = 100;
  uint8_t pan = 64;
  int8_t transposition = 0;
  uint8_t flags = 0;  // bit 0 program, bit 1 volume, bit 2 pan set by hand, bit 7 muted
};

// The link of a MIDI document to the score it plays; all empty for a document of its own.
struct ScoreLink {
  ScoreStore* store = nullptr;
  ScoreHeader* header = nullptr;
  int32_t busyCount = 0;  // above 0 while the score side changes the document
  int32_t synced = 1;     // the sequence is a faithful rendering of the score
  QPointer<QObject> followWindow;  // receives the score-following messages; cleared when it goes
};

// What a piano roll of one track was last showing.
struct ViewMapping {
  int32_t WindXOrg = 0, WindXExt = 0, WindYOrg = 0, WindYExt = 0;
  int32_t ViewXOrg = 0, ViewXExt = 0, ViewYOrg = 0, ViewYExt = 0;
  int32_t KeybWidth = 0, AxesWidth = 0;
  bool operator==(const ViewMapping&) const = default;
};

struct KaraokeSyllable {
  int32_t start = 0;
  int32_t end = 0;  // 0 until the line is finished
  std::string text;
};
using KaraokeLine = std::vector<KaraokeSyllable>;

// The program-wide karaoke option "Show dashes and underlines" (off at start-up): a hyphen after
// every syllable that does not end a word, and the melisma syllables "_" kept.
uint8_t& KaraokeShowsDashes();

class MidiDocumentCore {
 public:
  MidiDocumentCore();
  virtual ~MidiDocumentCore();
  MidiDocumentCore(const MidiDocumentCore&) = delete;
  MidiDocumentCore& operator=(const MidiDocumentCore&) = delete;

  void NotifyViews(void* sender, int code, const CMidiUpdateHint* hint);
  void NotifyConsoles(int code, uint32_t value);
  // Score following of an event the engine played (its WM_EVENTPLAYED): what the score view that
  // follows playback is sent. False when the event reference names no track of the song. A document
  // that plays no score has nothing to follow.
  virtual bool FollowPlayedEvent(uint32_t /*wParam*/, int32_t /*lParam*/) { return true; }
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

  static constexpr int kMaxParts = 32;
  static constexpr uint16_t kNoChannel = 4095;  // port x 16 + channel: none
  int32_t usedStart = 0;
  int32_t usedEnd = 10000;
  uint16_t soloChannel = kNoChannel;
  uint8_t masterSetting = 0;
  ScoreLink scoreLink;
  std::array<uint8_t, kMaxParts> tracksPerPart{};
  int32_t followCountdown = 0;
  int32_t scoreFollowingOn = 1;
  int32_t forcedChannel = -1;
  int32_t forcedChannelCompanion = -1;
  uint16_t nextEventChannel = kNoChannel;
  std::vector<KaraokeLine> karaokeLines;
  std::vector<int32_t> karaokeCursors;
  uint8_t karaokeBuilt = 0;

  // Track of a part's staff: track 0 is the tempo, then each part's staves in order. The part's
  // track count grows to hold the staff. A negative staff gives 0, or minus the part.
  int TrackOfStaffVoice(int part, int staff);
  // The part and staff of a track (a track of 0 or less: part minus the track, staff 0).
  void StaffVoiceOfTrack(int track, int* part, int* staff) const;

  // The saved mapping of a track's piano roll; false when none is saved.
  bool GetTrackSettings(int track, ViewMapping* mapping) const;
  // Saves the mapping, or with none removes the track's; `clearAll` empties the whole map.
  void SetTrackSettings(int track, const ViewMapping* mapping, bool clearAll = false);
  int TrackSettingsCount() const { return static_cast<int>(trackSettings_.size()); }

  // The karaoke lines (karaoke_lines.cpp): one line per track with lyric events, in track order,
  // each syllable in the order playback sings it (a repeat sings its measures again, at their
  // written times, with the verse of the pass), measures with notes but no words filled with
  // empty syllables. Sets the built flag and tells the views (update 32) unless a batch update
  // runs; changes no song data and leaves the score link alone.
  void BuildKaraokeLines();
  void ResetKaraokeCursors();
  // Moves each line's cursor on by at most one syllable for the play time: to the next syllable
  // once the time reaches it, or, where the next one starts earlier (a repeat), once the time has
  // gone back before the current one.
  void AdvanceKaraokeCursors(int32_t time);

 private:
  MidiDocumentObserver* observer_ = nullptr;
  bool modified_ = false;
  std::unordered_map<int, ViewMapping> trackSettings_;
};

// Keeps the document from recording undo while an operation runs without it.
class MidiUndoPause {
 public:
  MidiUndoPause(MidiDocumentCore* doc, bool pause) : doc_(pause ? doc : nullptr) {
    if (!doc_) return;
    saved_ = doc_->undoRecording;
    doc_->undoRecording = 0;
  }
  ~MidiUndoPause() {
    if (doc_) doc_->undoRecording = saved_;
  }
  MidiUndoPause(const MidiUndoPause&) = delete;
  MidiUndoPause& operator=(const MidiUndoPause&) = delete;

 private:
  MidiDocumentCore* doc_;
  int32_t saved_ = 0;
};

// The document on which the model's operations act (none: they only touch the objects themselves).
// Each thread has its own: the program's is the user-interface thread's, and a playback session
// rendering on another thread acts on its own score's document.
namespace midi_doc_detail {
extern thread_local MidiDocumentCore* current;
}
inline MidiDocumentCore* CurrentMidDoc() { return midi_doc_detail::current; }
void SetCurrentMidDoc(MidiDocumentCore* doc);
