// The program's Qt application: every event it dispatches runs under the application object's
// guard, so that no exception crosses Qt's dispatch.
#pragma once

#include <QApplication>

class ProgramApplication : public QApplication {
 public:
  ProgramApplication(int& argc, char** argv) : QApplication(argc, argv) {}
  bool notify(QObject* receiver, QEvent* event) override;
};
