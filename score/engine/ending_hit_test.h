// Finding the hook of an alternative-ending bracket at a page point.
#pragma once

#include <cstdint>
#include <span>

#include "score/model/record_fields.h"

// firstStaves: the locked first staff stream of each system of the page, in order. Returns
// (system index << 16) | barline offset of the first hook square holding the point, 0 when none.
int FindEndingAt(std::span<uint8_t* const> firstStaves, int x, int y);
