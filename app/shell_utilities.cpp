/*
 * Gathers shell helpers that mostly stand alone: path splitting, desktop and folder dialogs, PDF
 * output, and menu and toolbar upkeep. The largest part is the key filter, which offers an event
 * to one receiver after another and stops at the first that takes it. Its order therefore decides
 * who wins a key: drum kit, accelerators, step entry, transport keys, then the score view. The
 * helpers keep no state of their own and reach the main window through the application object.
 */
#include "app/shell_utilities.h"

#include <QAction>
#include <QDesktopServices>
#include <QFileDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPrinter>
#include <QToolBar>
#include <QUrl>

#include "app/command_event.h"
#include "app/notation_app.h"
#include "app/playback_transport_service.h"
#include "app/startup_services.h"
#include "platform/docview/app_base.h"
#include "platform/docview/main_frame_base.h"
#include "platform/docview/view.h"
#include "platform/resources.h"
#include "platform/ui/draw_context.h"
#include "platform/ui/modal.h"

QString GetFileNamePart(const QString& path) {
  const qsizetype slash = path.lastIndexOf('/');
  return slash < 0 ? path : path.mid(slash + 1);
}

// For "/a/b" the last slash is at 2, giving "/a/" with the separator and "/a" without; "/b"
// without it gives an empty string.
QString GetFolderPart(const QString& path, bool withSeparator) {
  const qsizetype slash = path.lastIndexOf('/');
  if (slash < 0) return {};
  return path.left(withSeparator ? slash + 1 : slash);
}

void RunProgram(const QString& fileOrAddress) {
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  // A plain path must go through fromLocalFile, since parsed as a URL it would lack the file
  // scheme.
  const bool address = fileOrAddress.contains(QStringLiteral("://")) || fileOrAddress.startsWith(QStringLiteral("mailto:"));
  QDesktopServices::openUrl(address ? QUrl(fileOrAddress) : QUrl::fromLocalFile(fileOrAddress));
  QGuiApplication::restoreOverrideCursor();
}

