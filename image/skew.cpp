/*
 * Finds the tilt of a page by trying angles: the black pixels are projected into bins, and
 * SkewObjective turns that profile into a number that is lower the sharper it is. Deskew chooses
 * the path by image type, and both paths end in MeasurePoints, which builds the pixel lists with
 * img2ptimg, runs DeskewSearch and frees them. DeskewSearch first brackets a minimum and then
 * refines it. The lists are built once and read again at each trial angle.
 */
#include "image/skew.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "image/library_report.h"
#include "image/reduction.h"
#include "image/threshold.h"

namespace {

constexpr double kGold = 1.618034;
constexpr double kGrowLimit = 100.0;
constexpr double kTiny = 1e-20;
constexpr int kBracketSteps = 200;  // a bracket that never closes ends the search here
constexpr double kTolerance = 0.01;
constexpr double kZeps = 1e-10;
constexpr double kCGold = 0.381966;
constexpr int kRefineSteps = 100;

// A sign argument of zero counts as positive, so the divisor in BracketSkewMinimum is built from
// kTiny and not zero when q equals r.
double WithSign(double magnitude, double sign) { return sign >= 0 ? std::fabs(magnitude) : -std::fabs(magnitude); }

}  // namespace

// Rows without black pixels are never written below, and a failure leaves partial results in
// points. The row table therefore has to come zeroed from ImgAllocate, and the caller runs
// FreePointImage whatever the result.
int img2ptimg(PointImage* points, const ImageRecord* bilevel) {
  const int width = GetImageWidth(bilevel);
  const int height = GetImageHeight(bilevel);
  *points = PointImage{width, height, nullptr};
  // At 65536 columns the last one is 65535, the largest value a uint16_t holds.
  if (width > 65536) return IMG_FAILURE;
  points->rows = static_cast<PointRow*>(ImgAllocate(sizeof(PointRow) * static_cast<size_t>(height)));
  if (!points->rows) {
    ReportLibraryMessage("img2ptimg", 1, "Allocation error 1");
    return IMG_FAILURE;
  }
  auto* scratch = static_cast<uint16_t*>(ImgAllocate(sizeof(uint16_t) * static_cast<size_t>(width)));
  if (!scratch) {
    ReportLibraryMessage("img2ptimg", 1, "Allocation error 2");
    return IMG_FAILURE;
  }
  // A width of 10 takes 2 bytes; bits 10 to 15 are padding, which the test x < width keeps out of
  // the list.
  const int bytes = (width + 7) / 8;
  bool any = false;
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = GetImageRow(bilevel, y);
    int n = 0;
    for (int i = 0; i < bytes; ++i) {
      const uint8_t b = row[i];
      if (!b) continue;
      for (int bit = 0; bit < 8; ++bit) {
        const int x = i * 8 + bit;
        if ((b & (0x80 >> bit)) && x < width) scratch[n++] = static_cast<uint16_t>(x);
      }
    }
    if (n == 0) continue;
    any = true;
    auto* xs = static_cast<uint16_t*>(ImgAllocate(sizeof(uint16_t) * static_cast<size_t>(n)));
    if (!xs) {
      ReportLibraryMessage("img2ptimg", 1, "Allocation error 3");
      ImgFreeMemory(scratch);
      return IMG_FAILURE;
    }
    std::copy(scratch, scratch + n, xs);
    points->rows[y] = PointRow{n, xs};
  }
  ImgFreeMemory(scratch);
  return any ? 0 : 1;
}

void FreePointImage(PointImage* points) {
  if (!points || !points->rows) return;
  for (int y = 0; y < points->height; ++y) ImgFreeMemory(points->rows[y].xs);
  ImgFreeMemory(points->rows);
  points->rows = nullptr;
}

