/*
 * Runs real conversions of small PDFs in scratch folders and judges them by reading the TIFF back,
 * listing the files left in the folder and looking at the log of modal windows. A window that
 * needs a chosen answer gets a script pushed before the import, because ImportPdf blocks until the
 * window has closed. The log is emptied just before a step whose windows are counted, as entries
 * from earlier steps would be counted too. Some tests change process-wide state (a file size
 * limit, the effective user, an environment variable) and put it back before going on.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QLineEdit>
#include <QCheckBox>
#include <QRadioButton>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include "image/image_api.h"
#include "image/import/pdf_dialogs.h"
#include "image/import/pdf_import.h"
#include "image/tests/tiff_probe.h"
#include "platform/testing/scratch_dir.h"
#include "platform/ui/modal.h"
#include "shell/message_box.h"

namespace {

// The tests rely on two things about this file: it has two pages, and its "%PDF-" header stands at
// byte 0.
const QString kFixture = QStringLiteral(ORVANTA_IMPORT_DATA "/staves.pdf");

// A PDF of `pages` A5 pages, each with a bar as wide as its number.
void WritePdf(const QString& path, int pages) {
  // The painter is declared after the writer and so destroyed before it, which ends the document:
  // the file is complete when the function returns. At 72 dots per inch one unit is one point, so
  // the bars are 60, 120, 180 and so on points wide.
  QPdfWriter writer(path);
  writer.setPageSize(QPageSize(QPageSize::A5));
  writer.setResolution(72);
  QPainter painter(&writer);
  for (int i = 1; i <= pages; ++i) {
    // The painter begins on a first page that already exists; a new page before it would leave a
    // blank one in front.
    if (i > 1) writer.newPage();
    painter.fillRect(QRect(40, 40, 60 * i, 12), Qt::black);
  }
}

// An unreadable file keeps pages at -1, which no expected count matches, so a failed read cannot
// pass for an empty result.
struct TiffFacts {
  int pages = -1;
  int dpi = 0;
  std::vector<uint32_t> compressions;
};

// Reads the file in two ways: the image library gives the page count and the first page's
// resolution, and the raw directories give each page's compression as stored.
TiffFacts ReadFacts(const QString& path) {
  TiffFacts facts;
  ItemList* list = ImgReadFile(QFile::encodeName(path).constData(), nullptr);
  if (!list) return facts;
  facts.pages = GetListCount(list);
  facts.dpi = GetImageXResolution(GetListItem(list, 0));
  ImgFreeList(list);
  // Tag 259 is TIFF's Compression, where 4 means CCITT Group 4. A directory without the tag is
  // recorded as 0, so it fails the comparison instead of shortening the list.
  for (const TiffDirectory& dir : ReadTiffDirectories(ReadBytes(path.toStdString())))
    facts.compressions.push_back(dir.count(259) ? dir.at(259).value : 0);
  return facts;
}

// Sorted by name, so that it compares with a literal list. ImportPdf's work file is named after
// the target plus a random suffix, so one left behind would show up here.
QStringList FilesIn(const ScratchDir& dir) { return QDir(dir.path()).entryList(QDir::Files, QDir::Name); }

// Queues the answer to the next modal window: choice 1 picks the existing file, any other value a
// new conversion, and `ok` decides between accepting and cancelling.
void Answer(int choice, bool ok) {
  // Captured by value, since the script runs after Answer has returned.
  PushModalScript([=](QDialog& d) {
    // If another window comes first, such as the failure message, the test fails with its title
    // and the window is closed so that the import can return.
    if (!qobject_cast<CPdfToTiffFileExistDlg*>(&d)) {
      ADD_FAILURE() << "not the question: " << d.windowTitle().toStdString();
      return d.reject();
    }
    d.findChild<QRadioButton*>(QString::number(choice == 1 ? CPdfToTiffFileExistDlg::IDC_USE_FILE
                                                           : CPdfToTiffFileExistDlg::IDC_CONVERT_AGAIN))
        ->setChecked(true);
    ok ? d.accept() : d.reject();
  });
}

TEST(PdfImport, ThreePagesBecomeAGroup4TiffAt350Dpi) {
  ScratchDir dir;
  const QString pdf = dir.file(QStringLiteral("three.pdf")), tiff = PdfTiffPath(pdf);
  WritePdf(pdf, 3);
  ASSERT_TRUE(ImportPdf(pdf, tiff));
  const TiffFacts facts = ReadFacts(tiff);
  EXPECT_EQ(facts.pages, 3);
  EXPECT_EQ(facts.dpi, 350);
  EXPECT_EQ(facts.compressions, (std::vector<uint32_t>{4, 4, 4}));
  // Only the source and the finished TIFF remain: the work file was renamed onto the target, not
  // copied.
  EXPECT_EQ(FilesIn(dir), (QStringList{"three.pdf", "three.tif"}));

  // A second opinion from the libtiff command line tool, independent of the image library used by
  // ReadFacts; the tool has to be installed where the test runs.
  QProcess info;
  info.start(QStringLiteral("tiffinfo"), {tiff});
  ASSERT_TRUE(info.waitForFinished(20000));
  const QString text = QString::fromLocal8Bit(info.readAllStandardOutput());
  EXPECT_EQ(text.count(QStringLiteral("CCITT Group 4")), 3) << text.toStdString();
  // Written without a unit: TIFF's default unit is the inch.
  EXPECT_EQ(text.count(QStringLiteral("Resolution: 350, 350")), 3) << text.toStdString();
}

// The black pixels of each page of a TIFF file.
std::vector<long> BlackPixels(const QString& path) {
  // Stays empty when the file cannot be read, which the caller's check of the page count catches.
  std::vector<long> counts;
  ItemList* list = ImgReadFile(QFile::encodeName(path).constData(), nullptr);
  if (!list) return counts;
  for (int i = 0; i < GetListCount(list); ++i) {
    const ImageRecord* page = GetListItem(list, i);
    long black = 0;
    for (int y = 0; y < GetImageHeight(page); ++y)
      for (int x = 0; x < GetImageWidth(page); ++x) black += GetBilevelPixel(GetImageRow(page, y), x);
    counts.push_back(black);
  }
  ImgFreeList(list);
  return counts;
}

// Only the pages asked for are rendered: pages 2 and 3 of five, with bars two and three units wide.
TEST(PdfImport, OnlyThePagesAskedForAreConverted) {
  ScratchDir dir;
  const QString pdf = dir.file(QStringLiteral("five.pdf")), tiff = dir.file(QStringLiteral("two.tif"));
  WritePdf(pdf, 5);
  ASSERT_TRUE(ImportPdf(pdf, tiff, false, 2, 3));
  const std::vector<long> black = BlackPixels(tiff);
  ASSERT_EQ(black.size(), 2u);
  // Guards the division below against an empty first page.
  ASSERT_GT(black[0], 0);
  // Bars of equal height, 120 and 180 units wide, give 180 / 120 = 1.5. Neighbouring pairs give 2
  // (pages 1 and 2), 1.33 (3 and 4) or 1.25 (4 and 5), all outside the tolerance.
  EXPECT_NEAR(static_cast<double>(black[1]) / static_cast<double>(black[0]), 1.5, 0.1);
  // No page reaches the sink, and ConvertPdfToTiff counts a conversion without pages as failed.
  EXPECT_FALSE(ImportPdf(pdf, dir.file(QStringLiteral("none.tif")), false, 6, 6)) << "no such page";
  ClearModalLog();
}

// Pages never reach the disk as uncompressed grey: with no file allowed above 24 MB (an A4 page in
// grey at 350 dpi is 11.8 MB), forty blank pages convert into a small Group 4 file.
TEST(PdfImport, ManyPagesNeedNoLargeTemporaryFile) {
  ScratchDir dir;
  const QString pdf = dir.file(QStringLiteral("blank.pdf")), tiff = dir.file(QStringLiteral("blank.tif"));
  {
    // The block ends the painter and the writer, so the PDF is complete before the size limit
    // applies and the import reads it.
    QPdfWriter writer(pdf);
    writer.setPageSize(QPageSize(QPageSize::A4));
    QPainter painter(&writer);
    // Starts at 1 because the first page exists already: 39 new pages make 40.
    for (int i = 1; i < 40; ++i) writer.newPage();
  }
  struct rlimit old {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  struct rlimit limit = old;
  // Only the soft limit is lowered; the hard one stays, so the old value can be set again. Two raw
  // grey pages (23.6 MB) would still fit, a third would not. The interpreter runs inside this
  // process, so the limit binds its files too.
  limit.rlim_cur = 24 << 20;
  void (*previous)(int) = signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  const bool converted = ImportPdf(pdf, tiff, false);
  // Restored before the first assertion on the result: a failed ASSERT leaves the test at once and
  // would pass the limit on to later tests.
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, previous);
  ASSERT_TRUE(converted);
  const TiffFacts facts = ReadFacts(tiff);
  EXPECT_EQ(facts.pages, 40);
  EXPECT_LT(QFileInfo(tiff).size(), 1 << 20);
}

TEST(PdfImport, AnExistingTiffIsOfferedFirst) {
  ScratchDir dir;
  const QString pdf = dir.file(QStringLiteral("score.pdf")), tiff = PdfTiffPath(pdf);
  QFile::copy(kFixture, pdf);
  const QByteArray marker("previous conversion");
  // An ASSERT inside a lambda leaves only the lambda, hence the ASSERT_NO_FATAL_FAILURE around its
  // calls.
  auto writeMarker = [&] {
    QFile file(tiff);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(marker);
  };
  auto contents = [&] {
    QFile file(tiff);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  };
  ASSERT_NO_FATAL_FAILURE(writeMarker());

  ClearModalLog();
  // No script is queued here, so the question closes with its preset choice, the existing file.
  EXPECT_TRUE(ImportPdf(pdf, tiff)) << "the default answer";
  EXPECT_EQ(contents(), marker) << "keeps the existing file";
  ASSERT_EQ(ModalLog().size(), 1);

  ClearModalLog();
  Answer(1, true);
  EXPECT_TRUE(ImportPdf(pdf, tiff)) << "use this file";
  EXPECT_EQ(contents(), marker);

  // The radio button says convert again, but the window is cancelled: the choice must not count
  // then.
  Answer(0, false);
  EXPECT_FALSE(ImportPdf(pdf, tiff)) << "cancel";
  EXPECT_EQ(contents(), marker);

  Answer(0, true);
  EXPECT_TRUE(ImportPdf(pdf, tiff)) << "convert again";
  EXPECT_EQ(ReadFacts(tiff).pages, 2);
  EXPECT_EQ(PendingModalScripts(), 0);
  // One question for each of the three answers since the log was cleared; the successful
  // conversion adds no message.
  EXPECT_EQ(ModalLog().size(), 3);

  // A new conversion that fails keeps the previous file and leaves no work file.
  ASSERT_NO_FATAL_FAILURE(writeMarker());
  QFile damaged(pdf);
  ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
  // The header lets the file past PdfHeaderOffset, so the failure comes from the conversion
  // itself, after the work file has been created.
  damaged.write("%PDF-1.4\n% nothing more\n");
  damaged.close();
  ClearModalLog();
  Answer(0, true);
  EXPECT_FALSE(ImportPdf(pdf, tiff));
  EXPECT_EQ(contents(), marker);
  EXPECT_EQ(FilesIn(dir), (QStringList{"score.pdf", "score.tif"}));
}

TEST(PdfImport, DamagedFilesFailWithTheMessageAndLeaveNothing) {
  QFile fixture(kFixture);
  ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
  const QByteArray good = fixture.readAll();
  // The truncated file still has its header and fails in the interpreter, whose own error must
  // reach the message; the other two are refused before the interpreter starts.
  struct Case {
    const char* what;
    QByteArray bytes;
    const char* reason;
  } cases[] = {
      {"truncated", good.left(good.size() / 3), "startxref"},
      {"text", QByteArray("Shopping list\nmilk\nbread\n"), "no PDF header"},
      {"empty", QByteArray(), "no PDF header"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    const QString pdf = dir.file(QStringLiteral("damaged.pdf"));
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(c.bytes);
    file.close();
    ClearModalLog();
    // Starts as true so that the check below also fails when the script never runs or meets
    // another kind of window.
    bool checkBoxShown = true;
    PushModalScript([&](QDialog& d) {
      auto* box = qobject_cast<CMessageBoxDlg*>(&d);
      checkBoxShown = !box || box->CheckBox()->isVisible();
      d.accept();
    });
    EXPECT_FALSE(ImportPdf(pdf, PdfTiffPath(pdf)));
    EXPECT_FALSE(checkBoxShown) << "the failure box has no check box";
    ASSERT_EQ(ModalLog().size(), 1);
    EXPECT_TRUE(ModalLog()[0].contains(QStringLiteral("PDF to Tiff conversion failed."))) << ModalLog()[0].toStdString();
    EXPECT_TRUE(ModalLog()[0].contains(QLatin1String(c.reason))) << "the converter's reason";
    EXPECT_EQ(FilesIn(dir), QStringList{"damaged.pdf"});
  }
}

// A file cut short that the converter repairs gives its pages with a warning naming the damage.
TEST(PdfImport, ARepairedFileIsConvertedWithAWarning) {
  QFile fixture(kFixture);
  ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
  const QByteArray good = fixture.readAll();
  ScratchDir dir;
  const QString pdf = dir.file(QStringLiteral("cut.pdf"));
  QFile file(pdf);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // Keeps four fifths of the file, enough for the interpreter to repair it, where the third kept
  // in the test above is not. ImportPdf then returns true and still shows the collected errors.
  file.write(good.left(good.size() * 8 / 10));
  file.close();
  ClearModalLog();
  ASSERT_TRUE(ImportPdf(pdf, PdfTiffPath(pdf)));
  ASSERT_EQ(ModalLog().size(), 1);
  EXPECT_TRUE(ModalLog()[0].contains(QStringLiteral("The PDF file is damaged"))) << ModalLog()[0].toStdString();
  EXPECT_TRUE(ModalLog()[0].contains(QStringLiteral("repaired"))) << ModalLog()[0].toStdString();

  // An intact file converts without a word.
  ClearModalLog();
  ASSERT_TRUE(ImportPdf(kFixture, dir.file(QStringLiteral("good.tif")), false));
  EXPECT_TRUE(ModalLog().isEmpty()) << ModalLog().join('|').toStdString();
}

// The effective user id for the life of the object (root cannot be kept out of a folder otherwise).
class AsUser {
 public:
  // Switches only when running as root; for other users the object does nothing, and the
  // destructor then has nothing to restore.
  explicit AsUser(uid_t uid) : old_(geteuid()) { active_ = old_ == 0 && seteuid(uid) == 0; }
  ~AsUser() {
    if (active_) {
      EXPECT_EQ(seteuid(old_), 0);
    }
  }
 private:
  uid_t old_;
  bool active_ = false;
};

// A PDF in a folder the user cannot write converts into the cache folder.
TEST(PdfImport, AReadOnlyFolderConvertsIntoTheCache) {
  ScratchDir dir;
  const QString folder = dir.file(QStringLiteral("cd")), pdf = folder + QStringLiteral("/score.pdf");
  ASSERT_TRUE(QDir().mkpath(folder));
  ASSERT_TRUE(QFile::copy(kFixture, pdf));
  const QFileDevice::Permissions writable = QFile::permissions(folder);
  ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
  const QByteArray oldCache = qgetenv("XDG_CACHE_HOME");
  qputenv("XDG_CACHE_HOME", QFile::encodeName(dir.file(QStringLiteral("cache"))));
  QString target;
  {
    // Root writes anywhere: the folder is judged as another user would.
    AsUser nobody(65534);
    // PdfTiffTarget asks euidaccess, which judges by the effective user, so the switch decides the
    // answer. The import itself runs after the block, as the original user, who may create the
    // cache folder.
    target = PdfTiffTarget(pdf);
  }
  ClearModalLog();
  const bool converted = ImportPdf(pdf, target);
  qputenv("XDG_CACHE_HOME", oldCache);
  // Makes the folder writable again, which the last check of this test needs.
  QFile::setPermissions(folder, writable);
  EXPECT_EQ(target, dir.file(QStringLiteral("cache/Orvanta/score.tif")));
  EXPECT_TRUE(converted);
  EXPECT_TRUE(ModalLog().isEmpty()) << ModalLog().join('|').toStdString();
  EXPECT_EQ(ReadFacts(target).pages, 2);
  EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{"score.pdf"});
  EXPECT_EQ(PdfTiffTarget(pdf), dir.file(QStringLiteral("cd/score.tif")))
      << "a folder that can be written keeps the TIFF beside the PDF";
}

// Names that look like options or output formats are only names.
TEST(PdfImport, NamesCannotBecomeOptions) {
  ScratchDir dir;
  const QString pdf = dir.file(QStringLiteral("-dNOSAFER %d.pdf")), tiff = dir.file(QStringLiteral("-sDEVICE=x %d.tif"));
  QFile::copy(kFixture, pdf);
  const QStringList arguments = PdfConversionArguments(pdf);
  // Nine fixed arguments, the read permission and the input path; page limits would add to them.
  ASSERT_EQ(arguments.size(), 11);
  EXPECT_EQ(arguments.mid(1, 5), (QStringList{"-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=display", "-r350"}));
  EXPECT_EQ(arguments[9], QStringLiteral("--permit-file-read=") + arguments[10]);
  EXPECT_TRUE(arguments[10].startsWith(QLatin1Char('/')));
  EXPECT_FALSE(arguments.join(' ').contains(QStringLiteral("OutputFile"))) << "the pages come back in memory";
  // The page options go in at index 9, ahead of the permission and the input, which must stay
  // last.
  EXPECT_EQ(PdfConversionArguments(pdf, 2, 3).mid(9, 2), (QStringList{"-dFirstPage=2", "-dLastPage=3"}));
  ASSERT_TRUE(ImportPdf(pdf, tiff));
  EXPECT_EQ(ReadFacts(tiff).pages, 2);
  EXPECT_EQ(FilesIn(dir), (QStringList{"-dNOSAFER %d.pdf", "-sDEVICE=x %d.tif"}));
}

// PostScript saved under a PDF name is refused, or read as a PDF, and never run: it can neither
// write nor delete a file beside it, and the import fails.
TEST(PdfImport, PostScriptPosingAsPdfNeverRuns) {
  const QByteArray program =
      "/victim (VICTIM) def /written (WRITTEN) def\n"
      "written (w) file dup (written by PostScript) writestring closefile\n"
      "victim deletefile\n"
      "newpath 10 10 moveto 100 100 lineto stroke showpage\n";
  // The first case has no PDF header and is refused. In the second the header starts at byte 17,
  // after 15 bytes of first line and "% "; the copy begins there, so the interpreter sees a PDF
  // without pages.
  const struct {
    const char* what;
    QByteArray head;
  } cases[] = {
      {"plain PostScript", "%!PS-Adobe-3.0\n"},
      {"a PDF header in a comment", "%!PS-Adobe-3.0\n% %PDF-1.4\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    const QString pdf = dir.file(QStringLiteral("x.pdf")), victim = dir.file(QStringLiteral("victim.txt")),
                  written = dir.file(QStringLiteral("written.txt"));
    QByteArray text = c.head + program;
    // The replacement is case-sensitive, so the lower-case PostScript names `victim` and `written`
    // stay as they are.
    text.replace("VICTIM", QFile::encodeName(victim)).replace("WRITTEN", QFile::encodeName(written));
    for (const auto& [path, bytes] : {std::pair{pdf, text}, std::pair{victim, QByteArray("keep me")}}) {
      QFile file(path);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(bytes);
    }
    ClearModalLog();
    EXPECT_FALSE(ImportPdf(pdf, PdfTiffPath(pdf), false));
    EXPECT_EQ(ModalLog().size(), 1);
    EXPECT_EQ(FilesIn(dir), (QStringList{"victim.txt", "x.pdf"}));
  }
}

// PDF readers accept a header anywhere in the first 1,024 bytes.
TEST(PdfImport, HeaderWithinTheFirstKilobyte) {
  QFile fixture(kFixture);
  ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
  const QByteArray good = fixture.readAll();
  ASSERT_TRUE(good.startsWith("%PDF-"));
  ScratchDir dir;
  // Only the start of the header has to lie below 1,024: at 1,019 it ends on the last byte of the
  // kilobyte, at 1,020 it runs one byte over and still counts, at 1,024 it is too late.
  for (const int junk : {0, 100, 1019, 1020, 1024}) {
    SCOPED_TRACE(junk);
    const QString pdf = dir.file(QStringLiteral("p%1.pdf").arg(junk));
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(junk, ' ') + good);
    file.close();
    EXPECT_EQ(PdfHeaderOffset(pdf), junk < 1024 ? junk : -1);
  }
  // Offsets inside this PDF are off by 100 in the shifted file; copying from the header on makes
  // them right again.
  const QString shifted = dir.file(QStringLiteral("p100.pdf"));
  ASSERT_TRUE(ImportPdf(shifted, PdfTiffPath(shifted), false));
  EXPECT_EQ(ReadFacts(PdfTiffPath(shifted)).pages, 2);
}

TEST(PdfImport, TiffPathOfAPdf) {
  // In "/music.d/score" the last dot (6) lies before the last slash (8), so it belongs to the
  // folder and ".tif" is appended. In "a.b.pdf" only the last extension goes.
  const struct {
    const char* pdf;
    const char* tiff;
  } cases[] = {
      {"/music/SCORE.PDF", "/music/SCORE.tif"},
      {"/music/score.pdf", "/music/score.tif"},
      {"/music.d/score", "/music.d/score.tif"},
      {"/music/a.b.pdf", "/music/a.b.tif"},
  };
  for (const auto& c : cases) EXPECT_EQ(PdfTiffPath(QString::fromLatin1(c.pdf)), QString::fromLatin1(c.tiff));
}

}  // namespace

namespace {

// With ORVANTA_PICTURES set, the windows are written there to be looked at.
TEST(PdfImport, Windows) {
  CPDFtoTIFFDlg notice;
  notice.SetPaths(QStringLiteral("/music/score.pdf"), QStringLiteral("/music/score.tif"));
  CPdfToTiffFileExistDlg question(QStringLiteral("/music/score.tif"));
  for (QDialog* d : {static_cast<QDialog*>(&notice), static_cast<QDialog*>(&question)})
    EXPECT_EQ(d->windowTitle(), QStringLiteral("PDF to Tiff conversion"));
  auto* pdf = notice.findChild<QLineEdit*>(QString::number(CPDFtoTIFFDlg::IDC_PDF_PATH));
  auto* tiff = question.findChild<QLineEdit*>(QString::number(CPdfToTiffFileExistDlg::IDC_TIFF_PATH));
  ASSERT_TRUE(pdf && tiff);
  EXPECT_EQ(pdf->text(), QStringLiteral("/music/score.pdf"));
  EXPECT_TRUE(pdf->isReadOnly() && tiff->isReadOnly());
  EXPECT_EQ(tiff->text(), QStringLiteral("/music/score.tif"));
  EXPECT_EQ(question.Choice(), CPdfToTiffFileExistDlg::kUseFile) << "the existing file is kept by default";
  if (const QByteArray folder = qgetenv("ORVANTA_PICTURES"); !folder.isEmpty()) {
    // The windows are never shown here, so they are given their layout's size before being
    // grabbed.
    notice.adjustSize();
    question.adjustSize();
    notice.grab().save(QString::fromLocal8Bit(folder) + "/pdf_notice.png");
    question.grab().save(QString::fromLocal8Bit(folder) + "/pdf_question.png");
  }
}

}  // namespace
