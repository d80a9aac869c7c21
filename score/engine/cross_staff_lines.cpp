/*
 * Runs each line from half a space beyond the note to half a space short of the neighbouring stem,
 * building thickness from copies one unit apart.
 */
#include "score/engine/cross_staff_lines.h"

std::vector<LineSegment> CrossStaffLines(const RECT& note, const RECT* previous, const RECT* next, int direction,
                                         int half, int thickness) {
  std::vector<LineSegment> lines;
  const int d = direction < 0 ? -1 : 1;
  const int y0 = d < 0 ? note.top - half : note.bottom + half;
  auto add = [&](POINT from, POINT to) {
    // For direction -1, note top 100 and half 4 give y0 96; a stem bottom of 60 ends at 64 and is
    // drawn, one of 95 ends at 99 and is not.
    if ((to.y - y0) * d <= 0) return;
    for (int k = 0; k < thickness; ++k) lines.push_back({{from.x, from.y + k * d}, {to.x, to.y + k * d}});
  };
  if (previous)
    add({note.left - half, y0}, {previous->right + half, d < 0 ? previous->bottom + half : previous->top - half});
  if (next) add({note.right + half, y0}, {next->left - half, d < 0 ? next->bottom + half : next->top - half});
  return lines;
}
