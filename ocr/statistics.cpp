/*
 * Provides selection by rank, mean and variance with optional trimming, and a line fit that
 * resists outliers. Selection partitions the caller's array in place, and both the median and the
 * line fit are built on it. The fit starts from the least-squares line, then searches for the
 * slope at which a signed sum over the residuals changes sign, taking the median residual as
 * intercept for each trial slope. Callers must expect the arrays passed for selection or trimming
 * to come back reordered.
 */
#include "ocr/statistics.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <utility>

namespace ocr {
namespace {

template <typename T>
T SelectKthOf(int32_t k, int32_t n, T* a) {
  // Rank k stays within l..ir while the range shrinks. For 5, 1, 4, 2, 3 and k = 3 the first pass
  // puts 4 at rank 4 and cuts the range to 1..3; the second puts 2 at rank 2, which leaves rank 3
  // with the value 3.
  int32_t l = 1, ir = n;
  for (;;) {
    if (ir <= l + 1) {
      if (ir == l + 1 && a[ir] < a[l]) std::swap(a[l], a[ir]);
      return a[k];
    }
    // Median of three: first, middle-moved-to-second, last; then partition around it.
    const int32_t mid = (l + ir) >> 1;
    // These swaps leave a[l] <= a[l + 1] <= a[ir]. The two ends then stop the scans below, which
    // have no bounds check.
    std::swap(a[mid], a[l + 1]);
    if (a[l] > a[ir]) std::swap(a[l], a[ir]);
    if (a[l + 1] > a[ir]) std::swap(a[l + 1], a[ir]);
    if (a[l] > a[l + 1]) std::swap(a[l], a[l + 1]);
    int32_t i = l + 1, j = ir;
    const T pivot = a[l + 1];
    for (;;) {
      do ++i; while (a[i] < pivot);
      do --j; while (a[j] > pivot);
      if (j < i) break;
      std::swap(a[i], a[j]);
    }
    // Puts the pivot at its final rank j. When j equals k both updates below apply, the range
    // becomes empty and the next turn returns a[k].
    a[l + 1] = a[j];
    a[j] = pivot;
    if (j >= k) ir = j - 1;
    if (j <= k) l = i;
  }
}

}  // namespace

double SelectKth(int32_t k, int32_t n, double* values) { return SelectKthOf(k, n, values); }
int32_t SelectKth(int32_t k, int32_t n, int32_t* values) { return SelectKthOf(k, n, values); }

int CompareInts(const void* a, const void* b) {
  const int32_t x = *static_cast<const int32_t*>(a), y = *static_cast<const int32_t*>(b);
  return (x > y) - (x < y);
}

namespace {

// Divides by n, not n - 1, so n must be at least 1. For 1, 2, 3, 6 the mean is 3 and the variance
// 14 / 4 = 3.5.
void MeanVariance(const int32_t* v, int32_t n, double* mean, double* variance) {
  double sum = 0;
  for (int32_t i = 0; i < n; ++i) sum += v[i];
  const double m = sum / n;
  double squares = 0;
  for (int32_t i = 0; i < n; ++i) squares += (v[i] - m) * (v[i] - m);
  if (mean) *mean = m;
  if (variance) *variance = squares / n;
}

}  // namespace

void SampleStats(int32_t* values, int32_t n, double* mean, double* variance, double* trimmedMean,
                 double* trimmedVariance) {
  if (n < 1) return;
  if (mean || variance) MeanVariance(values, n, mean, variance);
  if (!trimmedMean && !trimmedVariance) return;
  std::sort(values, values + n);
  // 20 values keep 16 and lose two at each end. An odd surplus goes from the top: 10 values keep 9
  // and lose the largest.
  const int32_t kept = n <= 6 ? n : n <= 13 ? static_cast<int32_t>(0.9 * n) : static_cast<int32_t>(0.8 * n);
  MeanVariance(values + (n - kept) / 2, kept, trimmedMean, trimmedVariance);
}

void MedianStats(int32_t* values, int32_t n, double* median, double* deviation) {
  if (n <= 2) {
    if (median) *median = values[0];
    if (deviation) *deviation = 0;
    return;
  }
  // SelectKth counts from 1.
  const double m = SelectKth((n + 1) / 2, n, values - 1);
  if (median) *median = m;
  // This is a mean square without a root. For 1, 9, 2, 8, 3 the median is 3 and the result 66 / 5
  // = 13.2.
  if (deviation) {
    double squares = 0;
    for (int32_t i = 0; i < n; ++i) squares += (values[i] - m) * (values[i] - m);
    *deviation = squares / n;
  }
}

namespace {

// The residual function of the absolute-deviation fit for one trial slope.
struct LadFit {
  const int32_t* xs;
  const int32_t* ys;
  int32_t n;
  double* work;  // n + 1 slots, 1-based
  double intercept = 0;
  double absDev = 0;
  double slope = 0;

