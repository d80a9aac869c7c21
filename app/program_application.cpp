/*
 * Passes each event to Qt's own delivery inside the guard and returns the guard's result.
 */
#include "app/program_application.h"

#include "app/notation_app.h"

bool ProgramApplication::notify(QObject* receiver, QEvent* event) {
  return CNotationApp::Guard([&] { return QApplication::notify(receiver, event); });
}
