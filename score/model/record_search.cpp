/*
 * Finds, steps over and inserts records of a staff stream. The Staff and Cursor functions move the
 * row's own cursor: a hit leaves the row standing on the record returned, and a failed point
 * search rewinds it to the staff's start. The Stream functions work on the raw stream with an
 * offset held by the caller and leave the cursor alone. Records can only be stepped forwards, so
 * stepping back is done by walking again from the first record.
 */
#include "score/model/record_search.h"

#include <algorithm>
#include <cstring>

#include "score/model/block_cursor.h"
#include "score/model/model_services.h"
#include "score/model/record_fields.h"
#include "score/model/staff_stream.h"

namespace {

bool IsTimeAnchor(int kind) { return kind == kKindArpg || kind == kKindBarl || kind == kKindSbeg || kind == kKindSend; }
bool IsMeasureStart(int kind) { return kind == kKindBarl || kind == kKindSbeg || kind == kKindSend; }

// Walks from the first record (by item or by record) to the one before `target`; the slot ends on
// it. nullptr when none stands before the target.
uint8_t* WalkToBefore(ScoreHeader* header, int row, int target, bool byItem) {
  uint8_t* rec = CursorRewindStaff(header, row);
  // The first pass only learns the offset of the last record before the target, since by then the
  // cursor has already gone past it. The second pass stops on that offset, so the slot is left as
  // a forward walk leaves it. With records at 0, 18 and 50 and target 50, previous ends as 18.
  int previous = -1;
  while (rec) {
    const int at = CursorGetRecordOffset(header, row);
    if (at >= target) break;
    previous = at;
    rec = byItem ? CursorNextItem(header, row) : CursorNextRecord(header, row);
  }
  if (previous < 0) {
    CursorRewindStaff(header, row);
    return nullptr;
  }
  CursorRewindStaff(header, row);
  for (uint8_t* r = CursorGetCurrentRecord(header, row); r;
       r = byItem ? CursorNextItem(header, row) : CursorNextRecord(header, row))
    if (CursorGetRecordOffset(header, row) == previous) return r;
  return nullptr;
}

}  // namespace

uint8_t* StaffFindRecordAtPoint(ScoreHeader* header, int row, ShortPoint point) {
  for (uint8_t* rec = CursorRewindStaff(header, row); rec; rec = CursorNextRecord(header, row))
    if (!RecordIsContinuation(rec) && !RecordIsSpanEnd(rec) && ShortRectContainsPoint(record::Extent(rec), point))
      return rec;
  CursorRewindStaff(header, row);
  return nullptr;
}

// Steps by item, and unlike StaffFindRecordAtPoint lets span ends through; only continuations
// ending in '~' are passed over. The first match in stream order wins where extents overlap.
uint8_t* StaffFindItemAtPoint(ScoreHeader* header, int row, ShortPoint point, int kind) {
  for (uint8_t* rec = CursorRewindStaff(header, row); rec; rec = CursorNextItem(header, row)) {
    if (RecordIsContinuation(rec) || !ShortRectContainsPoint(record::Extent(rec), point)) continue;
    if (kind >= kRecordKindCount || RecordGetKind(rec) == kind) return rec;
  }
  CursorRewindStaff(header, row);
  return nullptr;
}

uint8_t* StaffFindRecordOfKindAt(ScoreHeader* header, int kind, ShortPoint page) {
  uint8_t* s = CursorStream(header, 0);
  if (!s) return nullptr;
  const ShortRect* staff = StreamRect(s);
  // Extents are relative to the staff, so its corner is taken off: page x 500 on a staff whose
  // left is 120 becomes 380.
  const ShortPoint p{static_cast<int16_t>(page.x - staff->left), static_cast<int16_t>(page.y - staff->top)};
  uint8_t* rec = StaffFindItemAtPoint(header, 0, p, kind);
  // The kind is compared again because a kind of 48 or more makes the search accept any item; no
  // record has such a kind, so the result is then nullptr.
  return RecordGetKind(rec) == kind ? rec : nullptr;
}

