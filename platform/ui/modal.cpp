/*
 * Runs dialogs and picks what ends each one: a responder, else the next queued script, else the
 * default button on a headless platform, else the user through exec(). The first three share one
 * path that shows the dialog, lets a function act on it and returns its result. Responders,
 * scripts and the log are shared by all runs.
 */
#include "platform/ui/modal.h"

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QPushButton>
#include <cstdio>
#include <algorithm>
#include <deque>
#include <vector>

namespace {

std::deque<ModalScript>& Scripts() {
  static std::deque<ModalScript> scripts;
  return scripts;
}

struct Responder {
  int id;
  ModalResponder respond;
};
std::vector<Responder>& Responders() {
  static std::vector<Responder> responders;
  return responders;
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

// Shows the dialog without a modal loop and lets `answer` end it; a dialog left open is rejected.
int Answer(QDialog& dialog, const ModalScript& answer) {
  // 0 is QDialog::Rejected, so a result left from an earlier run is not returned by mistake.
  dialog.setResult(0);
  dialog.show();
  QCoreApplication::processEvents();
  // Handling the events may already have closed the dialog, and then the answer is not called.
  if (dialog.isVisible()) answer(dialog);
  if (dialog.isVisible()) dialog.reject();
  return dialog.result();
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

  for (auto r = Responders().rbegin(); r != Responders().rend(); ++r)
    if (ModalScript script = r->respond(dialog)) return Answer(dialog, script);
  if (!Scripts().empty()) {
    // Taken off the queue before it runs, so that a dialog the script opens gets the next entry.
    ModalScript script = std::move(Scripts().front());
    Scripts().pop_front();
    return Answer(dialog, script);
  }
  if (IsHeadless()) {
    std::fprintf(stderr, "[dialog] %s\n", line.toLocal8Bit().constData());
    return Answer(dialog, PressDefault);
  }
  return dialog.exec();
}

void PushModalScript(ModalScript script) { Scripts().push_back(std::move(script)); }
void ClearModalScripts() { Scripts().clear(); }
int PendingModalScripts() { return static_cast<int>(Scripts().size()); }

int AddModalResponder(ModalResponder responder) {
  static int last = 0;
  // Numbers start at 1 and are not reused: after 1 and 2, removing 2 still makes the next one 3.
  Responders().push_back({++last, std::move(responder)});
  return last;
}

void RemoveModalResponder(int id) {
  auto& all = Responders();
  all.erase(std::remove_if(all.begin(), all.end(), [id](const Responder& r) { return r.id == id; }), all.end());
}
const QStringList& ModalLog() { return Log(); }
void ClearModalLog() { Log().clear(); }
