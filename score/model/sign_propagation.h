// The clefs, key signatures and time signatures that open each system of a part, read from one
// system and carried through the following ones. Row 0 stands on the part (or the system) worked on.
#pragma once

#include "score/model/score_store.h"

// Opening clef values of row 0's system by staff definition index (1 where a staff has none);
// the number of staves that had one.
int SystemCollectOpeningClefs(ScoreHeader* header, int flag, int values[36]);
// Opening keys by staff definition index (0 where none); x of staff 0's key; the number found.
int SystemCollectOpeningKeys(ScoreHeader* header, int* x, int types[36], int counts[36], int widths[36]);
// Staff 0's opening time signature; 0 when it has none.
int SystemCollectOpeningTime(ScoreHeader* header, int* x, int* numerator, int* denominator);

// One system: opening clefs take the values; further clefs are remembered for the next system
// (flag set) or removed (flag clear).
int SystemPropagateClefs(ScoreHeader* header, int flag, int values[36]);
// One system, column by column: the remembered keys go in where the opening has none; a later
// column that differs from them is made again in every staff, from each staff's own key (flag
// set) or from staff 0's (flag clear), and becomes the remembered key.
int SystemPropagateKeySignatures(ScoreHeader* header, int flag, int types[36], int counts[36], int widths[36]);
// One system: opening time signatures replaced by the carried one (0 numerator and denominator:
// none), staff 0's later ones made the same in every staff; the one that ends the system is
// carried on.
int SystemPropagateTimeSignatures(ScoreHeader* header, int* numerator, int* denominator);

// From the part's first system (clefs: from row 0's system unless the flag is set).
int PartPropagateClefs(ScoreHeader* header, int flag);
int PartPropagateKeySignatures(ScoreHeader* header, int flag);
int PartPropagateTimeSignatures(ScoreHeader* header, int flag);
