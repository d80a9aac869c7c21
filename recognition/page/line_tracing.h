// Tracing of thin straight strokes on the run-length page, least-squares fits over value
// sequences, and histograms of column profiles. No state.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/win_types.h"
#include "recognition/page/recognition_page.h"

// Follows the longest ink row run of the rectangle to both ends, bridging gaps shorter than `gap`
// (0: none) and stepping over to neighbouring rows. Points are (x, y); (0, 0) when no ink. Returns 1.
int TraceHorizontalLine(const RecognitionPage& page, const ShortRect& r, int gap, POINT& left, POINT& right,
                        int16_t* rowRuns);
// The column twin; a run counts only when it lies mainly inside the rectangle's rows.
int TraceVerticalLine(const RecognitionPage& page, const ShortRect& r, int gap, POINT& top, POINT& bottom,
                      int16_t* columnRuns);

// Least-squares fits over the points (i, values[i]), i = 1 on, up to the first zero value; at least
// 2u points (and a quarter of count) are needed. They return the index after the last value used, 0
// when there is no fit.
int FitLine(const RecognitionPage& page, const int16_t* values, int count, float& slope, float& intercept,
            float& residual);
int FitParabola(const RecognitionPage& page, const int16_t* values, int count, float& a, float& b, float& c,
                float& residual);

// counts[k] = number of columns in [first, end) whose value reaches k. Returns 0.
int CountColumnsReaching(const ShortRect& r, int first, int end, const int16_t* values, int* counts);

// A histogram of a column profile: counts[v] columns have v ink pixels. Sizes differ from the
// 16-bit record of the original layout: the counts are a vector sized by the rectangle's height.
struct ProfileHistogramRecord {
  ShortRect rect;
  int16_t spacing = 0;  // line spacing, set by the caller
  int16_t peak = 0;     // peak count, set by the caller
  std::vector<uint16_t> counts;
};

// Fills the histogram of one value per column of the rectangle; returns the highest count among
// the values 2 to height - 1 (0 when the height is below 3 or above 32,759).
int ProfileHistogram(const ShortRect& r, const int16_t* profile, ProfileHistogramRecord& record);
// The black count at which the histogram peaks above the line spacing's level.
int HistogramPeakValue(const ProfileHistogramRecord& record);
