// Matching the staves of another part (another score's, or a clipboard block's) with row 0's part.
#pragma once

#include <cstdint>

#include "score/model/score_store.h"

// map[i] becomes the staff of row 0's part that staff i of the other part (a whole part block)
// matches: equal voice instruments, instrument name and short name (case counts). An unmatched
// staff is copied into the part after the staff the one before it went to (system identifiers at
// or above the place move up one); once the part holds 36 staves it maps to staff 0. The number of
// staves inserted, -1 when row 0 stands above part depth.
int PartMatchStaves(ScoreHeader* header, uint8_t* otherPart, int* map);
