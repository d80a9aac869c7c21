/*
 * Links the score transport and the MIDI side to the program's windows through two service
 * objects, each built on first use. The transport shell asks the questions, opens dialogs,
 * consoles and MIDI views, and owns the step keypad. The other service passes keys and play
 * commands to whichever MIDI document is current at the moment of the call, and does nothing when
 * there is none. Step entry needs both: the recorder's view counts only after the shell has found
 * it among the current document's windows. The free functions at the end try the active score
 * first.
 */
#include "app/playback_transport_service.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <climits>

#include "shell/message_box.h"
#include "app/notation_app.h"
#include "app/startup_services.h"
#include "app/step_keypad.h"
#include "midi/engine/midi_player.h"
#include "midi/engine/midi_recorder.h"
#include "midi_views/mid_doc.h"
#include "midi_views/mid_doc_commands.h"
#include "midi_views/mid_view.h"
#include "midi_views/playback_console.h"
#include "midi/engine/virtual_drum_kit.h"
#include "midi_views/widgets/drum_kit_definition_dlg.h"
#include "midi_views/widgets/midi_settings_dlgs.h"
#include "platform/docview/command_target.h"
#include "platform/docview/main_frame_base.h"
#include "platform/docview/view.h"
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
constexpr unsigned kPlayScoreCommand = 32922;

QWidget* MainWindowWidget() {
  return theApp ? theApp->MainWindow() : nullptr;
}

// Beside the lower right corner of the main window's client area, inside the screen's work area.
void PlaceAtLowerRight(QWidget* window) {
  // The size must be settled first, since the position is worked out from the window's width and
  // height.
  window->adjustSize();
  QWidget* main = MainWindowWidget();
  QRect area = main ? QRect(main->mapToGlobal(QPoint(0, 0)), main->size()) : QRect();
  QScreen* screen = main ? main->screen() : QGuiApplication::primaryScreen();
  const QRect work = screen ? screen->availableGeometry() : QRect();
  if (area.isEmpty()) area = work;
  QPoint at = area.bottomRight() - QPoint(window->width(), window->height());
  if (!work.isEmpty()) {
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp
    // requires. With a work area from 0 to 1919, a window 300 wide may start at 1619 at the
    // furthest; one 2000 wide would give -81, so the bound becomes 0 and the window starts at the
    // left edge.
    at.setX(std::clamp(at.x(), work.left(), std::max(work.left(), work.right() - window->width())));
    at.setY(std::clamp(at.y(), work.top(), std::max(work.top(), work.bottom() - window->height())));
  }
  window->move(at);
}

