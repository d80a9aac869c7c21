// A score measure by measure as text, for comparing scores: per score part, staff and measure the
// closing barline, the clef, key and time signature that open the measure, and per voice its chords.
#pragma once

#include <string>

#include "score/model/score_store.h"

// Walks the header on cursor row 3 (moved, left above part depth). Lines:
//   part P "name"
//     staff S "name"
//       measure N bar TYPE [clef C] [key K] [time A/B]
//         voice V: CODE[.…][ STEP…|r] …
// A measure closed by the end of its system's staff reads "bar end"; CODE is the duration code,
// a measure rest reads "mN" (its measure count), a chord its note steps after ":", a rest ":r".
std::string MeasureListing(ScoreHeader* header);