// Passes over marks left of x, but stops at the first structural item wherever it stands, so the
// walk never runs past a chord column or barline. A record with an unknown tag has kind -1 and
// stops it too.
uint8_t* CursorNextItemBeforeX(ScoreHeader* header, int row, int x) {
  uint8_t* rec = CursorNextItem(header, row);
  while (rec && RecordGetKind(rec) >= kStructuralKinds &&
         StreamGetRecordX(header, row, CursorGetRecordOffset(header, row)) < x)
    rec = CursorNextItem(header, row);
  return rec;
}

uint8_t* CursorPreviousItem(ScoreHeader* header, int row) {
  const StaffSlot* slot = CursorSlot(header, row);
  // Offset 0 is the first record, which has nothing before it; the row is then left where it
  // stands.
  if (!slot || slot->current <= 0) return nullptr;
  return WalkToBefore(header, row, slot->current, true);
}

uint8_t* CursorPreviousRecord(ScoreHeader* header, int row) {
  const StaffSlot* slot = CursorSlot(header, row);
  if (!slot || slot->current <= 0) return nullptr;
  return WalkToBefore(header, row, slot->current, false);
}

uint8_t* CursorPreviousStructuralItem(ScoreHeader* header, int row) {
  uint8_t* rec = CursorPreviousItem(header, row);
  while (rec && RecordGetKind(rec) >= kStructuralKinds) rec = CursorPreviousItem(header, row);
  return rec;
}

// The row must already stand in a staff. The seek to x comes first because the gap is opened at
// the place where it leaves the row.
uint8_t* CursorInsertRecordAtX(ScoreHeader* header, int row, int x, int length, int kind) {
  if (kind < 0 || kind >= kRecordKindCount || CursorGetDepth(header, row) < kDepthStaff) return nullptr;
  if (!CursorSeekX(header, row, x)) return nullptr;
  uint8_t* rec = StreamOpenGap(header, row, length);
  if (!rec) return nullptr;
  RecordInitHeader(rec, kind);
  // Continuations keep only tag and length here; the caller fills the rest. The same holds for a
  // gap too short for the common header, where writing an extent would run into the next record.
  if (RecordIsContinuation(rec) || length < static_cast<int>(record::kHeaderSize)) return rec;
  const int w = ScoreRecognitionUnit(header);
  // The staff height is that of the stream's opening record (the staff kind's height).
  const ShortRect* first = record::Extent(StreamRecordAt(CursorStream(header, row), 0));
  const int height = first->bottom - first->top;
  // The extent reaches one recognition unit to each side of x and the x offset is that unit, so
  // RecordGetX gives x back: x 200 with unit 8 stores left 192 and offset 8.
  record::Extent(rec)->Assign(x - w, 0, x + w, height);
  Put16(rec, record::kXOffset, w & 0xFF);
  return rec;
}

uint8_t* StaffLineFindRecordOfKind(ScoreHeader* header, int row, int part, int staff, StaffLinePosition* pos,
                                   int kind, bool stay, bool byIndex) {
  if (!pos) return nullptr;
  // The walk writes into pos as it goes, so the start is kept and put back when nothing is found;
  // on a hit pos holds the record's place.
  const StaffLinePosition saved = *pos;
  // The record at the starting position counts as a hit itself. To go on to a later one, the
  // caller must first move pos past it; with stay, this is the only record tested.
  uint8_t* rec = CursorSeekStaff(header, row, pos->part, pos->page, pos->system, pos->staff, pos->offset, false);
  if (rec && RecordGetKind(rec) == kind) return rec;
  if (rec && !stay) {
    for (;;) {
      // By index the line's staff may stand at another index in the next system: go on from where
      // the walk stands, or the next call seeks back to the line's start.
      rec = StreamWalkStaffLine(header, row, part, byIndex ? pos->staff : staff, &pos->offset, &pos->staff,
                                &pos->system, &pos->page, &pos->part, !byIndex);
      if (!rec) break;
      if (RecordGetKind(rec) == kind) return rec;
    }
  }
  *pos = saved;
  return nullptr;
}

