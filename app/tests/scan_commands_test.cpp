/*
 * Runs the scanning commands against a SANE test backend, with every dialog answered by a script.
 * Scripts are queued in the order the dialogs open, AcquireScannedPages then runs the scan from
 * start to end and uses them up, and the outcome is read from the open image documents, the
 * written file and the modal log. ScanRoad takes the program's own Scan dialog, while ScanLoop
 * switches to the scanner's own interface, where a choice follows each page. Both work through the
 * shared theScannerSettings, which is replaced in SetUp and restored in TearDown.
 */
#include "app/scan_commands.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <functional>
#include <QFileInfo>
#include <memory>

#include "app/notation_app.h"
#include "app/services.h"
#include "settings/settings_records.h"
#include "app/shell_windows.h"
#include "image/document/image_doc.h"
#include "image/document/recognition_options.h"
#include "image/scan/scan_dialog.h"
#include "image/scan/scan_dialogs.h"
#include "platform/docview/doc_template.h"
#include "image/image_record.h"
#include "image/page/page_holder.h"
#include "platform/twain/testing/sane_test_backend.h"
#include "platform/testing/scoped_service.h"
#include "score/document/document_services.h"
#include "platform/testing/scratch_dir.h"
#include "score/document/emf_doc.h"
#include "platform/ui/modal.h"

ORVANTA_SANE_TEST_BACKEND_PROGRAM()

namespace {

constexpr unsigned kImageTemplate = 32;

class ScanRoad : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallServices();
    app_ = std::make_unique<CNotationApp>();
    ProgramShellWindows().RegisterDocTemplates(*app_);
    saved_ = theScannerSettings;
    // Two pages at 100 dpi, no preview, no deskew.
    theScannerSettings = ScannerSettings{0x00, 0x00, 150, -10, 0, 176, 0};
    ClearModalScripts();
  }
  void TearDown() override {
    ClearModalScripts();
    // The documents belong to the application's templates, so they are closed before it is
    // destroyed, and both go while the services are still installed.
    app_->Docs().CloseAllDocuments();
    app_.reset();
    RemoveServices();
    theScannerSettings = saved_;
  }
  int ImageDocuments() const { return static_cast<int>(app_->GetDocTemplate(kImageTemplate)->Documents().size()); }
  // The Scan dialog scans two pages (Next Page in between), then the choice is answered.
  static void PushTwoPageScan(int choice) {
    // Scripts are taken in the order they are pushed, so these three must follow the order of the
    // dialogs: Scan, the one between the pages, then the choice.
    PushModalScript([](QDialog& dialog) {
      auto& scan = static_cast<CScanDlg&>(dialog);
      scan.SetPagesText(QStringLiteral("2"));
      scan.ScanNextPage();
      scan.ScanNextPage();
    });
    PushModalScript([](QDialog& next) { next.done(QDialog::Accepted); });
    PushModalScript([choice](QDialog& dialog) { dialog.done(choice); });
  }
  void ScanTwoPagesThen(int choice) {
    PushTwoPageScan(choice);
    AcquireScannedPages(nullptr);
    // Nothing pending means that all three dialogs were really shown.
    EXPECT_EQ(PendingModalScripts(), 0);
  }
  SaneTestBackend backend_;
  std::unique_ptr<CNotationApp> app_;
  ScannerSettings saved_{};
};

TEST_F(ScanRoad, PagesOpenInTheImageEditor) {
  for (int choice : {static_cast<int>(CScanChoiceDlg::IDC_OPEN_IN_EDITOR)}) {
    ScanTwoPagesThen(choice);
    ASSERT_EQ(ImageDocuments(), 1) << choice;
    auto* doc = dynamic_cast<CImageDoc*>(app_->GetDocTemplate(kImageTemplate)->Documents().front());
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->PageCount(), 2);
    EXPECT_EQ(doc->CurrentIndex(), 0);
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(doc->GetTool(), 1);
    EXPECT_TRUE(doc->AreAllPagesBilevel());
    app_->Docs().CloseAllDocuments();
  }
}

