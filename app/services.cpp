/*
 * Connects the program's libraries to the objects that serve them. The seam list expands into the
 * table kSeams, whose rows hold functions that install, remove and inspect one service each.
 * InstallServices walks the table forward and then sets the palette and MIDI document hooks;
 * RemoveServices undoes the hooks first and walks the table backward. ListServices reports the
 * state of each row, and ToolStartup wraps the whole sequence for a program without the full
 * application. Many adapters read theApp when called, so they can be built before the application
 * exists.
 */
#include "app/services.h"

#include <QPointer>
#include <cstdlib>
#include <cxxabi.h>
#include <type_traits>
#include <typeinfo>

#include "app/command_line.h"
#include "app/edit_dialogs_service.h"
#include "app/notation_app.h"
#include "app/niff_export_service.h"
#include "app/niff_import_service.h"
#include "app/recognition_finishing_service.h"
#include "app/recognition_road.h"
#include "app/score_edit_aftercare.h"
#include "app/staff_overlay_service.h"
#include "interchange/niff_import/niff_importer.h"
#include "platform/docview/main_frame_base.h"
#include "platform/docview/view.h"
#include "app/palette_hooks.h"
#include "score/engine/current_store.h"
#include "shell/error_report_dialog.h"
#include "shell/message_box.h"
#include "shell/settings_load.h"
#include "shell/shell_services.h"
#include "app/image_window_shell.h"
#include "app/score_controllers.h"
#include "app/score_dialogs_service.h"
#include "score/tools/score_option_dialogs.h"
#include "app/structure_dialogs_service.h"
#include "settings/settings_records.h"
#include "app/document_kinds.h"
#include "app/scan_commands.h"
#include "platform/docview/doc_template.h"
#include "app/score_transposer_service.h"
#include "app/settings_defaults_service.h"
#include "app/structure_dialogs_service.h"
#include "app/score_view_links_service.h"
#include "app/shell_windows.h"
#include "app/startup_services.h"
#include "image/scan/scan_acquire.h"
#include "image/document/begin_recognition_dlg.h"
#include "image/document/image_info_dialogs.h"
#include "image/document/image_window_services.h"
#include "image/library_report.h"
#include "image/text_recognizer_service.h"
#include "ocr/text_recognizer.h"
#include "recognition/symbols/batch_recognition.h"
#include "midi/engine/engine_host.h"
#include "midi/engine/instrument_names.h"
#include "midi/model/midi_document_core.h"
#include "midi/model/midi_track.h"
#include "midi_views/widgets/midi_pickers.h"
#include "midi/engine/midi_recorder.h"
#include "midi/model/midi_device_tables.h"
#include "midi_views/elst_view.h"
#include "midi_views/mid_doc.h"
#include "midi_views/score_controller_service.h"
#include "midi_views/mid_doc_commands.h"
#include "midi_views/midi_view_services.h"
#include "midi_views/note_drawing.h"
#include "midi_views/playback_console.h"
#include "midi_views/ruler_drawing.h"
#include "midi_views/song_drawing.h"
#include "midi_views/track_labels.h"
#include "playback/links/linked_rendering_shell.h"
#include "playback/links/playback_engine_host.h"
#include "playback/links/paired_score_midi.h"
#include "playback/midi_document_factory.h"
#include "playback/playback_options.h"
#include "playback/score_bridge.h"
#include "playback/score_rendering.h"
#include "playback/score_transport.h"
#include "app/playback_transport_service.h"
#include "playback/tempo_buffer.h"
#include "midi/model/score_link_service.h"
#include "midi/model/song_edit_services.h"
#include "platform/docview/framework_messages.h"
#include "platform/profile.h"
#include "platform/resources.h"
#include "platform/midi_devices.h"
#include "platform/service_slot.h"
#include "platform/timer_library.h"
#include "platform/text.h"
#include "platform/ui/alsa_sound_player.h"
#include "platform/ui/system_clipboard.h"
#include "recognition/symbols/arpeggio_links.h"
#include "recognition/symbols/symbol_driver.h"
#include "recognition/text_placement/text_placement.h"
#include "shell/progress_dialog.h"
#include "score/document/auto_save.h"
#include "score/document/document_services.h"
#include "score/document/emf_view_mouse.h"
#include "score/document/structure_dialogs.h"
#include "score/document/emf_doc_edit_commands.h"
#include "app/score_shape_edit.h"
#include "score/document/emf_doc.h"
#include "score/document/score_view_links.h"
#include "score/document/emf_score.h"
#include "score/engine/beam_selection.h"
#include "score/engine/edited_text.h"
#include "score/engine/engine_entry_points.h"
#include "score/engine/palette_dispatch.h"
#include "score/engine/palette_tools.h"
#include "score/document/palette_engine_link.h"
#include "score/engine/engine_services.h"
#include "score/engine/guitar_chord_drawing.h"
#include "score/engine/lyric_view_service.h"
#include "score/engine/score_engine.h"
#include "score/engine/score_setup_tables.h"
#include "score/engine/staff_overlays.h"
#include "score/model/chord_edit_services.h"
#include "score/model/controller_graph.h"
#include "score/model/guitar_chord_library.h"
#include "score/model/model_services.h"
#include "score/model/score_store.h"
#include "score/model/undo_journal.h"
#include "score/tools/color_dialog.h"
#include "score/tools/guitar_chord_dialog.h"
#include "score/model/text_style_list.h"

