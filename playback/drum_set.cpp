/*
 * Copies a fixed table of 25 key numbers into the caller's record, which must have room for
 * kDrumSetPositions bytes.
 */
#include "playback/drum_set.h"

#include <algorithm>

namespace {

// Position 0 (lowest) to 24.
constexpr uint8_t kDefaultDrumSet[kDrumSetPositions] = {36, 61, 60, 63, 35, 37, 38, 42, 46, 44, 45, 69, 49,
                                                        51, 53, 74, 54, 55, 56, 76, 57, 75, 59, 79, 81};

}  // namespace

void DrumSetDefault(uint8_t* record) { std::copy(std::begin(kDefaultDrumSet), std::end(kDefaultDrumSet), record); }
