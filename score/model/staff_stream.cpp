/*
 * Reads, walks and edits the record stream of the staff a cursor row stands on. Routines resolve
 * the row into its slot and locked block, then move the slot, whose offsets and record pointer
 * describe the current place. Searches by x walk item by item from the first record, or from an
 * anchor of the installed search hint when that gives the same answer. Edits shift the bytes
 * behind the current offset and keep records end, send offset, free count and hint in step.
 * Growing the block makes each row on that staff leave and re-enter it, so pointers taken earlier
 * must be fetched again.
 */
#include "score/model/staff_stream.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "score/model/block_cursor.h"
#include "score/model/chord_group.h"
#include "score/model/model_services.h"
#include "score/model/playback_tables.h"
#include "score/model/record_fields.h"
#include "score/model/record_search.h"
#include "score/model/score_units.h"
#include "score/model/staff_search_hint.h"

namespace {

// The row resolved for one operation. The pointers hold only until the block is resized:
// StreamGrow makes the row leave its staff, and At() has to be called again afterwards.
struct Staff {
  BlockCursor* row = nullptr;
  StaffSlot* slot = nullptr;
  uint8_t* s = nullptr;
};

// Fails when the row has no slot or no staff block; `s` then stays null, so callers return before
// touching it.
bool At(ScoreHeader* header, int row, Staff* out) {
  out->row = CursorRow(header, row);
  out->slot = CursorSlot(header, row);
  if (!out->slot || !out->row->staffBlock) return false;
  out->s = out->row->staffBlock;
  return true;
}

// Kind of the record at an offset of the record area, -1 outside the records or for an unknown tag.
int StreamKindAt(const uint8_t* s, int offset) {
  // At least six bytes must lie before the records end, so that a header can be read there.
  // Byte-by-byte scans rely on this to probe offsets near the end.
  if (offset < 0 || offset + 6 > StreamRecordsEnd(s)) return -1;
  return RecordGetKind(s + stream::kRecords + offset);
}

// Offset and pointer describe the same place and are set together here; changing one alone would
// make the walking routines read the wrong record.
void SetCurrent(const Staff& st, int offset) {
  st.slot->current = static_cast<int16_t>(offset);
  st.slot->record = StreamRecordAt(st.s, offset);
}

// The zeroed slot has a null record pointer, so the first record is made current straight away.
// Chord, stem and note offsets of 0 mean none, because the getters check the kind found at the
// offset.
void ClearSlot(const Staff& st) {
  *st.slot = StaffSlot{0, 0, 0, 0, 0, 0, nullptr};
  SetCurrent(st, 0);
}

// Distance from the current record to the next one: the record (or chord group) length, 0 when
// the record cannot be stepped over.
int StepDistance(const Staff& st, bool byItem) {
  const int cur = st.slot->current;
  const uint8_t* rec = StreamRecordAt(st.s, cur);
  const int available = StreamRecordsEnd(st.s) - cur;
  if (available < 6) return 0;
  const int length = rec[record::kLength];
  if (length < RecordMinLength(rec)) return 0;  // a damaged length would never move on
  if (byItem) {
    const int kind = RecordGetKind(rec);
    // A chord column or grace group is stepped over whole, with the stems and notes inside it,
    // which is what separates a walk by item from a walk by record.
    if (kind == kKindVrte || kind == kKindGrcn) return ChordGroupLength(rec, available);
  }
  return length;
}

// Offset of the next known record at or after current + distance, -1 when none before send.
int NextKnown(const Staff& st, int distance) {
  const int cur = st.slot->current, send = StreamSendOffset(st.s);
  // Without this test a distance of 0 would find the current record again and the walk would never
  // end.
  if (distance <= 0) return -1;
  // Tries each byte offset up to and including the send record, so a stretch with unknown tags is
  // skipped. From 40 with distance 20 the first try is 60, then 61 and so on.
  for (int at = cur + distance; at <= send; ++at)
    if (StreamKindAt(st.s, at) >= 0) return at;
  return -1;
}

// Moves the slot one record or one item on. At the end a walk by item leaves the slot as it was,
// while a walk by record still notes the current offset as previousRecord.
uint8_t* Step(ScoreHeader* header, int row, bool byItem) {
  Staff st;
  if (!At(header, row, &st)) return nullptr;
  const int cur = st.slot->current;
  // The send record is the last stop: from it, or from behind it, there is no step.
  if (cur < 0 || cur >= StreamSendOffset(st.s)) return nullptr;
  const int next = NextKnown(st, StepDistance(st, byItem));
  if (byItem) {
    if (next < 0) return nullptr;
    // The old chord offset becomes the previous item, and stem and note are dropped because they
    // belonged to the column being left.
    st.slot->previousItem = st.slot->chord;
    st.slot->chord = static_cast<int16_t>(next);
    st.slot->stem = 0;
    st.slot->note = 0;
  }
  st.slot->previousRecord = static_cast<int16_t>(cur);
  if (next < 0) return nullptr;
  SetCurrent(st, next);
  return st.slot->record;
}

// Makes `offset` the current item and chord column, `before` the previous item and record.
uint8_t* SettleOn(const Staff& st, int offset, int before) {
  st.slot->previousItem = static_cast<int16_t>(before);
  st.slot->previousRecord = static_cast<int16_t>(before);
  st.slot->chord = static_cast<int16_t>(offset);
  st.slot->stem = 0;
  st.slot->note = 0;
  SetCurrent(st, offset);
  return st.slot->record;
}

// The installed hint of this thread (the model is used from one thread; a hint never serves another).
thread_local StaffSearchHint* g_searchHint = nullptr;

// The largest x of an item a search by x compares: its x and, for a chord column, its right edge.
int ItemSearchKey(ScoreHeader* header, int row, int offset, const uint8_t* rec) {
  // A column can reach further right than its x, and a search for an x inside that overhang must
  // still see it, so the larger of the two values counts.
  const int x = StreamGetRecordX(header, row, offset);
  return RecordGetKind(rec) == kKindVrte ? std::max<int>(x, record::Extent(rec)->right) : x;
}

// Follows a forward search by item on a stream and keeps the installed hint's anchors. Start()
// settles the slot on the furthest anchor before which every key stays under `limit` (the walk from
// the first record would pass those items unchanged); Reach() and Pass() follow the walk; the
// destructor keeps the last items reached (not the last one) as anchors.
class HintedWalk {
 public:
  using Anchor = StaffSearchHint::Anchor;
  // Attaches to the installed hint only when it serves this very staff handle; otherwise hint_
  // stays null and the walk runs from the first record without recording anything.
  HintedWalk(ScoreHeader* header, int row, const Staff& st, int limit)
      : header_(header), row_(row), st_(st), limit_(limit) {
    StaffSearchHint* h = g_searchHint;
    if (!h || st.row->staffHandle != h->handle) return;
    hint_ = h;
    // A moved block or a records end that no reported edit explains means the offsets may no
    // longer fall on items, so the anchors are dropped before the new state is taken over.
    if (h->stream != st.s || h->recordsEnd != StreamRecordsEnd(st.s)) h->count = 0;
    h->stream = st.s;
    h->recordsEnd = StreamRecordsEnd(st.s);
  }
  ~HintedWalk() {
    if (!hint_ || seen_ == 0) return;
    // The anchors before this walk's first stay; this walk's own follow them, the last one reached
    // left out (an edit at the item a search answers would drop it at once).
    const int own = std::min(seen_ - 1, StaffSearchHint::kAnchors);
    // Example: anchors 18, 60, 100 and a walk that started at 100 and reached 100, 140, 180. Own
    // is 2, first is 100, so 18 and 60 stay, 100 and 140 follow, and 180 is left out.
    Anchor merged[2 * StaffSearchHint::kAnchors];
    int n = 0;
    // With no item of its own to add, the bound is the largest int and the old anchors all stay.
    const int first = own > 0 ? Recent(own - 1).offset : 0x7FFFFFFF;
    for (int i = 0; i < hint_->count; ++i)
      if (hint_->anchors[i].offset < first) merged[n++] = hint_->anchors[i];
    for (int i = own - 1; i >= 0; --i) merged[n++] = Recent(i);
    // When more than kAnchors are merged, the ones with the highest offsets are kept, since they
    // save the most steps for an ascending x.
    const int keep = std::min(n, StaffSearchHint::kAnchors);
    for (int i = 0; i < keep; ++i) hint_->anchors[i] = merged[n - keep + i];
    hint_->count = keep;
  }
  HintedWalk(const HintedWalk&) = delete;
  HintedWalk& operator=(const HintedWalk&) = delete;

