// The MIDI document as the score bridge sees it: the song's data with its player and recorder, and
// the steps of its life that need no window. The MIDI views derive their document from it and add
// the framework's document and windows; without them the document is windowless, so tools and
// tests render and play a score without widgets.
#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <memory>

#include "midi/model/midi_document_core.h"

class CMidiEvent;
class CMidiPlayer;
class CMidiTrack;
class CMidiRecorder;
class CVirtualDrumKit;
class CMidView;
class QObject;
class View;

class MidiDocBase : public MidiDocumentCore {
 public:
  // The player and the recorder report to the main window (none in a windowless program).
  explicit MidiDocBase(QObject* mainWindow = nullptr);
  ~MidiDocBase() override;
  MidiDocBase(const MidiDocBase&) = delete;
  MidiDocBase& operator=(const MidiDocBase&) = delete;

  CMidiPlayer& player() { return *player_; }
  CMidiRecorder& recorder() { return *recorder_; }
  // The keyboard's drum kit of the document; keys go into the document's recording when the
  // Virtual Drum Kit command switched it on.
  CVirtualDrumKit& drumKit() const { return *drumKit_; }

  // Names and the framework's flags; a windowless document keeps the names itself.
  virtual QString PathName() const { return path_; }
  virtual QString Title() const { return title_; }
  virtual void SetPathName(const QString& path, bool addToRecent);
  virtual void SetTitle(const QString& title) { title_ = title; }
  virtual void SetAutoDelete(bool on) { autoDelete_ = on; }
  bool autoDelete() const { return autoDelete_; }
  virtual void UpdateFrameTitles() {}
  virtual void HideFrames() {}
  virtual void ShowFrames() {}
  // The framework's save question before a conversion; false when the user cancelled it. A
  // windowless document has nobody to ask.
  virtual bool SaveModifiedForConversion() { return true; }
  // Closes the frames of the document's views when each may close; 1 when all closed.
  virtual int CloseViewFrames() { return 1; }
  // The automatic drum track dialog over the song's drum pattern; 0 when it did nothing.
  virtual int RunDrumPatternDialog(View* view) { (void)view; return 0; }
  // Opens the document's windows; 1 when done (a windowless document has none to open).
  virtual int SetupDocumentViews(const QString& path, bool overview, bool perTrack, bool consoles);
  // A take drawn in the piano roll it records into: the drawing set up before its first event and
  // taken down after the merge, each recorded event drawn at once. A windowless document has no
  // view to draw in.
  virtual void BeginTakeDrawing(CMidView* view) { (void)view; }
  virtual void EndTakeDrawing(CMidView* view) { (void)view; }
  virtual void DrawRecordedEvent(CMidView* view, CMidiEvent* event) { (void)view, (void)event; }
  // One view's position line (or step cursor) at the tick, INT_MAX: none.
  virtual void ShowViewPosition(CMidView* view, int32_t tick) { (void)view, (void)tick; }
  // The wait cursor while a take is merged.
  virtual void ShowWaitCursor(bool on) { (void)on; }

  bool IsLinked() const { return scoreLink.store != nullptr; }
  // Engine reset and default channel states, keeping the programs and, for a linked document when
  // asked, the transpositions; no solo.
  void ResetChannelStates(bool keepTranspositions);
  // Empties the song: stops playing when no other document is open, default channel states.
  void DeleteMidiContents(bool lastDocument);
  // An empty new song; 0 when it cannot be set up.
  int SetupNewDocument(bool overview, bool perTrack, bool consoles);
  // Loads a Standard MIDI File; 0 (after the loader's message) leaves an empty document.
  // `message` receives the reader's error, or on success its warning (a damaged track was cut short).
  int OpenMidiFile(const QString& path, bool overview, bool perTrack, bool consoles, std::string* message = nullptr);
  void UpdateUsedAreaEnd();
  void ExtendUsedAreaEnd();
  // Title and path of the linked score with the extension ".mid".
  void TakeNameFromScore(const QString& scorePath, const QString& scoreTitle);
  // The name set of port x 16 + channel: its instrument set's drum or melodic set.
  uint32_t GetChannelNameSet(int channel) const;

