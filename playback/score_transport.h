// Playing a score: the bridge's transport, device and preview calls on a score's MIDI partner, the
// calls on the current MIDI document (short messages and thru, forced channel, preview notes,
// suspension), the MIDI side's small services (the channel walk) and the windows and
// dialogs the transport reaches through the program.
#pragma once

#include <cstdint>
#include <string>

class CMidView;
class MidiDocBase;
class QObject;
struct ScoreHeader;
struct ScoreStore;

// What the transport asks of the program's windows. The null shell shows nothing, answers "Refresh
// and Continue", saves nothing, and has no dialogs or views.
class PlaybackTransportShell {
 public:
  enum Answer { kSaveAsMidi = 6, kRefresh = 7, kKeepMidi = 2 };
  virtual ~PlaybackTransportShell() = default;
  // The three-button question before a song edited by hand is rebuilt from its score.
  virtual int AskRefreshFromScore(bool refreshMidiCommand) { (void)refreshMidiCommand; return kRefresh; }
  // Saves the document under a new name; false when not saved.
  virtual bool SaveMidiAs(MidiDocBase& doc) { (void)doc; return false; }
  // The playback console and the mini console shown or hidden as the document's flags say.
  virtual void ShowConsoles(MidiDocBase& doc) { (void)doc; }
  // Command 32922 for the first view of the score document of the store.
  virtual void PostPlayScore(ScoreStore* store) { (void)store; }
  virtual void RunMidiDevices(MidiDocBase& doc) { (void)doc; }
  virtual void RunInstrumentSettings(MidiDocBase& doc, int track, int channel) { (void)doc, (void)track, (void)channel; }
  // A window of the kind for the track (with activate, an existing one brought forward); 0 when
  // cancelled.
  virtual int OpenMidiView(MidiDocBase& doc, bool activate, int kind, int track) {
    (void)doc, (void)activate, (void)kind, (void)track;
    return 1;
  }
  // The document's active piano roll when it shows one track (that track in *track), else null.
  virtual CMidView* ActivePianoRoll(MidiDocBase& doc, int* track) { (void)doc, (void)track; return nullptr; }
  // The piano roll shows the channel (1-16).
  virtual void ShowViewChannel(CMidView* view, int channel) { (void)view, (void)channel; }
  // What the recorder asks of a view: whether it is still a window of the current document, the
  // track it shows (127: none), whether it shows all tracks, its display channel (1-16, 0 all).
  struct ViewFacts {
    bool window = false;
    int track = 127;
    bool allTracks = false;
    int channel = 0;
  };
  virtual ViewFacts DescribeView(CMidView* view) { (void)view; return {}; }
  // The Program Change dialog with independent channels for the track's channel (1-16) at tick 0:
  // false when cancelled, else the chosen program in *program.
  virtual bool AskRecordProgram(MidiDocBase& doc, CMidView* view, int track, int channel, int* program) {
    (void)doc, (void)view, (void)track, (void)channel, (void)program;
    return false;
  }
  // The Virtual Drum Kit Definition dialog for the document; on OK the document's kit takes the
  // new keys.
  virtual void EditDrumKit(MidiDocBase& doc) { (void)doc; }
  // The recorder's input monitor.
  virtual bool InputMonitorShown() { return false; }
  virtual void ShowInputMonitor(bool show) { (void)show; }
  // The recorder's Step Time Recording Keyboard window made and shown, or closed.
  virtual void ShowStepKeypad(bool show) { (void)show; }
  // A step-entry key (Qt key and modifiers) shown pressed or released in that window.
  virtual void StepKeypadKey(int key, int modifiers, bool down) { (void)key, (void)modifiers, (void)down; }
};
PlaybackTransportShell& TransportShell();
PlaybackTransportShell* SetPlaybackTransportShell(PlaybackTransportShell* shell);

// The window that receives the timer library's reports and routes them to the current MIDI
// document (engine_notify_routing.h).
QObject* PlaybackReportWindow();

