// The eraser: removes the object under a page point of row 0's staff by its kind, inside an undo
// step of the level the object needs.
#pragma once

#include "score/model/score_store.h"

// A non-negative offset on success, -1 when nothing was removed.
int StaffEraseAtPoint(ScoreHeader* header, ShortPoint page);
