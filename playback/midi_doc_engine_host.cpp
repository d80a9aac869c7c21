/*
 * Passes the engine's calls on to the current MIDI document or to the transport shell and keeps no
 * state of its own. The document is looked up again in each call that needs it, so a change of
 * current document takes effect at the next call. Without one, requests to it do nothing and
 * questions about it yield null, false or track 127. A view pointer can outlast its window, so the
 * shell is asked whether it still names one before the document draws in it or moves its cursor.
 */
#include "playback/midi_doc_engine_host.h"

#include <algorithm>

#include "midi/engine/midi_player.h"
#include "midi/engine/midi_recorder.h"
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
  // The states are applied with force on and without taking over transpositions.
  if (MidiDocBase* doc = CurrentMidiDocBase()) doc->ApplyChannelStatesAt(tick, true, false);
}

void MidiDocEngineHost::ResyncAfterPlay(int32_t tick) {
  if (MidiDocBase* doc = CurrentMidiDocBase()) doc->ApplyChannelStatesAtPosition(tick);
}

void MidiDocEngineHost::ShowPosition(int32_t tick) {
  MidiDocBase* doc = CurrentMidiDocBase();
  if (!doc) return;
  // A solo view still open shows the position alone; else the views move their position line or
  // ball to the tick (INT_MAX: none).
  CMidView* solo = doc->player().soloView;
  // The pointer being set is not enough, as the view may have been closed since; a stale one falls
  // through to the hint for all views.
  if (solo && TransportShell().DescribeView(solo).window) {
    doc->ShowViewPosition(solo, tick);
  } else {
    CMidiUpdateHint position;
    position.track = tick;
    doc->NotifyViews(nullptr, kHintPosition, &position);
  }
  // The consoles are told in both cases, after the views.
  doc->NotifyConsoles(kConsolePosition, 0);
}

int MidiDocEngineHost::SoloViewTrack() {
  MidiDocBase* doc = CurrentMidiDocBase();
  CMidView* view = doc ? doc->player().soloView : nullptr;
  if (!view) return 127;
  const PlaybackTransportShell::ViewFacts facts = TransportShell().DescribeView(view);
  // 127 also answers for a solo view that shows all tracks, since it has no single one to name.
  return facts.window && !facts.allTracks ? facts.track : 127;
}

int MidiDocEngineHost::CountInMeasures() {
  // Step entry does not follow the clock: input "during" a count-in would never end it.
  MidiDocBase* doc = CurrentMidiDocBase();
  if (doc && doc->recorder().step_mode()) return 0;
  // The result stays within 0 to 255: a lead-in of 300 counts as 255 and a negative one as 0.
  return std::clamp(TheMetronomeSettings().leadIn, 0, 255);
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

// The meaning of the two parameters depends on the message. lParam is a time for the current-time,
// program, volume and pan reports, but the value of a meta event, and it is unused for an event
// channel. Other messages are ignored.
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

// The leading :: selects the global function; without it the name would find this method, which
// would call itself without end.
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
  // The shell also reports a track through this variable; it is required by the call and not used
  // here.
  int track = 127;
  return doc ? TransportShell().ActivePianoRoll(*doc, &track) : nullptr;
}

int MidiDocEngineHost::ViewTrack(CMidView* view) { return TransportShell().DescribeView(view).track; }
bool MidiDocEngineHost::ViewShowsAllTracks(CMidView* view) { return TransportShell().DescribeView(view).allTracks; }
int MidiDocEngineHost::ViewDisplayChannel(CMidView* view) { return TransportShell().DescribeView(view).channel; }
// The null test comes first, so the shell is not asked about a null view; the three queries above
// pass their pointer on unchecked.
bool MidiDocEngineHost::IsViewWindow(CMidView* view) { return view && TransportShell().DescribeView(view).window; }

void MidiDocEngineHost::BeginTakeDrawing(CMidView* view) {
  // The document is bound in the condition, so it is the same one that is tested and called.
  if (MidiDocBase* doc = CurrentMidiDocBase(); doc && IsViewWindow(view)) doc->BeginTakeDrawing(view);
}

void MidiDocEngineHost::EndTakeDrawing(CMidView* view) {
  // Also for a view closed during the take: the document lets go of what it set up.
  if (MidiDocBase* doc = CurrentMidiDocBase(); doc && view) doc->EndTakeDrawing(view);
}

void MidiDocEngineHost::DrawRecordedEvent(CMidView* view, CMidiEvent* event) {
  if (MidiDocBase* doc = CurrentMidiDocBase(); doc && event && IsViewWindow(view)) doc->DrawRecordedEvent(view, event);
}

void MidiDocEngineHost::MoveViewCursor(CMidView* view, int32_t tick) {
  if (MidiDocBase* doc = CurrentMidiDocBase(); doc && IsViewWindow(view)) doc->ShowViewPosition(view, tick);
}

bool MidiDocEngineHost::PlayFrom(CMidView* view, bool stayPaused, bool recording) {
  MidiDocBase* doc = CurrentMidiDocBase();
  if (!doc) return false;
  // The call asks for no refresh. The true below says that a document received the request, not
  // that playing has begun.
  doc->PlayFrom(view, stayPaused, recording, false);
  return true;
}

void MidiDocEngineHost::WaitCursor(bool on) {
  if (MidiDocBase* doc = CurrentMidiDocBase()) doc->ShowWaitCursor(on);
}
