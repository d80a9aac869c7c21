// Comparison of a painted page with a reference image, tolerant of another font rasteriser's
// anti-aliasing.
#pragma once

#include <QImage>
#include <QString>

// After a 3 x 3 box blur of both grey images, at most kDifferingPixels pixels may differ by more
// than kGreyTolerance levels. The blur absorbs the anti-aliasing noise; the bound stays below the
// ink of a single stem (about 200 pixels at 100 %).
constexpr long kDifferingPixels = 150;
constexpr int kGreyTolerance = 48;

// Pixels differing beyond the tolerance after blurring; -1 when the sizes differ.
long DifferingPixels(const QImage& a, const QImage& b);
// Pixels darker than mid grey.
long InkPixels(const QImage& image);

// Empty when the page matches the reference within the tolerance and has ink; otherwise what
// differs, with the page saved as `keptName` in the temporary folder for a look.
QString CompareWithReference(const QImage& page, const QImage& reference, const QString& keptName, long minimumInk);
