// The drum set: the General MIDI percussion key that each of the 25 vertical positions of a
// percussion staff plays (position 0 lowest, 0 = no key). The settings record DrumSetSettings
// holds it; a fresh profile gets the built-in default.
#pragma once

#include <cstdint>

constexpr int kDrumSetPositions = 25;

// Writes the built-in default drum set into the 25 bytes.
void DrumSetDefault(uint8_t* record);
