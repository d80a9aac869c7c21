// Stacking the accidentals of a chord so that they do not collide.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/win_types.h"

// One note with an accidental. (24 bytes in the 32-bit layout; native here.)
struct AccidentalItem {
  uint8_t* note;  // the "not~" record
  RECT rect;      // the accidental's rectangle
  int32_t noteX;  // x of the note the accidental belongs to
};

class CAccidentalStack {
 public:
  static constexpr int kZigZag = 3;  // stacking order of the document options

  CAccidentalStack(int stackingOrder, bool overlapEqual) : order_(stackingOrder), overlapEqual_(overlapEqual) {}

  void Add(uint8_t* note, const RECT& rect, int noteX) { items_.push_back({note, rect, noteX}); }
  const std::vector<AccidentalItem>& Items() const { return items_; }

  // Moves the accidentals left until none collides with an earlier one, writes each note's
  // accidental distance and gives the union of the rectangles.
  RECT Layout(RECT* out);

 private:
  int order_;
  bool overlapEqual_;
  std::vector<AccidentalItem> items_;
};