class ProgramTransportShellImpl final : public PlaybackTransportShell {
 public:
  int AskRefreshFromScore(bool refreshMidiCommand) override {
    // The Refresh MIDI command proposes the refresh; playing proposes saving first.
    const int defaultButton = refreshMidiCommand ? 2 : 1;
    const int answer =
        ShowMessageBoxChoice(kTransportCaption, kTransportRefreshQuestion, kTransportSaveAsMidi, kTransportRefresh, kTransportKeepMidi, defaultButton, 7);
    // Any answer other than these two counts as keeping the MIDI.
    if (answer == IDYES) return kSaveAsMidi;
    if (answer == IDNO) return kRefresh;
    return kKeepMidi;
  }
  bool SaveMidiAs(MidiDocBase& doc) override {
    // A cross cast between two bases of the same object; a MIDI document that is not also a
    // Document is reported as not saved.
    auto* document = dynamic_cast<Document*>(&doc);
    return document && document->DoSave(QString(), true);
  }
  void ShowConsoles(MidiDocBase& doc) override {
    // A document that wants the console becomes current first. One that doesn't want it changes
    // the console only if it is already current, so it can't hide the console of another document.
    if (doc.consoleShown) SetCurrentMidDoc(&doc);
    if (doc.consoleShown || &doc == CurrentMidiDocBase()) ShowPlaybackConsole(false, doc.consoleShown != 0, true, false);
    MainFrameBase* frame = theApp ? theApp->MainWindow() : nullptr;
    if (QWidget* console = frame ? frame->GetControlBar(kTransportConsoleBar) : nullptr)
      console->setVisible(doc.consoleShown || doc.miniConsoleShown);
  }
  // The MIDI document's own command: its masks, its inputs reopened, the engine told.
  void RunMidiDevices(MidiDocBase& doc) override {
    if (auto* midDoc = dynamic_cast<CMidDoc*>(&doc)) midDoc->OnPlaybackMidiDevices();
    else RunMidiDevicesDialog(MainWindowWidget());
  }
  // The kit of the document takes the table the dialog stored.
  void EditDrumKit(MidiDocBase& doc) override {
    SetCurrentMidDoc(&doc);
    if (RunDrumKitDefinition(doc.player().output_mask(), MainWindowWidget())) doc.drumKit().RebuildKeyMap();
  }
  void RunInstrumentSettings(MidiDocBase& doc, int track, int channel) override {
    RunInstrumentSettingsDialog(doc, track, channel, MainWindowWidget());
  }
  int OpenMidiView(MidiDocBase& doc, bool activate, int kind, int track) override {
    auto* midDoc = dynamic_cast<CMidDoc*>(&doc);
    return midDoc ? midDoc->OpenMidiView(activate, kind, track) : 0;
  }
  CMidView* ActivePianoRoll(MidiDocBase& doc, int* track) override {
    auto* view = qobject_cast<CMidView*>(GetActiveMidView());
    if (!view || view->GetMidDoc() != dynamic_cast<CMidDoc*>(&doc)) return nullptr;
    // The track is written only on success, so after a null answer the caller's value is
    // unchanged.
    if (view->MidiViewClass() != MidiDocView::kPianoRoll || view->ShowsAllTracks() || view->GetDisplayTrack() == 127)
      return nullptr;
    *track = view->GetDisplayTrack();
    return view;
  }
  void ShowViewChannel(CMidView* view, int channel) override { view->SetDisplayChannel(channel); }
  ViewFacts DescribeView(CMidView* view) override {
    ViewFacts facts;
    // The view is looked up in the current document only, so a view of another document gets the
    // default facts. Comparing the pointer before using it also keeps a view that has since been
    // destroyed from being touched.
    auto* doc = dynamic_cast<CMidDoc*>(CurrentMidiDocBase());
    if (!doc || !view) return facts;
    // Only a view still among the document's windows is asked.
    for (View* shown : doc->Views())
      if (shown == view) {
        facts.window = true;
        facts.track = view->GetDisplayTrack();
        facts.allTracks = view->ShowsAllTracks();
        facts.channel = view->GetDisplayChannel();
      }
    return facts;
  }
  bool AskRecordProgram(MidiDocBase& doc, CMidView* view, int track, int channel, int* program) override {
    ProgramChangeChoice choice;
    choice.doc = &doc;
    // The dialog's channel is one lower than the caller's: channel 10 goes in as 9.
    choice.channel = channel - 1;
    choice.program = *program;
    choice.view = view;
    choice.track = track;
    choice.independent = true;
    // Cancelling leaves the caller's program number as it was.
    if (!RunProgramChangeDialog(choice)) return false;
    *program = choice.program;
    return true;
  }
  // The input monitor is the recorder's step-time monitor; the recorder shows the keypad with it.
  bool InputMonitorShown() override {
    MidiDocBase* doc = CurrentMidiDocBase();
    return doc && doc->recorder().step_mode();
  }
  void ShowInputMonitor(bool show) override {
    if (MidiDocBase* doc = CurrentMidiDocBase()) doc->recorder().ShowMonitor(show);
  }
  void ShowStepKeypad(bool show) override {
    if (!show) {
      if (keypad_) {
        // "Do not display this window in the future".
        if (keypad_->CheckBox()->isChecked()) SetStepMonitorWanted(false);
        // Deleting the dialog clears the QPointer, so the next show builds and places a new
        // keypad; one that is still open keeps the place the user gave it.
        delete keypad_.data();
      }
      return;
    }
    if (!keypad_) {
      keypad_ = new CStepKeypadDlg(MainWindowWidget());
      PlaceAtLowerRight(keypad_);
    }
    keypad_->show();
  }
  // The score's first view plays (32922), so it follows the notes; it renders the score again only
  // when its window is the active one.
  void StepKeypadKey(int key, int modifiers, bool down) override {
    // Keys that arrive while there is no keypad are dropped.
    if (keypad_) keypad_->ShowStepKey(key, Qt::KeyboardModifiers::fromInt(modifiers), down);
  }
  void PostPlayScore(ScoreStore* store) override {
    for (CEMFDoc* score : OpenScoreDocuments())
      if (score->GetStore() == store) {
        if (score->Views().empty()) return;
        QPointer<View> view = score->Views().front();
        // Queued, so the command runs from the event loop after the caller has returned. The view
        // may be closed in between, hence the QPointer test inside the call.
        QMetaObject::invokeMethod(
            view, [view] { if (view) DispatchCommand(*view, kPlayScoreCommand); }, Qt::QueuedConnection);
        return;
      }
  }
 private:
  QPointer<CStepKeypadDlg> keypad_;
};

