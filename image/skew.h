// The skew angle of a page: the trial direction whose projection of the black pixels is sharpest.
#pragma once

#include <cstdint>

#include "image/image_record.h"

// The black pixels of a bilevel image, row by row. Never leaves memory.
struct PointRow {
  int32_t pointCount;
  uint16_t* xs;  // columns, left to right; nullptr for a row without black pixels
};
struct PointImage {
  int32_t width;
  int32_t height;
  PointRow* rows;
};

constexpr double kDegreesToRadians = 0.017453292519943278;

// 0, 1 when there is no black pixel, -1 when memory runs out (or the image is too wide for
// 16-bit columns).
int img2ptimg(PointImage* points, const ImageRecord* bilevel);
void FreePointImage(PointImage* points);
// Projection of the black pixels across `angle` degrees: the bin count N, or -1. The caller frees
// *bins with ImgFreeMemory.
int VertHistoAngle(const PointImage* points, double angle, int32_t** bins);
// The negated weighted mean of the largest bins: lowest for the sharpest profile.
double SkewObjective(double angle, const PointImage* points);

struct SkewBracket {
  double a, b, c;  // b lies between a and c
  double fa, fb, fc;
};
SkewBracket BracketSkewMinimum(const PointImage* points, double a, double b);
double RefineSkewMinimum(const PointImage* points, const SkewBracket& bracket);
double DeskewSearch(const PointImage* points);

// Angles in degrees; positive for lines that descend to the right on the screen. kSkewError
// (-1000.0) on failure.
double DeskewBinary(const ImageRecord* bilevel);
double DeskewGray(const ImageRecord* gray);
double Deskew(const ImageRecord* image);
