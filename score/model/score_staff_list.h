// Every staff stream of a header with its address, in tree order (parts, pages, systems, staves).
// Walks the blocks by handle; the header's cursor rows are not used or moved.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/memory.h"

struct ScoreHeader;

struct StaffAddress {
  HMEM stream;
  int16_t part, page, system, staff;
};

std::vector<StaffAddress> ScoreListStaves(const ScoreHeader* header);
