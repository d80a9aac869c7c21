#include "app/notation_app.h"

#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QTimer>
#include <cstdio>
#include <exception>

#include "app/about_dialogs.h"
#include "app/application_commands.h"
#include "app/button_icons.h"
#include "app/command_line.h"
#include "app/help_commands.h"
#include "shell/message_box.h"
#include "shell/settings_load.h"
#include "shell/shell_services.h"
#include "app/scan_commands.h"
#include "app/services.h"
#include "settings/settings_records.h"
#include "app/startup_services.h"
#include "platform/docview/main_frame_base.h"
#include "platform/profile.h"
#include "platform/resources.h"
#include "score/document/emf_doc_edit_commands.h"
#include "score/document/palette_manager.h"
#include "score/engine/music_font.h"
#include "midi/engine/midi_recorder.h"

CNotationApp* theApp = nullptr;

namespace {

constexpr unsigned kAppTitle = 57344;
constexpr unsigned kNoCursorLibrary = 166;
constexpr unsigned kRetrieveJob = 36;
constexpr unsigned kStaleUndoFiles = 60;
constexpr unsigned kCriticalError = 1176;
constexpr unsigned kManualFile = 1177;
constexpr unsigned kCongratulations = 57349;
constexpr SettingId kSupportAddress = 24853;
constexpr uint32_t kModeTwainPresent = 0x1000;
constexpr int kRecentFiles = 4;
constexpr int kIdYes = 6;

QString g_cursorFolder;

QString CursorLibraryIndex() {
  return (g_cursorFolder.isEmpty() ? QStringLiteral(":/resources/cursors") : g_cursorFolder) +
         QStringLiteral("/cursors.txt");
}

int Message(const QString& text, unsigned type) { return ShowMessageBoxCaption(kAppTitle, text, 0, type, nullptr); }

// Developer runs and tests: one line a seam, "<setter> real" or "<setter> null: <replaced by>".
void PrintServices() {
  for (const ServiceState& s : ListServices()) {
    const QString line = s.name + (s.real ? QStringLiteral(" real") : QStringLiteral(" null: ") + s.note);
    std::printf("%s\n", line.toLocal8Bit().constData());
  }
  std::fflush(stdout);
}

}  // namespace

void SetCursorLibraryFolder(const QString& folder) { g_cursorFolder = folder; }

// The main window as the shell's common code sees it.
class AppShellFrame : public ShellFrameService {
 public:
  explicit AppShellFrame(CNotationApp& app) : app_(app) {}
  QWidget* MainWindow() override { return app_.MainWindow(); }
  void SetStatusText(const QString& text) override {
    if (MainFrameBase* frame = app_.MainWindow()) frame->SetMessageText(text);
  }
  QString MostRecentFile() override { return app_.RecentFiles().File(0); }

 private:
  CNotationApp& app_;
};

CNotationApp::CNotationApp(QStringList arguments, StartupServices services)
    : arguments_(std::move(arguments)),
      services_(services),
      startTick_(TickCount()),
      frameService_(std::make_unique<AppShellFrame>(*this)) {
  theApp = this;
  InstallShellFrame(frameService_.get());
  OnCommand(57664, [this] { ShowAboutBox(); });
  OnCommand(32914, [this] { OnFileOpenEnf(); });
  OnCommand(32915, [this] { OnFileOpenImage(); });
  OnCommand(32923, [this] { OnFileNewMidi(); });
  OnCommand(32913, [this] { OnFileNewMidi(); });
  OnCommand(57367, [this] { OnFileImport(); });
  OnCommand(32890, [this] { OnConvertMidiToEnf(); });
  OnCommand(32863, [this] { OnFileRecognize(); });
  for (const std::vector<AppCommand>& commands : {ScanCommands(*this), ApplicationCommands(*this), HelpCommands()})
    for (const AppCommand& command : commands) {
      OnCommand(command.id, command.run);
      if (command.update) OnUpdateCommand(command.id, command.update);
    }
}

CNotationApp::~CNotationApp() {
  if (splash_) delete splash_;
  InstallShellFrame(nullptr);
  if (theApp == this) theApp = nullptr;
}

QString CNotationApp::GetProgramFolder() { return ProgramFolder + '/'; }

