// What the player and the recorder ask of the MIDI document, its views and consoles and the
// program's settings. The null host stands until the document and view classes install theirs: it
// keeps no views or consoles and sends thru to every enabled output.
#pragma once

#include <QObject>
#include <QString>
#include <cstdint>

class CMidView;

class MidiEngineHost {
 public:
  virtual ~MidiEngineHost() = default;

  // Playback console and transport bar (sender none).
  virtual void NotifyConsoles(int /*code*/, uint32_t /*value*/) {}
  // The console, when open, shows the tempo again and its track rows send their settings.
  virtual void RefreshConsoleTempo() {}
  // Program, volume and pan in effect at the tick sent to the outputs.
  virtual void SendChannelStatesAt(int32_t /*tick*/) {}
  // Channel states and tempo of the position after playing stopped (0 when none).
  virtual void ResyncAfterPlay(int32_t /*tick*/) {}
  // The position display moved (INT_MAX: no position).
  virtual void ShowPosition(int32_t /*tick*/) {}
  // The linked score's following window, none when unlinked.
  virtual QObject* ScoreFollowWindow() { return nullptr; }
  // Solo view: the single track it shows, 127 when there is none.
  virtual int SoloViewTrack() { return 127; }
  // Count-in measures of the metronome settings (0-255).
  virtual int CountInMeasures() { return 0; }
  // The document's record mode; clearing it is the end of a recording.
  virtual bool RecordMode() { return false; }
  virtual void ClearRecordMode() {}
  // Engine reports 0x50A-0x510 (the document's handlers).
  virtual void OnEngineReport(uint32_t /*msg*/, uintptr_t /*wParam*/, intptr_t /*lParam*/) {}

  // Recording.
  // The active piano roll of the current document, none otherwise.
  virtual CMidView* ActivePianoRoll() { return nullptr; }
  // The view's shown track (127 none), whether it shows all tracks and its display channel from 1.
  virtual int ViewTrack(CMidView* /*view*/) { return 127; }
  virtual bool ViewShowsAllTracks(CMidView* /*view*/) { return false; }
  virtual int ViewDisplayChannel(CMidView* /*view*/) { return 0; }
  virtual bool IsViewWindow(CMidView* /*view*/) { return false; }
  // Drawing during a take: set up the view, draw one recorded event, move the view's cursor.
  virtual void BeginTakeDrawing(CMidView* /*view*/) {}
  virtual void EndTakeDrawing(CMidView* /*view*/) {}
  virtual void DrawRecordedEvent(CMidView* /*view*/, class CMidiEvent* /*event*/) {}
  virtual void MoveViewCursor(CMidView* /*view*/, int32_t /*tick*/) {}
  // The current document's virtual drum kit: on, switched off (at the end of a take), and a key
  // (Qt key and modifiers, auto-repeat) pressed or released while it is on.
  virtual bool DrumKitActive() { return false; }
  virtual void StopDrumKit() {}
  virtual void DrumKitKey(int /*key*/, int /*modifiers*/, bool /*autoRepeat*/, bool /*down*/) {}
  // The document starts the player for a take (view, stay paused, recording); by default the
  // player plays from the document position.
  virtual bool PlayFrom(CMidView* /*view*/, bool /*stayPaused*/, bool /*recording*/) { return false; }
  // The step-time monitor window, and a step-entry key (Qt key and modifiers) pressed or released.
  virtual void ShowStepMonitor(bool /*show*/) {}
  virtual void StepMonitorKey(int /*key*/, int /*modifiers*/, bool /*down*/) {}
  // MIDI thru of the program's inputs: by default every enabled output.
  virtual void SendMidiShortMessage(uint32_t message);
  // Wait cursor around the end of a take.
  virtual void WaitCursor(bool /*on*/) {}
  // An input port that could not be opened, in the program's message box (no caption, stop icon).
  virtual void ShowInputError(const QString& /*text*/) {}
};

MidiEngineHost& TheMidiEngineHost();
MidiEngineHost* SetMidiEngineHost(MidiEngineHost* host);