namespace {

// The score model's messages in the program's message box.
class ProgramMessages final : public ScoreMessageService {
 public:
  int ShowMessage(const QString& text, const QString& caption, unsigned type) override {
    CMessageBoxDlg box(ShellFrame().MainWindow());
    // ShowText takes the caption before the text, the reverse of this method's order.
    return box.ShowText(caption, text, QString(), type, nullptr);
  }
  int ShowMessageWithCheck(const QString& text, const QString& caption, unsigned type, const QString& checkText,
                           bool* checked) override {
    // The box works on an int, so the flag is converted on the way in and out; a null pointer
    // starts the box unchecked.
    int state = checked && *checked ? 1 : 0;
    CMessageBoxDlg box(ShellFrame().MainWindow());
    const int pressed = box.ShowText(caption, text, checkText, type, &state);
    // Written back whichever button was pressed, so the caller decides whether the check counts.
    if (checked) *checked = state != 0;
    return pressed;
  }
};

// The arpeggio records of consecutive staves that share an identifier, joined as the recognition does.
class RecognisedArpeggioJoiner final : public StaffArpeggioJoiner {
 public:
  void JoinStaffArpeggios(CEMFScore& score, int row) override { LinkArpeggiosAcrossStaves(score.GetHeader(), row); }
};

// The shell's view of the score model's current store.
class CurrentScoreStores final : public ScoreStoreService {
 public:
  // The :: calls the model's function; without it the member would call itself.
  ScoreStore* GetCurrentScoreStore() override { return ::GetCurrentScoreStore(); }
  void SetCurrentScoreStore(ScoreStore* store) override { ::SetCurrentScoreStore(store); }
};

// The document/view framework's questions in the program's message box.
class FrameworkMessageBox final : public FrameworkMessageService {
 public:
  int ShowMessage(const QString& text, unsigned type) override {
    CMessageBoxDlg box(ShellFrame().MainWindow());
    return box.ShowPlain(LoadResString(57344), text, type);
  }
};

// The symbol drawers with the chord font, colour, display and scale of the score view settings.
class ProgramSymbolDrawing final : public SymbolDrawServices {
 public:
  void DrawGuitarChord(CScoreEngine& engine, int row, DrawContext* dc, int offset, const RECT& r,
                       COLORREF color) override {
    ChordSymbolStyle& style = TheChordSymbolStyle();
    const LOGFONT font = ChordFont(theScoreViewSettings);
    // The length is bounded by the array, so a face name that fills it without a terminator is
    // still read correctly.
    const std::string face(font.lfFaceName, strnlen(font.lfFaceName, sizeof font.lfFaceName));
    style.face = face.empty() ? "Arial" : face;
    style.italic = font.lfItalic != 0;
    // Only a weight of exactly 700 is bold; 600 or 800 draws as plain.
    style.bold = font.lfWeight == 700;
    style.color = theScoreViewSettings.chordColor;
    style.black = (theScoreViewSettings.flags & 0x200) != 0;
    // Zero in the settings means unset here: the display flags fall back to 3 and the scale to 90.
    style.displayFlags = theScoreViewSettings.chordSymbols ? theScoreViewSettings.chordSymbols : 3;
    style.scale = theScoreViewSettings.chordDiagramScale ? theScoreViewSettings.chordDiagramScale : 90;
    // The base class draws with the shared style filled above. The style is refilled on each call,
    // so a changed setting shows at the next drawing.
    SymbolDrawServices::DrawGuitarChord(engine, row, dc, offset, r, color);
  }
};

// Program and drum names of the MIDI name sets for the score's instrument dialogs.
class ProgramMidiNames final : public MidiNameService {
 public:
  QString ProgramName(int bank, int program) override {
    // The name is asked for only when the set has one for this program; otherwise the caller gets
    // an empty string.
    return SetNamesProgram(bank, program) ? ProgramNameText(program, bank) : QString();
  }
  QString DrumName(int drumBank, int key) override {
    return SetNamesDrum(drumBank, key) ? DrumNameText(key, drumBank) : QString();
  }
};

// The event list's program names and key labels under the name set of the track's channel.
class TrackEventListNames final : public EventListNamesService {
 public:
  std::string ProgramName(int track, int channel, int program) override {
    char name[64];
    // The mask keeps the program in 0 to 127, so 130 is looked up as 2.
    LookupProgramName(program & 0x7F, name, sizeof name, NameSet(track, channel));
    return name;
  }
  std::string KeyLabel(int track, int channel, int note) override {
    // Characters outside Latin-1 do not survive this conversion.
    return KeyLabelText(note, NameSet(track, channel)).toLatin1().toStdString();
  }

