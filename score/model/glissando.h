// Stem operations through a stem's record offset in a row's staff: direction flips and glissandi.
// A glissando lives only in byte 28 of its two stems (128 on the first, 192 on the second); the
// partner is found again by the same-voice search each time. Searches run on row 3, which is put
// back afterwards, so the caller's rows keep their positions.
#pragma once

#include <cstdint>

#include "score/model/record_fields.h"

class CScore;
struct ScoreHeader;

// Partner results: same system, next (previous) system of the page, another page, none.
enum GlissandoReach : int { kReachSystem = 256, kReachPage = 128, kReachNextPage = 64, kReachNone = 0 };

// Flips a stem with a direction and the head side of its notes; 0 for a stem without direction.
int StemFlip(ScoreHeader* header, int row, int stemOffset, bool flipHandFlag);
// 1 when the stem has exactly one note and its column is a chord column (not a grace column).
int StemIsSingleNote(ScoreHeader* header, int row, int stemOffset);

// The nearest stem of the same voice after (before) the stem, as a reach; its place in `found`.
struct StemPlace {
  int part = -1, page = -1, system = -1, staff = -1, offset = -1;
};
int StemFindNextSameVoice(CScore* score, int row, int stemOffset, StemPlace* found);
int StemFindPreviousSameVoice(CScore* score, int row, int stemOffset, StemPlace* found);

// Links the stem to the next single note of its voice inside one undo step; the reach, or 0.
int StemAddGlissando(CScore* score, int row, int stemOffset);
// Removes the stem's glissando inside its own undo step; the partner's reach, 0 without one.
int StemRemoveGlissando(CScore* score, int row, int stemOffset);
int StemFindGlissandoPartner(CScore* score, int row, int stemOffset);
// Clears marks whose partner does not carry the matching mark.
void StemCheckGlissando(CScore* score, int row, int stemOffset);
// Removes the stem's glissando (and the partner's mark that points back) without an undo step of
// its own, for edits that record their own step; the partner's reach, 0 without one.
int StemClearGlissando(CScore* score, int row, int stemOffset);
