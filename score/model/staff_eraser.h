// The eraser: removes the object under a page point of row 0's staff by its kind, inside an undo
// step of the level the object needs.
#pragma once

#include "score/model/score_store.h"

class CScore;

// A non-negative offset on success, -1 when nothing was removed.
int StaffEraseAtPoint(ScoreHeader* header, ShortPoint page);
// The same, its undo step recorded through `score`: a caller that holds the step's end keeps what
// it tidies after the removal in the step.
int StaffEraseAtPoint(CScore& score, ScoreHeader* header, ShortPoint page);
