// The staff interval of a scanned page (the most common distance between neighbouring staff
// lines, found in narrow strips of the middle of the page), the page's skew measured along one
// staff through those strips, and the resolution advice built on them: staff lines about 23
// pixels apart recognise best.
#pragma once

#include <cstdint>

#include "image/page/page_image.h"
#include "image/staff_interval_estimate.h"

// EstimateStaffIntervalOfRows on a bilevel page in the page convention (a clear bit is black).
double EstimateStaffInterval(PageHolder page, int wanted, int* interval, int dpi);
// Rotates each page by its own skew (measured without the interval); pages without one stay.
void DeskewAllPages(PageHolder* pages, int count, int dpi);

// The resolution to scan at after a 100-dpi preview whose interval is `interval`: 0 for none.
int PreviewResolutionAdvice(int interval);
// The resolution to advise after a scan at `resolution` with `interval`: 0 when none is offered.
int ScanResolutionAdvice(int resolution, int interval);
