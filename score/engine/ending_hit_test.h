// Finding the hook of an alternative-ending bracket at a page point.
#pragma once

#include <cstdint>
#include <span>

namespace barline {
constexpr size_t kMeasure = 20, kType = 22, kEnding = 24, kEndingCount = 25;
constexpr uint8_t kEndingNumberMask = 0x0F;
}  // namespace barline

// firstStaves: the locked first staff stream of each system of the page, in order. Returns
// (system index << 16) | barline offset of the first hook square holding the point, 0 when none.
int FindEndingAt(std::span<uint8_t* const> firstStaves, int x, int y);
