#include "app/notation_app.h"

#include <QMainWindow>
#include <QMdiArea>
#include <QTimer>
#include <cstdio>

#include "app/common/settings_load.h"
#include "app/common/shell_services.h"
#include "app/services.h"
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

namespace {

// Developer runs and tests: one line a seam, "<setter> real" or "<setter> null: <replaced by>".
void PrintServices() {
  for (const ServiceState& s : ListServices()) {
    const QString line = s.name + (s.real ? QStringLiteral(" real") : QStringLiteral(" null: ") + s.replacedBy);
    std::printf("%s\n", line.toLocal8Bit().constData());
  }
  std::fflush(stdout);
}

}  // namespace

bool CNotationApp::InitInstance() {
  InstallServices();
  ResetStaleSettings();
  LoadSettings();

  auto* frame = new QMainWindow;
  frame->setAttribute(Qt::WA_DeleteOnClose, false);
  frame->setWindowTitle(LoadResString(kAppTitle));
  frame->setCentralWidget(new QMdiArea(frame));
  mainWindow_ = frame;
  frame->show();

  // Developer runs and tests: list the services, leave right after the start-up.
  if (qEnvironmentVariableIsSet("ORVANTA_LIST_SERVICES")) PrintServices();
  if (qEnvironmentVariableIsSet("ORVANTA_QUIT_AFTER_START")) QTimer::singleShot(0, frame, &QWidget::close);
  return true;
}

int CNotationApp::ExitInstance(int exitCode) {
  SaveSettings(startTick_);
  CloseProfile();
  RemoveServices();
  return exitCode;
}

int CNotationApp::Run() {
  int code = 0;
  if (InitInstance()) code = exec();
  delete mainWindow_;
  return ExitInstance(code);
}
