#include "score/document/recognition_page_job.h"

#include <QFile>
#include <cstdio>

#include "image/document/recognition_options.h"
#include "image/document/recognition_page_preparer.h"
#include "recognition/page/page_job.h"
#include "settings/settings_records.h"

int PrepareRecognitionPageJob(RecognitionPagePreparer& preparer, PageJobRecord* job, int which, int rotate) {
  PreparedRecognitionPage page;
  const int prepared = preparer.Prepare(&page, which, rotate);
  if (!(rotate && which != 0)) {
    *job = PageJobRecord{};
    const uint8_t* settings = reinterpret_cast<const uint8_t*>(&theScoreDocumentSettings);
    const uint16_t flags = theScoreDocumentSettings.recognitionFlags;
    job->passMode = settings[recognition_option_fields::kPassMode];
    job->language = settings[recognition_option_fields::kTextLanguage];
    job->text = flags >> 4 & 1;
    job->triplets = flags >> 7 & 1;
    job->endings = flags >> 1 & 1;
    std::snprintf(job->path, sizeof job->path, "%s", QFile::encodeName(page.path).constData());
  }
  if (prepared != 2) return prepared;
  job->image = BilevelPageImageOf(page.image);
  job->pageNumber = page.pageNumber;
  job->minimumWidth = page.minimumWidth;
  job->minimumHeight = page.minimumHeight;
  job->orientation = page.orientation;
  job->staffSizeClass = page.staffSizeClass;
  return prepared;
}