  // The item before the one the walk starts at (the slot stands on the first record already).
  int Start() {
    if (!hint_) return 0;
    // Goes from the furthest anchor back. One whose maxKey reaches the limit has an item before it
    // that could answer this search, so starting there might skip the answer.
    for (int i = hint_->count - 1; i >= 0; --i) {
      const Anchor& a = hint_->anchors[i];
      if (a.offset <= 0 || a.maxKey >= limit_ || a.offset >= StreamSendOffset(st_.s) || StreamKindAt(st_.s, a.offset) < 0)
        continue;
      ++hint_->uses;
      // Carries on the largest key of the skipped items; without it, anchors recorded by this walk
      // would claim too small a maxKey.
      max_ = a.maxKey;
      SettleOn(st_, a.offset, a.before);
      return a.before;
    }
    return 0;
  }
  // To be called before Pass() for the same item, because maxKey covers only the items before it.
  void Reach(int cur, int before) {
    if (!hint_) return;
    // Only items before which every key stays under the limit can serve a later search by a
    // larger x: once the largest key reaches it, nothing further is kept.
    if (max_ < limit_) recent_[seen_++ % kRing] = Anchor{cur, before, max_};
  }
  void Pass(int cur, const uint8_t* rec) {
    if (hint_) max_ = std::max(max_, ItemSearchKey(header_, row_, cur, rec));
  }

