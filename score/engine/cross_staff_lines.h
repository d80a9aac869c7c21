// The slanted lines that join a note drawn on a neighbouring staff to the stems of its voice.
#pragma once

#include <utility>
#include <vector>

#include "platform/win_types.h"

using LineSegment = std::pair<POINT, POINT>;

// direction -1: the note is shown on the staff below and its lines rise to its neighbours; +1: on
// the staff above. note: the note's screen rectangle; previous and next: the neighbouring stems of
// the same voice (null when none); half: half the scaled line spacing. Each line is repeated
// thickness times, shifted by the direction, and drawn only when it leads away from the note.
std::vector<LineSegment> CrossStaffLines(const RECT& note, const RECT* previous, const RECT* next, int direction,
                                         int half, int thickness);
