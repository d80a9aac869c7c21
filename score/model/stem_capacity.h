// How many stems a chord column and how many notes a stem may take before an insertion.
#pragma once

struct ScoreHeader;

constexpr int kMaxColumnStems = 4;
constexpr int kMaxStemNotes = 8;

// 1 when a stem may be added to the "vrte" column at the offset of the row's staff: it holds at
// least one stem (an empty column counts as full) and fewer than 4, and fewer than the part's voice
// limit when the part block's first byte is 8.
int ChordCanTakeStem(ScoreHeader* header, int row, int columnOffset);
// 1 when the stem at the offset holds fewer than 8 notes.
int StemCanTakeNote(ScoreHeader* header, int row, int stemOffset);
