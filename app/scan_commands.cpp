/*
 * Brings pages from the scanner into a list and sends that list on to a TIFF file with
 * recognition, to the image editor, or to be freed. Acquisition goes through the Scan dialog or
 * the scanner's own interface, depending on a settings flag, and both ways end in a choice box.
 * The list owns its pages until one of those operations empties it; only a failed write leaves it
 * filled, and the choice is then offered again. Scanner detection runs on a separate thread and
 * reports by setting a mode bit, which the Acquire and Select Scanner commands check before they
 * are enabled.
 */
#include "app/scan_commands.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTemporaryFile>
#include <algorithm>
#include <cstdlib>
#include <thread>

#include "app/notation_app.h"
#include "settings/settings_records.h"
#include "shell/message_box.h"
#include "app/document_kinds.h"
#include "playback/midi_pair_registry.h"
#include "image/document/image_doc.h"
#include "image/image_api.h"
#include "platform/docview/view.h"
#include "platform/resources.h"
#include "score/document/emf_doc.h"
#include "image/page/page_holder.h"
#include "image/scan/scan_acquire.h"
#include "image/scan/scan_dialog.h"
#include "image/scan/scan_dialogs.h"
#include "image/scan/staff_interval.h"
#include "image/image_record.h"
#include "image/page/page_holder.h"
#include "platform/docview/command_target.h"
#include "platform/docview/doc_template.h"
#include "platform/docview/main_frame_base.h"
#include "platform/ui/modal.h"

namespace {

constexpr uint32_t kScannerPresentBit = 0x1000;
constexpr unsigned kImageTemplate = 32;

// Must be joined before it is assigned again or destroyed, since a std::thread that is still
// joinable then ends the program.
std::thread g_detection;

// "All open score documents are closed before the scanned pages are recognised." (the confirmation
// before a scan's recognition closes them).
constexpr unsigned kCloseScoresForScan = 28010;
constexpr unsigned kScanFilter = 68;
constexpr unsigned kFileSaveFailed = 24680;
constexpr unsigned kImproperResolution = 170;
constexpr unsigned kImproperResolutionText = 306;
constexpr unsigned kResetButton = 24748;
constexpr unsigned kIgnoreButton = 24600;

}  // namespace

QString ScannedFilePath(const QString& chosen) {
  const QFileInfo info(chosen);
  const QString name = info.fileName();
  // Only the last extension is cut: "a.b.png" becomes "a.b.TIF". A dot in first place is part of
  // the name, so ".scan" becomes ".scan.TIF".
  const int dot = name.lastIndexOf(QLatin1Char('.'));
  return info.dir().filePath((dot > 0 ? name.left(dot) : name) + QStringLiteral(".TIF"));
}

int SaveAndRecognizeScannedPages(ScanPageList& pages, bool recognise) {
  if (pages.empty() || !theApp) return 0;
  Document* active = theApp->GetActiveDocument();
  auto* activeScore = dynamic_cast<CEMFDoc*>(active);
  DocTemplate* scores = theApp->GetDocTemplate(doc_kind::kScore);
  // The question comes only if a score is active or no document is; with another kind of document
  // active, the open scores stay open. Any answer but OK also leaves them open, and an active
  // score then remains the target of the recognition.
  if (recognise && theApp->CountOpenDocuments(doc_kind::kScore) > 0 && (activeScore || !active)) {
    QApplication::beep();
    if (ShowMessageBox(57344, kCloseScoresForScan, 0, MB_OKCANCEL | MB_ICONEXCLAMATION, nullptr) == IDOK) {
      // If saving the modified scores does not succeed, nothing is closed and the pages stay in
      // the list.
      if (scores && !scores->SaveAllModified()) return 0;
      if (scores) scores->CloseAllDocuments();
      DestroyScoreMidDoc(nullptr);
      // The active score was among the documents just closed, so its pointer must not be used
      // below; recognition then opens a new score.
      activeScore = nullptr;
    }
  }
  CEMFDoc::ImageFileToRecognize().clear();
  const QStringList filters = LoadFilterList(kScanFilter);
  // The second filter is preselected and gives Group 4 compression; choosing the first writes the
  // pages uncompressed.
  int filter = 2;
  const QString folder = theDirSaveImage.isEmpty() ? QString() : theDirSaveImage + QLatin1Char('/');
  const QString chosen = ScoreDialogs().RunSaveDialog(folder, filters, QStringLiteral("TIF"), &filter);
  if (chosen.isEmpty()) return 0;
  const bool uncompressed = filter == 1;
  const QString path = ScannedFilePath(chosen);
  theDirSaveImage = QFileInfo(path).absolutePath();
  // The pages go into a work file beside the target, which is replaced only once they are written.
  std::vector<const ImageRecord*> records;
  // Empty holders are passed over; if no record remains, the save counts as failed.
  for (PageHolder& page : pages)
    if (page && *page) records.push_back(*page);
  // Qt replaces the XXXXXX with a unique part. Being in the target's folder, the file can become
  // the target by a mere rename.
  QTemporaryFile work(QFileInfo(path).dir().filePath(QStringLiteral("OVTXXXXXX.TIF")));
  // The file has to outlive this object under its final name, so a failed save removes it by hand
  // below.
  work.setAutoRemove(false);
  const bool opened = work.open();
  const QString workPath = work.fileName();
  // Closed before the writer opens the same file by its name, which is read while the file is
  // still known to be open.
  work.close();
  bool saved = opened && !records.empty() &&
               ImgSaveMultipage(QFile::encodeName(workPath).constData(), records.data(),
                                static_cast<int>(records.size()),
                                uncompressed ? IMG_FORMAT_TIFF_RAW_ALT : IMG_FORMAT_TIFF_G4_ALT) >= 0;
  if (saved) {
    // QFile::rename refuses an existing target, so the old file has to go first, and it goes only
    // after the pages have been written.
    QFile::remove(path);
    saved = QFile::rename(workPath, path);
  }
  if (!saved) {
    // The pages stay with the caller, which may offer them again.
    if (opened) QFile::remove(workPath);
    ShowMessageBoxCaption(57344, LoadResString(kFileSaveFailed) + QDir::toNativeSeparators(path), 0,
                          MB_ICONEXCLAMATION, nullptr);
    return -1;
  }
  // From here on the pages exist only in the file, and recognition works from its path.
  DiscardScannedPages(pages);
  theApp->AddToRecentFileList(path);
  CEMFDoc::ImageFileToRecognize() = path;
  if (recognise) {
    if (activeScore) {
      activeScore->RecognizeIntoScore();
    } else if (scores) {
      // Both the path and this bit are set before the new score is opened, because the open call
      // itself carries neither.
      theApp->AppModeBits |= app_mode::kRecognition;
      scores->OpenDocumentFile(QString(), true);
    }
  }
  // Cleared again so that a later document does not pick up this scan's path.
  CEMFDoc::ImageFileToRecognize().clear();
  return 1;
}

