// The two numbers of a time signature read digit by digit: the glyph group is split at the middle
// staff line, each number trimmed and classified from row and column profiles, and the pair kept
// only when both numbers are values a time signature carries.
#pragma once

#include <cstdint>

#include "platform/geometry.h"
#include "recognition/page/recognition_page.h"
#include "recognition/page/staff_list.h"

// A share of a length in integers, with its rounding: (num * v + add) / den.
struct RoundedShare {
  int num, add, den;
  constexpr int Of(int v) const { return (num * v + add) / den; }
};

// The digit tests' thresholds: shares of the measured width (w), height (h) or profile length of
// a digit, as the tests were designed for their music font's digits, and the windows of a profile
// (n rows or columns, counted from the top or the left) the tests look at. A change is measured on
// the page set.
struct TimeDigitParams {
  // Width / height at which a glyph counts as wider than a digit: just below 1.15, so that 1.15
  // times a height of 20 stays below 23 (a glyph 23 wide and 20 high counts as wider; the double
  // nearest 1.15 gives exactly 23 there).
  double wideAspect = 1.1499999999999997;
  // Two: right half's top quarter and bottom eighth inked more than these shares of its width,
  // its waist down to at most `twoRightWaist`; the base row mean at least `twoBase` of w; the left
  // half's top and bottom quarters at least `twoLeftEnds`; the lower half's columns within
  // `twoLowerColumns` of h of the tallest; the diagonal's steps down at least this many more than
  // up.
  RoundedShare twoRightTop{1, 4, 8}, twoRightBottom{1, 2, 4}, twoRightWaist{3, 4, 8}, twoBase{3, 4, 8};
  RoundedShare twoLeftEnds{1, 2, 4}, twoLowerColumns{2, 0, 5};
  int twoDiagonalSteps = 2;
  // Loop digits (3, 6, 8, 9): at most `loopFullColumns` of the columns (plus one) fully inked, the
  // tallest column at least `loopTallest` of h, both halves' peaks within `loopPeaks` of it and the
  // hole between them `loopHole` deep; the half profiles' sides and bottom at least these shares.
  RoundedShare loopFullColumns{2, 2, 5}, loopTallest{4, 2, 5}, loopPeaks{2, 2, 5}, loopHole{3, 5, 10};
  RoundedShare loopSides{1, 2, 4}, loopRightBottom{1, 4, 8};
  // The right half above the middle line: a fifth of its width on mean (the design had a quarter,
  // `loopSides`). abcm2ps's 6 at 14 pt draws its upper stroke thin and begins its loop just above
  // the line, 2.4 of 10 on mean, and was read as a 4 (6/8 as 4/8). A 5 that passes here still
  // goes on to the five's rules: its lower half opens to the left, which no loop rule takes.
  RoundedShare loopRightTop{1, 2, 5};
  RoundedShare sixRightGap{1, 2, 5};       // the 6's open upper right: a row this short
  RoundedShare nineRightQuarter{1, 1, 2};  // of the quarter's mean: the 9's right side unbroken
  // The rows the 9's right side is looked at end 5/8 of n down (the design had 3/4, its bottom
  // quarter's start): past the loop abcm2ps's 9 curves its stem to the left at once, leaving the
  // right quarter from 2/3 of its height, and was read as a 3 (9/8 as 3/8). A 3's notch at the
  // middle stays inside the window.
  RoundedShare nineRightEnd{5, 4, 8};
  // The rows the 9's third-quarter profile is followed over end 13/16 of n down (the design had
  // 3/4, its bottom quarter's start). Past its loop the 9's stem curves back left into the third
  // quarter, the rise after the fall that tells it from a 3's middle; Bravura's 9 begins that
  // curve 3/4 down, so at 300 dpi it was seen in the window's last row only and at 200 dpi one row
  // past it (9/8 read as 3/8 on a fresh 200-dpi page). Measured: that page's re-aligned F1 0.317
  // -> 0.947; no time signature of a tuned page copy changes.
  RoundedShare nineThirdEnd{13, 8, 16};
  RoundedShare eightLeftHalf{1, 4, 8};     // the 8's left half never thinner than this
  // Five: its left half thins to `fiveLeftWaist` of w somewhere, its right half's top to
  // `fiveRightTop`.
  RoundedShare fiveLeftWaist{3, 4, 8}, fiveRightTop{1, 2, 4};
  // Four and one: the left quarter's upper mean at most `narrowLeftQuarter` of the quarter width
  // and the tallest column at least `narrowTallest` of h; a four's crossbar rows between
  // `fourBarLow` and `fourBarHigh` of w and its stroke `fourStroke` of w; a one's stem rows within
  // `oneFlat` of w of each other.
  RoundedShare narrowLeftQuarter{1, 1, 2}, narrowTallest{3, 2, 4};
  RoundedShare fourBarLow{1, 4, 8}, fourBarHigh{3, 2, 4}, fourStroke{5, 4, 9}, oneFlat{1, 0, 8};
  // A 1 before a digit in a wide glyph: a column of `pairOne` of h in its first third, then a gap
  // down to `pairGap` of h.
  RoundedShare pairOne{4, 2, 5}, pairGap{1, 0, 2};