QString CNotationApp::GetDefaultFolder() { return DefaultFolder(); }

QWidget* CNotationApp::GetControlBar(unsigned id) const {
  MainFrameBase* frame = MainWindow();
  return frame ? frame->GetControlBar(id) : nullptr;
}

void CNotationApp::SetFrameWorkspace(int type, bool flag) {
  if (MainFrameBase* frame = MainWindow()) frame->SwitchWorkspace(type, flag);
}

bool CNotationApp::InitInstance() {
  // The program's icon on its windows (the MDI children take it from the application) and the
  // desktop's icon theme for the toolbars.
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/resources/images/icon_128.png")));
  UseDesktopIconTheme();
  InstallHelpKey();
  // 1. The splash, on its own 3-second timer.
  splash_ = new CSplashDlg;
  splash_->Create();
  // 2. The profile: the registry key of string 1 stands for the profile file (platform/profile.h).
  // 3-6. Stale profile, music font, recent files, settings.
  ResetStaleSettings();
  CheckMusicFont();
  RegisterMusicFont();
  LoadStdProfileSettings(kRecentFiles);
  LoadSettings();
  SetMidiThru(theApplicationSettings.flags & kAppMidiThru);
  // 7. The MIDI timer library: without it the program ends (it has said why).
  if (!services_.timerLibrary->LoadTimerEngine()) return false;
  timerLoaded_ = true;
  // 8. The score cursor set.
  cursorLibrary_ = QFile::exists(CursorLibraryIndex());
  thePaletteManager.SetCursorLibrary(cursorLibrary_ ? CursorLibraryIndex() : QStringLiteral(""));
  if (!cursorLibrary_) Message(LoadResString(kNoCursorLibrary), MB_ICONEXCLAMATION);
  // 9. Playback options of new scores.
  const uint16_t playback = theScoreDocumentSettings.playbackOptions;
  PlaybackMenuOptions().SetLockToTimeSignature(playback & 0x2);
  PlaybackMenuOptions().SetGraceNotePlayback(playback & 0x4);
  PlaybackMenuOptions().SetSwingPlayback(playback & 0x40);
  PlaybackMenuOptions().SetTrillDirection(playback & 0x1);
  PlaybackMenuOptions().SetScoreMidiOption(theApplicationSettings.flags & kAppScoreMidiDefault);
  // Display and engraving options of the score views.
  ApplyDisplaySettings();
  // 10-11. Instrument names and text styles.
  services_.scoreLibraries->LoadCustomInstrumentNames(theInstrNamesFile);
  services_.scoreLibraries->CreateTextStyleList();
  textStylesCreated_ = true;
  // 12. The document templates (with the score file type).
  services_.shellWindows->RegisterDocTemplates(*this);
  // 13. The main frame; none also when another instance took this start's files.
  MainFrameBase* frame = services_.shellWindows->CreateMainFrame();
  if (!frame) return false;
  SetMainFrame(frame);
  // 14-15. Dropped files; scanners.
  frame->DragAcceptFiles();
  if (services_.scannerDetection->TwainDriversPresent()) AppModeBits |= kModeTwainPresent;
  // 16. Crash recovery.
  QStringList recovered;
  if (services_.crashRecovery->AutoSaveFileExists(theAutoSaveFile)) {
    if (ShowMessageBoxCaption(kAppTitle, LoadResString(kRetrieveJob), 0, MB_YESNO, nullptr) == kIdYes)
      recovered = services_.crashRecovery->RecoverAutoSaveFiles();
    else
      services_.crashRecovery->DeleteAutoSaveFile();
  }
  // 17. Undo snapshot files of an earlier run.
  if (services_.crashRecovery->DeleteStaleUndoFiles() > 16) Message(LoadResString(kStaleUndoFiles), MB_ICONINFORMATION);
  // 18. MIDI inputs; without an input device no output stays enabled either.
  if (services_.timerLibrary->MidiInputDeviceCount() > 0) {
    services_.timerLibrary->OpenMidiInputs(theApplicationSettings.midiInputMask);
    midiInputsOpen_ = true;
  } else {
    theApplicationSettings.midiOutputMask = 0;
  }
  // 19. The first documents: the retrieved job, else the command line (every file in order).
  if (!recovered.isEmpty()) {
    for (const QString& path : recovered) OpenDocumentFile(path);
  } else if (!arguments_.isEmpty()) {
    if (!ProcessShellCommand(ParseCommandLine(arguments_))) return false;
  }
  // 20. The manual beside the program.
  manualPresent_ = QFile::exists(GetProgramFolder() + LoadResString(kManualFile));
  // 21. The main window replaces the splash.
  if (splash_) splash_->Close();
  frame->show();
  frame->UpdateCommandUI();

  // Developer runs and tests: list the services, leave right after the start-up.
  if (qEnvironmentVariableIsSet("ORVANTA_LIST_SERVICES")) PrintServices();
  if (qEnvironmentVariableIsSet("ORVANTA_QUIT_AFTER_START")) {
    QTimer::singleShot(0, frame, &QWidget::close);
    return true;
  }
  // 22. The run counter.
  CountRun();
  return true;
}

