// The prepare step over a recognition page list: a part entry hands over its name, a page entry
// its packed bilevel image with the options and the list's largest page size, a skew retry the
// current page turned, the end of the list 0; and a batch recognition run through it on engraved
// pages.
#include <gtest/gtest.h>

#include <QFile>

#include "app/settings/settings_records.h"
#include "image/document/recognition_page_preparer.h"
#include "platform/testing/scoped_service.h"
#include "recognition/page/page_job.h"
#include "recognition/symbols/batch_recognition.h"
#include "recognition/symbols/localizer_base.h"
#include "recognition/symbols/recognition_stages.h"
#include "score/model/block_cursor.h"
#include "score/model/model_services.h"
#include "score/model/score_blocks.h"

namespace {

const QString kRppPages = QStringLiteral(ORVANTA_SOURCE_DIR "/tools/recognize/page_set/");

// A part of the named pages.
void rppPart(CRecognitionPageList& list, const QString& name, std::initializer_list<const char*> pages) {
  list.Append(new RecognitionPageItem(name, 0, new CRecognitionPageList));
  for (const char* page : pages) list.Append(new RecognitionPageItem(kRppPages + QLatin1String(page), 1, nullptr));
}

TEST(RecognitionPagePreparer, PartsPagesRetryAndEnd) {
  const ScoreDocumentSettings saved = theScoreDocumentSettings;
  theScoreDocumentSettings.recognitionFlags = 0x0082;  // endings and triplets
  CRecognitionPageList list;
  rppPart(list, QStringLiteral("Piano"), {"page_07.tif"});
  RecognitionPagePreparer preparer(list);
  preparer.MeasurePages();

  PageJobRecord job;
  ASSERT_EQ(preparer.Prepare(&job, 0, 0), 1);
  EXPECT_STREQ(job.path, "Piano");
  EXPECT_EQ(job.pageImage, nullptr);
  ASSERT_EQ(preparer.Prepare(&job, 0x7FFF, 0), 2);
  EXPECT_EQ(QString::fromLocal8Bit(job.path), kRppPages + QStringLiteral("page_07.tif"));
  EXPECT_EQ(job.pageNumber, 1);
  EXPECT_EQ(job.endings, 1);
  EXPECT_EQ(job.triplets, 1);
  EXPECT_EQ(job.text, 0);
  EXPECT_EQ(job.orientation, 1);
  EXPECT_DOUBLE_EQ(job.minimumWidth, list.maxWidth);
  const PageImageLayout page = LayoutOfPageImage(job.pageImage);
  ASSERT_GT(page.width, 1000);
  ASSERT_GT(page.height, page.width);
  // The page of 300 dpi gives the list's largest size in inches.
  EXPECT_DOUBLE_EQ(list.maxWidth, page.width / 300.0);
  EXPECT_DOUBLE_EQ(list.maxHeight, page.height / 300.0);
  // The retry hands the same page over again, turned.
  job.skewOut = 40;
  ASSERT_EQ(preparer.Prepare(&job, job.skewOut, 1), 2);
  EXPECT_EQ(job.pageNumber, 1);
  EXPECT_NE(LayoutOfPageImage(job.pageImage).bits, nullptr);
  EXPECT_EQ(preparer.Prepare(&job, 0x7FFF, 0), 0);
  EXPECT_EQ(list.GetCurrent(), nullptr);

  // A page that cannot be loaded ends the walk.
  CRecognitionPageList broken;
  broken.Append(new RecognitionPageItem(QStringLiteral("/nowhere/none.tif"), 1, nullptr));
  RecognitionPagePreparer none(broken);
  EXPECT_EQ(none.Prepare(&job, 0, 0), 0);
  theScoreDocumentSettings = saved;
}

// The batch asks the preparer for its pages.
class RppHost final : public BatchRecognitionHost {
 public:
  explicit RppHost(CRecognitionPageList& list) : preparer(list) {}
  int PrepareImageRecognition(PageJobRecord* job, int which, int rotate) override {
    return preparer.Prepare(job, which, rotate);
  }
  RecognitionPagePreparer preparer;
};

TEST(RecognitionPagePreparer, BatchRunOverTheList) {
  CRecognitionPageList list;
  rppPart(list, QStringLiteral("Piano"), {"page_07.tif", "page_06.tif"});
  rppPart(list, QStringLiteral("Choir"), {"page_04.tif"});
  RppHost host(list);
  host.preparer.MeasurePages();
  ScoreStore* store = ScoreStoreCreate();
  SetCurrentScoreStore(store);
  ScoreHeader* header = ScoreStoreInit(store);
  Put16(header->pageFormat, page_format::kSetMarker, 1);
  Put16(header->pageFormat, page_format::kDpi, 300);
  std::vector<BatchPartReport> report;
  {
    ScopedService<BatchRecognitionHost> installed(SetBatchRecognitionHost, &host);
    ScopedService<LocalizerStages> stages(SetLocalizerStages, &TheRecognitionStages());
    EXPECT_EQ(RecognizeImageFiles(store, &report), 3);
  }
  EXPECT_EQ(ScoreGetPartCount(header), 2);
  ASSERT_EQ(report.size(), 2u);
  EXPECT_EQ(report[0].name, "Piano");
  EXPECT_EQ(report[0].recognised, 2);
  EXPECT_EQ(report[1].name, "Choir");
  EXPECT_EQ(report[1].recognised, 1);
  SetCurrentScoreStore(nullptr);
  ScoreStoreDestroy(store);
}

}  // namespace
