// The scanning commands of the application: File/Scan Music/Acquire..., Select Scanner... and
// Choose Interface, scanner detection at start-up, and where the scanned pages go.
#pragma once

#include <functional>
#include <vector>

#include "app/application_commands.h"
#include "app/startup_services.h"
#include "image/page/page_image.h"

class CNotationApp;
class CmdUI;
class QWidget;

// The pages of one scan, in scanning order; the operations below empty it.
using ScanPageList = std::vector<PageHolder>;

// The recognition road of scanned pages ("Save As and Begin Recognition"): the pages saved as one
// TIFF file, which is then recognised (with `recognise`) into the active score or into a new one.
// 1 when the pages went on, 0 when the list was empty or the user cancelled, -1 when the file
// could not be written: the old file is kept and the pages stay in the list.
int SaveAndRecognizeScannedPages(ScanPageList& pages, bool recognise);
// The path a scan is saved under: the chosen one without its extension, with ".TIF".
QString ScannedFilePath(const QString& chosen);

// The scanning commands of the application object.
using ScanCommand = AppCommand;
std::vector<ScanCommand> ScanCommands(CNotationApp& app);
// Acquire...: the Scan dialog, then the choice of what to do with the pages; with the scanner's
// own interface chosen, the scan loop.
void AcquireScannedPages(QWidget* window);
// The scan loop through the scanner's own interface: a page at a time, each checked for its
// resolution, then the choice of template 20780 (save and recognise, open in the image editor,
// scan the next page, cancel). A failed acquisition offers the pages scanned before it.
void ScanPages(QWidget* window);
// The pages one loop holds; at this count "Scan Next Page" is off.
constexpr int kMaxScanPages = 30;
// The resolution the loop suggests for a page scanned at `dpi` whose staff lines lie `interval`
// pixels apart (23 recognise best): 0 when the interval is unknown or within 4 of 23.
int SuggestedScanResolution(int dpi, int interval);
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
