// The engine host of the MIDI documents: the player's and recorder's questions answered by the
// current MIDI document, its reports passed to the document's handlers, thru through the
// current document's outputs and forced channel. The program's host (PlaybackEngineHost in
// playback/links) adds the message box of input errors, which this one drops.
#pragma once

#include "midi/engine/engine_host.h"

class MidiDocEngineHost : public MidiEngineHost {
 public:
  void NotifyConsoles(int code, uint32_t value) override;
  void RefreshConsoleTempo() override;
  void SendChannelStatesAt(int32_t tick) override;
  void ResyncAfterPlay(int32_t tick) override;
  void ShowPosition(int32_t tick) override;
  QObject* ScoreFollowWindow() override;
  // The single track of the player's solo view, 127 when it has none (or is no longer a window).
  int SoloViewTrack() override;
  // The metronome's lead-in (0 while a synchronised start is chosen, and for step-time entry).
  int CountInMeasures() override;
  bool RecordMode() override;
  void ClearRecordMode() override;
  void OnEngineReport(uint32_t msg, uintptr_t wParam, intptr_t lParam) override;
  void SendMidiShortMessage(uint32_t message) override;
  void ShowStepMonitor(bool show) override;
  void StepMonitorKey(int key, int modifiers, bool down) override;
  bool DrumKitActive() override;
  void StopDrumKit() override;
  void DrumKitKey(int key, int modifiers, bool autoRepeat, bool down) override;
  // The recorder's questions about views go to the program's windows.
  CMidView* ActivePianoRoll() override;
  int ViewTrack(CMidView* view) override;
  bool ViewShowsAllTracks(CMidView* view) override;
  int ViewDisplayChannel(CMidView* view) override;
  bool IsViewWindow(CMidView* view) override;
  // A take's drawing, cursor and start go to the current document.
  void BeginTakeDrawing(CMidView* view) override;
  void EndTakeDrawing(CMidView* view) override;
  void DrawRecordedEvent(CMidView* view, CMidiEvent* event) override;
  void MoveViewCursor(CMidView* view, int32_t tick) override;
  bool PlayFrom(CMidView* view, bool stayPaused, bool recording) override;
  void WaitCursor(bool on) override;
};