// Each pixel is turned about the page centre and counted by its new row, so a line sloping at the
// trial angle falls into few bins. At angle 0 the stored row counts already are that profile.
int VertHistoAngle(const PointImage* points, double angle, int32_t** bins) {
  const int width = points->width;
  const int height = points->height;
  *bins = nullptr;
  if (angle == 0) {
    auto* out = static_cast<int32_t*>(ImgAllocate(sizeof(int32_t) * static_cast<size_t>(height)));
    if (!out) {
      ReportLibraryMessage("VertHistoAngle", 1, "Allocation error 0");
      return IMG_FAILURE;
    }
    for (int y = 0; y < height; ++y) out[y] = points->rows[y].pointCount;
    *bins = out;
    return height;
  }
  const double radians = angle * kDegreesToRadians;
  const double s = std::sin(radians);
  const double c = std::cos(radians);
  // The height of the turned page, rounded: 1000 by 500 pixels at 1 degree give 17.45 + 499.92,
  // hence 517 bins.
  const int n = static_cast<int>(std::fabs(width * s) + std::fabs(height * c) + 0.5);
  auto* out = static_cast<int32_t*>(ImgAllocate(sizeof(int32_t) * static_cast<size_t>(std::max(n, 1))));
  if (!out) {
    ReportLibraryMessage("VertHistoAngle", 1, "Allocation Error");
    return IMG_FAILURE;
  }
  const double halfW = width / 2.0;
  const double halfH = height / 2.0;
  for (int y = 0; y < height; ++y) {
    const PointRow& row = points->rows[y];
    const double base = n / 2.0 + c * (y - halfH);
    for (int k = 0; k < row.pointCount; ++k) {
      const int bin = static_cast<int>(base - s * (row.xs[k] - halfW));
      if (bin >= 0 && bin < n) ++out[bin];
    }
  }
  *bins = out;
  return n;
}

// The largest of n bins gets weight n, the next n - 1, and so on up to the first empty one. Four
// pixels in one of 4 bins give -(4 * 4) / 4 = -4; spread one to a bin they give -(4 + 3 + 2 + 1) /
// 10 = -1.
double SkewObjective(double angle, const PointImage* points) {
  int32_t* bins = nullptr;
  const int n = VertHistoAngle(points, angle, &bins);
  if (n < 0) return n;
  std::sort(bins, bins + n, std::greater<int32_t>());
  double weighted = 0;
  double weights = 0;
  for (int k = 0; k < n && bins[k] != 0; ++k) {
    weighted += static_cast<double>(n - k) * bins[k];
    weights += n - k;
  }
  ImgFreeMemory(bins);
  return weights > 0 ? -weighted / weights : 0.0;
}

// Walks downhill in growing steps until the value stops falling, so that fb is no higher than fa
// or fc. The swap lets it go either way, so a may end up greater than c. If kBracketSteps runs
// out, the last three points are returned without that guarantee.
SkewBracket BracketSkewMinimum(const PointImage* points, double a, double b) {
  auto f = [points](double angle) { return SkewObjective(angle, points); };
  double fa = f(a);
  double fb = f(b);
  if (fb > fa) {
    std::swap(a, b);
    std::swap(fa, fb);
  }
  double c = b + kGold * (b - a);
  double fc = f(c);
  for (int step = 0; fb > fc && step < kBracketSteps; ++step) {
    const double r = (b - a) * (fb - fc);
    const double q = (b - c) * (fb - fa);
    double u = b - ((b - c) * q - (b - a) * r) / (2.0 * WithSign(std::max(std::fabs(q - r), kTiny), q - r));
    const double ulim = b + kGrowLimit * (c - b);
    double fu;
    if ((b - u) * (u - c) > 0) {
      fu = f(u);
      if (fu < fc) {
        return {b, u, c, fb, fu, fc};
      } else if (fu > fb) {
        return {a, b, u, fa, fb, fu};
      }
      u = c + kGold * (c - b);
      fu = f(u);
    } else if ((c - u) * (u - ulim) > 0) {
      fu = f(u);
      // Still falling at u: the points shift once here and once more at the end of the loop, so
      // the triple moves two points ahead.
      if (fu < fc) {
        b = c;
        c = u;
        u = c + kGold * (c - b);
        fb = fc;
        fc = fu;
        fu = f(u);
      }
    } else if ((u - ulim) * (ulim - c) >= 0) {
      u = ulim;
      fu = f(u);
    } else {
      u = c + kGold * (c - b);
      fu = f(u);
    }
    a = b;
    b = c;
    c = u;
    fa = fb;
    fb = fc;
    fc = fu;
  }
  return {a, b, c, fa, fb, fc};
}

