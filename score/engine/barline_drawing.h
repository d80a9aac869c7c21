// Barlines: line patterns, repeat dots, ending brackets and measure numbers.
#pragma once

#include <climits>

#include <string>
#include <vector>

#include "platform/ui/draw_context.h"

namespace barline_join {
constexpr int kNoJoinUp = 2, kNoJoinDown = 4;
}

// The line pattern of a barline type (0x81 for unknown types): bit 0 dots left, bit 1 dots right,
// from bit 2 one bit per column of one line thickness, left to right.
int BarlinePattern(int type);
// Columns of a pattern, up to its last filled one.
int BarlineColumnCount(int pattern);

// Join bits of a staff. breakOption: barlines join only inside the staff table's groups;
// groupBits: the staff table entry's first 16-bit value.
int BarlineJoinBits(bool breakOption, int groupBits, int recordLeft, int staffHeight, bool firstStaff, bool lastStaff);

// One barline, everything scaled; x and the record's top and bottom relative to the staff origin.
struct BarlineParams {
  POINT origin{0, 0};
  int staffWidth = 0, staffHeight = 0;
  int lineSpacing = 0, lineThickness = 1, lines = 5;
  bool hiddenStaff = false;
  bool firstStaff = false;
  int joinBits = 0;
  int x = 0;
  int recordTop = 0, recordBottom = 0;
  int type = 0x81;
  int ending = 0, endingCount = 0;
  int measure = 0, measureOffset = 0;
  int numbering = 2;  // 0 none, 1 at the start of each staff, 2 at every barline
  SIZE dot{0, 0};     // size of the repeat dot
  // The highest top of the slurs and ties above the staff that pass over the barline; INT_MAX
  // when none. The measure number stands above it.
  int curveTop = INT_MAX;
};

// What a barline draws, in device coordinates.
struct BarlineShape {
  std::vector<RECT> fills;  // lines, ending hooks and bracket lines
  std::vector<POINT> dots;  // top-left of each repeat dot
  std::string endingText;   // "1. 2." drawn with its left-top at endingAt
  POINT endingAt{0, 0};
  std::string measureText;  // centred on measureAt.x, top at measureAt.y
  POINT measureAt{0, 0};
  int measureBottomLimit = INT_MAX;  // the number is raised until its bottom is at most this
};

BarlineShape LayoutBarline(const BarlineParams& p);

// Draws the shape in one colour; the dots with the music font, the texts with faces 6 and 2 at the
// line spacing. Restores the context's brush, pen and font.
void DrawBarlineShape(DrawContext* dc, const BarlineShape& shape, COLORREF color, int lineSpacing);