TEST_F(ScanRoad, SaveAsAndBeginRecognitionWritesOneFileAndRecognisesIt) {
  // Just the last suffix is replaced, so a.b.tif keeps its a.b, and a name without a suffix gets
  // one.
  EXPECT_EQ(ScannedFilePath("/s/scan.tif"), "/s/scan.TIF");
  EXPECT_EQ(ScannedFilePath("/s/scan"), "/s/scan.TIF");
  EXPECT_EQ(ScannedFilePath("/s/a.b.tif"), "/s/a.b.TIF");
  ScratchDir dir;
  PushTwoPageScan(QDialog::Accepted);
  // The save dialog answers a name in the scratch folder.
  class ScanSaveDialog final : public ScoreDialogsService {
   public:
    QString RunSaveDialog(const QString&, const QStringList& offered, const QString& suffix, int* index) override {
      filters = offered;
      defaultSuffix = suffix;
      // The index is read on entry, when it still holds the filter the caller preselects. It
      // counts from 1: the expected 2 is the second filter, CCITT G4.
      firstIndex = *index;
      return answer;
    }
    QString answer, defaultSuffix;
    QStringList filters;
    int firstIndex = 0;
  } saveDialog;
  saveDialog.answer = dir.file("scan.tif");
  // Declared after saveDialog, so the service is taken out again before the object it points to is
  // destroyed.
  ScopedService<ScoreDialogsService> dialogs(SetScoreDialogsService, &saveDialog);
  // The blank test pages recognise as nothing: the options, then the failure.
  bool options = false;
  PushModalScript([&options](QDialog& dialog) {
    // Records which dialog came and accepts it in either case, so a wrong one fails the check
    // below and does not stop the run.
    options = qobject_cast<CRecognitionOptionsDlg*>(&dialog) != nullptr;
    dialog.accept();
  });
  AcquireScannedPages(nullptr);
  // Drops a script that was not used; the messages in the modal log are kept and read below.
  ClearModalScripts();
  EXPECT_EQ(saveDialog.filters, (QStringList{"Tiff Uncompressed (*.tif)", "Tiff CCITT G4 (*.tif)"}));
  EXPECT_EQ(saveDialog.firstIndex, 2) << "CCITT Group 4 first";
  EXPECT_EQ(saveDialog.defaultSuffix, "TIF");
  EXPECT_TRUE(options) << "the Recognition Options dialog, not Begin Recognition";
  int pages = 0;
  // The answer ended in .tif, but the file is looked for under .TIF, the form ScannedFilePath
  // gives. The return value 0 means success, and the page count comes back through the pointer.
  EXPECT_EQ(CountImageFilePages(QFile::encodeName(dir.file("scan.TIF")).constData(), &pages), 0);
  EXPECT_EQ(pages, 2);
  EXPECT_EQ(theDirSaveImage.toStdString(), dir.path().toStdString());
  // The pending file name is static, so one left behind would still be there for a later
  // recognition.
  EXPECT_TRUE(CEMFDoc::ImageFileToRecognize().isEmpty());
  EXPECT_TRUE(ModalLog().join('\n').contains("Recognition failed or canceled")) << ModalLog().join('\n').toStdString();
  EXPECT_EQ(app_->CountOpenDocuments(1), 0) << "no score from pages without music";
  EXPECT_EQ(ImageDocuments(), 0);
}

TEST(ScanResolution, SuggestedOnlyFarFromTwentyThreeAndWithinLimits) {
  // The suggestion is dpi * 23 / interval, held between 150 and 600. At 300 dpi an interval of 28
  // gives 6900 / 28 = 246; 200 dpi with 5 gives 920, cut to 600; 100 dpi with 40 gives 57, raised
  // to 150. Intervals 19 and 27 are within 4 of 23 and give 0, as do 0 and -1.
  const struct {
    int dpi, interval, suggested;
  } cases[] = {{300, 27, 0}, {300, 19, 0},   {300, 23, 0},   {300, 0, 0},   {300, -1, 0},
               {300, 28, 246}, {200, 10, 460}, {100, 10, 230}, {200, 5, 600}, {100, 40, 150}};
  for (const auto& c : cases) EXPECT_EQ(SuggestedScanResolution(c.dpi, c.interval), c.suggested) << c.dpi << " " << c.interval;
}

// The scan loop through the scanner's own interface: the choice of template 20780 after each page.
class ScanLoop : public ScanRoad {
 protected:
  void SetUp() override {
    ScanRoad::SetUp();
    // Set after the base SetUp, which assigns the settings as a whole and would wipe the flag.
    theScannerSettings.flags |= kScanOwnInterface;
  }
  // Answers the choice after a page; `check` sees the dialog first.
  static void Answer(int code, std::function<void(CTwainScanChoiceDlg&)> check = {}) {
    PushModalScript([code, check](QDialog& dialog) {
      // If another dialog appears the failure is recorded and check is skipped, but the dialog is
      // still closed with the code, so the scan can end.
      auto* choice = qobject_cast<CTwainScanChoiceDlg*>(&dialog);
      EXPECT_NE(choice, nullptr) << dialog.windowTitle().toStdString();
      if (choice && check) check(*choice);
      dialog.done(code);
    });
  }
  int OpenedPages() const {
    // Gives -1 unless exactly one image document is open, a value that no expected page count
    // equals.
    if (ImageDocuments() != 1) return -1;
    return dynamic_cast<CImageDoc*>(app_->GetDocTemplate(kImageTemplate)->Documents().front())->PageCount();
  }
};