 private:
  // One place more than there are anchors: the ring holds the last item reached, which is not
  // kept, and the four before it.
  static constexpr int kRing = StaffSearchHint::kAnchors + 1;
  // The i-th item reached before the last one (0 the one just before it).
  const Anchor& Recent(int i) const { return recent_[(seen_ - 2 - i) % kRing]; }

  ScoreHeader* header_;
  int row_;
  // A reference, so the caller's Staff must outlive the walk; the searches declare it first for
  // that reason.
  const Staff& st_;
  int limit_;
  StaffSearchHint* hint_ = nullptr;
  int max_ = -0x7FFFFFFF;
  Anchor recent_[kRing] = {};
  int seen_ = 0;
};

}  // namespace

// Installs itself even when the row is on no staff. Hints nest as a stack through outer_, so they
// must end in the reverse order of their creation.
StaffSearchHint::StaffSearchHint(ScoreHeader* header, int row) : outer_(g_searchHint) {
  const BlockCursor* c = CursorRow(header, row);
  if (c && c->depth >= kDepthStaff && c->staffBlock) {
    handle = c->staffHandle;
    stream = c->staffBlock;
    recordsEnd = StreamRecordsEnd(c->staffBlock);
  }
  g_searchHint = this;
}

StaffSearchHint::~StaffSearchHint() { g_searchHint = outer_; }

void StreamSearchHintEdited(const uint8_t* s, int offset, int delta) {
  StaffSearchHint* h = g_searchHint;
  if (!h || h->stream != s) return;
  // Anchors before the edit keep every byte up to them; the others go.
  while (h->count > 0 && h->anchors[h->count - 1].offset >= offset) --h->count;
  // Keeps the remembered end equal to the stream's after the edit; otherwise the next HintedWalk
  // would see a mismatch and drop the surviving anchors too.
  h->recordsEnd += delta;
}

uint8_t* CursorStream(ScoreHeader* header, int row) {
  Staff st;
  return At(header, row, &st) ? st.s : nullptr;
}

// Walks by record length and compares three tag bytes plus the identifier. Returns the left edge
// of the first match, or -1 when there is none or a damaged length stops the walk.
int StreamFindSpanStart(const uint8_t* s, const uint8_t* tag, uint16_t identifier) {
  if (!s || !tag) return -1;
  const int end = StreamRecordsEnd(s);
  for (int at = 0; at + static_cast<int>(record::kHeaderSize) + 2 <= end;) {
    const uint8_t* rec = s + stream::kRecords + at;
    if (std::memcmp(rec, tag, 3) == 0 && GetU16(rec, record::kId) == identifier) return record::Extent(rec)->left;
    const int length = rec[record::kLength];
    if (length < RecordMinLength(rec)) return -1;
    at += length;
  }
  return -1;
}

int StreamGetRecordX(ScoreHeader* header, int row, int offset) {
  Staff st;
  if (!At(header, row, &st) || StreamKindAt(st.s, offset) < 0) return -1;
  const uint8_t* rec = StreamRecordAt(st.s, offset);
  // A span end stores its x relative to the left edge of its start: a start at 200 and a stored 35
  // give 235.
  if (RecordIsSpanEnd(rec)) {
    const int start = StreamFindSpanStart(st.s, rec, GetU16(rec, span_end::kStartId));
    return start + Get16(rec, span_end::kX);
  }
  return RecordGetX(rec);
}