// Brent's method: x is the best angle so far, w the second best and v the previous w, while a and
// b enclose the minimum. It tries a parabola through x, w and v and falls back to golden sections.
// The ends are sorted because the bracket may run downwards.
double RefineSkewMinimum(const PointImage* points, const SkewBracket& bracket) {
  double a = std::min(bracket.a, bracket.c);
  double b = std::max(bracket.a, bracket.c);
  double x = bracket.b, w = bracket.b, v = bracket.b;
  double fx = bracket.fb, fw = bracket.fb, fv = bracket.fb;
  double d = 0, e = 0;
  for (int iter = 0; iter < kRefineSteps; ++iter) {
    const double xm = 0.5 * (a + b);
    const double tol1 = kTolerance * std::fabs(x) + kZeps;
    const double tol2 = 2.0 * tol1;
    // Stops once even the farther end of the interval is within tol2 of x; at 2 degrees that is
    // about 0.04.
    if (std::fabs(x - xm) <= tol2 - 0.5 * (b - a)) return x;
    if (std::fabs(e) > tol1) {
      const double r = (x - w) * (fx - fv);
      double q = (x - v) * (fx - fw);
      double p = (x - v) * q - (x - w) * r;
      q = 2.0 * (q - r);
      if (q > 0) p = -p;
      q = std::fabs(q);
      const double etemp = e;
      e = d;
      // A parabolic step counts only if it stays inside the interval and is shorter than half the
      // step before last; otherwise the steps might not shrink.
      if (std::fabs(p) >= std::fabs(0.5 * q * etemp) || p <= q * (a - x) || p >= q * (b - x)) {
        e = x >= xm ? a - x : b - x;
        d = kCGold * e;
      } else {
        d = p / q;
        const double u = x + d;
        if (u - a < tol2 || b - u < tol2) d = WithSign(tol1, xm - x);
      }
    } else {
      e = x >= xm ? a - x : b - x;
      d = kCGold * e;
    }
    const double u = std::fabs(d) >= tol1 ? x + d : x + WithSign(tol1, d);
    const double fu = SkewObjective(u, points);
    if (fu <= fx) {
      if (u >= x) a = x; else b = x;
      v = w; w = x; x = u;
      fv = fw; fw = fx; fx = fu;
    } else {
      if (u < x) a = u; else b = u;
      if (fu <= fw || w == x) {
        v = w; w = u;
        fv = fw; fw = fu;
      } else if (fu <= fv || v == x || v == w) {
        v = u;
        fv = fu;
      }
    }
  }
  return x;
}

double DeskewSearch(const PointImage* points) {
  return RefineSkewMinimum(points, BracketSkewMinimum(points, -1.0, 0.0));
}

namespace {

double MeasurePoints(const ImageRecord* bilevel) {
  PointImage points{};
  const int status = img2ptimg(&points, bilevel);
  double angle = 0.0;
  if (status < 0) angle = kSkewError;
  else if (status == 0) angle = DeskewSearch(&points);
  // Needed after a failure too, which can leave some rows allocated.
  FreePointImage(&points);
  return angle;
}

}  // namespace

double DeskewBinary(const ImageRecord* bilevel) {
  // A reduced page has fewer pixels to project at each trial angle, and its angle is returned as
  // measured. Widths up to 1000 or heights up to 100 skip the reduction.
  if (GetImageWidth(bilevel) <= 1000 || GetImageHeight(bilevel) <= 100) return MeasurePoints(bilevel);
  ImageRecord half{};
  if (ReduceBilevelToGray(&half, bilevel) != IMG_OK) {
    ReportLibraryMessage("Deskew", 1, "Error during resizing");
    return kSkewError;
  }
  ImageRecord halfBilevel{};
  const int status = ThresholdImage(&halfBilevel, &half, 250);
  FreeImageData(&half);
  if (status != IMG_OK) {
    ReportLibraryMessage("Deskew", 1, "Error during conversion to bilevel");
    return kSkewError;
  }
  const double angle = MeasurePoints(&halfBilevel);
  FreeImageData(&halfBilevel);
  return angle;
}

double DeskewGray(const ImageRecord* gray) {
  ImageRecord bilevel{};
  if (ThresholdImage(&bilevel, gray, 127) != IMG_OK) return kSkewError;
  const double angle = MeasurePoints(&bilevel);
  FreeImageData(&bilevel);
  return angle;
}

double Deskew(const ImageRecord* image) {
  switch (GetImageType(image)) {
    case IMAGE_BILEVEL: return DeskewBinary(image);
    case IMAGE_GRAY: return DeskewGray(image);
    default:
      ReportLibraryMessage("Deskew", 1, "Works only with BINARY or GRAY images");
      return kSkewError;
  }
}