  // Profile windows, as shares of the profile's length n: the end of its top quarter and the
  // starts of its bottom quarter and bottom eighth, rounded; a quarter, three quarters, an eighth
  // and the half, truncated; the rows a waist is sought past the middle (1/64).
  RoundedShare topQuarter{1, 2, 4}, bottomQuarter{3, 2, 4}, bottomEighth{7, 4, 8};
  RoundedShare quarter{1, 0, 4}, threeQuarters{3, 0, 4}, eighth{1, 0, 8}, half{1, 0, 2}, waistSkip{1, 0, 64};
  // Five: its upper bowl's widest row at most `fiveUpperPeak` of n down, its lower one's at least
  // `fiveLowerPeak`.
  RoundedShare fiveUpperPeak{3, 4, 8}, fiveLowerPeak{5, 4, 8};
  // Four: its ends' `fourEnds` of n left out; its stem rows at least `fourStem` of n wide on mean,
  // or the rows just below the middle `fourBar` of n (the crossbar); the crossbar sought between
  // `fourFootTop` and `fourFootBottom` of n, or between `fourFootHigher` and `fourFootTop`.
  RoundedShare fourEnds{1, 4, 8}, fourStem{1, 2, 4}, fourBar{1, 1, 2};
  RoundedShare fourFootHigher{5, 0, 6}, fourFootTop{7, 0, 8}, fourFootBottom{11, 0, 12};
  // One: its ends' `oneEnds` of n left out, both halves' rows at least `oneStem` of n wide on mean.
  RoundedShare oneEnds{1, 5, 10}, oneStem{1, 4, 8};
};
inline constexpr TimeDigitParams kTimeDigitParams{};

// The allowed numbers, closed by -1.
extern const int16_t kTimeSigUppers[];
extern const int16_t kTimeSigLowers[];
// No half-loop shape.
constexpr int kNoLoopShape = 0xFFFF;

// 1 with both numbers when a valid pair was read, else 0 (the numbers hold what was read).
// `thinThree` also takes a 3 drawn without ball ends (ClassifyTimeSigDigit); `shapes` reads a
// number the rules read as nothing from its shape (ReadTimeDigitShape).
int RecognizeTimeSigPair(const RecognitionPage& page, const StaffRecord& staff, const ShortRect& rect, int& upper,
                         int& lower, int16_t* buffer, bool thinThree = false, bool shapes = false);
// The digit code of one number between the staff lines yA and yC, yB the line between them: 1-9
// (never 7), 10 + d for a 1 followed by d, 0 when not read.
int RecognizeTimeSigNumber(const RecognitionPage& page, ShortRect rect, int16_t* buffer, int yA, int yB, int yC,
                           bool thinThree = false);
int ClassifyTimeSigDigit(const RecognitionPage& page, const ShortRect& rect, int16_t* buffer, int yA, int yB, int yC,
                         bool thinThree = false);

// The glyph split at the middle line (lines: the five line heights at the glyph), then trimmed;
// with `steps` the rows are trimmed past lines that step a row inside the glyph as well.
void SplitTimeSigGlyph(const StaffRecord& staff, const RecognitionPage& page, const ShortRect& rect,
                       ShortRect& upper, ShortRect& lower, int* lines, bool steps = false);
void TrimGlyphRows(const RecognitionPage& page, ShortRect& rect, bool steps = false);
void TrimGlyphColumns(const RecognitionPage& page, ShortRect& rect);
void TightenGlyphColumns(const RecognitionPage& page, ShortRect& rect, int yB);

// Profile statistics over the inclusive range from..to (the entry at from when from > to).
int ProfileMin(const int16_t* p, int from, int to, int* index = nullptr);
int ProfileMax(const int16_t* p, int from, int to, int* index = nullptr);
// (sum + count / 2) / count; 0 when from is not below to.
int ProfileMean(const int16_t* p, int from, int to);
int IsInValueList(int value, const int16_t* list);

// The feature tests, each 1 or 0: p the profile, n its length argument, w its width argument.
int TwoTestRightHalf(const int16_t* p, int n, int w, int c);
int TwoTestBase(const int16_t* p, int n, int w);
int TwoTestLeftHalf(const int16_t* p, int n, int w);
int TwoTestLowerColumns(const int16_t* p, int n, int h, int M);
int TwoTestDiagonal(const RecognitionPage& page, const ShortRect& rect, int y);
int LoopTestColumns(const int16_t* p, int n, int w, int M);
int LoopTestRightHalf(const int16_t* p, int n, int w, int c);
int LoopTestLeftHalf(const int16_t* p, int n, int w);
int SixTestRightGap(const int16_t* p, int n, int w, int c);
int NineTestRightQuarter(const int16_t* p, int n, int w, int m);
int NineTestThirdQuarter(const int16_t* p, int n);
int EightTestLeftHalf(const int16_t* p, int n, int w);
int EightTestWaist(const int16_t* p, int n);
int FiveTestLeftHalf(const int16_t* p, int n, int w, int M, int c);
int FiveTestRightHalf(const int16_t* p, int n, int w, int M, int c);
// 5 or 0.
int FiveTestTopBar(const RecognitionPage& page, const ShortRect& rect, int c);
int FourTestRows(const int16_t* p, int n, int w, int M, int c);
int OneTestRows(const int16_t* p, int n, int w, int M, int c, int unit);

// 3, 6, 8, 9 or 0 from the shapes of the two halves; strong set where the rules say.
int ClassifyLoopDigit(const RecognitionPage& page, const ShortRect& rect, int& strong);
// Left class in bits 8-9, right class in bits 0-1 (each 0, 2 or 3), kNoLoopShape when none.
int HalfLoopShape(const RecognitionPage& page, const ShortRect& rect, int a, bool upper);
// 4 or 0.
int FourTestShape(const RecognitionPage& page, const ShortRect& rect, int yB);
