// The staff interval of a bilevel page (the most common distance between neighbouring staff lines,
// found in narrow strips of the middle of the page) and the page's skew measured along one staff
// through those strips.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/win_types.h"

// The skew in degrees (negative when the staff lines descend to the right), 0.0 when no estimate
// could be made. With `wanted`, *interval gets the staff interval in pixels (0 without estimate).
// `top` is the page's top row, `step` bytes from one row to the next below (negative for rows
// stored bottom-up); a clear bit is black. Dark runs taller than dpi / 5 + 1 rows are no lines.
double EstimateStaffIntervalOfRows(const uint8_t* top, ptrdiff_t step, int width, int height, int wanted, int* interval,
                                   int dpi);
// Black pixels of the 16 columns starting at `strip` in each of `rows` rows, `stride` bytes apart.
void StripBlackCounts(const uint8_t* strip, int* counts, int rows, ptrdiff_t stride);
// The distance in rows from *point to the point of the list whose row is nearest (the first of
// equally near ones), which is written back into *point.
int FindNearestByY(const POINT* points, int count, POINT* point);