  // Transport and engine reports (midi_doc_transport.cpp).
  bool IsPlaying() const;
  bool IsRecording() const;
  // Neither playing nor recording unpaused, and record mode can start.
  bool IsTransportIdle() const;
  bool CanPlayPause() const;
  // Playback or recording started, paused or not.
  bool IsBusy() const;
  void PlayPause(bool refresh);
  void PlayPauseFromView(CMidView* view, bool refresh);
  void PlayFromView(CMidView* view);
  // Starts the player on the song (`recording`: prepared for a take, the count-in counted).
  void PlayFrom(CMidView* view, bool paused, bool recording, bool refresh);
  void PauseOrStop();
  void Stop();
  void StopPlayback();
  void Rewind();
  bool GetLoop() const;
  void ToggleLoop();
  void ToggleSolo();
  // The realtime options of record mode; each Can* is when its command is enabled.
  // An input device is enabled and neither playback nor recording runs unpaused.
  bool CanRecord() const;
  // Enters or leaves record mode (entering opens a piano roll of the track first; the active piano
  // roll then records on the track's recording channel).
  void ToggleRecord(int track);
  // Asks the program of the track's channel (1-16) at tick 0 and puts it in the track, the engine
  // and the channel state.
  void AskRecordProgram(CMidView* view, int track, int channel);
  void ToggleMetronome();
  bool CanToggleMetronome() const;
  void ToggleExternalTimer();
  bool CanToggleExternalTimer() const;
  void ToggleSynchroStart();
  bool CanToggleSynchroStart() const;
  // The virtual drum kit on (recording its keys) or off, and record mode with it; the console is
  // shown while the kit is on.
  void ToggleVirtualDrumKit();
  // Command 32922: a linked document lets its score play; 1 when handled here.
  void OnPlayScore();
  void OnOptionsShuttleOn();
  // Renders the linked score again, asking first when the song was edited; 0 when it did not.
  int RefreshFromScore(bool ask, bool refreshMidiCommand);
  void OnPlaybackRefreshMIDI();
  int32_t OnEnginePeriod(int keepArmed, int32_t time);
  void OnEngineTime(int32_t time);
  void OnEngineMetaEvent(uint32_t kind, uint32_t value);
  void OnEngineProgram(uint32_t packed, int32_t time);
  void OnEngineVolume(uint32_t packed, int32_t time);
  void OnEnginePan(uint32_t packed, int32_t time);
  void OnEngineEventChannel(uint32_t value);
  bool CountUpScoreFollow();
  bool CountDownScoreFollow();
  bool FollowPlayedEvent(uint32_t wParam, int32_t lParam) override;  // score_following.cpp
  void ApplyChannelStatesAt(int32_t time, bool force, bool takeTranspositions);
  // INT_MAX: the engine position.
  void ApplyChannelStatesAtPosition(int32_t time);
  void SoloChannel(int channel);
  void UnmuteAllChannels();
  void UpdateSoloChannel();
  int CountTracksUsingChannel(int channel) const;
  // Port x 16, or 255 for the lowest enabled port.
  void AssignTrackOutputPort(int track, int port);
  void AssignOutputPort();
  // The part's transposition in the linked score, 0 when none.
  int GetPartTransposition(int part) const;

  int32_t recordMode = 0;
  int32_t consoleShown = 0;
  int32_t miniConsoleShown = 0;
  int32_t shuttleOn = 0;
  int32_t synchronize = 0;
  int32_t noteLinking = 0;
  int32_t closing = 0;
  int32_t lastFollowedPosition = 0;
  // The rendered song holds notes whose velocity a percentage scales (accents): the rendering
  // registers them here, clearing the song's tracks forgets them.
  bool velocityPercentages = false;
  // Score notes the rendering found by key and ordinal (output_events.cpp): renders ask for the
  // same few again and again, so answers are kept here and checked before use.
  struct FoundScoreNote {
    const CMidiTrack* track = nullptr;
    int32_t key = 0;
    ListPos position = 0;
  };
  std::array<FoundScoreNote, 1024> foundScoreNotes{};

 private:
  std::unique_ptr<CMidiPlayer> player_;
  std::unique_ptr<CMidiRecorder> recorder_;
  std::unique_ptr<CVirtualDrumKit> drumKit_;
  QString path_;
  QString title_;
  bool autoDelete_ = true;
};

// The MIDI document that the program acts on, when it is one of these.
MidiDocBase* CurrentMidiDocBase();
// The program-wide default of the note-linking option of new documents.
int& NoteLinkingDefault();
