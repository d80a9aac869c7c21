// PDF files enter the program as page images: the PDF is rasterised by the Ghostscript
// interpreter library into a multi-page CCITT Group 4 TIFF file at 350 dots per inch.
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

// The TIFF path of a PDF path: its extension replaced by "tif" ("SCORE.PDF" gives "SCORE.tif").
QString PdfTiffPath(const QString& pdfPath);

// Where the TIFF file of `pdf` goes: beside it (PdfTiffPath), or in the user's cache folder
// ($XDG_CACHE_HOME/Orvanta) when the PDF's folder cannot be written.
QString PdfTiffTarget(const QString& pdf);

// Converts `pdf` into `tiff`; true when the TIFF file is ready (converted now or reused). An
// existing TIFF file is offered for reuse first, unless `ask` is false (then it is converted
// again); it is replaced only by a conversion that succeeded. A failed conversion shows "PDF to
// Tiff conversion failed." with the interpreter's errors and leaves no file behind; a damaged file
// that the interpreter repaired is converted with a warning naming its errors.
bool ImportPdf(const QString& pdf, const QString& tiff, bool ask = true);

// The offset of the "%PDF-" header within the first 1,024 bytes of the file, or -1 when the file
// is not a PDF (the interpreter would run anything else as PostScript).
qint64 PdfHeaderOffset(const QString& path);

// The interpreter's argument vector for a conversion into `output`. Both paths are made absolute
// so that neither can read as an option or a device, and '%' in the output name is doubled so it
// is not taken as a page number format. The input is the only file the interpreter may read.
QStringList PdfConversionArguments(const QString& pdf, const QString& output);

// Converts `pdf` into the TIFF file `output` (which it overwrites). The interpreter runs in a
// private empty temporary folder, its temporary folder for the run and the only one it may write:
// the PDF is copied there from its header on and is the only file it may read. True when its TIFF
// is readable and was copied to `output`. Refuses a file without the PDF header.
// `errors` receives the errors the interpreter reported.
bool ConvertPdfToTiff(const QString& pdf, const QString& output, QStringList* errors = nullptr);

// Runs the interpreter with the arguments: its result (0 or -101 for success). Its output goes
// to the log; `errors` receives the errors it reported.
int RunPdfInterpreter(const QStringList& arguments, QStringList* errors = nullptr);
