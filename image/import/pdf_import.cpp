#include "image/import/pdf_import.h"

#include <ghostscript/gdevdsp.h>
#include <ghostscript/iapi.h>
#include <ghostscript/ierrors.h>

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QTemporaryFile>
#include <unistd.h>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "shell/message_box.h"
#include "image/import/pdf_dialogs.h"
#include "image/library_report.h"
#include "image/threshold.h"
#include "image/tiff_file.h"
#include "platform/resources.h"
#include "platform/ui/modal.h"

namespace {

constexpr unsigned kProgramTitle = 57344;
constexpr unsigned kConversionFailed = 63044;
constexpr unsigned kDamagedPdf = 26441;
constexpr int kInterpreterQuit = -101;

// The interpreter's output, line by line, into the log; the errors it reports are kept for the user.
struct InterpreterLog {
  std::string pending;
  QStringList errors;
  bool inSummary = false;
  void Add(const char* text, int length) {
    pending.append(text, static_cast<size_t>(length));
    for (size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1))
      Line(QString::fromLocal8Bit(pending.data(), static_cast<qsizetype>(end)));
  }
  void Line(const QString& line) {
    qInfo().noquote() << "pdf:" << line;
    const QString text = line.trimmed();
    // "**** Error: ..." as it happens, and the summary at the end: a heading, then one tab-indented
    // line per error.
    if (text.startsWith(QStringLiteral("The following errors were encountered"))) {
      inSummary = true;
    } else if (inSummary && line.startsWith(QLatin1Char('\t'))) {
      errors << text;
    } else {
      inSummary = false;
      if (text.startsWith(QStringLiteral("**** Error")) || text.startsWith(QStringLiteral("Error:")))
        errors << text.mid(text.indexOf(QLatin1String("Error")));
    }
  }
  void Flush() {
    if (!pending.empty()) Line(QString::fromLocal8Bit(pending.c_str()));
    pending.clear();
  }
  ~InterpreterLog() { Flush(); }
};

int GSDLLCALL NoInput(void*, char*, int) { return 0; }
int GSDLLCALL LogOutput(void* handle, const char* text, int length) {
  static_cast<InterpreterLog*>(handle)->Add(text, length);
  return length;
}

// The interpreter's display device hands each page over in memory as 8-bit grey; each is made
// bilevel at its own automatic level and added to the Group 4 file at once, so no page reaches the
// disk uncompressed. Rendered straight to bilevel, thin lines and stems of engraved music come out
// thinned or broken by the interpreter's fill rule, and such a page recognised far worse than a
// scan of the same page; smoothed grey thresholded at the page's level recognises as the scan
// does (engraved test pages at 350 dpi: 80 % and 72 % of the notes played right, against 95 %
// and 98 % this way).
constexpr unsigned kDisplayFormat = DISPLAY_COLORS_GRAY | DISPLAY_ALPHA_NONE | DISPLAY_DEPTH_8 | DISPLAY_BIGENDIAN |
                                    DISPLAY_TOPFIRST | DISPLAY_ROW_ALIGN_DEFAULT;
constexpr int kResolution = 350;
// Room kept free on the disk besides the converted pages.
constexpr qint64 kSpareBytes = 16 << 20;

struct PageSink {
  TiffHandle* tiff = nullptr;
  QString folder;  // where the file goes, for its free space
  int width = 0, height = 0, raster = 0;
  const unsigned char* image = nullptr;
  int pages = 0;
  QStringList* errors = nullptr;
  bool failed = false;

