// The score view's printing: File/Print, File/Save as PDF, the print preview, and one page put
// on paper at 97 % of its size in its own orientation.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPageLayout>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTemporaryDir>
#include <algorithm>

#include "shell/message_box.h"
#include "settings/settings_records.h"
#include "platform/bytes.h"
#include "platform/resources.h"
#include "platform/save_file.h"
#include "platform/ui/draw_context.h"
#include "platform/ui/modal.h"
#include "score/document/document_services.h"
#include "score/document/emf_doc.h"
#include "score/document/emf_score.h"
#include "score/document/emf_view.h"
#include "shell/shell_services.h"
#include "score/document/report_print_dialogs.h"
#include "score/engine/staff_scanner.h"
#include "score/model/block_cursor.h"
#include "score/model/score_blocks.h"

namespace {

// Sends score pages to a printer, a PDF file or the preview through one page loop.
// OnPreparePrinting settles the page range and, for a PDF, the target path; RunPrint or
// RunPrintPreview then creates the printer and calls PrintPages. For each page LocatePrintPage
// puts cursor 0 on it, the orientation is set, the page begins and OnPrint draws at that cursor,
// so locating must succeed before drawing. PrintInfo carries the range and the flag that stops the
// loop.
constexpr unsigned kPdfFailedMessage = 61490;
constexpr uint32_t kAskPrintDriver = 0x40;       // application flag
constexpr uint16_t kPrintDriverChoice = 0x100;   // view settings word
constexpr uint16_t kPrintInBlackFlag = 0x200;
constexpr uint16_t kShowActiveStaff = 0x40;
constexpr uint16_t kColorModeBits = 0x3;

bool ShiftAndCtrlHeld(Qt::KeyboardModifiers held) {
  return held.testFlag(Qt::ShiftModifier) && held.testFlag(Qt::ControlModifier);
}

}  // namespace

void CEMFView::OnFilePrint(Qt::KeyboardModifiers held) {
  if (ShiftAndCtrlHeld(held)) {
    QApplication::beep();
    RunPrintPreview();
    return;
  }
  RunPrint();
}

void CEMFView::OnFileSaveAsPDF(Qt::KeyboardModifiers held) {
  // Set just for the length of this call: OnPreparePrinting reads it to ask for a file name, and
  // it must be cleared again or the next File/Print would make a PDF.
  pdfFlag_ = 1;
  if (ShiftAndCtrlHeld(held)) {
    QApplication::beep();
    RunPrintPreview();
  } else {
    RunPrint();
  }
  pdfFlag_ = 0;
}

// Returns 0 to give up, when a dialog is cancelled or there is nothing to print, and 1 once the
// range is ready.
int CEMFView::OnPreparePrinting(PrintInfo& info) {
  CEMFScore* score = GetScore();
  ScoreHeader* header = Header();
  if (!score || !header) return 0;
  if (theApplicationSettings.flags & kAskPrintDriver) {
    bool dontAskAgain = false;
    const int choice =
        RunPrintDriverDialog((theScoreViewSettings.flags & kPrintDriverChoice) ? 1 : 0, &dontAskAgain,
                             ShellFrame().MainWindow());
    if (choice < 0) return 0;
    theScoreViewSettings.flags = static_cast<uint16_t>((theScoreViewSettings.flags & ~kPrintDriverChoice) |
                                                       (choice ? kPrintDriverChoice : 0));
    if (dontAskAgain) theApplicationSettings.flags &= ~kAskPrintDriver;
  }
  theScoreViewSettings.flags |= kPrintDriverChoice;
  info.minPage = 1;
  bool allParts = false;
  if (ScoreGetPartCount(header) > 1) {
    const int scope = RunPrintScopeDialog(ShellFrame().MainWindow());
    if (scope <= 0) return 0;
    // Scope 2 means all parts; other positive answers print the part of this view's row. Scores
    // with one part skip the question.
    allParts = scope == 2;
  }
  info.maxPage = allParts ? CScoreCursor(score, row_).CountAllPages() : CursorGetPageCount(header, row_);
  if (info.maxPage < 1) return 0;
  // A preview asks for no file name, even when it was started from Save as PDF.
  if (pdfFlag_ && !info.preview) {
    CEMFDoc* doc = GetDoc();
    // An unsaved document has no path, so its title provides the proposed name.
    const QString source = doc && !doc->GetPathName().isEmpty() ? doc->GetPathName() : (doc ? doc->GetTitle() : QString());
    const QFileInfo named(source);
    // completeBaseName drops just the last suffix, so "trio.v2.emf" is proposed as "trio.v2.pdf"
    // in the same folder.
    const QString proposed = QDir(named.path()).filePath(named.completeBaseName() + QStringLiteral(".pdf"));
    int filter = 1;
    info.pdfPath = ScoreDialogs().RunSaveDialog(proposed, {QStringLiteral("PDF (*.pdf)")}, QStringLiteral("pdf"), &filter);
    if (info.pdfPath.isEmpty()) return 0;
    info.direct = true;
  }
  return 1;
}

