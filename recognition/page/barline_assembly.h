// Page assembly of barlines: the barline rows of a recognised page become "barl" records of the
// systems of the current score page, typed, aligned across each system and registered for
// playback; the rows are then rewritten to hold exactly the barlines written.
#pragma once

#include "recognition/page/barlines.h"
#include "recognition/page/recognition_page.h"
#include "score/model/score_store.h"

// The first output index of a row after assembly (the header's second value).
inline int FirstOutputIndex(const BarlineEntry* row) { return row[0].top; }

// Barline types of one entry, of a close pair and of a close triple of entries (u the page unit).
int SingleBarlineType(const BarlineEntry& e);
int PairBarlineType(const BarlineEntry& first, const BarlineEntry& second, int unit);
int TripleBarlineType(const BarlineEntry& first, const BarlineEntry& second, const BarlineEntry& third);

// Writes the page's barline records into the systems of row 0's current page (made from the
// page's staff list, system by system); with `endings` the ending numbers of marked entries are
// written; their playback events go into the store's song. Returns 1. Rows 0 and 3 are moved; row 0
// ends on the page, outside any system.
int AssemblePage(RecognitionPage& page, ScoreStore* store, ScoreHeader* header, int endings);

// Aligns the current records of all staves of the row's system; 0 (nothing changed) when one of
// them is not a barline record, else 1. `shift` moves them one pixel further left.
int AlignSystemBarlineRecords(ScoreHeader* header, int row, int shift);

// Final adjustment of the rows of every system of row 0's page: an opening entry at the staff
// start where the first barline stands far right of it, and no entry doubling a start line.
void FinishBarlineRows(RecognitionPage& page, ScoreHeader* header);