// Enlarges the block by kGrowStep and returns the new size, or 0 when the maximum would be passed
// or the allocation fails.
int StreamGrow(ScoreHeader* header, int row) {
  BlockCursor* c = CursorRow(header, row);
  if (!c || c->depth < kDepthStaff) return 0;
  const HMEM handle = c->staffHandle;
  const int oldSize = GetU16(c->staffBlock, stream::kBlockSize);
  const int newSize = oldSize + stream::kGrowStep;
  if (newSize > stream::kMaxBlockSize) return 0;
  // Read now, because c->staffBlock can't be used once the row has left the staff.
  const int textLength = GetU16(c->staffBlock, stream::kTextLength);
  bool onStaff[kScoreRows] = {};
  for (int r = 0; r < kScoreRows; ++r) {
    // Other rows may stand on the same staff and hold pointers into this block; they are found by
    // comparing the whole path of part, page, system and staff.
    const BlockCursor& o = header->rows[r];
    onStaff[r] = o.depth >= kDepthStaff && o.part == c->part && o.page == c->page && o.system == c->system &&
                 o.staff == c->staff;
  }
  const int staff = c->staff;
  // Resizing may move the memory, so no row may keep a pointer into the block across it.
  for (int r = 0; r < kScoreRows; ++r)
    if (onStaff[r]) CursorLeaveStaff(header, r);
  // Resized in place: the handle stays, so every header and snapshot that lists it stays valid.
  const bool grown = MemReAlloc(handle, static_cast<size_t>(newSize), MEM_MOVEABLE | MEM_ZEROINIT) != 0;
  if (grown) {
    MemLockGuard lock(handle);
    // The added bytes count as free at once. The text area lies at the end of the block and is
    // shifted to the new end afterwards.
    Put16(lock.data(), stream::kFree, GetU16(lock.data(), stream::kFree) + (newSize - oldSize));
    Put16(lock.data(), stream::kBlockSize, newSize);
  }
  if (grown) MoveBlockTail(handle, oldSize, newSize, textLength);
  // Runs after a failed resize too, so that the rows are back on their staff in either case.
  for (int r = 0; r < kScoreRows; ++r)
    if (onStaff[r]) CursorEnterStaff(header, r, staff);
  if (!grown) {
    ReportScoreAllocationFailure();
    return 0;
  }
  return newSize;
}

// Opens n zeroed bytes at the current offset. The record that stood there moves behind the gap,
// and the slot stays on the gap's first byte.
uint8_t* StreamOpenGap(ScoreHeader* header, int row, int n) {
  Staff st;
  if (!At(header, row, &st) || n < 0) return nullptr;
  const int cur = st.slot->current;
  if (cur < 0 || cur > StreamRecordsEnd(st.s)) return nullptr;
  // Tested before growing, so a gap beyond the limit is refused with the block still at its old
  // size.
  if (StreamRecordsEnd(st.s) + n > stream::kMaxRecordsEnd) return nullptr;
  // Grow until the gap fits and at least 256 bytes are free before it is opened.
  while (GetU16(st.s, stream::kFree) < 256 || GetU16(st.s, stream::kFree) < n) {
    if (!StreamGrow(header, row)) return nullptr;
    // The block may lie elsewhere after growing, so the pointers are fetched again; `cur` was
    // saved as an offset and stays valid.
    At(header, row, &st);
  }
  const int end = StreamRecordsEnd(st.s);
  uint8_t* at = StreamRecordAt(st.s, cur);
  StreamSearchHintEdited(st.s, cur, n);
  std::memmove(at + n, at, static_cast<size_t>(end - cur));
  std::memset(at, 0, static_cast<size_t>(n));
  Put16(st.s, stream::kRecordsEnd, end + n);
  // A gap at the send record itself also pushes it on: with send at 18, inserting 20 bytes at 18
  // puts it at 38. A gap behind it leaves it in place.
  if (cur <= StreamSendOffset(st.s)) Put16(st.s, stream::kSendOffset, StreamSendOffset(st.s) + n);
  Put16(st.s, stream::kFree, GetU16(st.s, stream::kFree) - n);
  SetCurrent(st, cur);
  return at;
}

uint8_t* StreamRemoveBytes(ScoreHeader* header, int row, int n) {
  Staff st;
  if (!At(header, row, &st) || n <= 0) return nullptr;
  const int cur = st.slot->current, send = StreamSendOffset(st.s), end = StreamRecordsEnd(st.s);
  // The first record and the send record can't be removed: the range must start behind the first
  // record's length and end no later than send.
  if (cur < st.s[stream::kRecords + record::kLength] || cur + n > send) return nullptr;
  uint8_t* at = StreamRecordAt(st.s, cur);
  StreamSearchHintEdited(st.s, cur, -n);
  // Example: current 40, n 20, send 100, end 118. The 58 bytes from 60 move to 40, bytes 98 to 117
  // are cleared, and send and end become 80 and 98.
  std::memmove(at, at + n, static_cast<size_t>(end - cur - n));
  std::memset(StreamRecordAt(st.s, end - n), 0, static_cast<size_t>(n));
  Put16(st.s, stream::kRecordsEnd, end - n);
  Put16(st.s, stream::kSendOffset, send - n);
  Put16(st.s, stream::kFree, GetU16(st.s, stream::kFree) + n);
  SetCurrent(st, cur);
  return at;
}