bool CNotationApp::ProcessShellCommand(const CommandLineInfo& info) {
  switch (info.shellCommand) {
    case ShellCommand::FileNothing:
    case ShellCommand::FileDde:
      return true;
    case ShellCommand::FileOpen:
      // A file that fails to open has said why; the program stays with its main window.
      OpenFiles(info.fileNames);
      return true;
    case ShellCommand::FilePrint:
    case ShellCommand::FilePrintTo:
      if (info.fileNames.isEmpty()) std::fprintf(stderr, "Nothing to print: the command line names no file.\n");
      for (const QString& file : info.fileNames)
        if (Document* doc = OpenDocumentFile(file))
          CommandLinePrinter().PrintDocument(doc, info.printerName, info.driverName, info.portName);
      // A print job from the command line ends the program without showing its window.
      return false;
  }
  return false;
}

void CNotationApp::CountRun() {
  const bool first = theApplicationSettings.runCount == 0;
  theApplicationSettings.runCount = static_cast<uint16_t>(theApplicationSettings.runCount + 1);
  const bool congratulate = theApplicationSettings.runCount % 1000 == 0;
  if (congratulate) Message(LoadResString(kCongratulations).arg(theApplicationSettings.runCount), MB_ICONINFORMATION);
  if (first || congratulate) {
    CAboutDlg about(true, services_, MainWindow());
    about.DoModal();
  }
}

void CNotationApp::UnloadLibraries() {
  if (timerLoaded_) services_.timerLibrary->UnloadTimerEngine();
  timerLoaded_ = false;
  if (textStylesCreated_) services_.scoreLibraries->DestroyTextStyleList();
  textStylesCreated_ = false;
  if (midiInputsOpen_) services_.timerLibrary->CloseMidiInputs();
  midiInputsOpen_ = false;
}

int CNotationApp::ExitInstance(int exitCode) {
  if (splash_) splash_->Close();
  cursorLibrary_ = false;
  UnloadLibraries();
  SaveSettings(startTick_);
  SaveStdProfileSettings();
  CloseProfile();
  return exitCode;
}

int CNotationApp::Run() {
  InstallServices();
  int code = 0;
  if (InitInstance()) code = QApplication::exec();
  Docs().CloseAllDocuments();
  if (MainFrameBase* frame = MainFrame()) {
    SetMainFrame(nullptr);
    delete frame;
  }
  code = ExitInstance(code);
  RemoveServices();
  return code;
}

void CNotationApp::SendMidiMessage(uint32_t message, uint32_t parameter) {
  if (timerLoaded_) services_.timerLibrary->MidiMessage(message, parameter);
}

void CNotationApp::ShowAboutBox(QWidget* parent) {
  CAboutDlg about(false, services_, parent ? parent : MainWindow());
  about.DoModal();
}

bool CNotationApp::Guard(const std::function<bool()>& dispatch) {
  try {
    return dispatch();
  } catch (...) {
    if (theApp) theApp->OnCriticalError();
    return true;
  }
}

void CNotationApp::OnCriticalError() {
  criticalError_ = true;
  UnloadLibraries();
  services_.crashRecovery->WriteAutoSaveBackups();
  const QString address = GetSettingString(kSupportAddress);
  Message(LoadResString(kCriticalError).arg(address), MB_ICONSTOP);
}