  bool AddPage() {
    if (failed || !image || width <= 0 || height <= 0) return false;
    ImageRecord grey{};
    if (CreateImage(&grey, height, width, IMAGE_GRAY) != IMG_OK) return Fail(QStringLiteral("A page is too large."));
    for (int y = 0; y < height; ++y)
      std::memcpy(GetImageRow(&grey, y), image + static_cast<size_t>(y) * static_cast<size_t>(raster),
                  static_cast<size_t>(width));
    SetImageXResolution(&grey, kResolution);
    SetImageYResolution(&grey, kResolution);
    ImageRecord bilevel{};
    const int status = ThresholdImage(&bilevel, &grey, AutoThresholdLevel(&grey));
    FreeImageData(&grey);
    if (status != IMG_OK) return Fail(QStringLiteral("A page is too large."));
    const int written = WriteTiffG4(tiff, &bilevel);
    FreeImageData(&bilevel);
    if (written != IMG_OK) return Fail(QStringLiteral("A page could not be written."));
    ++pages;
    // The file is gathered in memory and written at the end: refused before it would fill the disk.
    const qint64 needed = static_cast<qint64>(tiff->bytes.size()) + kSpareBytes;
    const qint64 free = QStorageInfo(folder).bytesAvailable();
    if (free >= 0 && free < needed)
      return Fail(QStringLiteral("Not enough free disk space in %1 for the converted pages (%2 MB needed, %3 MB free).")
                      .arg(folder)
                      .arg((needed + (1 << 20) - 1) >> 20)
                      .arg(free >> 20));
    return true;
  }
  bool Fail(const QString& why) {
    failed = true;
    if (errors) *errors << why;
    return false;
  }
};

int DisplayNothing(void*, void*) { return 0; }
int DisplayPresize(void*, void*, int, int, int, unsigned int format) { return format == kDisplayFormat ? 0 : -1; }
int DisplaySize(void* handle, void*, int width, int height, int raster, unsigned int, unsigned char* image) {
  auto* sink = static_cast<PageSink*>(handle);
  sink->width = width;
  sink->height = height;
  sink->raster = raster;
  sink->image = image;
  return 0;
}
int DisplayPage(void* handle, void*, int, int) { return static_cast<PageSink*>(handle)->AddPage() ? 0 : -1; }

display_callback DisplayCallbacks() {
  display_callback c{};
  c.size = sizeof(c);
  c.version_major = DISPLAY_VERSION_MAJOR;
  c.version_minor = DISPLAY_VERSION_MINOR;
  c.display_open = DisplayNothing;
  c.display_preclose = DisplayNothing;
  c.display_close = DisplayNothing;
  c.display_presize = DisplayPresize;
  c.display_size = DisplaySize;
  c.display_sync = DisplayNothing;
  c.display_page = DisplayPage;
  return c;
}

// Hands the display device its callbacks and the sink as their handle.
struct DisplayCallout {
  display_callback callbacks = DisplayCallbacks();
  PageSink* sink = nullptr;
};
int GSDLLCALL DisplayCalloutHandler(void*, void* handle, const char* device, int id, int size, void* data) {
  if (!device || std::strcmp(device, "display") != 0 || id != DISPLAY_CALLOUT_GET_CALLBACK ||
      size < static_cast<int>(sizeof(gs_display_get_callback_t)))
    return -1;  // not claimed
  auto* callout = static_cast<DisplayCallout*>(handle);
  auto* answer = static_cast<gs_display_get_callback_t*>(data);
  answer->callback = &callout->callbacks;
  answer->caller_handle = callout->sink;
  return 0;
}

// The interpreter's temporary folder (it may read and write there) for one run.
class InterpreterTempFolder {
 public:
  explicit InterpreterTempFolder(const QString& folder) : had_(qEnvironmentVariableIsSet("TMPDIR")), old_(qgetenv("TMPDIR")) {
    qputenv("TMPDIR", QFile::encodeName(folder));
  }
  ~InterpreterTempFolder() {
    if (had_) qputenv("TMPDIR", old_);
    else qunsetenv("TMPDIR");
  }
  InterpreterTempFolder(const InterpreterTempFolder&) = delete;
  InterpreterTempFolder& operator=(const InterpreterTempFolder&) = delete;

 private:
  bool had_;
  QByteArray old_;
};

