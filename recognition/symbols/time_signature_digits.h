// The two numbers of a time signature read digit by digit: the glyph group is split at the middle
// staff line, each number trimmed and classified from row and column profiles, and the pair kept
// only when both numbers are values a time signature carries.
#pragma once

#include <cstdint>

#include "platform/geometry.h"
#include "recognition/page/recognition_page.h"
#include "recognition/page/staff_list.h"

// The allowed numbers, closed by -1.
extern const int16_t kTimeSigUppers[];
extern const int16_t kTimeSigLowers[];
// No half-loop shape.
constexpr int kNoLoopShape = 0xFFFF;

// 1 with both numbers when a valid pair was read, else 0 (the numbers hold what was read).
int RecognizeTimeSigPair(const RecognitionPage& page, const StaffRecord& staff, const ShortRect& rect, int& upper,
                         int& lower, int16_t* buffer);
// The digit code of one number between the staff lines yA and yC, yB the line between them: 1-9
// (never 7), 10 + d for a 1 followed by d, 0 when not read.
int RecognizeTimeSigNumber(const RecognitionPage& page, ShortRect rect, int16_t* buffer, int yA, int yB, int yC);
int ClassifyTimeSigDigit(const RecognitionPage& page, const ShortRect& rect, int16_t* buffer, int yA, int yB, int yC);

// The glyph split at the middle line (lines: the five line heights at the glyph), then trimmed.
void SplitTimeSigGlyph(const StaffRecord& staff, const RecognitionPage& page, const ShortRect& rect,
                       ShortRect& upper, ShortRect& lower, int* lines);
void TrimGlyphRows(const RecognitionPage& page, ShortRect& rect);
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
