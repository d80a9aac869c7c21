// Entry points that other subsystems call with a score header instead of an engine; a null header
// does nothing.
#pragma once

#include <cstdint>

struct ScoreHeader;

// Links the lyric syllables of the row's chord columns again.
void ScoreUpdateLyricConnections(ScoreHeader* header, int row);
// The lyric text of the "vrte" column at an offset of the row's staff (rows 0-3), else nullptr.
const char* ScoreGetLyricText(ScoreHeader* header, int row, int offset);
// The plain characters of that lyric (no line or style marks) in a new malloc block, also stored
// through `out`; nullptr when there is no lyric or nothing is left. The caller frees the block.
char* ScoreCopyLyricText(ScoreHeader* header, int row, int offset, char** out);
// The note head under a page point (x and y as two 16-bit values) of the row's staff, with row 0's
// slot on it: its offset in the low 16 bits, 0xFFFF there on a miss.
int32_t ScoreFindNoteAtPoint(ScoreHeader* header, int row, const int16_t* point);
