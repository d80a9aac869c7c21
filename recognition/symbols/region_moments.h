// Moment invariants of the ink in a rectangle of the page: averages per black pixel, in
// coordinates centred on the rectangle and measured in half diagonals of it.
#pragma once

#include <cstdint>
#include <vector>

struct RecognitionPage;

class RegionMoments {
 public:
  // Counts the black pixels of [left, right) x [top, bottom) and fills the means and the raw and
  // central moments. The page is read once; nothing is kept of it.
  void Compute(const RecognitionPage& page, int left, int top, int right, int bottom);
  // The raw moment of order (p, q) of the stored rectangle (negative exponents: reciprocals);
  // also stores the scale. 0 without ink or for a rectangle narrower or lower than 2.
  double Moment(int p, int q);

  double Invariant1() const;
  double Invariant2() const;
  double Invariant3() const;
  double Invariant4() const;
  double Invariant5() const;
  double Invariant6() const;

  double scale = 0.0;
  double meanX = 0.0, meanY = 0.0;
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  int32_t blackCount = 0;
  double mass = 1.0;
  double m11 = 0, m20 = 0, m02 = 0, m03 = 0, m30 = 0, m12 = 0, m21 = 0;
  double mu11 = 0, mu20 = 0, mu02 = 0, mu12 = 0, mu21 = 0, mu30 = 0, mu03 = 0;

 private:
  std::vector<uint8_t> ink_;  // the rectangle's pixels, row by row
};
