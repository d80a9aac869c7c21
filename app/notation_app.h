// The application object: the program's start-up in its fixed order, the guard around the
// message pump, the run counter, and the exit that writes the settings back even after a failed
// start.
#pragma once

#include <QPointer>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>

#include "app/startup_services.h"
#include "platform/docview/app_base.h"

class AppShellFrame;
class DocTemplate;
class CSplashDlg;
struct CommandLineInfo;
class MainFrameBase;
class QWidget;

class CNotationApp : public AppBase {
  Q_OBJECT

 public:
  // `arguments`: the command line without the program name; `services`: the subsystems its start-up
  // and exit reach.
  explicit CNotationApp(QStringList arguments = {}, StartupServices services = ProgramStartupServices());
  ~CNotationApp() override;

  // Start-up; false ends the program at once (ExitInstance still runs).
  bool InitInstance();
  // Exit processing; returns `exitCode`.
  int ExitInstance(int exitCode);
  // The program's services, InitInstance, the event loop while the main window is open,
  // ExitInstance.
  int Run();

  // Runs one dispatch of the message pump; an exception escaping it is the critical error
  // (OnCriticalError) and the dispatch counts as handled.
  static bool Guard(const std::function<bool()>& dispatch);
  // Unloads the timer library, the text styles and the MIDI inputs for the rest of the run, has
  // every modified score write its auto-save backup, and shows message 1176.
  void OnCriticalError();
  bool CriticalErrorSeen() const { return criticalError_; }

  // The About box, modal, without auto-close.
  void ShowAboutBox(QWidget* parent = nullptr);

  MainFrameBase* MainWindow() const { return MainFrame(); }
  const StartupServices& Services() const { return services_; }
  uint32_t StartTick() const { return startTick_; }
  bool ManualPresent() const { return manualPresent_; }
  bool HasCursorLibrary() const { return cursorLibrary_; }
  // The program's folder with a trailing separator; the folder of the most recent file (or the
  // program's) without one.
  static QString GetProgramFolder();
  static QString GetDefaultFolder();

  // The main frame's control bar with this id; null without a main window.
  QWidget* GetControlBar(unsigned id) const;
  // Forwards to the main frame's workspace switch; nothing without a main window.
  void SetFrameWorkspace(int type, bool flag);

  // The MIDI inputs and the timer library as the rest of the shell reaches them: after a critical
  // error they answer "not loaded".
  bool TimerLibraryLoaded() const { return timerLoaded_; }
  void SendMidiMessage(uint32_t message, uint32_t parameter);

  // The six templates by kind bit (registration order: bit 1 << index).
  int CountOpenDocuments(unsigned mask) const;
  DocTemplate* GetDocTemplate(unsigned mask) const;
  // The active view's kind bit ANDed with `mask`; 0 without an active view.
  unsigned IsActiveViewKind(unsigned mask) const;
  // Picks the template by the file's extension and keeps the MIDI family apart from the others.
  Document* OpenDocumentFile(const QString& path) override;
  void OnFileOpen() override;
  void OnFileNew() override;
  void OnFileOpenEnf();
  void OnFileOpenImage();
  void OnFileNewScore();
  void OnFileNewMidi();
  void OnFileImport();
  // File/Recognize...: the score and MIDI documents closed (asking), then a new score document
  // whose new-document step asks for the pages.
  void OnFileRecognize();
  // Asks before closing the score and MIDI documents and closes them, saving as asked; image
  // documents stay. 1 when the program may go on, 0 when the user cancelled.
  int CloseForRecognition();

  uint32_t AppModeBits = 0;
  // The NIFF file the next new score document imports.
  QString NiffImportPath;

  // Opens the command line's files, or opens and prints them (/p, /pt); false ends the start-up,
  // as it does after every print job.
  bool ProcessShellCommand(const CommandLineInfo& info);

 private:
  void CountRun();
  // Saves (asking) and closes the documents of the templates in `mask`; false when the user
  // cancelled a save question.
  bool CloseTemplates(unsigned mask);
  Document* ActiveDocumentOrNull() const;
  void UnloadLibraries();

  QStringList arguments_;
  StartupServices services_;
  QPointer<CSplashDlg> splash_;
  bool cursorLibrary_ = false;
  uint32_t startTick_;
  bool manualPresent_ = false;
  bool timerLoaded_ = false;
  bool textStylesCreated_ = false;
  bool midiInputsOpen_ = false;
  bool criticalError_ = false;
  std::unique_ptr<AppShellFrame> frameService_;
};

extern CNotationApp* theApp;

// Test hook: the folder of the score cursor set ("ENFCur.DLL"); empty for the program's own.
void SetCursorLibraryFolder(const QString& folder);
