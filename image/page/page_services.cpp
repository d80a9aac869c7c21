/*
 * Passes three requests of the page code through function slots, which start with the defaults
 * below so that the page code also runs without dialogs. The Run functions fetch the slot's
 * function at the moment of the call, so one installed later serves the calls that follow.
 */
#include "image/page/page_services.h"

#include <QDebug>

#include "platform/service_slot.h"

namespace {

void LogErrorReport(int code) { qWarning().noquote() << "Error Report: code" << code; }
// The 0 tells the caller that nothing was shown.
int NoImageInfo(CPageImage&, const QString&, const QString&, int) { return 0; }
int NoScannerChoice(QWidget*) { return 0; }

ServiceSlot<ErrorReportRunner> g_errorReport{LogErrorReport};
ServiceSlot<ImageInfoRunner> g_imageInfo{NoImageInfo};
ServiceSlot<ScannerChoiceRunner> g_scannerChoice{NoScannerChoice};

}  // namespace

ErrorReportRunner* SetErrorReportRunner(ErrorReportRunner* runner) { return g_errorReport.Install(runner); }
ImageInfoRunner* SetImageInfoRunner(ImageInfoRunner* runner) { return g_imageInfo.Install(runner); }
ScannerChoiceRunner* SetScannerChoiceRunner(ScannerChoiceRunner* runner) { return g_scannerChoice.Install(runner); }

void RunErrorReport(int code) { g_errorReport.Get()(code); }
int RunImageInfo(CPageImage& page, const QString& folder, const QString& title, int pageValue) {
  return g_imageInfo.Get()(page, folder, title, pageValue);
}
int RunScannerChoice(QWidget* window) { return g_scannerChoice.Get()(window); }
