/*
 * Measures staff spacing and skew on bilevel pages, and turns the spacing into a resolution that
 * brings staff lines near 23 pixels apart.
 */
#include "image/scan/staff_interval.h"

#include <algorithm>
#include <cstdlib>

#include "image/image_record.h"
#include "image/page/page_holder.h"

double EstimateStaffInterval(PageHolder page, int wanted, int* interval, int dpi) {
  // Cleared first, so a missing or non-bilevel page leaves 0, which both advice functions take as
  // no advice.
  if (interval) *interval = 0;
  const ImageRecord* image = page && *page ? *page : nullptr;
  if (!image || !image->dib || GetImageBitCount(image) != 1) return 0.0;
  return EstimateStaffIntervalOfRows(GetImageRow(image, 0), GetImageRowStep(image), GetImageWidth(image),
                                     GetImageHeight(image), wanted, interval, dpi);
}

void DeskewAllPages(PageHolder* pages, int count, int dpi) {
  for (int i = 0; i < count; ++i) {
    const double angle = EstimateStaffInterval(pages[i], 0, nullptr, dpi);
    if (angle != 0.0) RotatePage(pages[i], angle, 0);
  }
}

int PreviewResolutionAdvice(int interval) {
  if (interval <= 0) return 0;
  // An interval of 9 gives 255, rounded down to 250.
  return std::clamp(2300 / interval / 10 * 10, 150, 600);
}

int ScanResolutionAdvice(int resolution, int interval) {
  if (interval <= 0 || std::abs(interval - 23) <= 4) return 0;
  const int tens = 23 * resolution / interval / 10;
  // At 300 dpi, an interval of 15 gives 46 tens, so 460 is advised.
  const int advice = tens <= 14 ? 150 : tens >= 60 ? 600 : 10 * tens;
  return std::abs(advice - resolution) > 10 ? advice : 0;
}
