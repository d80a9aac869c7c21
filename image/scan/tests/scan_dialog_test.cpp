/*
 * Drives the scan dialog without a user. Scripts queued beforehand answer the modal boxes, and
 * pages come from the SANE test backend or from an acquire hook that returns synthetic staves.
 * ScanNextPage is the main entry: it scans into page slots, may ask for the next page or advise
 * another resolution, and ends the dialog when the run is complete. Settings, scripts, the modal
 * log and the hook are shared state, so tests must reset them.
 */
#include "image/scan/scan_dialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <functional>
#include <memory>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "shell/message_box.h"
#include "settings/settings_records.h"
#include "image/document/page_thumbnail.h"
#include "image/page/page_holder.h"
#include "image/scan/scan_acquire.h"
#include "image/scan/scan_dialogs.h"
#include "image/scan/tests/staff_page_fixture.h"
#include "platform/twain/testing/sane_test_backend.h"
#include "platform/ui/modal.h"

namespace {

// Starting values for the tests. The brightness of -10 is what SettingsAreStoredOnOkOnly expects
// to find again after a cancelled dialog.
const ScannerSettings kDefaults{0x93, 0x01, 150, -10, 0, 176, 0};

// Settings and modal log are reset before each test, so that counts from ModalLines cover only
// that test.
class ScanDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    theScannerSettings = kDefaults;
    ClearModalScripts();
    ClearModalLog();
  }
  void TearDown() override {
    // A hook left in place would go on feeding synthetic pages to later tests, and a leftover
    // script would answer the wrong dialog.
    twain::SetAcquireHook({});
    ClearModalScripts();
  }
  // Runs the posted scans.
  static void Settle() {
    // Several passes are made because handling one posted scan can post the next.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }
  int ModalLines(const QString& text) const {
    int n = 0;
    // Adds 0 or 1 for a log line, so a line that holds the text twice still counts once.
    for (const QString& line : ModalLog()) n += line.contains(text);
    return n;
  }
  SaneTestBackend backend_;
};

TEST_F(ScanDialogTest, ReadoutsAndScrollSteps) {
  // The texts fit a linear scale from 0..255 to -100..+100: 176 × 200 / 255 - 100 = 38.04, shown
  // as +38.
  EXPECT_EQ(CScanDlg::ThresholdText(176), QStringLiteral("+38 %"));
  EXPECT_EQ(CScanDlg::ThresholdText(0), QStringLiteral("-100 %"));
  EXPECT_EQ(CScanDlg::ThresholdText(255), QStringLiteral("+100 %"));
  EXPECT_EQ(CScanDlg::LevelText(0), QStringLiteral("0"));
  EXPECT_EQ(CScanDlg::LevelText(-10), QStringLiteral("-10 %"));
  EXPECT_EQ(CScanDlg::ResolutionText(300), QStringLiteral("300 dpi"));

  CScanDlg dialog;
  // Page steps on the resolution bar go to the neighbouring multiple of 25, so 310 gives 300 or
  // 325, while SB_LEFT moves by one. Steps stop at the ends of the range: 600 stays 600 and -95
  // goes to -100. The position matters for the thumb codes only.
  struct Case {
    int bar, code, position, start, expected;
  } cases[] = {
      {CScanDlg::IDC_RESOLUTION_BAR, CScanDlg::SB_THUMBTRACK, 137, 300, 150},
      {CScanDlg::IDC_RESOLUTION_BAR, CScanDlg::SB_PAGELEFT, 0, 310, 300},
      {CScanDlg::IDC_RESOLUTION_BAR, CScanDlg::SB_PAGERIGHT, 0, 310, 325},
      {CScanDlg::IDC_RESOLUTION_BAR, CScanDlg::SB_PAGERIGHT, 0, 600, 600},
      {CScanDlg::IDC_RESOLUTION_BAR, CScanDlg::SB_LEFT, 0, 310, 309},
      {CScanDlg::IDC_BRIGHTNESS_BAR, CScanDlg::SB_PAGELEFT, 0, -95, -100},
      {CScanDlg::IDC_THRESHOLD_BAR, CScanDlg::SB_PAGERIGHT, 0, 176, 189},
      {CScanDlg::IDC_THRESHOLD_BAR, CScanDlg::SB_ENDSCROLL, 0, 176, 176},
  };
  for (const Case& c : cases) {
    // Puts the bar at the start value unrounded; the step from 310 to 309 depends on that.
    dialog.OnHScroll(c.bar, CScanDlg::SB_THUMBPOSITION, c.start);
    dialog.OnHScroll(c.bar, c.code, c.position);
    const int value = c.bar == CScanDlg::IDC_RESOLUTION_BAR   ? dialog.Resolution()
                      : c.bar == CScanDlg::IDC_BRIGHTNESS_BAR ? dialog.Brightness()
                                                              : dialog.Threshold();
    EXPECT_EQ(value, c.expected) << c.bar << " " << c.code << " from " << c.start;
  }
  // The last case put the threshold back to 176 after the step to 189, so the label must have
  // followed the bar.
  EXPECT_EQ(static_cast<QLabel*>(dialog.Control(CScanDlg::IDC_THRESHOLD_TEXT))->text(), QStringLiteral("+38 %"));
}