// The kind is checked before the gap is opened, so an invalid one leaves the stream unchanged.
uint8_t* CursorInsertRecord(ScoreHeader* header, int row, int length, int kind) {
  if (kind < 0 || kind >= kRecordKindCount) return nullptr;
  uint8_t* rec = StreamOpenGap(header, row, length);
  if (rec) RecordInitHeader(rec, kind);
  return rec;
}

uint8_t* CursorRewindStaff(ScoreHeader* header, int row) {
  Staff st;
  if (!At(header, row, &st)) return nullptr;
  ClearSlot(st);
  return st.slot->record;
}

uint8_t* CursorGetFirstRecord(ScoreHeader* header, int row) {
  Staff st;
  return At(header, row, &st) ? StreamRecordAt(st.s, 0) : nullptr;
}

uint8_t* CursorGetCurrentRecord(ScoreHeader* header, int row) {
  Staff st;
  return At(header, row, &st) ? st.slot->record : nullptr;
}

// Enters chord groups and stops at the stems and notes in them; CursorNextItem steps over the
// whole group.
uint8_t* CursorNextRecord(ScoreHeader* header, int row) { return Step(header, row, false); }
uint8_t* CursorNextItem(ScoreHeader* header, int row) { return Step(header, row, true); }

int CursorNextRecordOffset(ScoreHeader* header, int row) {
  Staff st;
  if (!At(header, row, &st)) return -1;
  if (StreamKindAt(st.s, st.slot->current) >= 0 && CursorNextRecord(header, row)) return st.slot->current;
  // At the end the current record goes back to the first one, unlike in CursorNextItemOffset,
  // which leaves it where it was.
  SetCurrent(st, 0);
  return -1;
}

int CursorNextItemOffset(ScoreHeader* header, int row) {
  Staff st;
  if (!At(header, row, &st) || StreamKindAt(st.s, st.slot->current) < 0) return -1;
  return CursorNextItem(header, row) ? st.slot->current : -1;
}

// Needs a known record both at the current offset and at the target; if either is missing, the
// whole slot is cleared.
int CursorSeekRecord(ScoreHeader* header, int row, int offset) {
  Staff st;
  if (!At(header, row, &st)) return -1;
  if (StreamKindAt(st.s, st.slot->current) < 0 || StreamKindAt(st.s, offset) < 0) {
    ClearSlot(st);
    return -1;
  }
  // The target itself is noted as the previous record, since the one really before it isn't known
  // after a jump.
  st.slot->previousRecord = static_cast<int16_t>(offset);
  SetCurrent(st, offset);
  return offset;
}

int CursorGetRecordOffset(ScoreHeader* header, int row) {
  Staff st;
  return At(header, row, &st) ? st.slot->current : -1;
}

// The kind is checked on each call, so a cleared slot or an offset that no longer falls on a
// column gives -1. The stem and note getters work the same way.
int CursorGetChordOffset(ScoreHeader* header, int row) {
  Staff st;
  if (!At(header, row, &st)) return -1;
  const int kind = StreamKindAt(st.s, st.slot->chord);
  return kind == kKindVrte || kind == kKindGrcn ? st.slot->chord : -1;
}

int CursorGetStemOffset(ScoreHeader* header, int row) {
  Staff st;
  if (!At(header, row, &st)) return -1;
  return StreamKindAt(st.s, st.slot->stem) == kKindStem ? st.slot->stem : -1;
}

int CursorGetNoteOffset(ScoreHeader* header, int row) {
  Staff st;
  if (!At(header, row, &st)) return -1;
  return StreamKindAt(st.s, st.slot->note) == kKindNote ? st.slot->note : -1;
}

// Sets column, stem and note as far as each is valid; the first invalid one clears itself and
// those below it. Returns the chord offset when all three fit, 0 when one did not, and -1 without
// a current record. The current record ends up on the column, not on the note.
int CursorSetChordPosition(ScoreHeader* header, int row, int chord, int stem, int note) {
  Staff st;
  if (!At(header, row, &st) || StreamKindAt(st.s, st.slot->current) < 0) return -1;
  CursorSeekRecord(header, row, chord);
  const int kind = StreamKindAt(st.s, chord);
  if (kind != kKindVrte && kind != kKindGrcn) {
    st.slot->chord = st.slot->stem = st.slot->note = 0;
    return 0;
  }
  st.slot->chord = static_cast<int16_t>(chord);
  if (StreamKindAt(st.s, stem) != kKindStem) {
    st.slot->stem = st.slot->note = 0;
    return 0;
  }
  st.slot->stem = static_cast<int16_t>(stem);
  if (StreamKindAt(st.s, note) != kKindNote) {
    st.slot->note = 0;
    return 0;
  }
  st.slot->note = static_cast<int16_t>(note);
  return chord;
}

