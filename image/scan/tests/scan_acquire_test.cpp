/*
 * Runs the acquisition code against a SANE test backend, from finding a scanner to pages in memory
 * or in a file. The acquisition tests queue capability requests and a layout in a shared list,
 * call an acquire function, then measure the resulting image. Expected sizes follow from inches
 * times dpi, give or take what the device rounds. Frame and crop arithmetic is also tested alone,
 * without a device.
 */
#include "image/scan/scan_acquire.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QFile>
#include <QListWidget>

#include "image/image_api.h"
#include "image/page/page_holder.h"
#include "image/scan/scan_dialogs.h"
#include "platform/twain/testing/sane_test_backend.h"
#include "platform/testing/scratch_dir.h"
#include "platform/ui/modal.h"

ORVANTA_SANE_TEST_BACKEND_PROGRAM()

namespace {

// Black pixels of a page in the page convention (clear bits).
int64_t InkPixels(PageHolder page) {
  // The holder is dereferenced once to reach the record, so the page must be valid before this is
  // called.
  const ImageRecord* image = *page;
  int64_t ink = 0;
  for (int y = 0; y < GetImageHeight(image); ++y)
    for (int x = 0; x < GetImageWidth(image); ++x)
      if (!(GetImageRow(image, y)[x / 8] & (0x80 >> (x % 8)))) ++ink;
  return ink;
}

// Frees the page even when a failed ASSERT leaves the test body early.
struct Scanned {
  ~Scanned() { FreePageHolder(&page); }
  PageHolder page = nullptr;
};

TEST(ScannerPresence, EmptyConfigurationHasNoScanner) {
  {
    // The inner scope ends this backend before the next one is set up, so the two are not alive
    // together.
    SaneTestBackend none("");
    EXPECT_EQ(HasTwainDriver(), 0);
    EXPECT_EQ(ImgTwainOpen(nullptr, 0), -3);
  }
  SaneTestBackend test;
  EXPECT_EQ(HasTwainDriver(), 1);
}

TEST(ScannerPresence, SelectedScannerIsKept) {
  SaneTestBackend test;
  // The script must be queued before ImgSelectScanner, which opens the modal list and returns only
  // once it is answered.
  PushModalScript([](QDialog& dialog) {
    auto* list = dialog.findChild<QListWidget*>();
    if (!list || list->count() != 2) {  // the backend's two devices
      ADD_FAILURE() << "the list of the backend's two devices was expected";
      return dialog.reject();
    }
    list->setCurrentRow(1);
    dialog.accept();
  });
  EXPECT_EQ(ImgSelectScanner(nullptr), 1);
  EXPECT_EQ(SelectedScanner(), QStringLiteral("test:1"));
  // Opening with no further choice has to use the stored selection, so the source name is read
  // while the source is open.
  ASSERT_EQ(ImgTwainOpen(nullptr, 0), 0);
  EXPECT_EQ(twain::SourceName(), QStringLiteral("test:1"));
  ImgTwainClose();
  // Cancelling returns 0 and must leave the earlier selection in place.
  PushModalScript([](QDialog& dialog) { dialog.reject(); });
  EXPECT_EQ(ImgSelectScanner(nullptr), 0);
  EXPECT_EQ(SelectedScanner(), QStringLiteral("test:1"));
}

TEST(ScanFrames, FixedPointAndCrop) {
  EXPECT_EQ(ToFix32(1.5), (Fix32{1, 0x8000}));
  // The whole part rounds down and the fraction is counted upwards in 1/65536: -2 + 0x8000/65536 =
  // -1.5.
  EXPECT_EQ(ToFix32(-1.5), (Fix32{-2, 0x8000}));
  struct Case {
    ScanFrame actual;
    CropRect crop;
  } cases[] = {
      {MakeScanFrame(0, 0, 8.5, 11), {100, 100, 600, 900}},
      // Only whole inches differ: still cropped.
      {MakeScanFrame(0, 0, 8, 11), {106, 100, 637, 900}},
      // Edges the scanner could not reach: what there is.
      {MakeScanFrame(1, 1, 7, 8), {0, 0, 850, 1100}},
  };
  // In the first case 850 pixels span 8.5 inches, so 1 to 7 inches gives x = 100 and width 600. In
  // the second they span 8 inches, 106.25 pixels each, and the results are cut to 106 and 637.
  const ScanFrame requested = MakeScanFrame(1, 1, 7, 10);
  for (const Case& c : cases) {
    EXPECT_FALSE(c.actual == requested);
    CropRect crop;
    ASSERT_TRUE(CropToRequestedArea(850, 1100, requested, c.actual, &crop));
    EXPECT_EQ(crop.x, c.crop.x);
    EXPECT_EQ(crop.y, c.crop.y);
    EXPECT_EQ(crop.width, c.crop.width);
    EXPECT_EQ(crop.height, c.crop.height);
  }
  CropRect unused;
  // A frame whose left and right edges are both 1 has no width to scale by, so the crop is
  // refused.
  EXPECT_FALSE(CropToRequestedArea(850, 1100, requested, MakeScanFrame(1, 1, 1, 10), &unused));
}

class ScanAcquireTest : public ::testing::Test {
 protected:
  // The request list outlives a test, so it is emptied here in case a test stops before its
  // requests are used.
  void TearDown() override { ClearAcquireRequests(); }
  SaneTestBackend backend_;
};

TEST_F(ScanAcquireTest, BilevelSolidBlackIsAnAllInkPage) {
  AddAcquireCapability(4, -1000);  // the test scanner has no brightness: skipped
  AddAcquireCapability(5, 100);
  AddAcquireCapability(6, 100);
  AddAcquireCapability(7, 1);
  SetAcquireLayout(0, 0, 2, 3);
  Scanned scan;
  ASSERT_EQ(AcquirePage(nullptr, 0, &scan.page, 0), 0);
  ASSERT_TRUE(IsPageValid(scan.page));
  const ImageRecord* image = *scan.page;
  EXPECT_EQ(GetImageBitCount(image), 1);
  // 2 by 3 inches at 100 dpi is 200 by 300 pixels; the tolerance of 2 leaves room for the device
  // rounding the area.
  EXPECT_NEAR(GetImageWidth(image), 200, 2);
  EXPECT_NEAR(GetImageHeight(image), 300, 2);
  EXPECT_EQ(InkPixels(scan.page), int64_t{GetImageWidth(image)} * GetImageHeight(image));
  // A successful acquisition uses up the requests, so a second scan must queue its own.
  EXPECT_TRUE(AcquireRequests().empty());
}

// 1 to 7 inches is 25.4 to 177.8 mm, which becomes 25 to 178. The lower edge at 254 mm is cut to
// 200.
TEST_F(ScanAcquireTest, AreaReadBackIsQuantisedClampedAndCropped) {
  AddAcquireCapability(5, 50);
  AddAcquireCapability(6, 50);
  SetAcquireLayout(1, 1, 7, 10);
  Scanned scan;
  ASSERT_EQ(AcquirePage(nullptr, 0, &scan.page, 0), 0);
  // Read back: 25 to 178 mm across, 25 to 200 mm down (301 × 344 pixels at 50 dpi); the crop
  // takes 6 of its 6.02 inches across and all that there is down.
  const ScanFrame actual = MakeScanFrame(25 / 25.4, 25 / 25.4, 178 / 25.4, 200 / 25.4);
  CropRect crop;
  ASSERT_TRUE(CropToRequestedArea(301, 344, MakeScanFrame(1, 1, 7, 10), actual, &crop));
  EXPECT_EQ(crop.width, 299);
  EXPECT_EQ(crop.height, 344);
  // The page must have the size that CropToRequestedArea gives for the frame read back, which ties
  // the scan to the arithmetic tested above.
  EXPECT_EQ(GetImageWidth(*scan.page), crop.width);
  EXPECT_EQ(GetImageHeight(*scan.page), crop.height);
}

TEST_F(ScanAcquireTest, GreyScanThresholdsToBilevel) {
  AddAcquireCapability(5, 50);
  AddAcquireCapability(6, 50);
  AddAcquireCapability(7, 8);
  SetAcquireLayout(0, 0, 1, 1);
  Scanned scan;
  ASSERT_EQ(AcquirePage(nullptr, 0, &scan.page, 1), 0);
  EXPECT_EQ(GetImageBitCount(*scan.page), 8);
  // The threshold replaces the image inside the same holder, so depth and ink are read again
  // through the page. All of the solid black area must land on the ink side.
  ASSERT_EQ(ThresholdPageImage(scan.page, 176), 0);
  EXPECT_EQ(GetImageBitCount(*scan.page), 1);
  EXPECT_EQ(InkPixels(scan.page), int64_t{GetImageWidth(*scan.page)} * GetImageHeight(*scan.page));
}

TEST_F(ScanAcquireTest, NegotiationSkipsWhatIsNotOffered) {
  ASSERT_EQ(ImgTwainOpen(nullptr, 0), 0);
  // A result of 1 means the source does not offer the capability, and 0 that it was set, even if
  // to a different value, as with 5000 below. Only reading the capability back shows the value in
  // force.
  EXPECT_EQ(NegotiateCapability(twain::kCapAutoBright, 1), 1);
  EXPECT_EQ(NegotiateCapability(twain::kCapBrightness, 50), 1);
  EXPECT_EQ(NegotiateCapability(twain::kCapXResolution, 5000), 0);
  twain::Container resolution;
  ASSERT_TRUE(twain::GetCapability(twain::kCapXResolution, &resolution));
  EXPECT_EQ(resolution.current, 1200);  // clamped to the range
  ImgTwainClose();
}

TEST_F(ScanAcquireTest, FeederPagesGoIntoOneFile) {
  ScratchDir dir;
  struct Case {
    int maxPages;
    bool untilEmpty;
    int pages;
  } cases[] = {{3, false, 3}, {5, true, 10}};
  // The second case asks for at most 5 pages but runs until the feeder is empty, so it ends at 10.
  // The page count is part of the file name, which keeps the two runs in separate files.
  for (const Case& c : cases) {
    const QByteArray path = QFile::encodeName(dir.file(QStringLiteral("feeder%1.tif").arg(c.pages)));
    // Queued again for each run, because an acquisition empties the list.
    AddAcquireCapability(5, 20);
    AddAcquireCapability(6, 20);
    SetAcquireLayout(0, 0, 2, 2);
    EXPECT_EQ(ScanFeederToFile(nullptr, path.constData(), 0, 0, c.maxPages, c.untilEmpty, 176), c.pages);
    int inFile = 0;
    // Counts the pages in the file itself, so the return value is not the only evidence.
    ASSERT_EQ(CountImageFilePages(path.constData(), &inFile), 0);
    EXPECT_EQ(inFile, c.pages);
  }
}

}  // namespace
