// A recognised curve into the score: the notes near its two ends decide whether it ties two notes
// of one staff position or is entered as a slur over its extent.
#pragma once

#include <cstdint>

#include "platform/win_types.h"

struct ScoreHeader;
struct StaffList;
struct CurvePlacement;
class LineOutputEngine;

namespace curve_result {
constexpr int kTie = 19, kSlur = 23, kNothing = -1;
}  // namespace curve_result

// The staff step (128 the bottom line, 136 the top line) of page point (x, y) on stave `stave`;
// the staff height at x goes to `height` when given. 128 without such a stave.
int StaffStepAt(int x, int y, const StaffList& staves, int stave, int* height = nullptr);

// The index 0-4 of the first of the five line heights whose band of +-tolerance meets [y0, y1];
// -1 when none does.
int StaffLineNear(const int32_t* lines, int y0, int y1, int tolerance);

// The notes at the ends of a curve (extent `box`, ends `ends` = start x, start y, end x, end y, page
// pixels) on the staff row `row` stands on: 19 a tie (start and end note offsets, the end -1 when
// the tie runs on past the system), 23 a slur, -1 nothing. `unit` is the page's dpi / 64.
int ClassifyCurveEnds(const RECT& box, const RECT& ends, ScoreHeader* header, const StaffList& staves, int row,
                      int32_t* startNote, int32_t* endNote, int stave, int unit);

// Enters the curve as a tie (the two notes tied, label 16414) or, when slurs are allowed, as a
// slur span laid out by the engine (label 16436); 1 when something was entered.
int ResolveCurve(LineOutputEngine& engine, ScoreHeader* header, int row, const CurvePlacement& curve, int* label);