TEST_F(ScanDialogTest, WholePageIsLegalUntilDefault) {
  CScanDlg dialog;
  // Holds left, top, right and bottom in inches. The return value 0 stands for the whole page.
  double area[4];
  EXPECT_EQ(dialog.GetScanArea(area), 0);
  EXPECT_DOUBLE_EQ(area[2], 8.5);
  EXPECT_DOUBLE_EQ(area[3], 14.0);
  dialog.OnDefault();
  dialog.GetScanArea(area);
  EXPECT_DOUBLE_EQ(area[3], 11.0);
  EXPECT_EQ(dialog.Resolution(), 350);
  EXPECT_EQ(dialog.Threshold(), 176);
  EXPECT_TRUE(dialog.Check(CScanDlg::IDC_MULTIPLE)->isChecked());
  // With Multiple checked the page count cannot be edited.
  EXPECT_FALSE(dialog.Control(CScanDlg::IDC_PAGES)->isEnabled());
  EXPECT_FALSE(dialog.Control(CScanDlg::IDC_THRESHOLD_BAR)->isEnabled());
  dialog.BuildAcquireRequest(false, false);
  // Stops here if the list is shorter, since the checks below index into it.
  ASSERT_EQ(AcquireRequests().size(), 6u);
  EXPECT_EQ(AcquireRequests()[0].capability, twain::kCapContrast);
  EXPECT_EQ(AcquireRequests()[1].value, -100);  // brightness × 10
  EXPECT_EQ(AcquireRequests()[4].value, 1);     // bit depth without Override Grey
  EXPECT_EQ(AcquireRequests()[5].capability, 0);
  // The fixture does not clear the request list, so this test does.
  ClearAcquireRequests();
}

TEST_F(ScanDialogTest, PageCountOutsideTheRangeScansNothing) {
  CScanDlg dialog;
  // The nearest values on either side of the allowed 1 to 32. Each must bring up one message,
  // which makes the two log lines checked at the end.
  for (const char* pages : {"0", "33"}) {
    PushModalScript([](QDialog& box) { box.done(IDOK); });
    dialog.SetPagesText(QString::fromLatin1(pages));
    dialog.ScanNextPage();
    EXPECT_EQ(dialog.PageCount(), 0) << pages;
  }
  EXPECT_EQ(ModalLines(QStringLiteral("between 1 and 32")), 2);
}

TEST_F(ScanDialogTest, MultipleRunIsLimitedToThirtyTwoPages) {
  // The complement is computed as int, hence the cast back to the byte the flags are kept in.
  theScannerSettings.flags &= static_cast<uint8_t>(~kScanDeskew);
  CScanDlg dialog;
  dialog.Check(CScanDlg::IDC_MULTIPLE)->setChecked(true);
  dialog.SetPagesText(QStringLiteral("20"));
  int nextPageDialogs = 0;
  for (int page = 0; page < 20; ++page) {
    // One script for each call, as every scanned page opens the next-page dialog. The counter is
    // captured by reference and proves that the dialog really appeared 20 times.
    PushModalScript([&nextPageDialogs](QDialog& next) {
      ++nextPageDialogs;
      next.done(QDialog::Accepted);
    });
    dialog.ScanNextPage();
  }
  EXPECT_EQ(dialog.PageCount(), 20);
  EXPECT_EQ(nextPageDialogs, 20);
  // Finish ends the run after the page just scanned, so the count goes from 20 to 21 and the
  // dialog is accepted.
  PushModalScript([](QDialog& next) { next.done(CScanNextPageDlg::IDC_FINISH); });
  dialog.ScanNextPage();
  EXPECT_EQ(dialog.Target(), 32);
  // 20 pages are in and another 20 would make 40; the limit of 32 leaves 12 to ask for.
  EXPECT_EQ(dialog.PagesAsked(), 12);
  EXPECT_EQ(dialog.PageCount(), 21);
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  for (int i = 0; i < dialog.PageCount(); ++i) {
    // The caller frees a page it has taken.
    PageHolder page = dialog.TakePage(i);
    EXPECT_TRUE(IsPageValid(page));
    FreePageHolder(&page);
  }
}