int StemFindChordColumn(ScoreHeader* header, int row, int stemOffset) {
  Staff st;
  if (!At(header, row, &st)) return -1;
  if (stemOffset < 0) return stemOffset;
  if (StreamKindAt(st.s, stemOffset) != kKindStem) return -1;
  // Records carry only their own length, so going backwards means probing each byte offset until a
  // column or grace group turns up.
  for (int at = stemOffset; at >= 0; --at) {
    const int kind = StreamKindAt(st.s, at);
    if (kind == kKindVrte || kind == kKindGrcn) return at;
  }
  return -1;
}

int StreamNearestRecordOffset(ScoreHeader* header, int row, int o) {
  Staff st;
  if (!At(header, row, &st)) return -1;
  if (o < 0) return o;
  const int end = StreamRecordsEnd(st.s);
  // Searches outwards in both directions, the later offset first. With records at 18 and 32, an o
  // of 25 gives 32, as both are 7 away.
  for (int i = 0; i <= o; ++i) {
    if (o + i < end && StreamKindAt(st.s, o + i) >= 0) return o + i;
    if (StreamKindAt(st.s, o - i) >= 0) return o - i;
  }
  return o == 0 ? o : 0;
}


// Delivers the next record of one staff line, going on through systems, pages and, for a negative
// `part`, the following parts. If the row is not on the wanted staff, it starts over at the line's
// first system with offset 0.
uint8_t* StreamWalkStaffLine(ScoreHeader* header, int row, int part, int staff, int* offset, int* staffOut,
                             int* systemOut, int* pageOut, int* partOut, bool byIdentifier) {
  BlockCursor* c = CursorRow(header, row);
  if (!c || !offset) return nullptr;
  if (byIdentifier) {
    staff = c->depth >= kDepthSystem ? CursorFindStaffById(header, row, staff) : kNextIndex;
    if (staff < 0) return nullptr;
  }
  uint8_t* rec = nullptr;
  if (c->depth >= kDepthStaff && c->staff == staff && (part < 0 || c->part == part)) {
    rec = StreamStepRecord(c->staffBlock, offset);
  } else {
    rec = CursorSeekStaff(header, row, part < 0 ? 0 : part, 0, 0, staff, 0, false);
    if (!rec) return nullptr;
    *offset = 0;
  }
  while (!rec) {
    // Taken before the row moves on, because the same staff can have a different index in the next
    // system and is found again by this identifier.
    const int playbackStaff = GetPlaybackStaffIndex(header, row);
    if (c->system + 1 < CursorGetSystemCount(header, row)) {
      if (!CursorEnterSystem(header, row, kNextIndex)) return nullptr;
    } else if (c->page + 1 < CursorGetPageCount(header, row)) {
      if (!CursorEnterPage(header, row, kNextIndex) || !CursorEnterSystem(header, row, 0)) return nullptr;
    } else {
      if (part >= 0 || c->part + 1 >= ScoreGetPartCount(header)) return nullptr;
      if (!CursorEnterPart(header, row, kNextIndex) || !CursorEnterPage(header, row, 0) ||
          !CursorEnterSystem(header, row, 0))
        return nullptr;
    }
    const int index = CursorFindStaffById(header, row, playbackStaff);
    if (index < 0 || !CursorEnterStaff(header, row, index)) continue;
    *offset = 0;
    rec = StreamRecordAt(c->staffBlock, 0);
  }
  // The output places are optional and are filled only when a record was found.
  if (staffOut) *staffOut = c->staff;
  if (systemOut) *systemOut = c->system;
  if (pageOut) *pageOut = c->page;
  if (partOut) *partOut = c->part;
  return rec;
}