bool CEMFView::LocatePrintPage(PrintInfo& info) {
  CEMFScore* score = GetScore();
  ScoreHeader* header = Header();
  if (!score || !header) return false;
  // Cursor 0 starts each time from the view row's position, so locating a page does not depend on
  // where the previous one left it.
  score->CopyCursorPosition(0, row_, 64);
  int page = info.currentPage - 1;
  // Fewer pages in this part than in the print means that all parts are being printed; no separate
  // flag is kept for it.
  if (CursorGetPageCount(header, 0) < info.maxPage) {
    // Every part is printed: the print's page n is found by counting the parts' pages in order.
    const int located = CScoreCursor(score, 0).PageToPartPage(page);
    if (located < 0) {
      info.continuePrinting = false;
      return false;
    }
    CursorReset(header, 0);
    // The located value packs the part in its upper 16 bits and the page in the lower 16:
    // 0x00020003 is page index 3 of part 2.
    if (CursorEnterPart(header, 0, located >> 16) <= 0) {
      info.continuePrinting = false;
      return false;
    }
    page = located & 0xFFFF;
  } else {
    // Within one part the cursor just has to leave its present page before entering the wanted
    // one.
    CursorLeavePage(header, 0);
  }
  if (CursorEnterPage(header, 0, page) <= 0 || !CursorGetPageFormat(header, 0)) {
    info.continuePrinting = false;
    return false;
  }
  return true;
}

void CEMFView::OnPrint(DrawContext& dc, PrintInfo& info) {
  CEMFScore* score = GetScore();
  ScoreHeader* header = Header();
  const uint8_t* format = header ? CursorGetPageFormat(header, 0) : nullptr;
  if (!score || !format) return;
  const int dpi = std::min(dc.GetDeviceCaps(LOGPIXELSX), dc.GetDeviceCaps(LOGPIXELSY));
  const int resolution = GetU16(format, page_format::kDpi);
  // Device dots per page dot, less 3 %. At 600 dpi and a page resolution of 300 the ratio is 58200
  // to 30000, or 1.94 instead of 2. The lower bound of 1 prevents a zero divisor.
  const CScaleRatio scale{std::max(dpi * 97, 1), std::max(resolution * 100, 1)};
  // Paper never shows the active staff; Print in Black prints every part in black.
  const uint16_t saved = theScoreViewSettings.flags;
  uint16_t flags = saved & ~kShowActiveStaff;
  if (saved & kPrintInBlackFlag) flags &= ~kColorModeBits;
  theScoreViewSettings.flags = flags;
  info.continuePrinting = score->DrawPage(0, &dc, &scale, 0) != 0;
  // Puts back just the bits masked for paper, so a change made to other flags during drawing is
  // kept.
  theScoreViewSettings.flags = static_cast<uint16_t>((theScoreViewSettings.flags & ~(kShowActiveStaff | kColorModeBits)) |
                                                     (saved & (kShowActiveStaff | kColorModeBits)));
}