TEST_F(ScanLoop, EachPageIsOfferedAndTheNextPageIsOffAtThirty) {
  // Queues the answers for the pages before the last allowed one; that page gets its own script
  // below.
  for (int page = 1; page < kMaxScanPages; ++page)
    Answer(CTwainScanChoiceDlg::IDC_NEXT_PAGE, [page](CTwainScanChoiceDlg& choice) {
      EXPECT_TRUE(choice.Button(CTwainScanChoiceDlg::IDC_NEXT_PAGE)->isEnabled()) << page;
    });
  // Starts as true, so the test also fails if the last script never runs.
  bool last = true;
  // done() returns the Next Page code although the button is disabled. This tests the loop's own
  // limit and not just the button.
  Answer(CTwainScanChoiceDlg::IDC_NEXT_PAGE, [&last](CTwainScanChoiceDlg& choice) {
    last = choice.Button(CTwainScanChoiceDlg::IDC_NEXT_PAGE)->isEnabled();
  });
  AcquireScannedPages(nullptr);
  EXPECT_EQ(PendingModalScripts(), 0);
  EXPECT_FALSE(last) << "Scan Next Page is off at 30 pages";
  EXPECT_EQ(ImageDocuments(), 0) << "a 31st page is not scanned; the pages are discarded";
}

TEST_F(ScanLoop, OpenInTheEditorOrCancel) {
  Answer(CTwainScanChoiceDlg::IDC_NEXT_PAGE);
  Answer(CTwainScanChoiceDlg::IDC_OPEN_IN_EDITOR);
  AcquireScannedPages(nullptr);
  EXPECT_EQ(OpenedPages(), 2);
  // Closed so that the count after the second scan speaks for the rejected choice alone.
  app_->Docs().CloseAllDocuments();
  Answer(QDialog::Rejected);
  AcquireScannedPages(nullptr);
  EXPECT_EQ(PendingModalScripts(), 0);
  EXPECT_EQ(ImageDocuments(), 0);
}

TEST_F(ScanLoop, SaveAsWritesTheFileAndAFailedWriteOffersThePagesAgain) {
  ScratchDir dir;
  class Answers final : public ScoreDialogsService {
   public:
    QString RunSaveDialog(const QString&, const QStringList&, const QString&, int*) override {
      // Each call uses up one path, so the second save attempt gets the folder that exists.
      return paths.isEmpty() ? QString() : paths.takeFirst();
    }
    QStringList paths;
  } saveDialog;
  // First into a folder that does not exist, then into the scratch folder.
  saveDialog.paths = {dir.file("missing/scan.tif"), dir.file("scan.tif")};
  ScopedService<ScoreDialogsService> dialogs(SetScoreDialogsService, &saveDialog);
  // The queue follows one scan of two pages: next page, save, the failure message, the choice
  // again for the same pages, save, and then the recognition options.
  Answer(CTwainScanChoiceDlg::IDC_NEXT_PAGE);
  Answer(QDialog::Accepted);
  PushModalScript([](QDialog& box) { box.accept(); });  // File save failed
  Answer(QDialog::Accepted);
  PushModalScript([](QDialog& dialog) { dialog.accept(); });  // Recognition Options
  AcquireScannedPages(nullptr);
  ClearModalScripts();
  EXPECT_TRUE(ModalLog().join('\n').contains("File save failed")) << ModalLog().join('\n').toStdString();
  int pages = 0;
  EXPECT_EQ(CountImageFilePages(QFile::encodeName(dir.file("scan.TIF")).constData(), &pages), 0);
  EXPECT_EQ(pages, 2) << "both pages survived the failed write";
}

TEST_F(ScanLoop, AJamAfterTwoPagesOffersTheTwoPages) {
  // Lives outside the script so that the jam lasts to the end of the test; the second scan below
  // depends on it.
  std::unique_ptr<SaneTestBackend> jammed;
  Answer(CTwainScanChoiceDlg::IDC_NEXT_PAGE);
  // The backend is changed while the choice after page two is open, so pages one and two are
  // already scanned and the third one jams.
  Answer(CTwainScanChoiceDlg::IDC_NEXT_PAGE, [&jammed](CTwainScanChoiceDlg&) {
    jammed = std::make_unique<SaneTestBackend>("test\n", "read-status-code \"SANE_STATUS_JAMMED\"\n");
  });
  bool report = false;
  PushModalScript([&report](QDialog& dialog) {
    // True if the dialog is something other than the page choice, which is how the error report is
    // told apart here.
    report = qobject_cast<CTwainScanChoiceDlg*>(&dialog) == nullptr;
    dialog.reject();
  });
  Answer(CTwainScanChoiceDlg::IDC_OPEN_IN_EDITOR);
  AcquireScannedPages(nullptr);
  EXPECT_EQ(PendingModalScripts(), 0);
  EXPECT_TRUE(report) << "the error is reported before the pages are offered";
  EXPECT_EQ(OpenedPages(), 2);
  // A jam at the first page ends the loop after the report.
  PushModalScript([](QDialog& dialog) { dialog.reject(); });
  AcquireScannedPages(nullptr);
  EXPECT_EQ(PendingModalScripts(), 0);
  // The one document is still that of the first scan; the jammed scan added none.
  EXPECT_EQ(ImageDocuments(), 1);
}

