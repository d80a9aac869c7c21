#include "app/playback_transport_service.h"

#include <QWidget>
#include <climits>

#include "app/common/message_box.h"
#include "app/notation_app.h"
#include "app/startup_services.h"
#include "midi/engine/midi_player.h"
#include "midi/engine/midi_recorder.h"
#include "midi/widgets/midi_settings_dlgs.h"
#include "platform/docview/main_frame_base.h"
#include "playback/midi_doc_base.h"
#include "playback/score_transport.h"
#include "score/document/emf_doc.h"
#include "score/model/score_store.h"

namespace {

constexpr unsigned kTransportCaption = 57344;
constexpr unsigned kTransportRefreshQuestion = 73;
constexpr unsigned kTransportSaveAsMidi = 25920;
constexpr unsigned kTransportRefresh = 25921;
constexpr unsigned kTransportKeepMidi = 25922;
constexpr unsigned kTransportConsoleBar = 1170;

QWidget* MainWindowWidget() {
  return theApp ? theApp->MainWindow() : nullptr;
}

class ProgramTransportShellImpl final : public PlaybackTransportShell {
 public:
  int AskRefreshFromScore(bool refreshMidiCommand) override {
    // The Refresh MIDI command proposes the refresh; playing proposes saving first.
    const int defaultButton = refreshMidiCommand ? 2 : 1;
    const int answer =
        ShowMessageBoxChoice(kTransportCaption, kTransportRefreshQuestion, kTransportSaveAsMidi, kTransportRefresh, kTransportKeepMidi, defaultButton, 7);
    if (answer == IDYES) return kSaveAsMidi;
    if (answer == IDNO) return kRefresh;
    return kKeepMidi;
  }
  bool SaveMidiAs(MidiDocBase& doc) override {
    auto* document = dynamic_cast<Document*>(&doc);
    return document && document->DoSave(QString(), true);
  }
  void ShowConsoles(MidiDocBase& doc) override {
    MainFrameBase* frame = theApp ? theApp->MainWindow() : nullptr;
    if (QWidget* console = frame ? frame->GetControlBar(kTransportConsoleBar) : nullptr)
      console->setVisible(doc.consoleShown || doc.miniConsoleShown);
  }
  void RunMidiDevices(MidiDocBase&) override { RunMidiDevicesDialog(MainWindowWidget()); }
  void RunInstrumentSettings(MidiDocBase& doc, int track, int channel) override {
    RunInstrumentSettingsDialog(doc, track, channel, MainWindowWidget());
  }
  void PostPlayScore(ScoreStore* store) override {
    for (CEMFDoc* score : OpenScoreDocuments())
      if (score->GetStore() == store) {
        PlayPauseScoreMidi(store, StoreGetCurrentHeader(score->GetStore()), INT_MAX);
        return;
      }
  }
};

class ProgramCurrentMidiImpl final : public CurrentMidiDocService {
 public:
  bool HasCurrentMidDoc() override { return CurrentMidiDocBase() != nullptr; }
  void Rewind() override {
    if (MidiDocBase* doc = CurrentMidiDocBase()) doc->Rewind();
  }
  void PlayPause() override { PlayPauseActiveDocument(); }
  bool SuspendMidiPlayback() override { return ::SuspendMidiPlayback() != 0; }
  void ResumeMidiPlayback() override { ::ResumeMidiPlayback(); }
};

CEMFDoc* ActiveScoreDocument() {
  return theApp ? dynamic_cast<CEMFDoc*>(theApp->GetActiveDocument()) : nullptr;
}

}  // namespace

PlaybackTransportShell& ProgramTransportShell() {
  static ProgramTransportShellImpl shell;
  return shell;
}

CurrentMidiDocService& ProgramCurrentMidiDoc() {
  static ProgramCurrentMidiImpl service;
  return service;
}

void PlayPauseActiveDocument() {
  if (CEMFDoc* score = ActiveScoreDocument()) {
    PlayPauseScoreMidi(score->GetStore(), StoreGetCurrentHeader(score->GetStore()), INT_MAX);
    return;
  }
  if (MidiDocBase* doc = CurrentMidiDocBase()) doc->PlayPause(false);
}

bool RefreshActiveScoreMidi() {
  CEMFDoc* score = ActiveScoreDocument();
  if (!score) return false;
  RefreshScoreMidiView(score->GetStore(), StoreGetCurrentHeader(score->GetStore()), 1);
  return true;
}