TEST_F(ScanDialogTest, SettingsAreStoredOnOkOnly) {
  {
    CScanDlg dialog;
    dialog.OnHScroll(CScanDlg::IDC_BRIGHTNESS_BAR, CScanDlg::SB_THUMBPOSITION, 40);
    // Cancelling must drop the moved bar, so the stored brightness is still -10 below.
    dialog.reject();
  }
  EXPECT_EQ(theScannerSettings.brightness, -10);
  CScanDlg dialog;
  dialog.OnHScroll(CScanDlg::IDC_BRIGHTNESS_BAR, CScanDlg::SB_THUMBPOSITION, 40);
  // Without Multiple and with one page, a single scan completes the run and accepts the dialog,
  // with no next-page dialog to script.
  dialog.Check(CScanDlg::IDC_MULTIPLE)->setChecked(false);
  dialog.SetPagesText(QStringLiteral("1"));
  dialog.ScanNextPage();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.PageCount(), 1);
  EXPECT_EQ(theScannerSettings.brightness, 40);
  // The check box is stored along with the bars.
  EXPECT_EQ(theScannerSettings.moreFlags & kScanMultiple, 0);
}

TEST_F(ScanDialogTest, ResetRescansIntoTheSameSlotTwiceAtMost) {
  // Staff lines 17 pixels apart whatever the resolution: every scan advises another one.
  twain::SetAcquireHook([](HMEM* dib) {
    *dib = scan_test::StaffPageDib({1200, 1600, 17, 2, 0, {300, 500, 700, 900}});
    return *dib ? twain::kAcquired : twain::kFailed;
  });
  // The advice aims at 23 pixels between lines: 300 × 23 / 17 = 405, cut to 400, then 400 × 23 /
  // 17 = 541, cut to 540. A third scan would be advised as well, so only the limit ends the
  // series.
  theScannerSettings.resolution = 300;
  CScanDlg dialog;
  dialog.Check(CScanDlg::IDC_MULTIPLE)->setChecked(false);
  dialog.SetPagesText(QStringLiteral("1"));
  // Two scripts for the two rescans that are allowed; each answers Yes.
  for (int i = 0; i < 2; ++i) PushModalScript([](QDialog& box) { box.done(IDYES); });
  dialog.ScanNextPage();
  // The rescans are posted rather than run inside ScanNextPage, so the event loop must turn before
  // anything is checked.
  Settle();
  EXPECT_EQ(ModalLines(QStringLiteral("should be scanned at 400 dpi")), 1);
  EXPECT_EQ(ModalLines(QStringLiteral("should be scanned at 540 dpi")), 1);
  EXPECT_EQ(ModalLines(QStringLiteral("should be scanned at")), 2);
  EXPECT_EQ(dialog.Resolution(), 540);
  // Three scans were made, yet one slot is filled, because a rescan replaces its page.
  EXPECT_EQ(dialog.PageCount(), 1);
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  PageHolder page = dialog.TakePage(0);
  // The synthetic page is the same at any resolution, so the 540 dpi in its header shows which
  // scan it was stored for.
  EXPECT_EQ(GetImageHeader(*page)->biYPelsPerMeter, DpiToPelsPerMeter(540));
  FreePageHolder(&page);
}

