// The prepare step over a recognition page list: a part entry hands over its name, a page entry
// its packed bilevel page image with the list's largest page size, a skew retry the current page
// turned, the end of the list 0.
#include <gtest/gtest.h>

#include <QFile>
#include <array>

#include "image/document/recognition_page_preparer.h"
#include "image/image_record.h"
#include "image/packed_dib.h"
#include "platform/testing/scratch_dir.h"
#include "settings/settings_records.h"

namespace {

// The cases take a RecognitionPagePreparer through short page lists and check what each Prepare
// call puts into the PreparedRecognitionPage. MeasurePages runs first where sizes matter, as it
// fills the list's maxWidth and maxHeight. Prepare with 0, 0 then begins at the first entry,
// 0x7FFF goes on to the next, and a call with 1 as its last argument hands out the current page
// again, turned. The result is 1 for a part, 2 for a page and 0 at the end. RppPrompts answers in
// place of the user and records what it was asked.
const QString kRppPages = QStringLiteral(ORVANTA_SOURCE_DIR "/tools/recognize/page_set/");

// A part of the named pages.
void rppPart(CRecognitionPageList& list, const QString& name, std::initializer_list<const char*> pages) {
  // The part and its pages all go into the outer list, the pages behind their part, so that the
  // walk meets the part first. Each page is page 1 of its own file.
  list.Append(new RecognitionPageItem(name, 0, new CRecognitionPageList));
  for (const char* page : pages) list.Append(new RecognitionPageItem(kRppPages + QLatin1String(page), 1, nullptr));
}

TEST(RecognitionPagePreparer, MeasuringKeepsTheFirstPageForItsRecognition) {
  CRecognitionPageList list;
  for (const char* name : {"page_07.tif", "page_08.tif"})
    list.Append(new RecognitionPageItem(kRppPages + QLatin1String(name), 1, nullptr));
  RecognitionPagePreparer preparer(list);
  preparer.MeasurePages();
  // These calls leave the list's walk on the second entry. Prepare with 0 still begins at page_07,
  // as it starts the walk anew.
  RecognitionPageItem* first = list.GetFirst();
  RecognitionPageItem* second = list.GetNext();
  ASSERT_TRUE(first && second);
  // Looks at pageImage itself, because GetPageImage() would load the image and spoil the check.
  // The bits are tested too, since a record alone does not prove that pixels are there.
  const auto loaded = [](RecognitionPageItem* item) {
    const ImageRecord* image = item->pageImage.GetImage();
    return image && image->bits;
  };
  EXPECT_TRUE(loaded(first)) << "not read from its file again";
  EXPECT_FALSE(loaded(second));
  PreparedRecognitionPage page;
  ASSERT_EQ(preparer.Prepare(&page, 0, 0), 2);
  EXPECT_EQ(page.path, kRppPages + QStringLiteral("page_07.tif"));
  // Moving on releases the image of the page before, so the list does not gather the pixels of the
  // pages already handed out.
  ASSERT_EQ(preparer.Prepare(&page, 0x7FFF, 0), 2);
  EXPECT_FALSE(loaded(first)) << "the page before is done with";
  EXPECT_TRUE(loaded(second));
}

TEST(RecognitionPagePreparer, PartsPagesRetryAndEnd) {
  CRecognitionPageList list;
  rppPart(list, QStringLiteral("Piano"), {"page_07.tif"});
  RecognitionPagePreparer preparer(list);
  preparer.MeasurePages();

  PreparedRecognitionPage page;
  ASSERT_EQ(preparer.Prepare(&page, 0, 0), 1);
  EXPECT_EQ(page.path, QStringLiteral("Piano"));
  // A part hands over just its name, so there is no image to read after a result of 1.
  EXPECT_EQ(page.image, nullptr);
  ASSERT_EQ(preparer.Prepare(&page, 0x7FFF, 0), 2);
  EXPECT_EQ(page.path, kRppPages + QStringLiteral("page_07.tif"));
  EXPECT_EQ(page.pageNumber, 1);
  EXPECT_EQ(page.orientation, 1);
  EXPECT_DOUBLE_EQ(page.minimumWidth, list.maxWidth);
  EXPECT_DOUBLE_EQ(page.minimumHeight, list.maxHeight);
  const PageImageLayout layout = LayoutOfPageImage(page.image);
  ASSERT_GT(layout.width, 1000);
  ASSERT_GT(layout.height, layout.width);
  // The page of 300 dpi gives the list's largest size in inches.
  EXPECT_DOUBLE_EQ(list.maxWidth, layout.width / 300.0);
  // Pixels divided by dots per inch give inches: 3300 rows at 300 dpi would be 11.0.
  EXPECT_DOUBLE_EQ(list.maxHeight, layout.height / 300.0);
  // The retry hands the same page over again, turned.
  const std::vector<uint8_t> before(layout.bits, layout.bits + layout.bitsBytes);
  // The bits were copied beforehand because layout points into the image handed out earlier, which
  // this call may replace.
  ASSERT_EQ(preparer.Prepare(&page, 40, 1), 2);
  EXPECT_EQ(page.pageNumber, 1);
  EXPECT_TRUE(page.path.isEmpty()) << "a retry names no entry";
  const PageImageLayout turned = LayoutOfPageImage(page.image);
  // The turned page keeps its size in bytes, so the difference checked next lies in the pixels and
  // not in the length.
  ASSERT_EQ(turned.bitsBytes, layout.bitsBytes);
  EXPECT_NE(std::vector<uint8_t>(turned.bits, turned.bits + turned.bitsBytes), before);
  // After the retry the walk goes on from the same page, which was the last one, and so ends.
  EXPECT_EQ(preparer.Prepare(&page, 0x7FFF, 0), 0);
  EXPECT_EQ(list.GetCurrent(), nullptr);

  // A page that cannot be loaded ends the walk.
  CRecognitionPageList broken;
  broken.Append(new RecognitionPageItem(QStringLiteral("/nowhere/none.tif"), 1, nullptr));
  RecognitionPagePreparer none(broken);
  // The result is 0, the same as at the end of a list, so the return value alone does not tell the
  // two apart.
  EXPECT_EQ(none.Prepare(&page, 0, 0), 0);
}

// A blank bilevel page of `width` x `height` at `dpi`, alone in its file.
QString rppBlankPage(ScratchDir& dir, const char* name, int width, int height, int dpi) {
  CPageImage page;
  // EXPECT is used because ASSERT needs a function returning void; after a failure the path is
  // still returned.
  EXPECT_EQ(page.CreateBlank(width, height, 1), PAGE_OK);
  // The resolution must be set before SavePage, so that it goes into the file and is there when
  // the page is loaded again.
  SetImageXResolution(page.GetImage(), dpi);
  SetImageYResolution(page.GetImage(), dpi);
  const QString path = dir.file(QString::fromLatin1(name));
  EXPECT_EQ(page.SavePage(QFile::encodeName(path).constData(), 40, 0), PAGE_OK);
  return path;
}

// Takes the place of the user's dialogs. The preparer gets its address, so each case declares it
// before the preparer and it outlives it.
class RppPrompts final : public RecognitionPagePrompts {
 public:
  bool CorrectResolution(const QString&, int page, int* x, int* y) override {
    // The proposed values are recorded before the next line overwrites them. The answer is written
    // even when ok is false, so the Cancel case shows that the preparer then ignores it.
    asked.push_back({*x, *y, page});
    *x = *y = answer;
    return ok;
  }
  void ShowInformation(CPageImage&, const QString&, int page) override { shown.push_back(page); }
  // Counts up and down, so 1 means a wait is still open and 0 that each start had its end.
  void PageBusy(bool busy) override { busyCount += busy ? 1 : -1; }
  std::vector<std::array<int, 3>> asked;
  std::vector<int> shown;
  int answer = 300, busyCount = 0;
  bool ok = true;
};

TEST(RecognitionPagePreparer, PaperSizeAndOrientationFollowTheLargestPage) {
  struct Case {
    int width, height;
    double inchesWide, inchesHigh;
    int paper, orientation;
  };
  ScratchDir dir;
  // The sizes in inches give classes 1 for 8.5 × 11, 2 for about 8.27 × 11.69, 3 for 8.5 × 14 and
  // 4 for 10 × 15. The second case is the first on its side: the paper stays 1 and only the
  // orientation becomes 2.
  for (const Case& c : {Case{2550, 3300, 8.5, 11.0, 1, 1}, Case{3300, 2550, 11.0, 8.5, 1, 2},
                        Case{2480, 3508, 2480 / 300.0, 3508 / 300.0, 2, 1}, Case{2550, 4200, 8.5, 14.0, 3, 1},
                        Case{3000, 4500, 10.0, 15.0, 4, 1}}) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    CRecognitionPageList list;
    // Each turn writes the same file name again, which works because a list is used only within
    // its own turn.
    list.Append(new RecognitionPageItem(rppBlankPage(dir, "sized.tif", c.width, c.height, 300), 1, nullptr));
    RppPrompts prompts;
    RecognitionPagePreparer preparer(list, &prompts);
    preparer.MeasurePages();
    EXPECT_NEAR(list.maxWidth, c.inchesWide, 1e-9);
    EXPECT_NEAR(list.maxHeight, c.inchesHigh, 1e-9);
    PreparedRecognitionPage page;
    ASSERT_EQ(preparer.Prepare(&page, 0, 0), 2);
    EXPECT_EQ(page.staffSizeClass, c.paper);
    EXPECT_EQ(page.orientation, c.orientation);
    EXPECT_TRUE(prompts.asked.empty()) << "300 dpi needs no correction";
    EXPECT_EQ(prompts.busyCount, 1) << "the wait cursor runs until the next page";
    // Reaching the end also ends the busy state that the last page had left on.
    EXPECT_EQ(preparer.Prepare(&page, 0x7FFF, 0), 0);
    EXPECT_EQ(prompts.busyCount, 0);
  }
}

