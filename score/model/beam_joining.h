// Beams of a staff: numbering a beam group's continuation records and joining a newly inserted
// beamed stem to the beam of a neighbouring stem. Offsets are record offsets of the row's staff.
#pragma once

#include "score/model/score_store.h"

// Counts and indexes of the group's "bea~" records, beam-break nibbles at barlines and the beam's
// horizontal extent; 1, or 0 when the offset holds no "beam".
int StaffRenumberBeam(ScoreHeader* header, int row, int beamOffset);
// The stem of the column at `column` that a new beamed stem joins: not of an excluded voice,
// beamed, of the same direction and nearest in height. 1 with its offset in `out`, else 0.
int FindBeamPartnerStem(ScoreHeader* header, int row, int column, int newStem, const int* excludedVoices, int count,
                        int* out);
// Joins the new stem at `stem`, whose "beam" record stands at `beam`, to the beam of a following
// column (or, backward, whose "bea~" stands at `beam`, to that of a preceding one); with the stop
// flag the search ends at the first barline. The offset of the beam's start record, or -1.
int StaffJoinBeamForward(ScoreHeader* header, int row, int beam, int stem, bool stopAtBarline);
int StaffJoinBeamBackward(ScoreHeader* header, int row, int beam, int stem, bool stopAtBarline);