TEST_F(ScanDialogTest, PreviewAdvisesAndMouseCrops) {
  twain::SetAcquireHook([](HMEM* dib) {
    *dib = scan_test::StaffPageDib({850, 1100, 10, 1, 0, {200, 300, 400, 500, 600}});
    return *dib ? twain::kAcquired : twain::kFailed;
  });
  // Set before the dialog is built, as the dialog takes its options from the settings.
  theScannerSettings.flags |= kScanMouseCrop;
  CScanDlg dialog;
  dialog.show();
  dialog.OnPreview();
  ASSERT_TRUE(dialog.HasPreview());
  EXPECT_EQ(dialog.SuggestedResolution(), 230);
  EXPECT_TRUE(dialog.Check(CScanDlg::IDC_AUTO_RESOLUTION)->isEnabled());
  dialog.Check(CScanDlg::IDC_CROPPING)->setChecked(false);
  // Starts from an empty crop, so the press below draws a new rectangle instead of moving an edge.
  dialog.SetCropRect(RECT{0, 0, 0, 0});

  QWidget* pane = dialog.Pane();
  // Mouse positions are given relative to the picture's corner, so the offsets (20, 30) and (100,
  // 150) come back unchanged as the crop rectangle.
  const QRect image = dialog.PreviewRect();
  ASSERT_GT(image.width(), 100);
  const QPoint from = image.topLeft() + QPoint(20, 30);
  const QPoint to = image.topLeft() + QPoint(100, 150);
  // Dragged up and to the left: stored left before right.
  QTest::mousePress(pane, Qt::LeftButton, {}, to);
  QTest::mouseMove(pane, from);
  QTest::mouseRelease(pane, Qt::LeftButton, {}, from);
  const RECT crop = dialog.CropRect();
  EXPECT_EQ(crop.left, 20);
  EXPECT_EQ(crop.top, 30);
  EXPECT_EQ(crop.right, 100);
  EXPECT_EQ(crop.bottom, 150);
  // Edges add up as bits: 1 left, 2 top, 4 right, 8 bottom. The corner at (100, 30) is therefore 4
  // + 2 = 6. A point 2 pixels off an edge still hits it: 22 against 20.
  struct Hit {
    int x, y, edges;
    Qt::CursorShape cursor;
  } hits[] = {{22, 90, 1, Qt::SizeHorCursor},  {60, 150, 8, Qt::SizeVerCursor},  {100, 30, 6, Qt::SizeBDiagCursor},
              {18, 28, 3, Qt::SizeFDiagCursor}, {60, 90, 0, Qt::CrossCursor},    {200, 300, 0, Qt::CrossCursor}};
  for (const Hit& h : hits) {
    EXPECT_EQ(dialog.HitTestCropEdges(h.x, h.y), h.edges) << h.x << "," << h.y;
    QTest::mouseMove(pane, image.topLeft() + QPoint(h.x, h.y));
    // The hit test takes any coordinates, but the cursor is compared only where the point lies on
    // the preview.
    if (image.contains(image.topLeft() + QPoint(h.x, h.y))) {
      EXPECT_EQ(pane->cursor().shape(), h.cursor) << h.x;
    }
  }
  // Moving the left edge.
  QTest::mousePress(pane, Qt::LeftButton, {}, image.topLeft() + QPoint(21, 90));
  QTest::mouseMove(pane, image.topLeft() + QPoint(50, 90));
  QTest::mouseRelease(pane, Qt::LeftButton, {}, image.topLeft() + QPoint(50, 90));
  // The edge goes to the mouse position itself: pressed one pixel beside it at 21 and released at
  // 50, it ends at 50, not 49.
  EXPECT_EQ(dialog.CropRect().left, 50);
  double area[4];
  // Returns 1 when a crop is in force, and the area shrinks on both sides.
  EXPECT_EQ(dialog.GetScanArea(area), 1);
  EXPECT_GT(area[0], 0.0);
  EXPECT_LT(area[2], 8.5);
  dialog.reject();
}