// Runs the interpreter; `display`, when given, takes the display device's pages.
int RunInterpreter(const QStringList& arguments, QStringList* errors, DisplayCallout* display) {
  std::vector<QByteArray> bytes;
  for (const QString& argument : arguments) bytes.push_back(QFile::encodeName(argument));
  std::vector<char*> argv;
  for (QByteArray& b : bytes) argv.push_back(b.data());
  argv.push_back(nullptr);

  InterpreterLog log;
  void* instance = nullptr;
  int result = gsapi_new_instance(&instance, nullptr);
  if (result < 0) return result;
  // The output callbacks get the log object as their handle.
  gsapi_set_stdio_with_handle(instance, NoInput, LogOutput, LogOutput, &log);
  if (display) gsapi_register_callout(instance, DisplayCalloutHandler, display);
  result = gsapi_init_with_args(instance, static_cast<int>(arguments.size()), argv.data());
  const int exitCode = gsapi_exit(instance);
  if (result == 0 || result == kInterpreterQuit) result = exitCode;
  if (display) gsapi_deregister_callout(instance, DisplayCalloutHandler, display);
  gsapi_delete_instance(instance);
  log.Flush();
  if (errors) *errors << log.errors;
  return result;
}

// Copies `from` from `offset` on into `to` (created or truncated).
bool CopyFileFrom(const QString& from, qint64 offset, const QString& to) {
  QFile in(from), out(to);
  if (!in.open(QIODevice::ReadOnly) || !in.seek(offset) || !out.open(QIODevice::WriteOnly | QIODevice::Truncate))
    return false;
  QByteArray chunk;
  while (!(chunk = in.read(1 << 20)).isEmpty())
    if (out.write(chunk) != chunk.size()) return false;
  return in.error() == QFileDevice::NoError && out.flush();
}

// The message `textId` with the interpreter's errors under it.
void ShowConversionMessage(unsigned textId, QStringList errors, unsigned icon) {
  QString text = LoadResString(textId);
  errors.removeDuplicates();
  if (!errors.isEmpty()) text += QStringLiteral("\n\n") + errors.join(QLatin1Char('\n'));
  CMessageBoxDlg box(QApplication::activeWindow());
  box.ShowText(LoadResString(kProgramTitle), text, QString(), MB_OK | icon, nullptr);
}

}  // namespace

QString PdfTiffPath(const QString& pdfPath) {
  const int slash = pdfPath.lastIndexOf(QLatin1Char('/'));
  const int dot = pdfPath.lastIndexOf(QLatin1Char('.'));
  const QString stem = dot > slash + 1 ? pdfPath.left(dot) : pdfPath;
  return stem + QStringLiteral(".tif");
}

qint64 PdfHeaderOffset(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return -1;
  const QByteArray head = file.read(1024 + 4);
  const qsizetype at = head.indexOf("%PDF-");
  return at >= 0 && at < 1024 ? at : -1;
}

QStringList PdfConversionArguments(const QString& pdf, int firstPage, int lastPage) {
  const QString input = QFileInfo(pdf).absoluteFilePath();
  QStringList arguments = {QStringLiteral("Orvanta"),
                           QStringLiteral("-dNOPAUSE"),
                           QStringLiteral("-dBATCH"),
                           QStringLiteral("-dSAFER"),
                           QStringLiteral("-sDEVICE=display"),
                           QStringLiteral("-r%1").arg(kResolution),
                           QStringLiteral("-dDisplayFormat=%1").arg(kDisplayFormat),
                           QStringLiteral("-dTextAlphaBits=4"),
                           QStringLiteral("-dGraphicsAlphaBits=4")};
  if (firstPage > 0) arguments << QStringLiteral("-dFirstPage=%1").arg(firstPage);
  if (lastPage > 0) arguments << QStringLiteral("-dLastPage=%1").arg(lastPage);
  return arguments << QStringLiteral("--permit-file-read=") + input << input;
}

