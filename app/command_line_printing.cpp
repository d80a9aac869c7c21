/*
 * Prints an already opened score document without a dialog. It finds a score view of the document,
 * points a QPrinter at an installed printer and hands both to the view's own page printing.
 * Failure at one step ends the job with false before the next one starts.
 */
#include <QPrinter>
#include <QPrinterInfo>
#include <cstdio>

#include "app/command_line.h"
#include "platform/docview/view.h"
#include "score/document/emf_doc.h"
#include "score/document/emf_view.h"

namespace {

CEMFView* PrintingView(Document* doc) {
  if (!qobject_cast<CEMFDoc*>(doc)) return nullptr;
  // The first score view that is not an image pane does the printing; a score document without one
  // cannot be printed here.
  for (View* view : doc->Views())
    if (auto* score = qobject_cast<CEMFView*>(view); score && !score->IsImagePane()) return score;
  return nullptr;
}

}  // namespace

bool ViewCommandLinePrinter::PrintDocument(Document* doc, const QString& printerName, const QString&, const QString&) {
  CEMFView* view = doc ? PrintingView(doc) : nullptr;
  if (!view) {
    std::fprintf(stderr, "Only score documents print from the command line.\n");
    return false;
  }
  QPrinter printer(QPrinter::HighResolution);
  if (!ChoosePrinter(printer, printerName)) {
    std::fprintf(stderr, "No printer named \"%s\".\n",
                 qUtf8Printable(printerName.isEmpty() ? QStringLiteral("(default)") : printerName));
    return false;
  }
  printer.setDocName(doc->GetTitle());
  CEMFView::PrintInfo info;
  info.direct = true;
  if (!view->OnPreparePrinting(info)) return false;
  // Only a positive result counts as success.
  return view->PrintPages(printer, info, info.minPage, info.maxPage) > 0;
}

bool ViewCommandLinePrinter::ChoosePrinter(QPrinter& printer, const QString& name) {
  // A named printer is one installed here: a name the print system does not list is not looked
  // for on the network.
  if (!name.isEmpty() && !QPrinterInfo::availablePrinterNames().contains(name)) return false;
  // Either lookup can give a null info, for instance when the system has no default printer.
  const QPrinterInfo chosen = name.isEmpty() ? QPrinterInfo::defaultPrinter() : QPrinterInfo::printerInfo(name);
  if (chosen.isNull()) return false;
  printer.setPrinterName(chosen.printerName());
  return printer.isValid();
}

CommandLinePrintService& ProgramCommandLinePrinter() {
  static ViewCommandLinePrinter printer;
  return printer;
}