// ---- Operations on a score's partner (store first, header second; 0 or nothing without one) ----
int SetScoreFollowWindow(ScoreStore* store, ScoreHeader* header, QObject* window);
void CountDownScoreFollow(ScoreStore* store, ScoreHeader* header);
// Plays from `start` (INT_MAX: the partner's own position) or pauses; with `refresh` a partner out of
// step with the score renders it again first.
int PlayPauseScoreMidi(ScoreStore* store, ScoreHeader* header, int32_t start, bool refresh = true);
int StopScoreMidi(ScoreStore* store, ScoreHeader* header);
int RewindScoreMidi(ScoreStore* store, ScoreHeader* header);
int IsScoreMidiBusy(ScoreStore* store, ScoreHeader* header);
int IsScoreMidiIdle(ScoreStore* store, ScoreHeader* header);
int CanPlayPauseScoreMidi(ScoreStore* store, ScoreHeader* header);
int CanStopScoreMidi(ScoreStore* store, ScoreHeader* header);
int SetScoreMidiLoop(ScoreStore* store, ScoreHeader* header, int loop);
int GetScoreMidiLoop(ScoreStore* store, ScoreHeader* header);
// Measures counted from 1; a first of 1 or less leaves the start open, a last below the first the end.
int SetScorePlayRange(ScoreStore* store, ScoreHeader* header, int first, int last);
int ShowScorePlaybackConsole(ScoreStore* store, ScoreHeader* header, int alternate);
int CanShowScorePlaybackConsole(ScoreStore* store, ScoreHeader* header, int alternate);
int ShowScoreMidiDevices(ScoreStore* store, ScoreHeader* header);
int CanShowScoreMidiDevices(ScoreStore* store, ScoreHeader* header);
void ShowScoreInstrumentSettings(ScoreStore* store, ScoreHeader* header);
void RefreshScoreMidiView(ScoreStore* store, ScoreHeader* header, int refreshMidiCommand);
int SetScoreMidiOption(ScoreStore* store, ScoreHeader* header, int value);
int OpenScoreMidiWindow(ScoreStore* store, ScoreHeader* header, int kind, int track);
// Port volumes (32 slots, slot n for output port n; only enabled ports are sent) and the transposition.
void SendScorePortSettings(ScoreStore* store, ScoreHeader* header, const uint8_t* volumes, int transposition);
void ToggleScoreVirtualDrumKit(ScoreStore* store, ScoreHeader* header, int on);
void EditScoreVirtualDrumKit(ScoreStore* store, ScoreHeader* header);
void CanToggleScoreVirtualDrumKit(ScoreStore* store, ScoreHeader* header, int* enabled, int* checked);
// The partner's opening tempo from a tempo in quarter notes per minute (the sign is ignored); 0
// for tempo 0 or without a partner.
int SetScoreMidiTempo(ScoreStore* store, ScoreHeader* header, int tempo);
// Finds or makes the partner and rebuilds its measure map, tempo and repeat marks from its events.
int RefreshScoreMidiMaps(ScoreStore* store, ScoreHeader* header);

// ---- Operations on the current MIDI document ----
// Sends a short message to the output devices; also called on the MIDI input thread for thru.
void SendMidiShortMessage(uint32_t message);
void SetForcedMidiChannel(int port, int channel);
ScoreHeader* GetCurrentMidScore();
int GetFirstOutputDeviceBit(uint32_t* bit);
int StartPreviewNote(int channel, int key, int velocity);
int StopPreviewNote(int channel, int key);
int IsMidiBusy();
int SuspendMidiPlayback();
int ResumeMidiPlayback();
void ToggleStepTimeRecord();
// The thru values the input thread reads: the document's output mask and forced channel, kept by
// the current document; read by the input thread without touching a document.
void PublishThruState(const MidiDocBase* doc);

// ---- Services ----
// The enabled MIDI outputs (at least one: port 0 stands when none is).
int GetEnabledOutputCount();
// Device port of the n-th enabled output, the last one for an ordinal beyond them; an ordinal of 32
// or more (no output) comes back as it is.
int GetEnabledOutputPort(int ordinal);
// Ordinal of a port among the enabled outputs; a port not enabled counts as the enabled one below
// it (the first when none is below); a port of 32 or more comes back as it is.
int GetEnabledOutputOrdinal(int port);
void ChannelWalkBegin(int* port, int* channel, int* step);
// One step over the channels 0-15 of the enabled ports, skipping the drum channel (index 9).
void ChannelWalkStep(int* port, int* channel, int* step);

namespace playback_testing {
// The cached output mask of SendMidiShortMessage is read again from the profile.
void ForgetCachedOutputMask();
}  // namespace playback_testing
