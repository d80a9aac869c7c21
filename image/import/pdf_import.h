// PDF files enter the program as page images: the PDF is rasterised by the Ghostscript
// interpreter library, page by page in memory, into a multi-page CCITT Group 4 TIFF file at 350
// dots per inch.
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
// that the interpreter repaired is converted with a warning naming its errors. `firstPage` and
// `lastPage` (1 and up; 0: the first, the last) choose the pages converted.
bool ImportPdf(const QString& pdf, const QString& tiff, bool ask = true, int firstPage = 0, int lastPage = 0);

// The offset of the "%PDF-" header within the first 1,024 bytes of the file, or -1 when the file
// is not a PDF (the interpreter would run anything else as PostScript).
qint64 PdfHeaderOffset(const QString& path);

// The interpreter's argument vector for a conversion of `pdf` through its display device (pages
// `firstPage` to `lastPage` when they are above 0). The path is made absolute so that it cannot
// read as an option or a device; the input is the only file the interpreter may read.
QStringList PdfConversionArguments(const QString& pdf, int firstPage = 0, int lastPage = 0);

// Converts `pdf` (pages `firstPage` to `lastPage`, as ImportPdf) into the TIFF file `output`, which
// it replaces only when every page was converted. The interpreter runs in a private empty
// temporary folder, its temporary folder for the run and the only one it may write: the PDF is
// copied there from its header on and is the only file it may read. Each page is rendered in
// memory and made bilevel at once: the conversion needs no disk but the copy and `output`, and it
// stops with a message naming the free space before either would fill the disk. Refuses a file
// without the PDF header. `errors` receives the errors the interpreter reported, and why it stopped.
bool ConvertPdfToTiff(const QString& pdf, const QString& output, QStringList* errors = nullptr, int firstPage = 0,
                      int lastPage = 0);

// Runs the interpreter with the arguments: its result (0 or -101 for success). Its output goes
// to the log; `errors` receives the errors it reported.
int RunPdfInterpreter(const QStringList& arguments, QStringList* errors = nullptr);