// Finds the column whose extent holds x and whose centre is nearest. With columns 100 to 120 and
// 116 to 140, x 118 has distances 8 and 10 and gives the first; x 120 has 10 and 8 and gives the
// second.
uint8_t* CursorFindChordAtX(ScoreHeader* header, int row, int x) {
  Staff st;
  if (!At(header, row, &st)) return nullptr;
  ClearSlot(st);
  if (x < RecordGetX(st.slot->record)) return nullptr;
  const ShortRect* rect = StreamRect(st.s);
  const int startLimit = (rect->top + rect->bottom) / 2;
  // Items whose right edge is under x can't hold it, so x is the right limit for skipping them by
  // an anchor.
  HintedWalk walk(header, row, st, x);
  int limit = startLimit, best = -1, bestBefore = 0, before = walk.Start();
  for (;;) {
    const int cur = st.slot->current;
    walk.Reach(cur, before);
    if (cur > StreamSendOffset(st.s)) {
      ClearSlot(st);
      return nullptr;
    }
    const uint8_t* rec = st.slot->record;
    const int kind = RecordGetKind(rec);
    if (kind == kKindVrte) {
      const ShortRect* e = record::Extent(rec);
      const int d = std::abs(x - (e->left + e->right) / 2);
      // Once a column is found, one whose centre is further away ends the walk.
      if (best >= 0 && limit < startLimit && d > limit) break;
      if (e->left <= x && x <= e->right) {
        best = cur;
        bestBefore = before;
        limit = d;
      }
    } else if (kind == kKindSend) {
      if (best >= 0) break;
      // A place up to one recognition unit behind the send record still counts as the staff's end:
      // with send at 1000 and a unit of 8, 1008 is accepted and 1009 is not.
      if (x <= RecordGetX(rec) + ScoreRecognitionUnit(header)) return SettleOn(st, cur, before);
      return nullptr;
    }
    walk.Pass(cur, rec);
    before = cur;
    if (!CursorNextItem(header, row)) {
      if (best >= 0) break;
      return nullptr;
    }
  }
  return SettleOn(st, best, bestBefore);
}

uint8_t* CursorFindRecordAtX(ScoreHeader* header, int row, int x) {
  Staff st;
  if (!At(header, row, &st)) return nullptr;
  ClearSlot(st);
  if (x < RecordGetX(st.slot->record)) return nullptr;
  const ShortRect* rect = StreamRect(st.s);
  const bool loose = (st.row->partBlock[part_block::kOptions] & 0x08) != 0;
  // With this part option set, records up to a quarter of the staff height left of x are accepted
  // too: a height of 40 moves the threshold 10 to the left.
  const int threshold = loose ? x - ((rect->bottom - rect->top) >> 2) : x;
  // Takes the threshold rather than x, since anchors must be judged by the value the records are
  // compared with.
  HintedWalk walk(header, row, st, threshold);
  int before = walk.Start();
  for (;;) {
    const int cur = st.slot->current;
    walk.Reach(cur, before);
    if (cur > StreamSendOffset(st.s)) {
      ClearSlot(st);
      return nullptr;
    }
    if (RecordGetKind(st.slot->record) == kKindSend) {
      // The slot settles on the send record even when x lies too far behind it and null is
      // returned.
      SettleOn(st, cur, before);
      return x <= RecordGetX(st.slot->record) + ScoreRecognitionUnit(header) ? st.slot->record : nullptr;
    }
    if (StreamGetRecordX(header, row, cur) >= threshold) return SettleOn(st, cur, before);
    walk.Pass(cur, st.slot->record);
    before = cur;
    if (!CursorNextItem(header, row)) {
      ClearSlot(st);
      return nullptr;
    }
  }
}

// Like CursorFindRecordAtX, but passes over continuation records and leaves the slot as the walk
// set it instead of settling it.
uint8_t* CursorSeekX(ScoreHeader* header, int row, int x) {
  uint8_t* rec = CursorRewindStaff(header, row);
  if (!rec || x < RecordGetX(rec)) return nullptr;
  Staff st;
  At(header, row, &st);
  HintedWalk walk(header, row, st, x);
  int before = walk.Start();
  rec = st.slot->record;
  while (rec) {
    const int cur = st.slot->current;
    walk.Reach(cur, before);
    if (RecordGetKind(rec) == kKindSend) return x <= RecordGetX(rec) + ScoreRecognitionUnit(header) ? rec : nullptr;
    if (!RecordIsContinuation(rec) && StreamGetRecordX(header, row, cur) >= x) return rec;
    walk.Pass(cur, rec);
    before = cur;
    rec = CursorNextItem(header, row);
  }
  return nullptr;
}

int CursorFindChordAtOffsetX(ScoreHeader* header, int row, ShortPoint point) {
  Staff st;
  if (!At(header, row, &st)) return 0;
  // The point is on the page while extents are relative to the staff: with the staff's left at 50,
  // a point at 170 is compared as 120.
  const int x = point.x - StreamRect(st.s)->left;
  for (uint8_t* rec = CursorRewindStaff(header, row); rec; rec = CursorNextItem(header, row)) {
    const int kind = RecordGetKind(rec);
    if (kind != kKindVrte && kind != kKindGrcn) continue;
    const ShortRect* e = record::Extent(rec);
    if (e->left <= x && x <= e->right) return st.slot->current;
  }
  // Offset 0 can stand for none, because a stream begins with its opening record and not with a
  // column.
  return 0;
}