TEST(RecognitionPagePreparer, AResolutionOutsideTheRangeIsCorrectedByTheUser) {
  // The view flags are global and are changed in the loop, so they are kept here and written back
  // at the end.
  const uint16_t viewFlags = theScoreViewSettings.flags;
  ScratchDir dir;
  // 425 × 550 pixels at 50 dpi are 8.5 × 11 inches, an ordinary page whose resolution alone is out
  // of range.
  const QString low = rppBlankPage(dir, "low.tif", 425, 550, 50);
  for (const bool ok : {true, false}) {
    SCOPED_TRACE(ok ? "OK" : "Cancel");
    // The flag is set for the OK run and cleared for the Cancel run, whatever it was before, so
    // the page information is expected in the first run only.
    theScoreViewSettings.flags = static_cast<uint16_t>(ok ? viewFlags | kViewShowPageInformation
                                                          : viewFlags & ~kViewShowPageInformation);
    CRecognitionPageList list;
    list.Append(new RecognitionPageItem(low, 1, nullptr));
    RppPrompts prompts;
    prompts.ok = ok;
    RecognitionPagePreparer preparer(list, &prompts);
    preparer.MeasurePages();
    // The page would be 425 / 50 = 8.5 inches wide, but it is left out and the maximum stays 0.
    EXPECT_EQ(list.maxWidth, 0.0) << "a page outside 100..1200 dpi does not count";
    PreparedRecognitionPage page;
    ASSERT_EQ(preparer.Prepare(&page, 0, 0), 2);
    ASSERT_EQ(prompts.asked.size(), 1u);
    // The user is asked once, with the file's own 50 dpi in both directions as the proposal.
    EXPECT_EQ(prompts.asked[0], (std::array<int, 3>{50, 50, 1}));
    EXPECT_EQ(LayoutOfPageImage(page.image).pelsPerMeter / kPelsPerMeterPerDpi, ok ? 300 : 50)
        << "read back as the image library and the recognition read it";
    EXPECT_EQ(prompts.shown, ok ? std::vector<int>{1} : std::vector<int>{}) << "information as the view settings ask";
  }
  theScoreViewSettings.flags = viewFlags;
}

}  // namespace