int BrowseForFolder(unsigned titleId, QString& folder) {
  QFileDialog dialog(AppBase::Get() ? AppBase::Get()->MainFrame() : nullptr, LoadResString(titleId));
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  // When headless, Qt's own dialog replaces the platform's native one.
  dialog.setOption(QFileDialog::DontUseNativeDialog, IsHeadless());
  if (RunModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return 2;
  folder = dialog.selectedFiles().front();
  return 1;
}

// Defined here, where QPrinter and DrawContext are complete types; the header only declares them.
PdfPrinterContext::PdfPrinterContext() = default;
PdfPrinterContext::PdfPrinterContext(PdfPrinterContext&&) noexcept = default;
PdfPrinterContext::~PdfPrinterContext() {
  // The context draws on the printer, so it must go first. On a moved-from object both resets do
  // nothing.
  dc.reset();
  printer.reset();
}

PdfPrinterContext CreatePdfPrinterDC(const QString& path) {
  PdfPrinterContext result;
  // An empty path yields a result that tests false, with neither printer nor context.
  if (path.isEmpty()) return result;
  result.printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
  result.printer->setOutputFormat(QPrinter::PdfFormat);
  result.printer->setOutputFileName(path);
  // The context gets a raw pointer; moving the result moves only the owners, so the printer's
  // address stays valid.
  result.dc = std::make_unique<DrawContext>(result.printer.get());
  return result;
}

QMenu* FindMenuContainingCommand(QMenu* menu, unsigned id) {
  if (!menu || id == 0) return nullptr;
  for (QAction* action : menu->actions()) {
    // An action that opens a submenu is searched, and its own data is not compared with the id.
    if (QMenu* sub = action->menu()) {
      if (QMenu* found = FindMenuContainingCommand(sub, id)) return found;
    } else if (!action->isSeparator() && action->data().toUInt() == id) {
      return menu;
    }
  }
  return nullptr;
}

QMenu* FindMenuContainingCommand(QMenuBar* bar, unsigned id) {
  if (!bar || id == 0) return nullptr;
  // A bar action without a menu passes null, which the other overload answers with null.
  for (QAction* action : bar->actions())
    if (QMenu* found = FindMenuContainingCommand(action->menu(), id)) return found;
  return nullptr;
}

void RemoveRedundantToolbarSeparators(QToolBar* toolbar) {
  auto nearestVisible = [toolbar](qsizetype from, int step) -> QAction* {
    // The list is fetched anew each time, because the loop below removes actions from the toolbar.
    const QList<QAction*> actions = toolbar->actions();
    for (qsizetype i = from + step; i >= 0 && i < actions.size(); i += step)
      if (actions[i]->isVisible()) return actions[i];
    return nullptr;
  };
  // Going backwards, a removal shifts only positions already visited. With A, separator,
  // separator, B the one at 2 goes because its left neighbour is a separator; the one at 1 then
  // stands between A and B and stays.
  for (qsizetype i = toolbar->actions().size() - 1; i >= 0; --i) {
    QAction* action = toolbar->actions()[i];
    if (!action->isVisible() || !action->isSeparator()) continue;
    QAction* left = nearestVisible(i, -1);
    QAction* right = nearestVisible(i, +1);
    if (!left || !right || left->isSeparator()) toolbar->removeAction(action);
  }
}

void SwitchWorkspaceForDocument(unsigned documentKind) {
  if (AppBase* app = AppBase::Get())
    if (MainFrameBase* frame = app->MainFrame()) frame->SelectWorkspace(documentKind);
}

bool FilterKeyMessage(QEvent* event, CurrentMidiDocService* current) {
  const QEvent::Type type = event->type();
  const bool down = type == QEvent::KeyPress, up = type == QEvent::KeyRelease;
  // For an event that is neither key nor command both pointers stay null, and the tests below fall
  // through to false.
  auto* key = (down || up) ? static_cast<QKeyEvent*>(event) : nullptr;
  auto* command = type == CommandEvent::kType ? static_cast<CommandEvent*>(event) : nullptr;
  CurrentMidiDocService& midi =
      current ? *current : theApp ? *theApp->Services().currentMidiDoc : ProgramCurrentMidiDoc();
  // Guards the document-bound steps below, so kit and step entry are asked only when a document is
  // current.
  const bool midiDoc = midi.HasCurrentMidDoc();

  // 1. The virtual drum kit takes every key.
  if (midiDoc && midi.DrumKitActive()) {
    // With the kit active a command ends here unconsumed and never reaches step entry.
    if (!key) return false;
    midi.PlayDrumKey(key->key(), static_cast<int>(key->modifiers()), key->isAutoRepeat(), down);
    return true;
  }
  // 2. The main frame's accelerators.
  MainFrameBase* frame = AppBase::Get() ? AppBase::Get()->MainFrame() : nullptr;
  // Only presses are tried, so the release of an accelerator key can still reach step entry.
  if (down && frame && frame->HasAccelerators() && frame->TranslateAccelerator(*key)) return true;
  // 3-4. Step-entry keys go to the step-entry window.
  const bool keypad = key && (key->modifiers() & Qt::KeypadModifier) &&
                      ((key->key() >= Qt::Key_0 && key->key() <= Qt::Key_9) || key->key() == Qt::Key_Asterisk ||
                       key->key() == Qt::Key_Plus || key->key() == Qt::Key_Minus || key->key() == Qt::Key_Period ||
                       key->key() == Qt::Key_Slash || key->key() == Qt::Key_Comma);
  // Digits and signs count only with the keypad modifier, so the main row's 5 is no step key;
  // arrows, Delete, Return and Enter count from either place.
  const bool stepKey = (key && (keypad || key->key() == Qt::Key_Left || key->key() == Qt::Key_Right ||
                                key->key() == Qt::Key_Delete || key->key() == Qt::Key_Return ||
                                key->key() == Qt::Key_Enter)) ||
                       (command && command->Id() >= 310 && command->Id() <= 327);
  if (midiDoc && stepKey && midi.StepEntryActive()) {
    // The first argument is 3 for a command, 1 for a release and 0 for a press: command 312 is
    // sent as 3, 312, 0.
    midi.SendStepEntryKey(command ? 3 : up ? 1 : 0, command ? static_cast<int>(command->Id()) : key->key(),
                          command ? 0 : static_cast<int>(key->modifiers().toInt()));
    return true;
  }
  // 5-6. Rewind and play/pause of the current MIDI document.
  if (midiDoc && down && key->text() == QStringLiteral(",")) {
    midi.Rewind();
    return true;
  }
  if (midiDoc && down && key->key() == Qt::Key_Space) {
    midi.PlayPause();
    return true;
  }
  // 7. Any other key-down goes to the active score view.
  if (down && frame) {
    View* view = frame->GetActiveView();
    if (view && view->ViewKind() == 1) {
      // The view receives a copy, so its accepting or ignoring the key leaves the caller's event
      // untouched; the key counts as consumed either way.
      QKeyEvent copy(key->type(), key->key(), key->modifiers(), key->text(), key->isAutoRepeat(), key->count());
      QCoreApplication::sendEvent(view, &copy);
      return true;
    }
  }
  return false;
}
