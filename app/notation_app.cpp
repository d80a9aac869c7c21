#include "app/notation_app.h"

#include <QMainWindow>
#include <QMdiArea>
#include <QTimer>

#include "app/common/settings_load.h"
#include "app/common/shell_services.h"
#include "platform/profile.h"
#include "platform/resources.h"

CNotationApp* theApp = nullptr;

namespace {
constexpr unsigned kAppTitle = 57344;
}  // namespace

// The main window as the shell's common code sees it.
class AppShellFrame : public ShellFrameService {
 public:
  explicit AppShellFrame(CNotationApp& app) : app_(app) {}
  QWidget* MainWindow() override { return app_.MainWindow(); }

 private:
  CNotationApp& app_;
};

CNotationApp::CNotationApp(int& argc, char** argv)
    : QApplication(argc, argv), startTick_(TickCount()), frameService_(std::make_unique<AppShellFrame>(*this)) {
  theApp = this;
  InstallShellFrame(frameService_.get());
}

CNotationApp::~CNotationApp() {
  InstallShellFrame(nullptr);
  delete mainWindow_;
  theApp = nullptr;
}

bool CNotationApp::InitInstance() {
  ResetStaleSettings();
  LoadSettings();

  auto* frame = new QMainWindow;
  frame->setAttribute(Qt::WA_DeleteOnClose, false);
  frame->setWindowTitle(LoadResString(kAppTitle));
  frame->setCentralWidget(new QMdiArea(frame));
  mainWindow_ = frame;
  frame->show();

  // Developer runs and tests: leave right after the start-up.
  if (qEnvironmentVariableIsSet("ORVANTA_QUIT_AFTER_START")) QTimer::singleShot(0, frame, &QWidget::close);
  return true;
}

int CNotationApp::ExitInstance(int exitCode) {
  SaveSettings(startTick_);
  CloseProfile();
  return exitCode;
}

int CNotationApp::Run() {
  int code = 0;
  if (InitInstance()) code = exec();
  delete mainWindow_;
  return ExitInstance(code);
}
