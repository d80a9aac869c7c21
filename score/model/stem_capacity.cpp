/*
 * Tells from counts packed in the records whether a column or a stem has room for one more,
 * changing nothing in the stream.
 */
#include "score/model/stem_capacity.h"

#include "score/model/block_cursor.h"
#include "score/model/record_kinds.h"
#include "score/model/staff_stream.h"

namespace {

constexpr size_t kColumnStemCount = 16;
constexpr size_t kStemFlags = 18;

// Null when the kind's table length would pass the end of the records, or when the record is of
// another kind.
uint8_t* RecordOfKind(ScoreHeader* header, int row, int offset, int kind) {
  uint8_t* s = CursorStream(header, row);
  if (!s || offset < 0 || offset + RecordKindTable[kind].length > StreamRecordsEnd(s)) return nullptr;
  uint8_t* rec = StreamRecordAt(s, offset);
  return RecordGetKind(rec) == kind ? rec : nullptr;
}

}  // namespace

int ChordCanTakeStem(ScoreHeader* header, int row, int columnOffset) {
  const uint8_t* column = RecordOfKind(header, row, columnOffset, kKindVrte);
  if (!column) return 0;
  const int stems = column[kColumnStemCount] & 0x0F;
  if (stems < 1 || stems >= kMaxColumnStems) return 0;
  const uint8_t* part = header->rows[row].partBlock;
  if (part && part[part_block::kFlags] == 8 && stems >= (part[part_block::kVoiceLimit] & 0x7F)) return 0;
  return 1;
}

int StemCanTakeNote(ScoreHeader* header, int row, int stemOffset) {
  // The high four bits hold the note count: 0x75 means 7 and leaves room, 0x80 means 8 and is
  // full.
  const uint8_t* stem = RecordOfKind(header, row, stemOffset, kKindStem);
  return stem && (stem[kStemFlags] >> 4) < kMaxStemNotes;
}
