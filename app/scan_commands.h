// The scanning commands of the application: File/Scan Music/Acquire..., Select Scanner... and
// Choose Interface, scanner detection at start-up, and where the scanned pages go.
#pragma once

#include <functional>
#include <vector>

#include "app/startup_services.h"
#include "image/page/page_image.h"

class CNotationApp;
class CmdUI;
class QWidget;

// The pages of one scan, in scanning order; the operations below empty it.
using ScanPageList = std::vector<PageHolder>;

// The recognition road of scanned pages ("Save As and Begin Recognition"): the pages saved as one
// TIFF file, which is then recognised (with `recognise`) into the active score or into a new one.
// 1 when the pages went on, 0 when the list was empty or the user cancelled.
int SaveAndRecognizeScannedPages(ScanPageList& pages, bool recognise);
// The path a scan is saved under: the chosen one without its extension, with ".TIF".
QString ScannedFilePath(const QString& chosen);

// The scanning commands of the application object: id, handler, update handler.
struct ScanCommand {
  unsigned id;
  std::function<void()> run;
  std::function<void(CmdUI&)> update;
};
std::vector<ScanCommand> ScanCommands(CNotationApp& app);
// Acquire...: the Scan dialog (or the scanner's own interface), then the choice of what to do
// with the pages.
void AcquireScannedPages(QWidget* window);
// A new image document with the pages: 1, or 0 for an empty list.
int OpenScannedPagesInImageEditor(ScanPageList& pages);
int DiscardScannedPages(ScanPageList& pages);

// Scanner detection on a worker thread (SANE probes its backends, which can take a while): the
// scanning commands are enabled when it has found a device.
class BackgroundScannerDetection final : public ScannerDetectionService {
 public:
  ~BackgroundScannerDetection() override;
  bool TwainDriversPresent() override;
  // Waits for a detection under way.
  void Finish();
};
BackgroundScannerDetection& ProgramScannerDetection();
