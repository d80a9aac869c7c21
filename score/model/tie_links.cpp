/*
 * Inserts and removes tie records in staff streams and keeps the tie markers of the notes before
 * them in step. A removal within one staff reports which halves it found, and ScoreRelinkNoteTies
 * uses that answer to decide whether the other half must be sought in the next or the previous
 * system. Row 0 does the searching, so its position is saved first and entered again afterwards.
 */
#include "score/model/tie_links.h"

#include "score/model/block_cursor.h"
#include "score/model/chord_group.h"
#include "score/model/model_services.h"
#include "score/model/playback_tables.h"
#include "score/model/record_fields.h"
#include "score/model/record_kinds.h"
#include "score/model/staff_stream.h"

namespace {

// The staff identifier of the row's current staff, -1 when unknown.
int CurrentStaffId(ScoreHeader* header, int row) {
  uint8_t* table = CursorGetActiveStaffTable(header, row);
  const int index = CursorGetStaffIndex(header, row);
  if (!table || index < 0 || index >= staff_table::Count(table) || index >= kMaxStaves) return -1;
  return staff_table::Entry(table, index)[staff_table::kId];
}

// Row 0 into the next (previous) system, the first (last) of the next (previous) page at a page's
// end, and there into the staff with the identifier.
bool EnterNeighbourStaff(ScoreHeader* header, bool next, int staffId) {
  const int system = CursorGetSystemIndex(header, 0);
  bool ok;
  if (next) {
    ok = system + 1 < CursorGetSystemCount(header, 0)
             ? CursorEnterSystem(header, 0, system + 1)
             : CursorEnterPage(header, 0, kNextIndex) && CursorEnterSystem(header, 0, 0);
  } else if (system > 0) {
    ok = CursorEnterSystem(header, 0, system - 1);
  } else {
    // The count is tested after the page is entered, since a page without systems would give the
    // index -1.
    ok = CursorEnterPage(header, 0, -1) && CursorGetSystemCount(header, 0) > 0 &&
         CursorEnterSystem(header, 0, CursorGetSystemCount(header, 0) - 1);
  }
  if (!ok) return false;
  const int index = CursorFindStaffById(header, 0, staffId);
  return index >= 0 && CursorEnterStaff(header, 0, index);
}

}  // namespace

int StaffAddTieAfterNote(ScoreHeader* header, int row, int noteOffset, int mask) {
  uint8_t* s = CursorStream(header, row);
  if (!s || noteOffset < 0 || noteOffset >= StreamSendOffset(s)) return -1;
  const int length = NoteGroupLength(StreamRecordAt(s, noteOffset), StreamSendOffset(s) - noteOffset);
  if (length < 1) return -1;
  const int at = noteOffset + length;
  if (CursorSeekRecord(header, row, at) < 0) return -1;
  uint8_t* rec = CursorInsertRecord(header, row, tie::kSize, (mask & 0xFF) >= 16 ? kKindTieb : kKindTieEnd);
  if (!rec) return -1;
  // Walks over the stream advance by this length byte, and StaffRemoveTiePair stops at a record
  // whose length is 0.
  rec[record::kLength] = tie::kSize;
  NoticeRecordChanged(header, row, at);
  return at;
}

int StaffRemoveTiePair(ScoreHeader* header, int row, int identifier) {
  uint8_t* s = header ? CursorStream(header, row) : nullptr;
  if (!s) return 0;
  int removed = 0, lastNote = -1, at = 0;
  while (removed != 3 && at < StreamSendOffset(s)) {
    uint8_t* rec = StreamRecordAt(s, at);
    const int kind = RecordGetKind(rec);
    if (kind == kKindSend || rec[record::kLength] == 0) break;
    if (kind == kKindNote) lastNote = at;
    const bool start = kind == kKindTieb, end = kind == kKindTieEnd;
    if ((start || end) && GetU16(rec, tie::kId) == identifier) {
      if (CursorSeekRecord(header, row, at) < 0 || !StreamRemoveBytes(header, row, rec[record::kLength])) break;
      // The removal may move the stream, so the pointer is taken anew before the note is touched.
      s = CursorStream(header, row);
      if (lastNote >= 0) {
        uint8_t* note = StreamRecordAt(s, lastNote);
        // The marker holds the start in its upper four bits and the end in its lower four. A
        // marker 0x35 becomes 0x05 when the start goes and 0x30 when the end goes.
        note[note::kTie] = static_cast<uint8_t>(note[note::kTie] & (start ? 0x0F : 0xF0));
        NoticeRecordChanged(header, row, lastNote);
      }
      removed |= start ? 1 : 2;
      continue;  // the next record now stands at the same offset
    }
    at += rec[record::kLength];
  }
  return removed;
}

int ScoreRelinkNoteTies(ScoreHeader* header, int identifier) {
  if (!header || CursorGetDepth(header, 0) < kDepthStaff) return 0;
  const int part = CursorGetPartIndex(header, 0), page = CursorGetPageIndex(header, 0);
  const int system = CursorGetSystemIndex(header, 0), staff = CursorGetStaffIndex(header, 0);
  const int chord = CursorGetChordOffset(header, 0), stemOffset = CursorGetStemOffset(header, 0);
  int noteOffset = CursorGetNoteOffset(header, 0);
  const int staffId = CurrentStaffId(header, 0);
  const int removed = StaffRemoveTiePair(header, 0, identifier);
  bool ok = true;
  // A start alone (1) means the end is sought in the next system, and an end alone (2) sends the
  // search to the previous one. With 0 or 3 there is no other half to look for. A failed search
  // still lets row 0 return to its place before 0 is reported.
  if (removed == 1 || removed == 2)
    ok = EnterNeighbourStaff(header, removed == 1, staffId) && StaffRemoveTiePair(header, 0, identifier) != 0;
  if (!CursorEnterPart(header, 0, part) || !CursorEnterPage(header, 0, page) || !CursorEnterSystem(header, 0, system) ||
      !CursorEnterStaff(header, 0, staff))
    return 0;
  if (chord >= 0) {
    uint8_t* s = CursorStream(header, 0);
    // If no note stands at the saved offset any more, a tie record removed before it has pulled it
    // forward by one record: with 42-byte ties, a note at 300 is now at 258.
    if (noteOffset >= 0 && (noteOffset >= StreamSendOffset(s) || RecordGetKind(StreamRecordAt(s, noteOffset)) != kKindNote))
      noteOffset -= tie::kSize;
    if (CursorSetChordPosition(header, 0, chord, stemOffset, noteOffset) < 0) return 0;
  }
  return ok ? 1 : 0;
}
