/*
 * Turns a beam record into the sloped line of its outermost beam and brings stems onto such a
 * line. ComputeBeamLine takes the ends stored in the record or derives them from its extent, then
 * scales the result. In the rectangles used here top and bottom are the heights at the left and
 * right ends, so top may be larger than bottom.
 */
#include "score/engine/beam_line.h"

#include <cstdlib>
#include <utility>

#include "score/engine/staff_records.h"

BeamSize BeamSizeFor(int staffHeight, bool grace) {
  return grace ? BeamSize{PercentOfStaff(7, staffHeight), PercentOfStaff(4, staffHeight)}
               : BeamSize{PercentOfStaff(13, staffHeight), PercentOfStaff(8, staffHeight)};
}

int ComputeBeamLine(BeamLineBlock* line) {
  if (!line || !line->beam || !RecordHasTag(line->beam, "beam") || line->beam[record::kLength] <= beam::kRightY ||
      !line->firstStem)
    return -1;
  uint8_t* rec = line->beam;
  auto scale = [&](int v) { return line->scaled ? MulDiv(v, line->scaleNum, line->scaleDen) : v; };
  const int direction = line->firstStem[stem::kFlags] & stem::kDirectionMask;
  const int count = rec[beam::kLevelSlope] & beam::kLevelMask;
  line->direction = direction;
  line->count = count;
  const BeamSize size = BeamSizeFor(scale(line->staffHeight), line->grace);
  line->thickness = size.thickness;
  line->gap = size.gap;

  RECT r = RecordExtent(rec);
  if (HasStoredEnds(rec, beam::kLeftY, beam::kRightY)) {
    r.top = Get16(rec, beam::kLeftY);
    r.bottom = Get16(rec, beam::kRightY);
  } else {
    // Computed in page units so that stored ends never hold scaled values.
    const BeamSize page = BeamSizeFor(line->staffHeight, line->grace);
    // Takes the height of the whole beam stack off the extent: with thickness 13, gap 8 and count
    // 2 the change is 8 - 21 * 2 = -34, two beams and the gap between them.
    if (direction & stem::kRightOfHeads)
      r.bottom = r.bottom + page.gap - (page.thickness + page.gap) * count;
    else
      r.top = r.top + (page.thickness + page.gap) * count - page.gap;
    const int width = r.right - r.left;
    // Differences below 1/1024 of the width become level: at width 2048 a difference of 1 is
    // flattened, 2 is kept.
    if (std::abs(r.bottom - r.top) * 1024 < width) {
      if (direction & stem::kRightOfHeads)
        r.bottom = r.top;
      else
        r.top = r.bottom;
    }
    // The swap must come before storing, because stored ends are read back as left and right
    // without looking at the slope bit.
    if (rec[beam::kLevelSlope] & beam::kSlopeRightHigher) std::swap(r.top, r.bottom);
    if (line->store) StoreEnds(rec, beam::kLeftY, beam::kRightY, r.top, r.bottom);
  }
  line->rect = {scale(r.left), scale(r.top), scale(r.right), scale(r.bottom)};
  return direction;
}

int BeamLineYAt(int x, int x0, int y0, int x1, int y1) {
  if (x == x1 && x0 != x1) return y1;
  // Also keeps a zero run away from the division below.
  if (x0 == x1 || x == x0) return y0;
  return y0 + MulDiv(y1 - y0, x - x0, x1 - x0);
}

int AlignStemsToBeam(std::span<const BeamStem> stems, const RECT& line, int headWidth, int lineThickness) {
  if (stems.empty()) return 0;
  const int x0 = line.left + ((stems.front().stem[stem::kFlags] & stem::kEndAtBottom) ? 0 : lineThickness);
  const int x1 = line.right - ((stems.back().stem[stem::kFlags] & stem::kEndAtBottom) ? lineThickness : 0);
  int moved = 0;
  for (const BeamStem& s : stems) {
    if (!s.stem) continue;
    const uint8_t flags = s.stem[stem::kFlags];
    const int x = Get16(s.stem, record::kExtent) + Get16(s.stem, record::kXOffset) +
                  ((flags & stem::kRightOfHeads) ? headWidth : 0);
    const int y = BeamLineYAt(x, x0, line.top, x1, line.bottom);
    const size_t end = record::kExtent + ((flags & stem::kEndAtBottom) ? 6 : 2);
    // The difference is taken before the stem's end is overwritten, since the column moves by it:
    // an end going from 100 to 112 moves a column value of 90 to 102.
    const int diff = y - Get16(s.stem, end);
    Put16(s.stem, end, y);
    if (s.column) Put16(s.column, end, Get16(s.column, end) + diff);
    ++moved;
  }
  return moved;
}
