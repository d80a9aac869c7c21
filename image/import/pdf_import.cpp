#include "image/import/pdf_import.h"

#include <ghostscript/iapi.h>
#include <ghostscript/ierrors.h>

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <unistd.h>
#include <cstdio>
#include <string>
#include <vector>

#include "shell/message_box.h"
#include "image/import/pdf_dialogs.h"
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

// A TIFF file with at least one page that the image library opens.
// The interpreter's grey pages made bilevel, each at its own automatic level, and written as one
// Group 4 file. Rendered straight to bilevel, thin lines and stems of engraved music come out
// thinned or broken by the interpreter's fill rule, and such a page recognised far worse than a
// scan of the same page; smoothed grey thresholded at the page's level recognises as the scan
// does (engraved test pages at 350 dpi: 80 % and 72 % of the notes played right, against 95 %
// and 98 % this way).
bool GreyPagesToGroup4(const QString& grey, const QString& output) {
  TiffHandle* handle = TiffOpenRead(QFile::encodeName(grey).constData());
  if (!handle) return false;
  ItemList* pages = ReadTiffPagesConverted(handle, 0);
  TiffClose(handle);
  if (!pages) return false;
  const bool written = GetListCount(pages) > 0 && WriteTiffListG4(QFile::encodeName(output).constData(), pages) == 0;
  FreeImageList(pages);
  return written;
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

QStringList PdfConversionArguments(const QString& pdf, const QString& output) {
  QString target = QFileInfo(output).absoluteFilePath();
  target.replace(QLatin1Char('%'), QStringLiteral("%%"));
  const QString input = QFileInfo(pdf).absoluteFilePath();
  return {QStringLiteral("Orvanta"),
          QStringLiteral("-dNOPAUSE"),
          QStringLiteral("-dBATCH"),
          QStringLiteral("-dSAFER"),
          QStringLiteral("-sDEVICE=tiffgray"),
          QStringLiteral("-r350"),
          QStringLiteral("-dTextAlphaBits=4"),
          QStringLiteral("-dGraphicsAlphaBits=4"),
          QStringLiteral("--permit-file-read=") + input,
          QStringLiteral("-sOutputFile=") + target,
          input};
}

bool ConvertPdfToTiff(const QString& pdf, const QString& output, QStringList* errors) {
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
  const QString input = work.filePath(QStringLiteral("input.pdf")), tiff = work.filePath(QStringLiteral("output.tif"));
  if (!CopyFileFrom(pdf, header, input)) return false;
  int result;
  {
    InterpreterTempFolder folder(work.path());
    result = RunPdfInterpreter(PdfConversionArguments(input, tiff), errors);
  }
  if (result != 0 && result != kInterpreterQuit) {
    qWarning().noquote() << "PDF conversion of" << pdf << "failed with" << result;
    return false;
  }
  return GreyPagesToGroup4(tiff, output);
}

int RunPdfInterpreter(const QStringList& arguments, QStringList* errors) {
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
  result = gsapi_init_with_args(instance, static_cast<int>(arguments.size()), argv.data());
  const int exitCode = gsapi_exit(instance);
  if (result == 0 || result == kInterpreterQuit) result = exitCode;
  gsapi_delete_instance(instance);
  log.Flush();
  if (errors) *errors << log.errors;
  return result;
}

QString PdfTiffTarget(const QString& pdf) {
  const QString beside = PdfTiffPath(pdf);
  const QByteArray folder = QFile::encodeName(QFileInfo(beside).absolutePath());
  if (euidaccess(folder.constData(), W_OK | X_OK) == 0) return beside;
  const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/Orvanta");
  return cache + QLatin1Char('/') + QFileInfo(beside).fileName();
}

bool ImportPdf(const QString& pdf, const QString& tiff, bool ask) {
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
    ok = ConvertPdfToTiff(pdf, converted.fileName(), &errors);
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
