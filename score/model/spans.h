// Spanning marks (pairs of a start and an end record), the attachments of a stem (beams and
// tuplets) and the tuplet tool. Rectangles and points are page coordinates; row 0 stands on a staff.
#pragma once

#include <cstdint>

#include "platform/win_types.h"
#include "score/model/score_store.h"

// Pair offsets: the end record's in the high 16 bits, the start record's in the low 16 bits.
int32_t SpanMarkInsert(ScoreHeader* header, const RECT& page, int kind, int value, bool render, bool selection,
                       bool above);
// A rectangle whose left, top and right are -1 names a record offset in its bottom.
int32_t SpanMarkFind(ScoreHeader* header, const RECT& page, int kind);
int32_t SpanMarkFindPair(ScoreHeader* header);
int32_t SpanMarkRemove(ScoreHeader* header, const RECT& page, int kind);
int32_t SpanMarkReplace(ScoreHeader* header, const RECT& page, int kind, int value, bool render);

int StemInsertAttachment(ScoreHeader* header, int row, uint8_t* stream, int stem, int kind, int identifier, int count,
                         int index, int levelSource);
int StemRemoveAttachment(ScoreHeader* header, int row, uint8_t* stream, int stem, int offset, int kind);
void AttachmentSetValues(uint8_t* stream, int offset, int kind, int identifier, int count, int index, int levelSource);
int AttachmentGetIdentifier(const uint8_t* stream, int offset, int kind);
// (stem offset, attachment offset) pairs of a tuplet or beam group from an offset on.
int StreamCollectTupletStems(uint8_t* stream, int offset, int kind, int identifier, int (*pairs)[2], int limit);
int StaffApplyTupletInRect(ScoreHeader* header, const RECT& page, int number, int normal);
int StaffRemoveTupletAtPoint(ScoreHeader* header, POINT page);