  // For a fixed slope, the median of y - b x is the intercept with the least absolute deviation.
  // The result adds x for points above the line and subtracts it for points below, so its sign
  // tells which way the slope should move.
  double Evaluate(double b) {
    slope = b;
    for (int32_t j = 0; j < n; ++j) work[j + 1] = ys[j] - b * xs[j];
    // A finite slope gives no NaN (an overflow is an infinity), so every pair of values compares.
    const bool ordered = std::isfinite(b);
    if (n & 1) {
      intercept = SelectKth((n + 1) >> 1, n, work);
    } else {
      const int32_t j = n >> 1;
      const double lower = SelectKth(j, n, work);
      // The selection leaves the values above rank j after it, so the next rank is their least.
      const double upper = ordered ? *std::min_element(work + j + 1, work + n + 1) : SelectKth(j + 1, n, work);
      intercept = 0.5 * (lower + upper);
    }
    double sum = 0;
    absDev = 0;
    for (int32_t j = 0; j < n; ++j) {
      double d = ys[j] - (b * xs[j] + intercept);
      absDev += std::fabs(d);
      // Scaling by y makes the 1e-7 limit relative, so points on the line apart from rounding add
      // nothing. absDev has already taken the unscaled residual.
      if (ys[j] != 0) d /= std::fabs(static_cast<double>(ys[j]));
      if (std::fabs(d) > 1e-7) sum += d >= 0 ? xs[j] : -xs[j];
    }
    return sum;
  }
};

}  // namespace

int RobustLineFit(const int32_t* xs, const int32_t* ys, int32_t n, double* slope, double* intercept,
                  double* meanAbsDeviation) {
  double sx = 0, sy = 0, sxy = 0, sxx = 0;
  for (int32_t j = 0; j < n; ++j) {
    sx += xs[j];
    sy += ys[j];
    sxy += static_cast<double>(xs[j]) * ys[j];
    sxx += static_cast<double>(xs[j]) * xs[j];
  }
  const double del = n * sxx - sx * sx;
  // del is 0 when the xs are all equal, and the divisions below need it positive.
  if (n < 2 || del <= 0) return -1;
  const double aa = (sxx * sy - sx * sxy) / del;
  const double bb = (n * sxy - sx * sy) / del;
  double chisq = 0;
  for (int32_t j = 0; j < n; ++j) {
    const double r = ys[j] - (aa + bb * xs[j]);
    chisq += r * r;
  }
  const double sigma = std::sqrt(chisq / del);

  std::unique_ptr<double[]> work(new double[n + 1]);
  LadFit fit{xs, ys, n, work.get()};
  double b1 = bb;
  double f1 = fit.Evaluate(b1);
  // Steps three sigma in the direction the sign asks for. A perfect fit has sigma 0, so b2 equals
  // b1 and the search is skipped.
  double b2 = b1 + (f1 >= 0 ? std::fabs(3 * sigma) : -std::fabs(3 * sigma));
  double f2 = fit.Evaluate(b2);
  if (b2 != b1) {
    // Widen until the bracket holds a sign change; a bounded number of steps guards against NaN.
    for (int step = 0; f1 * f2 > 0 && step < 200; ++step) {
      // The new interval is 1.6 times as wide as the last: from 0 and 1 the next slope is 2.6.
      const double b = b2 + 1.6 * (b2 - b1);
      b1 = b2;
      f1 = f2;
      b2 = b;
      f2 = fit.Evaluate(b2);
    }
    const double tolerance = 0.01 * sigma;
    while (std::fabs(b2 - b1) > tolerance) {
      const double b = b1 + 0.5 * (b2 - b1);
      // When no double lies between the ends, the midpoint equals one of them and the interval
      // could not shrink further.
      if (b == b1 || b == b2) break;
      const double f = fit.Evaluate(b);
      // The midpoint replaces the end whose sign it shares, which keeps the sign change inside the
      // interval.
      if (f * f1 >= 0) {
        f1 = f;
        b1 = b;
      } else {
        f2 = f;
        b2 = b;
      }
    }
  }
  *slope = fit.slope;
  *intercept = fit.intercept;
  // absDev belongs to the last slope evaluated, as do the slope and intercept returned, so the
  // three describe the same line.
  if (meanAbsDeviation) *meanAbsDeviation = fit.absDev / n;
  return 0;
}

}  // namespace ocr
