// PDF files enter the program as page images: the PDF is rasterised by the Ghostscript
// interpreter library into a multi-page CCITT Group 4 TIFF file at 350 dots per inch.
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

// The TIFF path of a PDF path: its extension replaced by "tif" ("SCORE.PDF" gives "SCORE.tif").
QString PdfTiffPath(const QString& pdfPath);

// Converts `pdf` into `tiff`; true when the TIFF file is ready (converted now or reused). An
// existing TIFF file is offered for reuse first, unless `ask` is false (then it is converted
// again). A failed conversion shows "PDF to Tiff conversion failed." and leaves no file behind.
bool ImportPdf(const QString& pdf, const QString& tiff, bool ask = true);

// The interpreter's argument vector for a conversion into `output`. Both paths are made absolute
// so that neither can read as an option or a device, and '%' in the output name is doubled so it
// is not taken as a page number format.
QStringList PdfConversionArguments(const QString& pdf, const QString& output);

// Runs the interpreter with the arguments: its result (0 or -101 for success). Its output goes
// to the log.
int RunPdfInterpreter(const QStringList& arguments);
