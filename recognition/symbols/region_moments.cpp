/*
 * Copies the ink of a rectangle into a pixel array, averages powers of the pixel positions over
 * it, and combines the averages into six shape measures. Compute has to run first: it fills the
 * array, then the raw moments, then the means, and from those the central moments. The invariants
 * read only the central moments, so they describe the rectangle of the last Compute.
 */
#include "recognition/symbols/region_moments.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "recognition/page/run_length_page.h"

namespace {

// Exponent 0 gives 1 even for base 0, and a zero base with a negative exponent gives 0 instead of
// dividing by zero.
double rmPower(double v, int e) {
  double r = 1.0;
  for (int i = 0; i < std::abs(e); ++i) r *= v;
  return e < 0 ? (r != 0.0 ? 1.0 / r : 0.0) : r;
}

}  // namespace

void RegionMoments::Compute(const RecognitionPage& page, int l, int t, int r, int b) {
  left = l;
  top = t;
  right = r;
  bottom = b;
  // Moment divides by blackCount already, so the zeroth moment is 1 and serves below only as the
  // factor m00.
  mass = 1.0;
  blackCount = 0;
  const int w = std::max(0, r - l), h = std::max(0, b - t);
  ink_.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
  // Column by column through the run access: every black run met inks its rows.
  for (int j = 0; j < w; ++j) {
    int y = t;
    while (y < b) {
      int at = y, end = 0;
      const int kind = NextColumnRun(page, at, end, l + j);
      if (kind == 0) {
        for (int i = std::max(at, t); i < std::min(end, b); ++i) {
          ink_[static_cast<size_t>(i - t) * w + j] = 1;
          ++blackCount;
        }
      }
      // A run that does not advance ends the column; otherwise the loop would never finish.
      if (end <= y) break;
      y = end;
    }
  }
  meanX = Moment(1, 0) / mass;
  meanY = Moment(0, 1) / mass;
  m11 = Moment(1, 1);
  m20 = Moment(2, 0);
  m02 = Moment(0, 2);
  m03 = Moment(0, 3);
  m30 = Moment(3, 0);
  m12 = Moment(1, 2);
  m21 = Moment(2, 1);
  const double x = meanX, y = meanY, m00 = mass;
  // Shifts the raw moments to the centre of the ink: positions 0 and 1 give mean 0.5 and m20 0.5,
  // so mu20 is 0.5 - 0.25 = 0.25.
  mu20 = m20 - x * x * m00;
  mu02 = m02 - y * y * m00;
  mu11 = m11 - m00 * y * x;
  mu30 = m30 - 3 * m20 * x + 2 * x * x * x * m00;
  mu03 = m03 - 3 * m02 * y + 2 * y * y * y * m00;
  mu21 = m21 - m20 * y - 2 * x * m11 + 2 * m00 * y * x * x;
  mu12 = m12 - x * m02 - 2 * y * m11 + 2 * x * m00 * y * y;
}

double RegionMoments::Moment(int p, int q) {
  const int w = right - left, h = bottom - top;
  if (blackCount == 0 || w < 2 || h < 2) return 0.0;
  // Half the diagonal: a 6 x 8 rectangle gives 5, and its rows count from (0 - 4) / 5 = -0.8 to
  // 0.6.
  scale = std::sqrt(static_cast<double>(w * w + h * h)) * 0.5;
  double sum = 0.0;
  for (int i = 0; i < h; ++i) {
    const double v = rmPower((i - h / 2) / scale, q);
    const uint8_t* row = ink_.data() + static_cast<size_t>(i) * w;
    for (int j = 0; j < w; ++j)
      if (row[j]) sum += rmPower((j - w / 2) / scale, p) * v;
  }
  return sum / blackCount;
}

double RegionMoments::Invariant1() const { return mu20 + mu02; }

double RegionMoments::Invariant2() const {
  return std::sqrt((mu20 - mu02) * (mu20 - mu02) + 4 * mu11 * mu11);
}

double RegionMoments::Invariant3() const {
  const double a = mu30 - 3 * mu12, b = 3 * mu21 - mu03;
  return std::sqrt(a * a + b * b);
}

double RegionMoments::Invariant4() const {
  const double a = mu30 + mu12, b = mu21 + mu03;
  return std::sqrt(a * a + b * b);
}

double RegionMoments::Invariant5() const {
  const double a = mu30 + mu12, b = mu21 + mu03;
  const double i5 = (mu30 - 3 * mu12) * a * (a * a - 3 * b * b) + (3 * mu21 - mu03) * b * (3 * a * a - b * b);
  // The sum can be negative; the root is taken of its size and the sign is lost.
  return std::sqrt(std::abs(i5));
}

double RegionMoments::Invariant6() const {
  const double a = mu30 + mu12, b = mu21 + mu03;
  const double i6 = (mu20 - mu02) * (a * a - b * b) + 4 * mu11 * a * b;
  return std::sqrt(std::abs(i6));
}