uint8_t* StreamNextTimeAnchor(uint8_t* s, int* offset) {
  if (!s || !offset) return nullptr;
  const int used = StreamRecordsEnd(s);
  // An offset outside the records starts the walk over, and only then is the first record itself
  // tested; otherwise the record at the offset is stepped over. A failed walk leaves the offset at
  // the used length, so the next call begins again at the front.
  if (*offset >= used || *offset < 0) {
    *offset = 0;
    if (IsTimeAnchor(RecordGetKind(StreamRecordAt(s, 0)))) return StreamRecordAt(s, 0);
  }
  for (uint8_t* rec = StreamStepRecord(s, offset); rec; rec = StreamStepRecord(s, offset))
    if (IsTimeAnchor(RecordGetKind(rec))) return rec;
  *offset = used;
  return nullptr;
}

// Looks strictly before the offset: with an sbeg at 0 and a barl at 120, offset 120 gives 0 and
// offset 121 gives 120. The offset becomes -1 when nothing is found.
uint8_t* StreamFindMeasureStart(uint8_t* s, int* offset) {
  if (!s || !offset) return nullptr;
  int found = -1, at = 0;
  for (uint8_t* rec = StreamRecordAt(s, 0); rec && at < *offset; rec = StreamStepRecord(s, &at))
    if (IsMeasureStart(RecordGetKind(rec))) found = at;
  *offset = found;
  return found < 0 ? nullptr : StreamRecordAt(s, found);
}

uint16_t RecordTakePlaybackLink(ScoreHeader* header, int row, uint8_t* rec) {
  uint8_t* s = CursorStream(header, row);
  if (!s || !rec || rec < StreamRecordAt(s, 0)) return 0;
  const int target = static_cast<int>(rec - StreamRecordAt(s, 0));
  if (target >= StreamRecordsEnd(s)) return 0;
  uint16_t measureLink = 0, link = 0;
  int at = 0;
  for (uint8_t* r = StreamRecordAt(s, 0); r && at < target; r = StreamStepRecord(s, &at)) {
    const int kind = RecordGetKind(r);
    // The link is taken over only at a chord column, so a barline standing between the last chord
    // and the record does not change it: after barline A, a chord and barline B, the record gets
    // A's link.
    if (IsMeasureStart(kind)) measureLink = GetU16(r, record::kId);
    else if (kind == kKindVrte || kind == kKindGrcn) link = measureLink;
  }
  Put16(rec, record::kId, link);
  return link;
}

// A measure start gets its time from the store by its link; a chord column holds only its distance
// from the measure start, so the caller must pass that measure's time. Other kinds give -1.
int32_t RecordPlaybackTime(ScoreHeader* header, const uint8_t* rec, int part, int playbackStaff,
                           int32_t measureStart) {
  const int kind = RecordGetKind(rec);
  if (IsMeasureStart(kind))
    return StorePartner(header).GetScoreEventTime(HeaderStore(header), header, part, playbackStaff,
                                              GetU16(rec, record::kId));
  if (kind == kKindVrte || kind == kKindGrcn) return measureStart + GetLE32s(rec, column::kTime);
  return -1;
}

int CursorGetStaffEntryBytes(ScoreHeader* header, int row, uint8_t* buffer, int length) {
  uint8_t* table = CursorGetActiveStaffTable(header, row);
  const int staff = CursorGetStaffIndex(header, row);
  if (!table || !buffer || staff < 0 || staff >= staff_table::Count(table) || staff >= kMaxStaves) return 0;
  const int n = std::clamp(length, 0, 4);
  std::memcpy(buffer, staff_table::Entry(table, staff), static_cast<size_t>(n));
  return n;
}

uint32_t StaffFindMeasureBarlines(ScoreHeader* header, int row, int x) {
  uint8_t* s = CursorStream(header, row);
  if (!s) return 0;
  // Both halves start at their "none" values. With 900 bytes used and the only barline at offset
  // 120, left of x, the result is 900 << 16 | 120.
  int next = StreamRecordsEnd(s), last = 0, at = 0;
  for (uint8_t* rec = StreamRecordAt(s, 0); rec; rec = StreamStepRecord(s, &at)) {
    if (RecordGetKind(rec) != kKindBarl) continue;
    if (RecordGetX(rec) > x) {
      next = at;
      break;
    }
    last = at;
  }
  return (static_cast<uint32_t>(next & 0xFFFF) << 16) | static_cast<uint32_t>(last & 0xFFFF);
}
