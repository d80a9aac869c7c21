#include "score/document/recognition_page_job.h"

#include <QFileInfo>
#include <algorithm>
#include <cstring>
#include <string>

#include "image/document/recognition_options.h"
#include "platform/text.h"
#include "image/document/recognition_page_preparer.h"
#include "recognition/page/page_job.h"
#include "settings/settings_records.h"

namespace {

// The page's image path as the page's text reads it (Windows-1252); a path that does not fit or
// has characters outside the code page is stored as its file name. A part's name is cut to fit.
void StoreJobPath(PageJobRecord* job, const QString& path, bool page) {
  std::string bytes = ToCp1252(path);
  const bool fits = bytes.size() < sizeof job->path && FromCp1252(bytes) == path;
  if (page && !fits) bytes = ToCp1252(QFileInfo(path).fileName());
  bytes.resize(std::min(bytes.size(), sizeof job->path - 1));
  std::memcpy(job->path, bytes.data(), bytes.size());
  job->path[bytes.size()] = 0;
}

}  // namespace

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
    StoreJobPath(job, page.path, prepared == 2);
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
