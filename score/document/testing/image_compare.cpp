/*
 * Counts the pixels that still differ after both images are turned grey and blurred, and turns
 * that count into a failure text, empty on success. A size mismatch travels as a count of -1, and
 * ink is counted only once the sizes and pixels have passed.
 */
#include "score/document/testing/image_compare.h"

#include <QDir>
#include <algorithm>
#include <cstdlib>

namespace {

// The window is clipped at the borders, so the sum is divided by the pixels it really covers: 9
// inside, 6 on an edge, 4 in a corner. One black pixel inside a white area gives 8 * 255 / 9 =
// 226, only 29 levels from white and within the tolerance; two adjacent ones give 198, which is 57
// levels away and counts.
QImage Blurred(const QImage& image) {
  const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
  QImage out(grey.size(), QImage::Format_Grayscale8);
  const int w = grey.width(), h = grey.height();
  for (int y = 0; y < h; ++y) {
    uchar* row = out.scanLine(y);
    for (int x = 0; x < w; ++x) {
      int sum = 0, n = 0;
      for (int yy = std::max(y - 1, 0); yy <= std::min(y + 1, h - 1); ++yy) {
        const uchar* src = grey.constScanLine(yy);
        for (int xx = std::max(x - 1, 0); xx <= std::min(x + 1, w - 1); ++xx, ++n) sum += src[xx];
      }
      row[x] = static_cast<uchar>(sum / n);
    }
  }
  return out;
}

}  // namespace

long DifferingPixels(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return -1;
  const QImage x = Blurred(a), y = Blurred(b);
  long differing = 0;
  for (int row = 0; row < x.height(); ++row) {
    const uchar* p = x.constScanLine(row);
    const uchar* q = y.constScanLine(row);
    for (int col = 0; col < x.width(); ++col) differing += std::abs(p[col] - q[col]) > kGreyTolerance;
  }
  return differing;
}

long InkPixels(const QImage& image) {
  long ink = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) ink += qGray(image.pixel(x, y)) < 128;
  return ink;
}

// Null images are refused first, because two of them have equal sizes and would show no
// difference. Ink must exceed `minimumInk`; equal is a failure.
QString CompareWithReference(const QImage& page, const QImage& reference, const QString& keptName, long minimumInk) {
  if (page.isNull() || reference.isNull()) return QStringLiteral("no image to compare");
  const long differing = DifferingPixels(page, reference);
  QString failure;
  if (differing < 0)
    failure = QStringLiteral("size %1x%2, reference %3x%4")
                  .arg(page.width())
                  .arg(page.height())
                  .arg(reference.width())
                  .arg(reference.height());
  else if (differing > kDifferingPixels)
    failure = QStringLiteral("%1 pixels differ").arg(differing);
  else if (InkPixels(page) <= minimumInk)  // a blank page would pass against a blank reference
    failure = QStringLiteral("the page has almost no ink");
  if (failure.isEmpty()) return failure;
  const QString kept = QDir::temp().filePath(keptName);
  page.save(kept);
  return failure + QStringLiteral("; painted page kept as ") + kept;
}