int DiscardScannedPages(ScanPageList& pages) {
  for (auto page = pages.rbegin(); page != pages.rend(); ++page) FreePageHolder(&*page);
  pages.clear();
  return 1;
}

int OpenScannedPagesInImageEditor(ScanPageList& pages) {
  if (pages.empty()) return 0;
  DocTemplate* image = theApp ? theApp->GetDocTemplate(kImageTemplate) : nullptr;
  auto* document = image ? dynamic_cast<CImageDoc*>(image->OpenDocumentFile(QString())) : nullptr;
  // Without an image document the pages are freed as well, so a caller finds the list empty after
  // 0 too.
  if (!document) {
    DiscardScannedPages(pages);
    return 0;
  }
  bool all = true;
  for (PageHolder& page : pages) {
    ImageRecord* record = page ? *page : nullptr;
    // A page that was added now belongs to the document. Its slot is nulled so that freeing the
    // holder does not free the record with it.
    if (record && document->AddPage(record)) *page = nullptr;
    else all = false;
    FreePageHolder(&page);
  }
  pages.clear();
  // Skipped as soon as one page was empty or refused.
  if (all) document->NormalisePages();
  document->SetCurrentPage(0);
  document->UpdateAllViews(nullptr);
  document->SetModifiedFlag(true);
  if (theApp) theApp->SetFrameWorkspace(3, false);
  document->SetTool(1);
  document->UpdateAllViews(nullptr);
  return 1;
}

void AcquireScannedPages(QWidget* window) {
  if (theScannerSettings.flags & kScanOwnInterface) {
    ScanPages(window);
    return;
  }
  ScanPageList pages;
  {
    CScanDlg dialog(window);
    if (RunModal(dialog) != QDialog::Accepted) return;
    // Pages taken from the dialog belong to the list; the dialog is destroyed at the end of this
    // block, before the choice box opens.
    for (int i = 0; i < dialog.PageCount(); ++i)
      if (PageHolder page = dialog.TakePage(i)) pages.push_back(page);
  }
  if (pages.empty()) return;
  for (;;) {
    CScanChoiceDlg choice(window);
    const int answer = RunModal(choice);
    if (answer == QDialog::Accepted) {
      // A failed write keeps the pages: the choice comes again.
      if (SaveAndRecognizeScannedPages(pages, true) < 0) continue;
      // After a successful save the list is already empty; this frees the pages when the user
      // cancelled the save.
      DiscardScannedPages(pages);
    } else if (answer == CScanChoiceDlg::IDC_OPEN_IN_EDITOR) {
      OpenScannedPagesInImageEditor(pages);
    } else {
      DiscardScannedPages(pages);
    }
    return;
  }
}

// At 300 dpi an interval of 15 is 8 away from 23, giving 300 * 23 / 15 = 460. An interval of 20 is
// only 3 away and gives 0, while 10 would give 690 and is held to 600.
int SuggestedScanResolution(int dpi, int interval) {
  if (interval <= 0 || std::abs(interval - 23) <= 4) return 0;
  return std::clamp(dpi * 23 / interval, 150, 600);
}