int CEMFView::PrintPages(QPrinter& printer, PrintInfo& info, int first, int last) {
  QPainter painter;
  int printed = 0;
  // Reset here because the preview may run the loop several times with the same PrintInfo.
  info.continuePrinting = true;
  for (int n = first; n <= last && info.continuePrinting; ++n) {
    info.currentPage = n;
    if (!LocatePrintPage(info)) break;
    // The page's orientation is set before its page begins.
    OnPrepareDC(&printer);
    if (printed == 0) {
      // Beginning the painter starts the first page, so it waits until that page's orientation is
      // set; later pages start with newPage.
      if (!painter.begin(&printer)) return 0;
    } else if (!printer.newPage()) {
      break;
    }
    DrawContext dc(&painter, QRect(), true);
    OnPrint(dc, info);
    ++printed;
  }
  // Ends the job also after an early stop; the PDF file is complete only after this.
  if (painter.isActive()) painter.end();
  return printed;
}

void CEMFView::RunPrint() {
  PrintInfo info;
  if (!OnPreparePrinting(info)) return;
  if (!info.pdfPath.isEmpty()) {
    // The PDF is written beside in a temporary folder and then saved in place of the target, so a
    // failure keeps the old file whole.
    QTemporaryDir scratch;
    bool saved = false;
    // Without a usable temporary folder, saved stays false and the failure message below is shown.
    if (scratch.isValid()) {
      const QString temporary = scratch.filePath(QStringLiteral("print.pdf"));
      QPrinter printer(QPrinter::HighResolution);
      printer.setOutputFormat(QPrinter::PdfFormat);
      printer.setOutputFileName(temporary);
      printer.setCreator(LoadResString(57344).section('\n', 0, 0));
      if (CEMFDoc* doc = GetDoc()) printer.setDocName(doc->GetTitle());
      if (PrintPages(printer, info, info.minPage, info.maxPage) > 0) {
        QFile written(temporary);
        if (written.open(QIODevice::ReadOnly)) {
          const QByteArray bytes = written.readAll();
          // The target is written just after the finished PDF has been read back and found not
          // empty.
          saved = !bytes.isEmpty() && SaveBytes(info.pdfPath, bytes) == SaveStep::kNone;
        }
      }
    }
    if (!saved) {
      CMessageBoxDlg box(window());
      box.ShowPlain(QString(), LoadResString(kPdfFailedMessage), MB_OK);
    }
    return;
  }
  QPrinter printer(QPrinter::HighResolution);
  int first = info.minPage, last = info.maxPage;
  if (!info.direct) {
    QPrintDialog dialog(&printer, this);
    dialog.setMinMax(info.minPage, info.maxPage);
    dialog.setFromTo(info.minPage, info.maxPage);
    if (RunModal(dialog) != QDialog::Accepted) return;
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
      // Clamps the user's range to the pages there are: 8 to 15 of 10 pages prints 8 to 10. If
      // nothing is left, first exceeds last and the loop does not run.
      first = std::max(info.minPage, printer.fromPage());
      last = std::min(info.maxPage, printer.toPage());
    }
  }
  PrintPages(printer, info, first, last);
}

void CEMFView::RunPrintPreview() {
  PrintInfo info;
  // Must be set before OnPreparePrinting, which checks it to skip the file dialog.
  info.preview = true;
  if (!OnPreparePrinting(info)) return;
  QPrinter printer(QPrinter::HighResolution);
  QPrintPreviewDialog dialog(&printer, this);
  // The dialog can ask for painting more than once, and each request prints the full range anew.
  // Capturing info by reference works because RunModal returns before info goes out of scope.
  connect(&dialog, &QPrintPreviewDialog::paintRequested, this,
          [this, &info](QPrinter* target) { PrintPages(*target, info, info.minPage, info.maxPage); });
  RunModal(dialog);
}
