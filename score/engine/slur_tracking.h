// Slurs of a staff followed while the chord columns under them change, and their curves shaped
// again over the columns.
#pragma once

#include <cstdint>

#include "platform/geometry.h"

// A slur of the staff while its chords are laid out again.
struct SlurEntry {
  int offset = -1;
  int endOffset = -1;
  uint16_t id = 0;
  int side = 1;  // 1 the curve bends below its ends, -1 above
  ShortRect rect{};
  bool unset = true;
  bool changed = false;
};

// The side a slur's curve bends to (1 below, -1 above).
int SlurSide(const uint8_t* slur);

// The slur's curve over a rectangle of chords: its ends at the rectangle's left and right on the
// side it bends to, the inner points bulging away from the chords.
void ShapeSlurOver(uint8_t* slur, const ShortRect& r, int side);
