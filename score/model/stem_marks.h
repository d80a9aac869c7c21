// Articulations of a stem and attributes of a note, found under a page point of row 0's staff.
#pragma once

#include "score/model/score_store.h"

enum ArticulationKind : int {
  kTenuto = 1, kStaccato, kAccent, kSoftAccent, kMordent, kInvertedMordent, kTremolo, kDotMark, kFermata, kTurn,
  kDownBow, kUpBow
};
// Note attributes: the accidental byte and the tie marker byte.
enum NoteAttribute : int { kNoteAccidental = 1, kNoteTieMarker = 2 };

// 1 on success, -1 on failure. A mark goes below when the point lies below the middle of the
// stem's extent, else above; measure rest stems take none.
int StaffAddArticulationAtPoint(ScoreHeader* header, ShortPoint page, int kind, int value);
// As add, after clearing every other mark of the stem.
int StaffSetArticulationAtPoint(ScoreHeader* header, ShortPoint page, int kind, int value);
int StaffRemoveArticulationAtPoint(ScoreHeader* header, ShortPoint page, int kind, int value);

int StaffSetNoteAttributeAtPoint(ScoreHeader* header, ShortPoint page, int attribute, int value);
int StaffClearNoteAttributeAtPoint(ScoreHeader* header, ShortPoint page, int attribute);