 private:
  static int NameSet(int track, int channel) {
    MidiDocumentCore* doc = CurrentMidDoc();
    // Track 127 borrows the name set of track 0; other numbers are used as they are.
    const CMidiTrack* t = doc ? doc->sequence.GetTrack(track == 127 ? 0 : track) : nullptr;
    // The mask keeps the channel in 0 to 15, so 17 reads channel 1. Without a document or track
    // the answer is set 0.
    return t ? t->GetInstrumentNameSet(channel & 15) : 0;
  }
};

// The user's custom instrument names at start-up, and the process-wide text style table.
class ProgramScoreLibraries final : public ScoreLibrariesService {
 public:
  void LoadCustomInstrumentNames(const QString& path) override { ::LoadCustomInstrumentNames(path); }
  void CreateTextStyleList() override { ::CreateTextStyleList(); }
  void DestroyTextStyleList() override { ::DestroyTextStyleList(); }
};

// These objects and those further down must be declared before kSeams, whose rows name them. The
// slots receive plain pointers to them.
ProgramMessages theProgramMessages;
ProgramMidiNames theMidiNames;
TrackEventListNames theEventListNames;
MidiColumnEditors theColumnEditors;
ProgramScoreLibraries theScoreLibraries;
ProgramSymbolDrawing theSymbolDrawServices;
ProgramImageWindow theImageWindow;
FrameworkMessageBox theFrameworkMessages;
AlsaSoundPlayer theSoundPlayer;
RecognisedArpeggioJoiner theArpeggioJoiner;

// The rendering drivers' progress on the shared dialog (closing it does not stop the rendering); the
// drum track, output set-up, staff joins and stems as the linked shell finds them.
class ProgramRenderingShell final : public LinkedRenderingShell {
 public:
  void OpenProgress(unsigned textId, int count) override {
    // When the dialog does not open, its range and step are left alone.
    if (!::OpenProgress(textId, false)) return;
    // With range 0 to count and a step of 1, count calls of StepProgress fill the bar; 8 items
    // need 8 calls.
    SetProgressRange(0, count);
    SetProgressStep(1);
  }
  void StepProgress() override { ::StepProgress(); }
  void CloseProgress() override { ::CloseProgress(); }
};

ProgramRenderingShell theRenderingShell;
CurrentScoreStores theCurrentStores;

// Every seam of the program's libraries, lowest layer first, one row each:
//   REAL(setter, object)      InstallServices installs the program's object, RemoveServices the null one;
//   NULL_SEAM(setter, note)   the program leaves the null object, which stands in for what the note names;
//   OWN(setter, note)         another part of the program installs it (the note says which).
// A library that adds a seam adds its row here; an issue that builds the real object turns its
// NULL_SEAM row into a REAL one.
#define ORVANTA_SEAMS(REAL, NULL_SEAM, OWN) \
  REAL(SetFrameworkMessageService, &theFrameworkMessages) \
  REAL(SetMidiDevices, &SystemDevices()) \
  OWN(InstallShellFrame, "the application object installs its main window") \
  REAL(InstallScoreStores, &theCurrentStores) \
  REAL(InstallSettingsDefaults, &ProgramSettingsDefaults()) \
  REAL(SetScoreMessageService, &theProgramMessages) \
  REAL(SetScorePlaybackBridge, &PairedPlaybackBridge()) \
  REAL(SetScorePlaybackRenderer, &PairedUndoRenderer()) \
  REAL(SetControllerGraphService, &ProgramControllerGraphs()) \
  REAL(SetScoreDrawServices, &theSymbolDrawServices) \
  REAL(SetGuitarChordDialogService, &ProgramGuitarChordDialogs()) \
  REAL(SetStaffOverlayServices, &ProgramStaffOverlays()) \
  REAL(SetLyricViewService, &ScoreLyricEditing()) \
  REAL(SetTextEditorView, &ScoreTextEditorView()) \
  REAL(SetMidiNameService, &theMidiNames) \
  REAL(SetTextRecognizer, &TheOcrTextRecognizer()) \
  REAL(SetScoreLinkService, &PairedScoreLink()) \
  REAL(SetEventListNamesService, &theEventListNames) \
  REAL(SetColumnEditorFactory, &theColumnEditors) \
  REAL(SetPlaybackOptionsService, &thePlaybackOptions) \
  REAL(SetScoreDocumentHost, &theDocumentHost) \
  REAL(SetScoreMidiService, &PairedScoreMidi()) \
  REAL(SetScoreRoadsService, &ProgramScoreRoads()) \
  REAL(SetRecognitionFinishingService, &ProgramRecognitionFinishing()) \
  REAL(SetScoreExportService, &NiffScoreExport()) \
  REAL(SetStaffArpeggioJoiner, &theArpeggioJoiner) \
  REAL(SetScoreDialogsService, &TheScoreDialogs()) \
  REAL(SetStructureDialogsService, &TheStructureDialogs()) \
  REAL(SetEditDialogsService, &ProgramEditDialogs()) \
  REAL(SetScoreTransposerService, &ProgramScoreTransposer()) \
  REAL(SetScoreEditAftercareService, &ProgramScoreEditAftercare()) \
  REAL(SetCommandLinePrintService, &ProgramCommandLinePrinter()) \
  REAL(SetScoreDocumentsService, &ProgramScoreDocuments()) \
  REAL(SetMidiEngineHost, &PlaybackEngineHost()) \
  REAL(SetMidiDocumentFactory, &theMidDocFactory) \
  REAL(SetRecognizedTextPlacement, &TheRecognizedTextPlacement()) \
  REAL(SetBatchRecognitionHost, &DocumentRecognitionHost()) \
  REAL(SetScoreViewLinks, &PlaybackScoreViewLinks()) \
  REAL(SetImageWindowService, &theImageWindow) \
  REAL(SetPaletteStateService, &ManagerPaletteState()) \
  REAL(SetAppModeBitsSource, &DocumentAppModeBits) \
  REAL(SetRenderingShellService, &theRenderingShell) \
  REAL(SetClipboardService, &TheSystemClipboard()) \
  REAL(SetPlaybackTransportShell, &ProgramTransportShell()) \
  REAL(SetScoreMouseService, &EngineShapeEditing())

// One row of the seam table. Each setter has its own service type, so the typed work is hidden
// behind plain function pointers, and rows of different types fit in one array.
struct Seam {
  // The setter's name as written in the seam list, made by the preprocessor.
  const char* name;
  ServiceState::Row row;
  bool (*installed)();
  void (*install)();  // null for a seam the program leaves null or installs elsewhere
  void (*remove)();
  // A REAL row's: the installed service is the row's object.
  bool (*holdsProgramObject)();
  // The dynamic type of the installed service and the seam's own type (empty for a function seam).
  QString (*installedType)();
  QString (*serviceType)();
  // What the null service stands in for (a NULL_SEAM row), or who installs it (an OWN row).
  const char* note;
};

QString Demangled(const char* name) {
  int status = 0;
  // __cxa_demangle allocates its result with malloc, so the pointer is released with free and not
  // delete.
  std::unique_ptr<char, void (*)(void*)> plain(abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
  // A failed demangling falls back to the raw type name.
  return QString::fromLatin1(status == 0 && plain ? plain.get() : name);
}

// The service in the slot of a setter, nullptr while the null one stands.
template <class Service>
Service* Current(Service* (*set)(Service*)) {
  // The setter hands back the service it replaces, so the slot is read by putting null in and
  // restoring the old one. The slot is empty between the two calls, so nothing may use the service
  // at that moment.
  Service* current = set(nullptr);
  set(current);
  return current;
}

template <class Service>
QString InstalledType(Service* (*set)(Service*)) {
  // A function seam, such as the one given DocumentAppModeBits, has no dynamic type and compiles
  // to the empty answer below.
  if constexpr (std::is_polymorphic_v<Service>) {
    const Service* current = Current(set);
    // Dereferencing a polymorphic object makes typeid name its real class, not the interface; an
    // empty slot gives an empty string.
    return current ? Demangled(typeid(*current).name()) : QString();
  }
  return {};
}

// The setter's value is not used; its type alone lets the compiler deduce Service.
template <class Service>
QString ServiceType(Service* (*)(Service*)) {
  if constexpr (std::is_polymorphic_v<Service>) return Demangled(typeid(Service).name());
  return {};
}

// The setter is a template argument, so each instance is a plain function without parameters that
// fits Seam::installed.
template <auto Set>
bool Installed() {
  return HasInstalledService(Set);
}

// Builds one table entry from a setter. The lambdas capture nothing, which lets them convert to
// the function pointers of Seam, and the trailing comma separates the rows of the expanded list.
#define SEAM_ROW(setter, row, install, remove, isObject, note) \
  Seam{#setter, ServiceState::Row::row, Installed<setter>, install, remove, isObject, \
       [] { return InstalledType(setter); }, [] { return ServiceType(setter); }, note},
// The object expression sits inside the lambdas, so it is evaluated when a row is installed or
// checked, not when the table is built. SystemDevices(), for example, first runs at installation.
// The expression must give the same object each time, or the comparison with the slot fails.
#define REAL_ROW(setter, object) \
  SEAM_ROW(setter, kProgram, [] { setter(object); }, [] { setter(nullptr); }, [] { return Current(setter) == (object); }, "")
// Null install and remove pointers make both service loops pass over the row; it still appears in
// ListServices with its note.
#define NULL_ROW(setter, note) SEAM_ROW(setter, kNull, nullptr, nullptr, [] { return false; }, note)
#define OWN_ROW(setter, note) SEAM_ROW(setter, kOwn, nullptr, nullptr, [] { return false; }, note)

// The machine's MIDI ports and the built-in synthesizer, made at the first install.
MidiDevices& SystemDevices() {
  // Only the pointer is static, so no destructor runs for the devices at exit.
  static SystemMidiDevices* devices = new SystemMidiDevices;  // input threads may run until exit
  return *devices;
}

// The MIDI timer library and the input ports, loaded and unloaded in the start-up order.
class EngineTimerLibrary final : public TimerLibraryService {
 public:
  // The :: in the methods below reaches the engine's functions of the same names; this one turns
  // the start-up number into a yes or no.
  bool LoadTimerEngine() override { return InitializeDll() != 0; }
  void UnloadTimerEngine() override { BeforeFreeDll(); }
  int MidiInputDeviceCount() override { return TheMidiDevices().InputCount(); }
  void OpenMidiInputs(uint32_t mask) override { ::OpenMidiInputs(mask); }
  void CloseMidiInputs() override { ::CloseMidiInputs(); }
  void MidiMessage(uint32_t message, uint32_t parameter) override { ::MidiMessage(message, parameter); }
};

EngineTimerLibrary theTimerLibrary;

// The renderer's playback options and the note linking of new MIDI documents, as the settings
// hand them over at start-up (no score: the defaults of new scores).
class RendererPlaybackOptions final : public PlaybackOptionsService {
 public:
  void SetLockToTimeSignature(bool on) override { ::SetLockToTimeSignature(on); }
  void SetGraceNotePlayback(bool on) override { ::SetGraceNotePlayback(on); }
  void SetSwingPlayback(bool on) override { ::SetSwingPlayback(on); }
  void SetTrillDirection(bool on) override { ::SetTrillDirection(on); }
  void SetScoreMidiOption(bool on) override { ::SetScoreMidiOption(nullptr, nullptr, on); }
};

RendererPlaybackOptions thePlaybackOptions;
ProgramShellWindows theShellWindows;

// The application around the score documents: its mode word and its windows.
class ApplicationDocumentHost final : public ScoreDocumentHost {
 public:
  // Returns a reference, so callers write straight into the application's word. Before the
  // application exists, the base class supplies the word instead.
  uint32_t& AppModeBits() override { return theApp ? theApp->AppModeBits : ScoreDocumentHost::AppModeBits(); }
  void PostMainCommand(unsigned id) override {
    MainFrameBase* frame = theApp ? theApp->MainWindow() : nullptr;
    if (!frame) return;
    // Queued, so the command runs from the event loop after the caller has returned. With the
    // frame as context object, Qt drops the call if the frame is destroyed first.
    QMetaObject::invokeMethod(frame, [frame, id] { DispatchCommand(*frame, id); }, Qt::QueuedConnection);
  }
  void RunMainCommand(unsigned id) override {
    // Runs the command at once, before returning; without a main window nothing happens.
    if (MainFrameBase* frame = theApp ? theApp->MainWindow() : nullptr) DispatchCommand(*frame, id);
  }
  void PostViewCommand(CEMFDoc& doc, unsigned id) override {
    // The command goes to the document's first view only; a document without views ignores it.
    View* view = doc.FirstView();
    if (!view) return;
    // The view may be closed before the queued call runs; the QPointer then reads null and the
    // command is skipped.
    QPointer<View> target(view);
    QMetaObject::invokeMethod(view, [target, id] {
      if (target) DispatchCommand(*target, id);
    }, Qt::QueuedConnection);
  }
  void OpenImageFile(const QString& path) override {
    // Nothing opens while there is no application or no image template.
    if (DocTemplate* images = theApp ? theApp->GetDocTemplate(doc_kind::kImage) : nullptr) images->OpenDocumentFile(path, true);
  }
  void AttachStore(ScoreStore* store) override { AttachProgramStore(store); }
};

// The score documents' backups and the undo files of earlier runs.
class DocumentCrashRecovery final : public CrashRecoveryService {
 public:
  // The path is ignored: the question is put for the score documents' backups as a whole.
  bool AutoSaveFileExists(const QString&) override { return ::AutoSaveFileExists(); }
  QString RecoverAutoSaveFile() override {
    const QStringList paths = RecoverAutoSaveFiles();
    // Recovery runs for the whole list, but only the first path is returned; callers that need the
    // others use RecoverAutoSaveFiles.
    return paths.isEmpty() ? QString() : paths.front();
  }
  QStringList RecoverAutoSaveFiles() override { return ::RecoverAutoSaveFiles(); }
  void DeleteAutoSaveFile() override { DeleteAllAutoSaveFiles(); }
  int DeleteStaleUndoFiles() override { return ::DeleteStaleUndoFiles(); }
  void WriteAutoSaveBackups() override { WriteAllAutoSaveBackups(); }
};

ApplicationDocumentHost theDocumentHost;
// MIDI documents of the program's templates and main window.
MidDocFactory theMidDocFactory([](unsigned mask) { return theApp ? theApp->GetDocTemplate(mask) : nullptr; },
                               []() -> QObject* { return PlaybackReportWindow(); });
DocumentCrashRecovery theCrashRecovery;

// Expands the seam list once, in its written order, which makes that order the installation order.
const Seam kSeams[] = {ORVANTA_SEAMS(REAL_ROW, NULL_ROW, OWN_ROW)};
#undef SEAM_ROW
#undef REAL_ROW
#undef NULL_ROW
#undef OWN_ROW

}  // namespace

// Gives a store the three partners that the program supplies: playback bridge, layout and chord
// editing. The bridge is the same object that the seam table installs. The store is returned as it
// came in, so the call can be used inside an expression.
ScoreStore* AttachProgramStore(ScoreStore* store) {
  SetStorePartner(store, &PairedPlaybackBridge());
  SetStoreLayout(store, &EngineScoreLayout());
  SetStoreChordEditing(store, &EngineChordEditing());
  return store;
}

StartupServices ProgramStartupServices() {
  // The order must match the members of StartupServices, as the values are assigned by position.
  // The struct holds addresses only; the objects live on in this program.
  return {&theTimerLibrary, &theScoreLibraries, &ProgramScannerDetection(), &theCrashRecovery, &theShellWindows,
          &ProgramCurrentMidiDoc(), &theSoundPlayer};
}

// Fills the service slots first and sets the hooks afterwards, so a hook that reaches for a
// service finds it in place. RemoveServices must undo what is added here.
void InstallServices() {
  for (const Seam& seam : kSeams)
    if (seam.install) seam.install();
  InstallPaletteHooks();
  ZeroMidiInputCaps();
  // The call returns a slot that is assigned to. The function stored there reads theApp each time,
  // so it answers 0 until the application exists.
  CMidDoc::OpenDocumentCount() = [] { return theApp ? theApp->CountOpenDocuments(31) : 0; };
  CMidDoc::TemplateOf() = [](unsigned mask) { return theApp ? theApp->GetDocTemplate(mask) : nullptr; };
  // The Lyric route is set separately from the other palette tools and has its own line in
  // RemoveServices.
  SetPaletteHandler(PaletteRoute::kLyric, &RunLyricTool);
  InstallPaletteToolHandlers(true);
  // The lambda swaps the arguments: the console passes parent then colour, while RunColorDialog
  // takes colour then parent.
  ConsoleColorDialog() = [](QWidget* parent, uint32_t* colour) { return RunColorDialog(colour, parent); };
}

void RemoveServices() {
  // Replaced by a function that answers false, not by an empty slot, so a console that still asks
  // gets a declined choice.
  ConsoleColorDialog() = [](QWidget*, uint32_t*) { return false; };
  InstallPaletteToolHandlers(false);
  SetPaletteHandler(PaletteRoute::kLyric, nullptr);
  CMidDoc::OpenDocumentCount() = nullptr;
  CMidDoc::TemplateOf() = nullptr;
  RemovePaletteHooks();
  // Sound and scanner detection are ended while the services still stand, before the loop below
  // empties their slots.
  theSoundPlayer.Stop();
  ProgramScannerDetection().Finish();
  // Backward through the table, so the higher layers go before the lower ones they build on.
  for (auto seam = std::rbegin(kSeams); seam != std::rend(kSeams); ++seam)
    if (seam->remove) seam->remove();
}

// Builds a snapshot with one entry for each row, in table order. It is not a pure read: the object
// and type checks go through Current, which empties and refills the slot, so call it when no
// service is in use.
std::vector<ServiceState> ListServices() {
  std::vector<ServiceState> states;
  for (const Seam& seam : kSeams)
    states.push_back({QString::fromLatin1(seam.name), seam.row, seam.installed(), seam.holdsProgramObject(),
                      seam.installedType(), seam.serviceType(), QString::fromLatin1(seam.note)});
  return states;
}

ToolStartup::ToolStartup(int& argc, char** argv) {
  // Must come before QApplication, which picks its platform plugin while it is constructed. A
  // platform already set in the environment is kept.
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // QApplication keeps a reference to argc, so argc is taken by reference here and must outlive
  // this object, as must argv.
  app_ = std::make_unique<QApplication>(argc, argv);
  KeepProfileUnwritten();
  // The services stand before the settings load, because the settings hand values such as the
  // playback options to them.
  InstallServices();
  LoadSettings();
  theTimerLibrary.LoadTimerEngine();
}

ToolStartup::~ToolStartup() {
  // The timer engine goes first, while the services are still installed. The member app_ is
  // destroyed only after this body, so QApplication exists throughout the removal.
  theTimerLibrary.UnloadTimerEngine();
  RemoveServices();
}