// The recorder's view of the current MIDI document while it is among the document's windows and
// step time is chosen; null otherwise.
CMidView* StepEntryView() {
  MidiDocBase* doc = CurrentMidiDocBase();
  if (!doc || !doc->recorder().step_mode()) return nullptr;
  CMidView* view = doc->recorder().view();
  // The recorder may still hold a view whose window is gone, so the shell confirms it before it is
  // used.
  return view && TransportShell().DescribeView(view).window ? view : nullptr;
}

class ProgramCurrentMidiImpl final : public CurrentMidiDocService {
 public:
  bool HasCurrentMidDoc() override { return CurrentMidiDocBase() != nullptr; }
  bool DrumKitActive() override {
    MidiDocBase* doc = CurrentMidiDocBase();
    return doc && doc->drumKit().IsOn();
  }
  void PlayDrumKey(int key, int modifiers, bool autoRepeat, bool down) override {
    if (MidiDocBase* doc = CurrentMidiDocBase()) doc->drumKit().PreTranslateKey(key, modifiers, autoRepeat, down);
  }
  void Rewind() override {
    if (MidiDocBase* doc = CurrentMidiDocBase()) doc->Rewind();
  }
  void PlayPause() override { PlayPauseActiveDocument(); }
  // The step-entry window is the piano roll the recorder records into, while step time is chosen.
  bool StepEntryActive() override { return StepEntryView() != nullptr; }
  void SendStepEntryKey(int type, int key, int modifiers) override {
    CMidView* view = StepEntryView();
    if (!view) return;
    // Type 3 carries a command id in the key argument; 0 is a key press and 1 a release. Other
    // types are ignored.
    if (type == 3) {
      DispatchCommand(*view, static_cast<unsigned>(key));
      return;
    }
    if (type != 0 && type != 1) return;
    QKeyEvent event(type == 0 ? QEvent::KeyPress : QEvent::KeyRelease, key, Qt::KeyboardModifiers::fromInt(modifiers));
    // The event lives on the stack, which works because sendEvent delivers it before returning.
    QCoreApplication::sendEvent(view, &event);
  }
  // The leading :: picks the free function; without it the method would call itself without end.
  bool SuspendMidiPlayback() override { return ::SuspendMidiPlayback() != 0; }
  void ResumeMidiPlayback() override { ::ResumeMidiPlayback(); }
};

CEMFDoc* ActiveScoreDocument() {
  return theApp ? dynamic_cast<CEMFDoc*>(theApp->GetActiveDocument()) : nullptr;
}

}  // namespace

PlaybackTransportShell& ProgramTransportShell() {
  // The same object serves every call, so the keypad pointer it holds lasts from one call to the
  // next.
  static ProgramTransportShellImpl shell;
  return shell;
}

CurrentMidiDocService& ProgramCurrentMidiDoc() {
  static ProgramCurrentMidiImpl service;
  return service;
}

void PlayPauseActiveDocument() {
  // An active score takes precedence even when a MIDI document is current; with neither, nothing
  // happens.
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
  // True says that a score was active and its refresh was requested, not how the refresh went.
  return true;
}
