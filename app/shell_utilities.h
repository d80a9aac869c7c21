// Small operations of the application shell that many parts of the program call: path parts,
// opening a file or address through the desktop, the folder browser, the PDF printer context,
// menu and toolbar helpers, and the key filter of modeless windows.
#pragma once

#include <QString>
#include <memory>

class CurrentMidiDocService;
class DrawContext;
class QEvent;
class QMenu;
class QMenuBar;
class QToolBar;
class QPrinter;

// The text after the last '/'; the whole path when it has none.
QString GetFileNamePart(const QString& path);
// The text before the last '/', with it when `withSeparator`; empty when the path has none or the
// result would be empty.
QString GetFolderPart(const QString& path, bool withSeparator);

// Opens a file or an address ("https://...", "mailto:...") with the desktop's handler, under the
// wait cursor. The outcome is not reported.
void RunProgram(const QString& fileOrAddress);
// A folder dialog titled with string `titleId`: 1 when a folder was chosen (it replaces `folder`),
// 2 when cancelled (`folder` unchanged).
int BrowseForFolder(unsigned titleId, QString& folder);

// A drawing context over a printer that writes a PDF file to `path`; the printer is owned by the
// result.
struct PdfPrinterContext {
  std::unique_ptr<QPrinter> printer;
  std::unique_ptr<DrawContext> dc;
  explicit operator bool() const { return dc != nullptr; }
  PdfPrinterContext();
  PdfPrinterContext(PdfPrinterContext&&) noexcept;
  ~PdfPrinterContext();
};
PdfPrinterContext CreatePdfPrinterDC(const QString& path);

// The menu or submenu holding an item with command id `id`, depth first in item order; null for
// id 0 or when none does.
QMenu* FindMenuContainingCommand(QMenuBar* bar, unsigned id);
QMenu* FindMenuContainingCommand(QMenu* menu, unsigned id);
// From the last button to the first, hidden ones skipped: removes each separator at either end or
// right after another separator.
void RemoveRedundantToolbarSeparators(QToolBar* toolbar);

// Asks the main window to show the workspace of a document kind (1 score, 30 MIDI, 32 image)
// when a view of that kind becomes active; nothing without a main window.
void SwitchWorkspaceForDocument(unsigned documentKind);

// The key filter of modeless windows (the step-time keyboard, the playback console): true when
// the key or command message was consumed. `event` is a key press, key release or a command
// (CommandEvent); `midi` the current MIDI document (null: the application object's, the program's
// without one).
bool FilterKeyMessage(QEvent* event, CurrentMidiDocService* midi = nullptr);

// A command message as the key filter sees it (WM_COMMAND).
class CommandEvent;
