/*
 * Shows a dialog and returns its result, whoever answers it. RunModal logs the title and text,
 * then hands the dialog to the oldest queued script; with none queued it presses the default
 * button when headless, or else waits for the user. The queue and log are statics without a lock,
 * so use them from one thread.
 */
#include "platform/modal.h"

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QPushButton>
#include <cstdio>
#include <deque>

namespace {

std::deque<ModalScript>& Scripts() {
  static std::deque<ModalScript> scripts;
  return scripts;
}

QStringList& Log() {
  static QStringList log;
  return log;
}

void PressDefault(QDialog& dialog) {
  for (QPushButton* b : dialog.findChildren<QPushButton*>()) {
    if (b->isDefault() && b->isVisible() && b->isEnabled()) {
      b->click();
      return;
    }
  }
  dialog.accept();
}

}  // namespace

bool IsHeadless() {
  const QString p = QGuiApplication::platformName();
  return p == QLatin1String("offscreen") || p == QLatin1String("minimal");
}

int RunModal(QDialog& dialog) {
  const QString text = dialog.property("modalText").toString();
  const QString line = text.isEmpty() ? dialog.windowTitle() : dialog.windowTitle() + QStringLiteral(": ") + text;
  Log().append(line);

  if (!Scripts().empty()) {
    // Taken off the queue before it runs, so a dialog opened by the script gets the next one.
    ModalScript script = std::move(Scripts().front());
    Scripts().pop_front();
    dialog.setResult(0);
    dialog.show();
    QCoreApplication::processEvents();
    // Handling the show events may already have closed the dialog.
    if (dialog.isVisible()) script(dialog);
    // A script that leaves the dialog open counts as cancelling it.
    if (dialog.isVisible()) dialog.reject();
    return dialog.result();
  }
  if (IsHeadless()) {
    std::fprintf(stderr, "[dialog] %s\n", line.toLocal8Bit().constData());
    dialog.setResult(0);
    dialog.show();
    QCoreApplication::processEvents();
    if (dialog.isVisible()) PressDefault(dialog);
    if (dialog.isVisible()) dialog.reject();
    return dialog.result();
  }
  return dialog.exec();
}

void PushModalScript(ModalScript script) { Scripts().push_back(std::move(script)); }
void ClearModalScripts() { Scripts().clear(); }
int PendingModalScripts() { return static_cast<int>(Scripts().size()); }
const QStringList& ModalLog() { return Log(); }
void ClearModalLog() { Log().clear(); }
