// Flags on the free end of a stem: the curve tracer and the band counter, with their profile helpers.
#pragma once

#include <cstdint>
#include <span>

#include "platform/win_types.h"
#include "recognition/page/recognition_page.h"
#include "recognition/symbols/localizer_base.h"

constexpr int kMaxFlags = 6;

// Both look right of `stem` (left, top, right, bottom; right exclusive); hangsDown is 1 when the
// flags hang downward from the stem's top end, 0 when they rise from its bottom end. They return
// the number of flags and their union in `flags` (empty when none).
int CountFlagsByCurves(const RecognitionPage& page, const RECT& stem, int hangsDown, RECT& flags,
                       const CLocalizerBase& params);
int CountFlagsByBands(const RecognitionPage& page, const RECT& stem, int hangsDown, RECT& flags,
                      const CLocalizerBase& params);

// Per row first .. last: the ink from x to the end of the first run at or after x (0 without one).
void RowExtents(const RecognitionPage& page, int x, int firstRow, int lastRow, int16_t* values);
void CleanProfile(int16_t* values, int count, int limit, bool removeOutliers);
// Index of the next peak after the rise that follows `start`, or -1; `end` (in: the profile's end)
// becomes the end of the peak's region.
int NextProfilePeak(const int16_t* values, int start, int& end);
bool IsFlagPeak(int index, int count, const int16_t* values, int direction);
