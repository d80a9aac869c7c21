// The recognition road's page jobs over a recognition page list: the preparation's entries with the
// recognition options of the score document settings, a skew retry that keeps them, and a batch
// recognition run through them on engraved pages.
#include <gtest/gtest.h>

#include <QFile>

#include "image/document/recognition_page_list.h"
#include "image/document/recognition_page_preparer.h"
#include "platform/testing/scoped_service.h"
#include "recognition/page/page_job.h"
#include "recognition/symbols/batch_recognition.h"
#include "recognition/symbols/localizer_base.h"
#include "recognition/symbols/recognition_context.h"
#include "score/engine/current_store.h"
#include "score/document/recognition_page_job.h"
#include "score/model/block_cursor.h"
#include "score/model/model_services.h"
#include "score/model/score_blocks.h"
#include "settings/settings_records.h"

namespace {

const QString kRpjPages = QStringLiteral(ORVANTA_SOURCE_DIR "/tools/recognize/page_set/");

// A part of the named pages.
void RpjPart(CRecognitionPageList& list, const QString& name, std::initializer_list<const char*> pages) {
  // A heading entry carries an empty list of its own, and the page entries after it pass null.
  // Only the order ties a page to its part, so a heading must go in before its pages.
  list.Append(new RecognitionPageItem(name, 0, new CRecognitionPageList));
  for (const char* page : pages) list.Append(new RecognitionPageItem(kRpjPages + QLatin1String(page), 1, nullptr));
}

TEST(RecognitionPageJob, EntriesCarryTheOptionsAndARetryKeepsThem) {
  const ScoreDocumentSettings saved = theScoreDocumentSettings;
  theScoreDocumentSettings.recognitionFlags = 0x0082;  // endings and triplets
  CRecognitionPageList list;
  RpjPart(list, QStringLiteral("Piano"), {"page_07.tif"});
  RecognitionPagePreparer preparer(list);
  preparer.MeasurePages();

  PageJobRecord job;
  // A nonzero start value, so the 0 expected below proves that the call resets the field.
  job.skewOut = 5;
  // The return value tells the kind of entry: 1 for a part heading, whose name lands in path with
  // no image, 2 for a page with its image loaded, 0 once the list is used up.
  ASSERT_EQ(PrepareRecognitionPageJob(preparer, &job, 0, 0), 1);
  EXPECT_STREQ(job.path, "Piano");
  EXPECT_FALSE(job.image);
  EXPECT_EQ(job.skewOut, 0) << "a new entry starts a new job";
  ASSERT_EQ(PrepareRecognitionPageJob(preparer, &job, 0x7FFF, 0), 2);
  const QByteArray path = QFile::encodeName(kRpjPages + QStringLiteral("page_07.tif"));
  EXPECT_STREQ(job.path, path.constData());
  EXPECT_EQ(job.pageNumber, 1);
  EXPECT_EQ(job.endings, 1);
  EXPECT_EQ(job.triplets, 1);
  EXPECT_EQ(job.text, 0);
  EXPECT_EQ(job.orientation, 1);
  EXPECT_EQ(job.staffSizeClass, 2) << "an A4 page";
  EXPECT_DOUBLE_EQ(job.minimumWidth, list.maxWidth);
  EXPECT_DOUBLE_EQ(job.minimumHeight, list.maxHeight);
  EXPECT_GT(job.image.width, 1000);

  // The retry: the page turned, the path and options as they were.
  theScoreDocumentSettings.recognitionFlags = 0;
  // With the flags now 0, endings can stay 1 only if the retry leaves the job's options alone
  // instead of reading the settings again.
  job.skewOut = 40;
  // A 1 as the last argument repeats the current page instead of stepping on. The list holds one
  // page, so the next plain call finds its end and returns 0.
  ASSERT_EQ(PrepareRecognitionPageJob(preparer, &job, job.skewOut, 1), 2);
  EXPECT_STREQ(job.path, path.constData());
  EXPECT_EQ(job.endings, 1);
  EXPECT_EQ(job.skewOut, 40);
  EXPECT_NE(job.image.rows, nullptr);
  EXPECT_EQ(PrepareRecognitionPageJob(preparer, &job, 0x7FFF, 0), 0);
  EXPECT_FALSE(job.image);
  theScoreDocumentSettings = saved;
}

// The batch asks the road for its pages.
class RpjHost final : public BatchRecognitionHost {
 public:
  explicit RpjHost(CRecognitionPageList& list) : preparer(list) {}
  int PrepareImageRecognition(PageJobRecord* job, int which, int rotate) override {
    return PrepareRecognitionPageJob(preparer, job, which, rotate);
  }
  RecognitionPagePreparer preparer;
};

TEST(RecognitionPageJob, BatchRunOverTheList) {
  CRecognitionPageList list;
  RpjPart(list, QStringLiteral("Piano"), {"page_07.tif", "page_06.tif"});
  RpjPart(list, QStringLiteral("Choir"), {"page_04.tif"});
  RpjHost host(list);
  host.preparer.MeasurePages();
  ScoreStore* store = ScoreStoreCreate();
  SetCurrentScoreStore(store);
  ScoreHeader* header = ScoreStoreInit(store);
  Put16(header->pageFormat, page_format::kSetMarker, 1);
  Put16(header->pageFormat, page_format::kDpi, 300);
  std::vector<BatchPartReport> report;
  {
    // The host is installed for this block only. The session, declared later, is destroyed first,
    // while the host is still in place.
    ScopedService<BatchRecognitionHost> installed(SetBatchRecognitionHost, &host);
    RecognitionContext session;
    // Counts pages, not entries: the list holds two headings and three pages, and the result is
    // the 2 + 1 of the report.
    EXPECT_EQ(RecognizeImageFiles(session, store, &report), 3);
  }
  EXPECT_EQ(ScoreGetPartCount(header), 2);
  ASSERT_EQ(report.size(), 2u);
  EXPECT_EQ(report[0].name, "Piano");
  EXPECT_EQ(report[0].recognised, 2);
  EXPECT_EQ(report[1].name, "Choir");
  EXPECT_EQ(report[1].recognised, 1);
  // The current store is a global pointer, so it is cleared before the store it names is
  // destroyed.
  SetCurrentScoreStore(nullptr);
  ScoreStoreDestroy(store);
}

}  // namespace