namespace {

// One page from the scanner into the list, made bilevel: 0, or the acquisition's status (the
// page is then freed).
int AcquireIntoList(QWidget* window, ScanPageList& pages) {
  PageHolder page = nullptr;
  const int status = AcquirePage(window, 1, &page, 0);
  if (status != 0 || !page || !*page) {
    if (page) FreePageHolder(&page);
    // A status of 0 without an image becomes -1, so that 0 from here means a page was added.
    return status != 0 ? status : -1;
  }
  if (GetImageBitCount(*page) > 1) ThresholdPageImage(page, theScannerSettings.threshold);
  pages.push_back(page);
  return 0;
}

// The resolution check of the last page: true when the user chose Reset (the page is then freed).
bool ResetForResolution(QWidget* window, ScanPageList& pages) {
  int dpiX = 0, dpiY = 0;
  GetPageDpi(pages.back(), &dpiX, &dpiY);
  int interval = 0;
  // The check works with the vertical resolution alone; an interval left at 0 leads to no
  // suggestion.
  EstimateStaffInterval(pages.back(), 1, &interval, dpiY);
  const int suggested = SuggestedScanResolution(dpiY, interval);
  if (suggested == 0) return false;
  CMessageBoxDlg box(window);
  const QString text = LoadResString(kImproperResolutionText).replace(QStringLiteral("%d"), QString::number(suggested));
  if (box.ShowChoice(kImproperResolution, text, kResetButton, kIgnoreButton) != IDYES) return false;
  // The holder is freed before its entry goes, as pop_back() drops only the pointer.
  FreePageHolder(&pages.back());
  pages.pop_back();
  return true;
}

}  // namespace

void ScanPages(QWidget* window) {
  ScanPageList pages;
  // True while the next round should scan; false when only the choice box has to come again.
  bool acquire = true;
  for (;;) {
    if (acquire) {
      const int status = AcquireIntoList(window, pages);
      if (status != 0) {
        ReportPageImageError(status);
        // The pages scanned before the failure are offered below rather than lost.
        if (pages.empty()) return;
      } else if (ResetForResolution(window, pages)) {
        // `acquire` is still true here, so the rejected page is scanned anew.
        continue;
      }
    }
    // Cleared before the choice so that a failed save brings back the box without scanning another
    // page.
    acquire = false;
    CTwainScanChoiceDlg choice(window);
    choice.EnableNextPage(static_cast<int>(pages.size()) < kMaxScanPages);
    const int answer = RunModal(choice);
    if (answer == QDialog::Accepted) {
      if (SaveAndRecognizeScannedPages(pages, true) < 0) continue;
      DiscardScannedPages(pages);
      return;
    }
    if (answer == CTwainScanChoiceDlg::IDC_OPEN_IN_EDITOR) {
      OpenScannedPagesInImageEditor(pages);
      return;
    }
    // The limit is tested again besides the disabled button, so the list cannot grow past 30
    // pages.
    if (answer == CTwainScanChoiceDlg::IDC_NEXT_PAGE && static_cast<int>(pages.size()) < kMaxScanPages) {
      acquire = true;
      continue;
    }
    DiscardScannedPages(pages);
    return;
  }
}

// The commands keep a pointer to the application, which therefore has to outlive them.
std::vector<ScanCommand> ScanCommands(CNotationApp& app) {
  CNotationApp* self = &app;
  const auto scannerPresent = [self](CmdUI& ui) { ui.Enable((self->AppModeBits & kScannerPresentBit) != 0); };
  return {
      {32867, [self] { AcquireScannedPages(self->MainWindow()); }, scannerPresent},
      {32868, [self] { ImgSelectScanner(self->MainWindow()); }, scannerPresent},
      {32949, [] { theScannerSettings.flags &= static_cast<uint8_t>(~kScanOwnInterface); },
       [](CmdUI& ui) { ui.SetRadio(!(theScannerSettings.flags & kScanOwnInterface)); }},
      {32950, [] { theScannerSettings.flags |= kScanOwnInterface; },
       [](CmdUI& ui) { ui.SetRadio(theScannerSettings.flags & kScanOwnInterface); }},
  };
}

BackgroundScannerDetection::~BackgroundScannerDetection() { Finish(); }

bool BackgroundScannerDetection::TwainDriversPresent() {
  // Waits for an earlier detection first, since assigning to a running thread would end the
  // program.
  Finish();
  QPointer<QCoreApplication> application(QCoreApplication::instance());
  g_detection = std::thread([application] {
    if (HasTwainDriver() != 1 || !application) return;
    // The bit is set through the application's event queue, so the worker does not write to
    // AppModeBits itself.
    QMetaObject::invokeMethod(application, [] {
      if (theApp) theApp->AppModeBits |= kScannerPresentBit;
    }, Qt::QueuedConnection);
  });
  // The search has only just begun, so the answer is no for now; a device found later shows
  // through the mode bit.
  return false;
}

void BackgroundScannerDetection::Finish() {
  if (g_detection.joinable()) g_detection.join();
}

BackgroundScannerDetection& ProgramScannerDetection() {
  static BackgroundScannerDetection detection;
  return detection;
}
