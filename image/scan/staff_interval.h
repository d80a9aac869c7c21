// The staff interval of a scanned page (the most common distance between neighbouring staff
// lines, found in narrow strips of the middle of the page), the page's skew measured along one
// staff through those strips, and the resolution advice built on them: staff lines about 23
// pixels apart recognise best.
#pragma once

#include <cstdint>

#include "image/page/page_image.h"
#include "platform/win_types.h"

// The skew in degrees (negative when the staff lines descend to the right), 0.0 when no estimate
// could be made. With `wanted`, *interval gets the staff interval in pixels (0 without estimate).
// The page is a bilevel page in the page convention (a clear bit is black).
double EstimateStaffInterval(PageHolder page, int wanted, int* interval, int dpi);
// Black pixels of the 16 columns starting at `strip` in each of `rows` rows, `stride` bytes apart.
void StripBlackCounts(const uint8_t* strip, int* counts, int rows, ptrdiff_t stride);
// The distance in rows from *point to the point of the list whose row is nearest (the first of
// equally near ones), which is written back into *point.
int FindNearestByY(const POINT* points, int count, POINT* point);
// Rotates each page by its own skew (measured without the interval); pages without one stay.
void DeskewAllPages(PageHolder* pages, int count, int dpi);

// The resolution to scan at after a 100-dpi preview whose interval is `interval`: 0 for none.
int PreviewResolutionAdvice(int interval);
// The resolution to advise after a scan at `resolution` with `interval`: 0 when none is offered.
int ScanResolutionAdvice(int resolution, int interval);
