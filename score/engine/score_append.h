// A new part built from chosen staves of one part of another open score: its pages, systems and
// streams copied whole, the staff tables cut down to the chosen staves and renumbered.
#pragma once

#include <cstdint>

#include "score/model/score_store.h"

// Appends the part at the source's row 0 to the destination (after its last part; with newScore
// the destination first takes the source's score-wide tables, texts, page format, tempo values and
// channel data). staffFlags[j] non-zero takes source staff j (flagCount must cover the part);
// voiceRemoval[line][v] non-zero removes voice v's stems of that staff line (may be null);
// staffMap[e] becomes the source staff of new staff e (-1 unused). 1 on success, 0 when no flag is
// set, -1 when the source row is above part depth or an insertion failed.
int ScoreAppendScore(ScoreStore* store, ScoreHeader* destination, ScoreHeader* source, const uint32_t* staffFlags,
                     int flagCount, const uint32_t (*voiceRemoval)[4], int16_t* staffMap, bool newScore);

// Gives each staff of the destination row's system that received no music an opening clef and key
// signature: those of the source staff line the staff stands for (its position while every line
// is still present).
void ScoreAppendInitialSigns(ScoreHeader* destination, int row, ScoreHeader* source, int sourceRow);
