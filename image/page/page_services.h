// What the page image needs of the dialogs above it: the Error Report dialog, the Image Info
// dialog and the scanner choice. Each is a function installed by the program; the defaults show
// nothing and answer 0.
#pragma once

#include <QString>

class CPageImage;
class QWidget;

// Runs the Error Report dialog for a page status code.
using ErrorReportRunner = void(int code);
// Runs the Image Info dialog on a page: its folder, its file title and the page value. 1 when shown.
using ImageInfoRunner = int(CPageImage& page, const QString& folder, const QString& title, int pageValue);
// Runs the scanner choice over a window. 0.
using ScannerChoiceRunner = int(QWidget* window);

ErrorReportRunner* SetErrorReportRunner(ErrorReportRunner* runner);
ImageInfoRunner* SetImageInfoRunner(ImageInfoRunner* runner);
ScannerChoiceRunner* SetScannerChoiceRunner(ScannerChoiceRunner* runner);

void RunErrorReport(int code);
int RunImageInfo(CPageImage& page, const QString& folder, const QString& title, int pageValue);
int RunScannerChoice(QWidget* window);
