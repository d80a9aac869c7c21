/*
 * Reads and edits a staff's record stream by offset for the chord operations. KindAt and RecordAt
 * check an offset before a record is handed out, and the walks over stems and notes are built on
 * them. InsertAt and RemoveAt first move the row's slot to the offset, because the cursor
 * functions they call work at the slot's current record. Positions are passed as offsets, since
 * pointers may not outlast a change of the stream's length.
 */
#include "score/model/chord_edit_support.h"

#include "score/model/chord_group.h"

namespace chord_edit {

int KindAt(ScoreHeader* header, int row, int offset) {
  const uint8_t* s = CursorStream(header, row);
  // At least six bytes must remain before the kind is read.
  if (!s || offset < 0 || offset + 6 > StreamRecordsEnd(s)) return -1;
  return RecordGetKind(StreamRecordAt(const_cast<uint8_t*>(s), offset));
}

uint8_t* RecordAt(ScoreHeader* header, int row, int offset, int kind) {
  const int k = KindAt(header, row, offset);
  if (k < 0 || (kind >= 0 && k != kind)) return nullptr;
  uint8_t* s = CursorStream(header, row);
  // The kind is known to be non-negative here, so it can index the table; the kind's full table
  // length must fit before the end of the records.
  if (offset + RecordKindTable[k].length > StreamRecordsEnd(s)) return nullptr;
  return StreamRecordAt(s, offset);
}

bool IsColumnKind(int kind) { return kind == kKindVrte || kind == kKindGrcn; }

int StaffHeight(ScoreHeader* header, int row) {
  const uint8_t* s = CursorStream(header, row);
  if (!s) return 0;
  return StreamRect(s)->bottom - StreamRect(s)->top;
}

ShortPoint ToStaff(ScoreHeader* header, int row, ShortPoint page) {
  const uint8_t* s = CursorStream(header, row);
  if (!s) return page;
  // With the staff's corner at (100, 300), page point (130, 340) becomes (30, 40).
  return ShortPoint{static_cast<int16_t>(page.x - StreamRect(s)->left), static_cast<int16_t>(page.y - StreamRect(s)->top)};
}

bool WithinSystem(ScoreHeader* header, ShortPoint page) {
  const ShortRect* r = CursorGetSystemRect(header, 0);
  return r && r->left <= page.x && page.x < r->right;
}

uint8_t* InsertAt(ScoreHeader* header, int row, int offset, int kind) {
  StaffSlot* slot = CursorSlot(header, row);
  uint8_t* s = CursorStream(header, row);
  if (!slot || offset < 0 || offset > StreamRecordsEnd(s)) return nullptr;
  slot->current = static_cast<int16_t>(offset);
  slot->record = StreamRecordAt(s, offset);
  return CursorInsertRecord(header, row, RecordKindTable[kind].length, kind);
}

bool RemoveAt(ScoreHeader* header, int row, int offset, int n) {
  StaffSlot* slot = CursorSlot(header, row);
  uint8_t* s = CursorStream(header, row);
  if (!slot || n <= 0 || offset < 0 || offset + n > StreamRecordsEnd(s)) return false;
  slot->current = static_cast<int16_t>(offset);
  slot->record = StreamRecordAt(s, offset);
  return StreamRemoveBytes(header, row, n) != nullptr;
}

std::vector<int> ColumnStems(ScoreHeader* header, int row, int column) {
  std::vector<int> stems;
  uint8_t* rec = RecordAt(header, row, column);
  if (!rec || !IsColumnKind(RecordGetKind(rec))) return stems;
  uint8_t* s = CursorStream(header, row);
  int at = column + rec[record::kLength];
  while (KindAt(header, row, at) == kKindArpg) at += StreamRecordAt(s, at)[record::kLength];
  // Stems are taken by adjacency, each group length leading to the next, not by the column's
  // count. A length of 0 or less ends the walk, and eight stems are the most returned.
  while (KindAt(header, row, at) == kKindStem && stems.size() < 8) {
    stems.push_back(at);
    const int length = StemGroupLength(StreamRecordAt(s, at), StreamRecordsEnd(s) - at);
    if (length <= 0) break;
    at += length;
  }
  return stems;
}

std::vector<int> StemNotes(ScoreHeader* header, int row, int stem) {
  std::vector<int> notes;
  uint8_t* rec = RecordAt(header, row, stem, kKindStem);
  if (!rec || StemNoteCount(rec) == 0) return notes;
  uint8_t* s = CursorStream(header, row);
  const int end = stem + StemGroupLength(rec, StreamRecordsEnd(s) - stem);
  int at = stem + rec[record::kLength];
  // Records between the stem and its first note, such as a beam, are stepped over. A damaged
  // length ends with an empty list instead of a loop that might not advance.
  while (at < end && KindAt(header, row, at) != kKindNote) {
    const int length = StreamRecordAt(s, at)[record::kLength];
    if (length < RecordMinLength(StreamRecordAt(s, at))) return notes;
    at += length;
  }
  while (at < end && KindAt(header, row, at) == kKindNote && notes.size() < 16) {
    notes.push_back(at);
    const int length = NoteGroupLength(StreamRecordAt(s, at), StreamRecordsEnd(s) - at);
    if (length <= 0) break;
    at += length;
  }
  return notes;
}

int OwningColumn(ScoreHeader* header, int row, int offset) {
  uint8_t* s = CursorStream(header, row);
  if (!s || offset < 0) return -1;
  int found = -1, at = 0;
  // A column at the offset itself counts, in contrast to CRecordCursor::FindOwningChord.
  for (uint8_t* rec = StreamRecordAt(s, 0); rec && at <= offset; rec = StreamStepRecord(s, &at)) {
    if (IsColumnKind(RecordGetKind(rec))) found = at;
    if (at >= StreamSendOffset(s)) break;
  }
  return found;
}

// A stem of 0 means no stem is chosen yet. The record pointer is taken anew here, so calling this
// after an insertion or removal also refreshes the slot.
void SetSlotStem(ScoreHeader* header, int row, int column, int stem) {
  StaffSlot* slot = CursorSlot(header, row);
  if (!slot) return;
  slot->chord = static_cast<int16_t>(column);
  slot->stem = static_cast<int16_t>(stem);
  slot->note = 0;
  slot->previousRecord = static_cast<int16_t>(stem);
  slot->current = static_cast<int16_t>(stem);
  slot->record = StreamRecordAt(CursorStream(header, row), stem);
}

int AfterGroup(ScoreHeader* header, int row, int offset) {
  uint8_t* rec = RecordAt(header, row, offset);
  if (!rec) return -1;
  const int available = StreamRecordsEnd(CursorStream(header, row)) - offset;
  switch (RecordGetKind(rec)) {
    case kKindNote: return offset + NoteGroupLength(rec, available);
    case kKindStem: return offset + StemGroupLength(rec, available);
    case kKindVrte:
    case kKindGrcn: return offset + ChordGroupLength(rec, available);
    default: return offset + rec[record::kLength];
  }
}

int NextRecord(ScoreHeader* header, int row, int offset) {
  const uint8_t* rec = RecordAt(header, row, offset);
  if (!rec || rec[record::kLength] < RecordMinLength(rec)) return 0x7FFF;
  return offset + rec[record::kLength];
}

void LowerVoiceCounter(uint8_t* s, int voiceByte) {
  // Voice byte 0x42 is voice 2, whose 16-bit counter lies 4 bytes into the table. The test against
  // 0 keeps the counter from wrapping to 65535.
  const int voice = voiceByte & ~0x40;
  if (!s || voice >= 4) return;
  const size_t at = stream::kStemCounts + 2 * static_cast<size_t>(voice);
  if (GetU16(s, at) > 0) Put16(s, at, GetU16(s, at) - 1);
}

}  // namespace chord_edit