TEST_F(ScanRoad, AFailedSaveKeepsTheFileItWouldReplace) {
  ScratchDir dir;
  QFile old(dir.file("scan.TIF"));
  // Stands at the name the scan will be saved under, so a failed save has something to damage.
  ASSERT_TRUE(old.open(QIODevice::WriteOnly) && old.write("kept") == 4);
  old.close();
  class Answer final : public ScoreDialogsService {
   public:
    QString RunSaveDialog(const QString&, const QStringList&, const QString&, int*) override { return path; }
    QString path;
  } saveDialog;
  saveDialog.path = dir.file("scan.tif");
  ScopedService<ScoreDialogsService> dialogs(SetScoreDialogsService, &saveDialog);
  ScanPageList pages{NewHolder(nullptr), NewHolder(nullptr)};  // pages without images cannot be written
  // -1 reports the failed save, and the list still owns its pages, so the test has to discard
  // them.
  EXPECT_EQ(SaveAndRecognizeScannedPages(pages, true), -1);
  EXPECT_EQ(pages.size(), 2u) << "the pages are handed back";
  DiscardScannedPages(pages);
  QFile kept(dir.file("scan.TIF"));
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), QByteArray("kept"));
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"scan.TIF"}) << "no work file is left";
  EXPECT_TRUE(ModalLog().back().contains("File save failed")) << ModalLog().back().toStdString();
  DiscardScannedPages(pages);

  // Written pages whose file cannot take the target's place (a folder stands there) stay too.
  saveDialog.path = dir.file("folder.tif");
  // folder.tif becomes folder.TIF as the target, the very name of this folder. Writing the pages
  // therefore succeeds and the final move into place is what fails.
  ASSERT_TRUE(QDir(dir.path()).mkpath("folder.TIF/inside"));
  ScanPageList written{NewHolder(ImgNew(64, 64)), NewHolder(ImgNew(64, 64))};
  // The image's address is kept, to show that the same image comes back and not a copy of it.
  const ImageRecord* first = *written[0];
  EXPECT_EQ(SaveAndRecognizeScannedPages(written, true), -1);
  ASSERT_EQ(written.size(), 2u);
  EXPECT_EQ(*written[0], first) << "the first page's image is still the scan's";
  EXPECT_TRUE(QFileInfo(dir.file("folder.TIF")).isDir());
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"scan.TIF"}) << "no work file is left";
  DiscardScannedPages(written);
}

TEST_F(ScanRoad, CancelledChoiceDiscardsThePages) {
  ScanTwoPagesThen(QDialog::Rejected);
  EXPECT_EQ(ImageDocuments(), 0);
}

TEST_F(ScanRoad, InterfaceChoiceIsARadioPair) {
  std::vector<ScanCommand> commands = ScanCommands(*app_);
  const auto command = [&commands](unsigned id) {
    for (const ScanCommand& c : commands)
      if (c.id == id) return c;
    return ScanCommand{};
  };
  // Both commands work on one flag: 32950 sets it and 32949 clears it. Their updates read the same
  // flag, so one of the two is checked at a time.
  command(32950).run();
  EXPECT_TRUE(theScannerSettings.flags & kScanOwnInterface);
  CmdUI own(32950), program(32949);
  command(32950).update(own);
  command(32949).update(program);
  EXPECT_EQ(own.Check(), 1);
  EXPECT_EQ(program.Check(), 0);
  command(32949).run();
  EXPECT_FALSE(theScannerSettings.flags & kScanOwnInterface);
  // Without a scanner found the scanning commands are disabled.
  CmdUI acquire(32867);
  command(32867).update(acquire);
  EXPECT_FALSE(acquire.Enabled());
  // This mode bit is what the update of 32867 depends on. A new CmdUI is used afterwards, so the
  // disabled state of the first one cannot carry over.
  app_->AppModeBits |= 0x1000;
  CmdUI enabled(32867);
  command(32867).update(enabled);
  EXPECT_TRUE(enabled.Enabled());
}

}  // namespace
