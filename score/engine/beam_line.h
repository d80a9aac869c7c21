// The line of a beam's outermost beam, its thickness and gap, and stems brought onto it.
#pragma once

#include <cstdint>
#include <span>

#include "platform/win_types.h"
#include "score/model/record_fields.h"

namespace beam {
constexpr size_t kIdentifier = kId, kCounts = kLevelSlope;
constexpr uint8_t kCountMask = kLevelMask, kSlopeReversed = kSlopeRightHigher;
}  // namespace beam

namespace stem {
constexpr size_t kBeamCounts = kBeamLines, kGroupMark = kBeamBreaks;
constexpr uint8_t kEndAtBottom = 0x04;   // the beam-side end is the bottom of the extent
constexpr uint8_t kRightOfHeads = 0x08;  // the stem stands right of its note heads
}  // namespace stem

// (x x h + 50) / 100 of a staff height h.
inline int PercentOfStaff(int percent, int staffHeight) { return (percent * staffHeight + 50) / 100; }

struct BeamSize {
  int thickness;
  int gap;
};
// 13 % and 8 % of the staff height; 7 % and 4 % for grace beams.
BeamSize BeamSizeFor(int staffHeight, bool grace);

// The parameters and results of one beam line computation. The caller finds the beam's first
// stem and chord column; the record offsets of the full form are resolved to records here.
struct BeamLineBlock {
  uint8_t* beam = nullptr;             // the "beam" record
  const uint8_t* firstStem = nullptr;  // null when not found
  bool grace = false;                  // the beam belongs to a grace column
  int staffHeight = 0;                 // page units
  int scaleNum = 1, scaleDen = 1;      // scaled units: value x num / den
  bool scaled = false;
  bool store = false;                  // write computed ends into the record
  // Results.
  RECT rect{};     // left and right the extent; top the line's y at the left end, bottom at the right
  int direction = -1;
  int thickness = 0;
  int gap = 0;
  int count = 0;
};

// The first stem's direction bits, or -1 when the record is no beam or its first stem is missing.
int ComputeBeamLine(BeamLineBlock* line);

// The line's y at x: linear between (x0, y0) and (x1, y1).
int BeamLineYAt(int x, int x0, int y0, int x1, int y1);

struct BeamStem {
  uint8_t* stem;    // the "stem" record
  uint8_t* column;  // its chord column record
};
// Moves each stem's beam-side end onto the line (left, top)-(right, bottom) and its chord column's
// matching extent value by the same amount. headWidth: the note-head width; lineThickness: the
// unscaled staff line thickness. Returns the number of stems moved.
int AlignStemsToBeam(std::span<const BeamStem> stems, const RECT& line, int headWidth, int lineThickness);
