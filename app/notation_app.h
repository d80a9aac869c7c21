// The application object: loads the profile and the settings, creates the main window, and writes
// the settings back at exit.
#pragma once

#include <QApplication>
#include <QPointer>
#include <cstdint>
#include <memory>

#include <QMainWindow>
class AppShellFrame;

class CNotationApp : public QApplication {
  Q_OBJECT

 public:
  CNotationApp(int& argc, char** argv);
  ~CNotationApp() override;

  // Start-up; false ends the program at once (ExitInstance still runs).
  bool InitInstance();
  // Exit processing; returns `exitCode`.
  int ExitInstance(int exitCode);
  // InitInstance, the event loop while the main window is open, ExitInstance.
  int Run();

  QMainWindow* MainWindow() const { return mainWindow_; }

  uint32_t AppModeBits = 0;

 private:
  uint32_t startTick_;
  QPointer<QMainWindow> mainWindow_;
  std::unique_ptr<AppShellFrame> frameService_;
};

extern CNotationApp* theApp;