bool ConvertPdfToTiff(const QString& pdf, const QString& output, QStringList* errors, int firstPage, int lastPage) {
  const qint64 header = PdfHeaderOffset(pdf);
  if (header < 0) {
    qWarning().noquote() << pdf << "has no PDF header";
    if (errors) *errors << QStringLiteral("The file has no PDF header.");
    return false;
  }
  // Fixed names: nothing of the user's path reaches the interpreter's permissions, and the copy
  // starts with its header, so the interpreter takes it for a PDF and never runs it as PostScript.
  QTemporaryDir work(QDir::tempPath() + QStringLiteral("/orvanta-pdf-XXXXXX"));
  if (!work.isValid()) return false;
  const qint64 free = QStorageInfo(work.path()).bytesAvailable();
  if (free >= 0 && free < QFileInfo(pdf).size() + kSpareBytes) {
    if (errors) *errors << QStringLiteral("Not enough free disk space in %1 for a copy of the file.").arg(QDir::tempPath());
    return false;
  }
  const QString input = work.filePath(QStringLiteral("input.pdf"));
  if (!CopyFileFrom(pdf, header, input)) return false;
  PageSink sink;
  sink.folder = QFileInfo(output).absolutePath();
  sink.errors = errors;
  sink.tiff = TiffOpenWrite(QFile::encodeName(output).constData());
  if (!sink.tiff) return false;
  DisplayCallout display;
  display.sink = &sink;
  int result;
  {
    InterpreterTempFolder folder(work.path());
    result = RunInterpreter(PdfConversionArguments(input, firstPage, lastPage), errors, &display);
  }
  if (result != 0 && result != kInterpreterQuit) {
    qWarning().noquote() << "PDF conversion of" << pdf << "failed with" << result;
    sink.tiff->failed = true;  // the target is left as it was
  }
  const bool written = TiffClose(sink.tiff) == 0 && !sink.failed && sink.pages > 0;
  return written && (result == 0 || result == kInterpreterQuit);
}

int RunPdfInterpreter(const QStringList& arguments, QStringList* errors) { return RunInterpreter(arguments, errors, nullptr); }

QString PdfTiffTarget(const QString& pdf) {
  const QString beside = PdfTiffPath(pdf);
  const QByteArray folder = QFile::encodeName(QFileInfo(beside).absolutePath());
  if (euidaccess(folder.constData(), W_OK | X_OK) == 0) return beside;
  const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/Orvanta");
  return cache + QLatin1Char('/') + QFileInfo(beside).fileName();
}

bool ImportPdf(const QString& pdf, const QString& tiff, bool ask, int firstPage, int lastPage) {
  if (QFile existing(tiff); existing.open(QIODevice::ReadOnly)) {
    existing.close();
    if (ask) {
      CPdfToTiffFileExistDlg question(tiff, QApplication::activeWindow());
      if (RunModal(question) != QDialog::Accepted) return false;
      if (question.Choice() == CPdfToTiffFileExistDlg::kUseFile) return true;
    }
    // Kept until a new conversion has succeeded: the rename below replaces it then.
  }
  QDir().mkpath(QFileInfo(tiff).absolutePath());

  CPDFtoTIFFDlg notice(QApplication::activeWindow());
  notice.SetPaths(pdf, tiff);
  if (!IsHeadless()) {
    notice.show();
    // Drawn before the conversion blocks.
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  }

  // Converted beside the target and renamed only when it succeeded; the work file goes otherwise.
  QStringList errors;
  QTemporaryFile converted(tiff + QStringLiteral(".XXXXXX"));
  bool ok = converted.open();
  if (ok) {
    converted.close();
    ok = ConvertPdfToTiff(pdf, converted.fileName(), &errors, firstPage, lastPage);
  }
  notice.close();
  if (ok) {
    converted.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                             QFileDevice::ReadOther);
    ok = std::rename(QFile::encodeName(converted.fileName()).constData(), QFile::encodeName(tiff).constData()) == 0;
    if (ok) converted.setAutoRemove(false);
  }
  if (!ok) {
    qWarning().noquote() << "PDF conversion of" << pdf << "failed";
    ShowConversionMessage(kConversionFailed, errors, MB_ICONSTOP);
    return false;
  }
  // A damaged file the interpreter repaired may have lost content: the user is told.
  if (!errors.isEmpty()) ShowConversionMessage(kDamagedPdf, errors, MB_ICONEXCLAMATION);
  return true;
}
