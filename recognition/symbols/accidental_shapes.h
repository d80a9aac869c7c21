// Sharps, flats and naturals scored from the black-pixel profiles of a candidate rectangle: each
// test checks its gates, adds points for the features of the ideal shape and gives a confidence in
// thousandths when the score passes its threshold.
#pragma once

#include <cstdint>

#include "platform/geometry.h"
#include "recognition/page/recognition_page.h"

// The profile buffer of the tests holds at least this many values; wider or taller candidates
// are refused.
constexpr int kShapeProfileValues = 2048;
constexpr int kShapeProfileMax = kShapeProfileValues / 4;

// Zero values among the first (bottom - top) entries; 0 when top >= bottom.
int CountEmptyRows(const ShortRect& r, const int16_t* profile);
// The first index holding the target; before that, the index of the highest value above
// target - tolerance as soon as a value falls below both it and target - tolerance. The walk stops
// at count (then the highest such value's index, or 0).
int FindFirstPeak(const int16_t* values, int count, int target, int tolerance);
// The same walked from index count - 1 down; the index counts from the start.
int FindLastPeak(const int16_t* values, int count, int target, int tolerance);
// The smallest of values[from .. to - 1]; values[from] when from >= to.
int MinInRange(const int16_t* values, int from, int to);
// 1 when the sequence falls at most once (one rise, one fall), else 0.
int HasSinglePeak(const int16_t* values, int n);

// Confidence of a score: (score - threshold) * 1000 / span when the score passes the threshold.
int ShapeConfidence(int score, int threshold, int span);

// The scores alone (0 when a gate fails), for the tests' diagnostics.
int ScoreSharp(const RecognitionPage& page, const ShortRect& r, int cy, int w, int m, int h, int16_t* buffer);
int ScoreFlat(const RecognitionPage& page, const ShortRect& r, int cy, int h, int16_t* buffer);
int ScoreNatural(const RecognitionPage& page, const ShortRect& r, int cy, int w, int m, int h, int16_t* buffer);

// Each returns the confidence (1 to 1000) and writes the candidate to `out` when the shape passes,
// else 0 with `out` untouched. w is the half width, m the staff fifth, h the staff height.
int TestSharp(const RecognitionPage& page, const ShortRect& r, ShortRect* out, int cy, int w, int m, int h,
              int16_t* buffer);
int TestFlat(const RecognitionPage& page, const ShortRect& r, ShortRect* out, int cy, int h, int16_t* buffer);
int TestNatural(const RecognitionPage& page, const ShortRect& r, ShortRect* out, int cy, int w, int m, int h,
                int16_t* buffer);