TEST_F(ScanDialogTest, FeederPagesFillTheSlots) {
  theScannerSettings.flags &= static_cast<uint8_t>(~kScanDeskew);
  // Where the feeder run keeps its pages for a while; the file must be gone once they are loaded.
  const QString scratch = QDir(QDir::tempPath()).filePath(QStringLiteral("~scantmp.tif"));
  // With Multiple the feeder runs until empty and the "1" is ignored, giving 10 pages. Without it
  // the entered 3 is the limit. One call of ScanNextPage fills all the slots.
  struct Case {
    bool multiple;
    const char* pages;
    int loaded;
  } cases[] = {{true, "1", 10}, {false, "3", 3}};
  for (const Case& c : cases) {
    CScanDlg dialog;
    dialog.OnHScroll(CScanDlg::IDC_RESOLUTION_BAR, CScanDlg::SB_THUMBPOSITION, 150);
    dialog.SetSource(1);
    dialog.Check(CScanDlg::IDC_MULTIPLE)->setChecked(c.multiple);
    dialog.SetPagesText(QLatin1String(c.pages));
    dialog.ScanNextPage();
    EXPECT_EQ(dialog.result(), QDialog::Accepted) << c.pages;
    EXPECT_EQ(dialog.PageCount(), c.loaded) << c.pages;
    EXPECT_FALSE(QFile::exists(scratch));
    for (int i = 0; i < dialog.PageCount(); ++i) {
      PageHolder page = dialog.TakePage(i);
      EXPECT_TRUE(IsPageValid(page)) << i;
      FreePageHolder(&page);
    }
  }
}

TEST_F(ScanDialogTest, ChoiceDialogsEndWithTheirButtonCodes) {
  // The codes are listed in the order in which findChildren returns the buttons, so a new button
  // needs its code at the same place.
  struct Case {
    std::function<QDialog*()> make;
    std::vector<int> codes;
  } cases[] = {
      {[] { return new CScanChoiceDlg; }, {QDialog::Accepted, CScanChoiceDlg::IDC_OPEN_IN_EDITOR, QDialog::Rejected}},
      {[] { return new CTwainScanChoiceDlg; },
       {QDialog::Accepted, CTwainScanChoiceDlg::IDC_OPEN_IN_EDITOR, CTwainScanChoiceDlg::IDC_NEXT_PAGE, QDialog::Rejected}},
      {[] { return new CScanNextPageDlg(7); }, {QDialog::Accepted, CScanNextPageDlg::IDC_FINISH, QDialog::Rejected}},
      {[] { return new CScanWarningDlg; }, {QDialog::Accepted, QDialog::Rejected}},
  };
  for (const Case& c : cases) {
    for (size_t i = 0; i < c.codes.size(); ++i) {
      // A new dialog for each button, because a click ends the one it belongs to.
      std::unique_ptr<QDialog> dialog(c.make());
      const QList<QPushButton*> buttons = dialog->findChildren<QPushButton*>();
      // Checked before the script indexes the buttons, and it also catches a button with no code
      // in the table.
      ASSERT_EQ(static_cast<size_t>(buttons.size()), c.codes.size()) << dialog->metaObject()->className();
      PushModalScript([i](QDialog& shown) { shown.findChildren<QPushButton*>()[static_cast<qsizetype>(i)]->click(); });
      EXPECT_EQ(RunModal(*dialog), c.codes[i]) << dialog->metaObject()->className() << " button " << i;
    }
  }
  CScanNextPageDlg next(7);
  EXPECT_EQ(next.CountLabel()->text(), QStringLiteral("7"));
}

// A separate fixture because the backend needs its own configuration, in which reading reports a
// paper jam. It does not inherit the resets of ScanDialogTest, so the test does them itself.
class ScanDialogJammedTest : public ::testing::Test {
 protected:
  SaneTestBackend backend_{"test\n", "read-status-code \"SANE_STATUS_JAMMED\"\n"};
};

TEST_F(ScanDialogJammedTest, NotReadyOffersRetryAndCancel) {
  theScannerSettings = kDefaults;
  ClearModalLog();
  CScanDlg dialog;
  dialog.Check(CScanDlg::IDC_MULTIPLE)->setChecked(false);
  // The cast relies on the box being a CMessageBoxDlg, the only dialog this run should open. Index
  // 1 is its second button.
  PushModalScript([](QDialog& box) { static_cast<CMessageBoxDlg&>(box).Button(1)->click(); });
  dialog.ScanNextPage();
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  ASSERT_FALSE(ModalLog().isEmpty());
  EXPECT_TRUE(ModalLog().last().contains(QStringLiteral("Scanner not ready.")));
  // The failed scan leaves no page behind, and the dialog is not accepted.
  EXPECT_EQ(dialog.PageCount(), 0);
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

}  // namespace
