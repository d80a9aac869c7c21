#include "playback/midi_doc_engine_host.h"

#include <climits>

#include "midi/engine/engine_host.h"
#include "platform/timer_library.h"
#include "shell/message_box.h"
#include "playback/midi_doc_base.h"
#include "playback/score_transport.h"

namespace {

constexpr int kHintPosition = 6;

class MidiDocEngineHost final : public MidiEngineHost {
 public:
  void ShowInputError(const QString& text) override { ShowMessageBoxCaption(0, text, 0, MB_ICONSTOP, nullptr); }
  void NotifyConsoles(int code, uint32_t value) override {
    if (MidiDocBase* doc = CurrentMidiDocBase()) doc->NotifyConsoles(code, value);
  }
  void RefreshConsoleTempo() override {
    if (MidiDocBase* doc = CurrentMidiDocBase()) doc->NotifyConsoles(kConsoleRefreshTempo, 0);
  }
  void SendChannelStatesAt(int32_t tick) override {
    if (MidiDocBase* doc = CurrentMidiDocBase()) doc->ApplyChannelStatesAt(tick, true, false);
  }
  void ResyncAfterPlay(int32_t tick) override {
    if (MidiDocBase* doc = CurrentMidiDocBase()) doc->ApplyChannelStatesAtPosition(tick);
  }
  void ShowPosition(int32_t tick) override {
    MidiDocBase* doc = CurrentMidiDocBase();
    if (!doc) return;
    (void)tick;  // the document's engine position already holds it
    doc->NotifyViews(nullptr, kHintPosition, nullptr);
    doc->NotifyConsoles(kConsolePosition, 0);
  }
  QObject* ScoreFollowWindow() override {
    MidiDocBase* doc = CurrentMidiDocBase();
    return doc && doc->IsLinked() ? doc->scoreLink.followWindow.data() : nullptr;
  }
  bool RecordMode() override {
    MidiDocBase* doc = CurrentMidiDocBase();
    return doc && doc->recordMode;
  }
  void ClearRecordMode() override {
    if (MidiDocBase* doc = CurrentMidiDocBase()) doc->recordMode = 0;
  }
  void OnEngineReport(uint32_t msg, uintptr_t wParam, intptr_t lParam) override {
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
  void SendMidiShortMessage(uint32_t message) override { ::SendMidiShortMessage(message); }
  void ShowStepMonitor(bool show) override { TransportShell().ShowStepKeypad(show); }
  void StepMonitorKey(int key, int modifiers, bool down) override { TransportShell().StepKeypadKey(key, modifiers, down); }
  // The recorder's questions about views go to the program's windows.
  CMidView* ActivePianoRoll() override {
    MidiDocBase* doc = CurrentMidiDocBase();
    int track = 127;
    return doc ? TransportShell().ActivePianoRoll(*doc, &track) : nullptr;
  }
  int ViewTrack(CMidView* view) override { return TransportShell().DescribeView(view).track; }
  bool ViewShowsAllTracks(CMidView* view) override { return TransportShell().DescribeView(view).allTracks; }
  int ViewDisplayChannel(CMidView* view) override { return TransportShell().DescribeView(view).channel; }
  bool IsViewWindow(CMidView* view) override { return view && TransportShell().DescribeView(view).window; }
};

}  // namespace

MidiEngineHost& PlaybackEngineHost() {
  static MidiDocEngineHost host;
  return host;
}
