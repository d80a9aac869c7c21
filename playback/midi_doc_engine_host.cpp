#include "playback/midi_doc_engine_host.h"

#include "midi/engine/virtual_drum_kit.h"
#include "platform/timer_library.h"
#include "playback/midi_doc_base.h"
#include "playback/score_transport.h"

namespace {
constexpr int kHintPosition = 6;
}  // namespace

void MidiDocEngineHost::NotifyConsoles(int code, uint32_t value) {
  if (MidiDocBase* doc = CurrentMidiDocBase()) doc->NotifyConsoles(code, value);
}

void MidiDocEngineHost::RefreshConsoleTempo() {
  if (MidiDocBase* doc = CurrentMidiDocBase()) doc->NotifyConsoles(kConsoleRefreshTempo, 0);
}

void MidiDocEngineHost::SendChannelStatesAt(int32_t tick) {
  if (MidiDocBase* doc = CurrentMidiDocBase()) doc->ApplyChannelStatesAt(tick, true, false);
}

void MidiDocEngineHost::ResyncAfterPlay(int32_t tick) {
  if (MidiDocBase* doc = CurrentMidiDocBase()) doc->ApplyChannelStatesAtPosition(tick);
}

void MidiDocEngineHost::ShowPosition(int32_t tick) {
  MidiDocBase* doc = CurrentMidiDocBase();
  if (!doc) return;
  // The views move their position line or ball to the tick (INT_MAX: none).
  CMidiUpdateHint position;
  position.track = tick;
  doc->NotifyViews(nullptr, kHintPosition, &position);
  doc->NotifyConsoles(kConsolePosition, 0);
}

QObject* MidiDocEngineHost::ScoreFollowWindow() {
  MidiDocBase* doc = CurrentMidiDocBase();
  return doc && doc->IsLinked() ? doc->scoreLink.followWindow.data() : nullptr;
}

bool MidiDocEngineHost::RecordMode() {
  MidiDocBase* doc = CurrentMidiDocBase();
  return doc && doc->recordMode;
}

void MidiDocEngineHost::ClearRecordMode() {
  if (MidiDocBase* doc = CurrentMidiDocBase()) doc->recordMode = 0;
}

void MidiDocEngineHost::OnEngineReport(uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  MidiDocBase* doc = CurrentMidiDocBase();
  if (!doc) return;
  const int32_t time = static_cast<int32_t>(lParam);
  switch (msg) {
    case WM_CURRENTTIME: doc->OnEngineTime(time); break;
    case WM_METAEVENT: doc->OnEngineMetaEvent(static_cast<uint32_t>(wParam), static_cast<uint32_t>(lParam)); break;
    case WM_PROGRAMCHANGE: doc->OnEngineProgram(static_cast<uint32_t>(wParam), time); break;
    case WM_VOLUMECHANGE: doc->OnEngineVolume(static_cast<uint32_t>(wParam), time); break;
    case WM_PANCHANGE: doc->OnEnginePan(static_cast<uint32_t>(wParam), time); break;
    case WM_SETEVENTCHANNEL: doc->OnEngineEventChannel(static_cast<uint32_t>(wParam)); break;
    default: break;
  }
}

void MidiDocEngineHost::SendMidiShortMessage(uint32_t message) { ::SendMidiShortMessage(message); }
void MidiDocEngineHost::ShowStepMonitor(bool show) { TransportShell().ShowStepKeypad(show); }

void MidiDocEngineHost::StepMonitorKey(int key, int modifiers, bool down) {
  TransportShell().StepKeypadKey(key, modifiers, down);
}

bool MidiDocEngineHost::DrumKitActive() {
  MidiDocBase* doc = CurrentMidiDocBase();
  return doc && doc->drumKit().IsOn();
}

void MidiDocEngineHost::StopDrumKit() {
  if (MidiDocBase* doc = CurrentMidiDocBase()) doc->drumKit().Disable();
}

void MidiDocEngineHost::DrumKitKey(int key, int modifiers, bool autoRepeat, bool down) {
  if (MidiDocBase* doc = CurrentMidiDocBase()) doc->drumKit().PreTranslateKey(key, modifiers, autoRepeat, down);
}

CMidView* MidiDocEngineHost::ActivePianoRoll() {
  MidiDocBase* doc = CurrentMidiDocBase();
  int track = 127;
  return doc ? TransportShell().ActivePianoRoll(*doc, &track) : nullptr;
}

int MidiDocEngineHost::ViewTrack(CMidView* view) { return TransportShell().DescribeView(view).track; }
bool MidiDocEngineHost::ViewShowsAllTracks(CMidView* view) { return TransportShell().DescribeView(view).allTracks; }
int MidiDocEngineHost::ViewDisplayChannel(CMidView* view) { return TransportShell().DescribeView(view).channel; }
bool MidiDocEngineHost::IsViewWindow(CMidView* view) { return view && TransportShell().DescribeView(view).window; }
