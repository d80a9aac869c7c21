/*
 * Gives image windows the main frame's status bar and image toolbar, workspace switching, file
 * opening and PDF printers. Calls that need the frame or the application look it up each time and
 * do nothing, or return null or false, while it is missing.
 */
#include "app/image_window_shell.h"

#include <QLabel>
#include <QPrinter>

#include "app/control_bars.h"
#include "app/main_frame.h"
#include "app/notation_app.h"
#include "app/shell_utilities.h"
#include "platform/docview/app_base.h"
#include "platform/ui/draw_context.h"

namespace {

CMainFrame* ProgramMainFrame() {
  AppBase* app = AppBase::Get();
  return app ? qobject_cast<CMainFrame*>(app->MainFrame()) : nullptr;
}

}  // namespace

// An unknown pane becomes 0, and SetPaneText writes nothing when the status bar has no label for
// the id.
unsigned ImagePaneIndicator(int pane) {
  switch (pane) {
    case ImageWindowService::kPagePane: return 22;
    case ImageWindowService::kPositionPane: return 17;
    case ImageWindowService::kSizePane: return 18;
    case ImageWindowService::kZoomPane: return 16;
    default: return 0;
  }
}

void ProgramImageWindow::SetPaneText(int pane, const QString& text) {
  CMainFrame* frame = ProgramMainFrame();
  if (!frame || !frame->MainStatusBar()) return;
  if (QLabel* label = frame->MainStatusBar()->Pane(ImagePaneIndicator(pane))) label->setText(text);
}

void ProgramImageWindow::SetPenColorButton(COLORREF color) {
  if (CMainFrame* frame = ProgramMainFrame())
    if (CColorToolBar* bar = frame->ImageToolBar()) bar->SetPenColorButton(color);
}

QComboBox* ProgramImageWindow::PenWidthCombo() {
  CMainFrame* frame = ProgramMainFrame();
  return frame && frame->ImageToolBar() ? frame->ImageToolBar()->WidthCombo() : nullptr;
}

void ProgramImageWindow::SwitchWorkspaceForDocument(unsigned kind) { ::SwitchWorkspaceForDocument(kind); }

bool ProgramImageWindow::OpenDocumentFile(const QString& path) {
  return theApp && theApp->OpenDocumentFile(path) != nullptr;
}

// The draw context that comes with the printer is released before the printer is moved out, so the
// caller receives the printer alone.
std::unique_ptr<QPrinter> ProgramImageWindow::CreatePdfPrinter(const QString& path) {
  PdfPrinterContext context = CreatePdfPrinterDC(path);
  context.dc.reset();
  return std::move(context.printer);
}