// Turns row 0's staff block into an empty stream of an opening and a send record, gives it a staff
// number and links both records to playback events. Returns 36, the records end.
int StreamInitialize(ScoreHeader* header) {
  Staff st;
  if (!At(header, 0, &st)) return 0;
  BlockCursor* c = st.row;
  // The lowest staff number not taken by an initialised stream of the page.
  bool taken[kMaxStaves] = {};
  // Row 3 serves as a scratch cursor for going through the page, so whatever place it had is given
  // up.
  CursorLeavePart(header, 3);
  if (CursorEnterPart(header, 3, c->part) && CursorEnterPage(header, 3, c->page)) {
    BlockCursor* r3 = &header->rows[3];
    for (int sys = 0; sys < CursorGetSystemCount(header, 3); ++sys) {
      if (!CursorEnterSystem(header, 3, sys)) continue;
      for (int staff = 0; staff < CursorGetStaffCount(header, 3); ++staff) {
        if (!CursorEnterStaff(header, 3, staff) || r3->staffHandle == c->staffHandle) continue;
        // A send offset of 0 marks a block not yet initialised, as an initialised one has its send
        // record at 18 or later.
        if (Get16(r3->staffBlock, stream::kSendOffset) == 0) continue;
        const int number = GetU16(r3->staffBlock, stream::kStaffNumber) / 1024;
        if (number < kMaxStaves) taken[number] = true;
      }
    }
  }
  CursorLeavePart(header, 3);
  for (int n = 0; n < kMaxStaves; ++n) {
    if (taken[n]) continue;
    // Numbers are stored times 1024: if 0 and 1 are taken, 2 is written as 2048 and read back
    // above by dividing.
    Put16(st.s, stream::kStaffNumber, n * 1024);
    Put16(st.s, stream::kFirstStaffNumber, n * 1024);
    break;
  }

  ClearSlot(st);
  const int u = ScoreRecognitionUnit(header);
  const uint8_t* format = CursorGetPageFormat(header, 0);
  const int margin = format ? Get16(format, page_format::kLeftMargin) : 0;
  const int width = format ? Get16(format, page_format::kWidth) : 0;
  const uint8_t* table = CursorGetActiveStaffTable(header, 0);
  int height = 0;
  if (table && c->staff < staff_table::Count(table))
    height = StaffKindHeight(header->staffKinds, staff_table::Entry(const_cast<uint8_t*>(table), c->staff)[staff_table::kKind]);
  uint8_t* first = StreamRecordAt(st.s, 0);
  uint8_t* last = StreamRecordAt(st.s, 18);
  RecordInitHeader(first, kKindSbeg);
  RecordInitHeader(last, kKindSend);
  // One unit wide, at least two recognition units left of the staff, or further for a wide margin.
  // With u 8, a margin of 10 gives -17 to -16 and a margin of 30 gives -29 to -28.
  record::Extent(first)->Assign(std::min(-2 * u - 1, 1 - margin), 0, std::min(-2 * u, 2 - margin), height);
  record::Extent(last)->Assign(width - 1, 0, width, height);
  const int size = GetU16(st.s, stream::kBlockSize);
  // Must come before the new records end is written, as the change is computed from the old one.
  // Offset 0 drops every anchor.
  StreamSearchHintEdited(st.s, 0, 36 - StreamRecordsEnd(st.s));
  Put16(st.s, stream::kSendOffset, 18);
  Put16(st.s, stream::kRecordsEnd, 36);
  // The current place is behind the send record, where stepping yields nothing; a walk has to
  // rewind first.
  SetCurrent(st, 36);
  Put16(st.s, stream::kTextLength, 4);
  std::memset(st.s + size - 4, 0, 4);
  // What remains between the two records and the four bytes of text at the block's end.
  Put16(st.s, stream::kFree, size - static_cast<int>(stream::kRecords) - 36 - 4);
  Put16(st.s, stream::kCrossAbove, 0);
  Put16(st.s, stream::kCrossBelow, 0);

  ScoreStore* store = HeaderStore(header);
  ScorePlaybackBridge& bridge = StorePartner(header);
  const int playbackStaff = GetPlaybackStaffIndex(header, 0);
  bridge.EnsureStaffTrack(store, header, c->part, playbackStaff);
  for (int offset : {0, 18}) {
    uint8_t* rec = StreamRecordAt(st.s, offset);
    // A record that already has an identifier keeps it, so no second event is inserted for it.
    if (GetU16(rec, record::kId) != 0) continue;
    const uint16_t link = bridge.InsertScoreNoteEvent(store, header, 0, 0, 0, 0, 0, c->part, c->page, c->system,
                                                      offset, playbackStaff, 0, 0, c->staff);
    Put16(rec, record::kId, link);
  }
  bridge.MarkScoreMidiRepeats(store, header);
  return 36;
}
