// Robust statistics of the layout analysis: plain and trimmed means and variances, medians, k-th
// element selection and a least-absolute-deviation line fit.
#pragma once

#include <cstdint>

namespace ocr {

// The k-th smallest of values[1..n] (1-based: values[0] is not used); the array is reordered.
double SelectKth(int32_t k, int32_t n, double* values);
int32_t SelectKth(int32_t k, int32_t n, int32_t* values);

// -1, 0 or 1 for ascending qsort of int32 values.
int CompareInts(const void* a, const void* b);

// Population mean and variance of n >= 1 values; the trimmed outputs (values sorted in place) keep
// the middle n (n <= 6), 90 % (7..13) or 80 % (14 and more). Any output may be null.
void SampleStats(int32_t* values, int32_t n, double* mean, double* variance, double* trimmedMean,
                 double* trimmedVariance);

// The lower median and the mean squared deviation from it (values reordered). deviation may be null.
void MedianStats(int32_t* values, int32_t n, double* median, double* deviation);

// Least-absolute-deviation fit y = intercept + slope x. 0, or -1 when the xs do not spread (fewer than
// two distinct xs), with the outputs untouched. meanAbsDeviation may be null.
int RobustLineFit(const int32_t* xs, const int32_t* ys, int32_t n, double* slope, double* intercept,
                  double* meanAbsDeviation);

}  // namespace ocr
