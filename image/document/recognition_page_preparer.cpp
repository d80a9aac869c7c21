/*
 * Hands the listed pages to recognition one at a time as packed 1-bit images. MeasurePages goes
 * first, as the page minimums, orientation and size class come from the maxima it puts in the
 * list. Prepare then moves the list's cursor: it returns 0 at the end or on failure, 1 for a part
 * entry and 2 for a page. The busy signal raised with a page stays on until the next Prepare or
 * the destructor.
 */
#include "image/document/recognition_page_preparer.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "image/image_record.h"
#include "image/packed_dib.h"
#include "image/page_resolution.h"
#include "image/threshold.h"
#include "settings/settings_records.h"

namespace {

bool RppHasBits(CPageImage& image) {
  const ImageRecord* record = image.GetImage();
  return record && record->bits;
}

}  // namespace

void RecognitionPagePreparer::MeasurePages() {
  // The first page is the one recognised first: it stays loaded for that, not read a second time
  // (a page read from its file costs as much as a good part of its recognition).
  bool first = true;
  const auto measure = [this, &first](RecognitionPageItem* item) {
    const bool keep = std::exchange(first, false);
    CPageImage* image = item->GetPageImage();
    if (!RppHasBits(*image)) return;
    const ImageRecord* record = image->GetImage();
    const int x = GetImageXResolution(record), y = GetImageYResolution(record);
    if (PageResolutionInRange(x) && PageResolutionInRange(y)) {
      // Pixels over dots per inch: 2550 pixels at 300 give 8.5 inches. The width and height maxima
      // may come from different pages.
      list_.maxWidth = std::max(list_.maxWidth, double(GetImageWidth(record)) / x);
      list_.maxHeight = std::max(list_.maxHeight, double(GetImageHeight(record)) / y);
    }
    if (!keep) image->FreeImages();
  };
  for (RecognitionPageItem* item = list_.GetFirst(); item; item = list_.GetNext()) {
    if (!item->group) {
      measure(item);
      continue;
    }
    for (RecognitionPageItem* page = item->group->GetFirst(); page; page = item->group->GetNext()) measure(page);
  }
}

RecognitionPagePreparer::~RecognitionPagePreparer() {
  if (busy_ && prompts_) prompts_->PageBusy(false);
}

// Limits are inclusive: 11.0 gives 1, 11.7 gives 2, 14.0 gives 3 and 17.0 gives 4.
int RecognitionPagePreparer::PaperSize(double inches) {
  return inches <= 11.0 ? 1 : inches <= 11.7 ? 2 : inches <= 14.0 ? 3 : 4;
}

int RecognitionPagePreparer::Prepare(PreparedRecognitionPage* out, int which, int rotate) {
  if (busy_ && prompts_) prompts_->PageBusy(false);
  busy_ = false;
  *out = PreparedRecognitionPage{};
  RecognitionPageItem* current = list_.GetCurrent();
  if (rotate && which != 0) {
    if (!current || current->Kind() != 2) return 0;
    CPageImage* image = current->GetPageImage();
    if (!RppHasBits(*image)) return 0;
    // The angle is that of a slope of 1 in which: 10 gives about -5.71 degrees. The 0 excluded
    // above would divide by zero.
    image->RotateByAngle(-std::atan(1.0 / which) * 180.0 / M_PI, 0);
    return HandOver(out, current);
  }
  // The page before is done with.
  if (current && current->Kind() == 2) current->pageImage.FreeImages();
  RecognitionPageItem* item = which == 0 ? list_.GetFirst() : list_.GetNext();
  if (!item) return 0;
  out->path = item->path;
  if (item->Kind() == 1) return 1;
  return HandOver(out, item);
}

int RecognitionPagePreparer::HandOver(PreparedRecognitionPage* out, RecognitionPageItem* item) {
  CPageImage* image = item->GetPageImage();
  if (!RppHasBits(*image)) return 0;
  ImageRecord* record = image->GetImage();
  // Deeper pages are thresholded to 1 bit in the record itself; the busy signal goes off again
  // before the prompts below.
  if (GetImageBitCount(record) > 1) {
    if (prompts_) prompts_->PageBusy(true);
    const int thresholded = ImgThreshold(record, theScannerSettings.threshold);
    if (prompts_) prompts_->PageBusy(false);
    if (thresholded < 0) return 0;
    image->ImageChanged();
  }
  if (GetImageBitCount(record) != 1) return 0;
  int x = GetImageXResolution(record), y = GetImageYResolution(record);
  // Still outside after Cancel, the recognition's set-up replaces it with its estimate.
  if (prompts_ && !(PageResolutionInRange(x) && PageResolutionInRange(y)) &&
      prompts_->CorrectResolution(item->path, item->page, &x, &y)) {
    // In the image library's own unit, so that the page is read back at the value entered.
    SetImageXResolution(record, x);
    SetImageYResolution(record, y);
  }
  if (prompts_ && (theScoreViewSettings.flags & kViewShowPageInformation))
    prompts_->ShowInformation(*image, item->path, item->page);
  // packed_ owns the bytes out->image points to, so they last only until the next page is packed
  // or this object is destroyed.
  packed_ = PackDib(record);
  if (packed_.isEmpty()) return 0;
  out->image = reinterpret_cast<uint8_t*>(packed_.data());
  out->pageNumber = item->page;
  out->minimumWidth = list_.maxWidth;
  out->minimumHeight = list_.maxHeight;
  // Orientation and size class describe the whole list, not this page: maxima of 8.5 by 11 give 1
  // for both.
  out->orientation = list_.maxWidth > list_.maxHeight ? 2 : 1;
  out->staffSizeClass = static_cast<uint16_t>(PaperSize(std::max(list_.maxWidth, list_.maxHeight)));
  if (prompts_) prompts_->PageBusy(true);
  busy_ = true;
  return 2;
}
