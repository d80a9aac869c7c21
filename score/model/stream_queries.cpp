// Staff-level queries over a stream: selection, tie states, cross-staff note counts, the leading
// clef and the time after a record.
#include <cstdlib>
#include <cstring>

#include "score/model/block_cursor.h"
#include "score/model/chord_group.h"
#include "score/model/playback_tables.h"
#include "score/model/record_fields.h"
#include "score/model/record_search.h"
#include "score/model/staff_stream.h"

namespace {

// The counters named count10 and count20 elsewhere in the code refer to these two bit values.
constexpr uint8_t kNoteCrossAbove = 0x10, kNoteCrossBelow = 0x20;

// Combines a note's tie state into a running result.
int CombineTie(int result, int note) {
  // A note without a tie leaves the running result as it is; a first and a second tie together
  // become mixed.
  if (note == kTieNeither) return result;
  if ((note == kTieFirst && result == kTieSecond) || (note == kTieSecond && result == kTieFirst)) return kTieMixed;
  return note;
}

// Restores a row's staff and staffSlots after walking other staves of its system.
class StaffRestorer {
 public:
  // Construct it before entering another staff of the row. The row index and cursor must stay
  // valid until it is destroyed.
  StaffRestorer(ScoreHeader* header, int row) : header_(header), row_(row), c_(CursorRow(header, row)) {
    staff_ = c_->staff;
    std::memcpy(slots_, c_->staffSlots, sizeof slots_);
  }
  ~StaffRestorer() {
    if (staff_ >= 0)
      CursorEnterStaff(header_, row_, staff_);
    else
      CursorLeaveStaff(header_, row_);
    // The slots are copied back after the staff is entered, so whatever entering wrote to them is
    // overwritten. The record pointer is then worked out afresh from the slot's offset and the
    // staff block.
    std::memcpy(c_->staffSlots, slots_, sizeof slots_);
    if (StaffSlot* s = CursorSlot(header_, row_)) s->record = StreamRecordAt(c_->staffBlock, s->current);
  }

 private:
  ScoreHeader* header_;
  int row_;
  BlockCursor* c_;
  int staff_;
  StaffSlot slots_[kMaxStaves];
};

void CountStream(uint8_t* s, int* count10, int* count20) {
  int a = 0, b = 0, at = 0;
  const int send = StreamSendOffset(s);
  for (uint8_t* rec = StreamRecordAt(s, 0); rec && at < send; rec = StreamStepRecord(s, &at)) {
    if (RecordGetKind(rec) != kKindNote) continue;
    // A note with both bits set counts only under 0x20.
    if (rec[note::kFlags] & kNoteCrossBelow)
      ++b;
    else if (rec[note::kFlags] & kNoteCrossAbove)
      ++a;
  }
  *count10 = a;
  *count20 = b;
}

// Stops at 0, so a decrement on an empty count cannot make the field negative.
void AddTo(uint8_t* s, size_t field, int delta) {
  const int v = Get16(s, field) + delta;
  Put16(s, field, v < 0 ? 0 : v);
}

}  // namespace

void StreamSelectAll(uint8_t* s, bool on) {
  if (!s) return;
  int at = 0;
  const int send = StreamSendOffset(s);
  // The bound includes "send" itself, which gets the flag too; the break below then keeps the loop
  // from stepping past it.
  for (uint8_t* rec = StreamRecordAt(s, 0); rec && at <= send; rec = StreamStepRecord(s, &at)) {
    if (on)
      rec[record::kFlags] |= record::kSelected;
    else
      rec[record::kFlags] &= static_cast<uint8_t>(~record::kSelected);
    if (at == send) break;
  }
}

int NoteTieState(const uint8_t* note) {
  if (RecordGetKind(note) != kKindNote) return kTieNeither;
  const uint8_t t = note[note::kTie];
  // Each half of the byte needs its top bit plus one of two lower bits. 0x90 counts as first, 0x0A
  // as second and 0xA9 as mixed, while 0x20 alone gives neither.
  auto both = [t](uint8_t bits) { return (t & bits) == bits; };
  const bool a = both(0xA0) || both(0x90);
  const bool b = both(0x0A) || both(0x09);
  if (a && b) return kTieMixed;
  if (b) return kTieSecond;
  if (a) return kTieFirst;
  return kTieNeither;
}

// Works directly on the bytes after the stem, without a cursor. `available` is the number of
// readable bytes counted from the stem's start.
int StemTieState(const uint8_t* stem, int available) {
  if (RecordGetKind(stem) != kKindStem) return kTieNeither;
  int result = kTieNeither;
  int at = stem[record::kLength];
  // At least 6 bytes must remain before a record header is read.
  while (at + 6 <= available) {
    const uint8_t* rec = stem + at;
    const int kind = RecordGetKind(rec);
    if (kind < kKindBeam || kind > kKindTieEnd) break;
    if (kind == kKindNote) {
      result = CombineTie(result, NoteTieState(rec));
    } else if (kind != kKindBeam && kind != kKindBeamCont && kind != kKindTupl && kind != kKindTupCont &&
               kind != kKindTieb && kind != kKindTieEnd) {
      break;
    }
    // A record shorter than its kind allows ends the walk; a length of 0 would otherwise keep `at`
    // in place for ever.
    if (rec[record::kLength] < RecordMinLength(rec)) break;
    at += rec[record::kLength];
  }
  return result;
}

// Walks each staff of the system on the row's own cursor and combines the ties of notes under
// selected stems. A row above system depth gives 0. Mixed ends both loops at once, as CombineTie
// would let a later note replace it.
int SystemSelectedTieState(ScoreHeader* header, int row) {
  BlockCursor* c = CursorRow(header, row);
  if (!c || c->depth < kDepthSystem) return 0;
  CursorPosition saved;
  CursorSavePosition(header, row, &saved);
  if (!CursorEnterStaff(header, row, 0)) return kTieNoNote;
  int result = kTieNoNote;
  for (int staff = 0; staff < CursorGetStaffCount(header, row) && result != kTieMixed; ++staff) {
    if (!CursorEnterStaff(header, row, staff)) break;
    bool selectedStem = false;
    for (uint8_t* rec = CursorRewindStaff(header, row); rec && result != kTieMixed; rec = CursorNextRecord(header, row)) {
      const int kind = RecordGetKind(rec);
      // Notes follow their stem in the stream, so the stem's selection holds for them until the
      // next stem.
      if (kind == kKindStem) selectedStem = rec[record::kFlags] & record::kSelected;
      else if (kind == kKindNote && selectedStem) result = CombineTie(result, NoteTieState(rec));
    }
  }
  CursorRestorePosition(header, row, &saved);
  return result;
}

// Either output pointer may be null, and a row without a stream gives zero counts.
void StaffCountCrossNotes(ScoreHeader* header, int row, int* count10, int* count20) {
  int a = 0, b = 0;
  if (uint8_t* s = CursorStream(header, row)) CountStream(s, &a, &b);
  if (count10) *count10 = a;
  if (count20) *count20 = b;
}

// Recounts the whole system in two passes: first each staff's own notes, then the fields of its
// neighbours. It does nothing with fewer than two staves.
int SystemUpdateStaffGaps(ScoreHeader* header, int row) {
  const int n = CursorGetStaffCount(header, row);
  if (n < 2) return 0;
  StaffRestorer restore(header, row);
  int above[kMaxStaves] = {}, below[kMaxStaves] = {};
  for (int i = 0; i < n && i < kMaxStaves; ++i)
    if (CursorEnterStaff(header, row, i)) CountStream(CursorStream(header, row), &above[i], &below[i]);
  for (int i = 0; i < n && i < kMaxStaves; ++i) {
    if (!CursorEnterStaff(header, row, i)) continue;
    uint8_t* s = CursorStream(header, row);
    // Each staff stores what its neighbours send to it. Three notes with 0x10 on staff 0 make the
    // kCrossAbove of staff 1 equal to 3; the outer edges get 0.
    Put16(s, stream::kCrossAbove, i > 0 ? above[i - 1] : 0);
    Put16(s, stream::kCrossBelow, i + 1 < n ? below[i + 1] : 0);
  }
  return 1;
}

// The single-staff form of SystemUpdateStaffGaps: it counts the current staff and writes only to
// its neighbours, not to the staff's own fields.
int StaffUpdateCrossCounts(ScoreHeader* header, int row) {
  const int n = CursorGetStaffCount(header, row);
  const int staff = CursorGetStaffIndex(header, row);
  if (staff < 0 || n < 2) return 0;
  int a = 0, b = 0;
  // Counting must come before the cursor moves to a neighbour, since it reads the row's current
  // stream.
  StaffCountCrossNotes(header, row, &a, &b);
  StaffRestorer restore(header, row);
  if (staff > 0 && CursorEnterStaff(header, row, staff - 1)) Put16(CursorStream(header, row), stream::kCrossBelow, b);
  if (staff + 1 < n && CursorEnterStaff(header, row, staff + 1))
    Put16(CursorStream(header, row), stream::kCrossAbove, a);
  return 1;
}

// Adjusts a neighbour's count by one for a single changed note, without recounting. Clearing 0x10
// lowers kCrossAbove on the next staff by 1 and setting it raises it by 1.
int StaffNoteFlagsChanged(ScoreHeader* header, int row, int oldFlags, int newFlags) {
  const int n = CursorGetStaffCount(header, row);
  const int staff = CursorGetStaffIndex(header, row);
  if (staff < 0) return 0;
  StaffRestorer restore(header, row);
  if ((oldFlags ^ newFlags) & kNoteCrossAbove) {
    if (staff + 1 < n && CursorEnterStaff(header, row, staff + 1))
      AddTo(CursorStream(header, row), stream::kCrossAbove, (oldFlags & kNoteCrossAbove) ? -1 : 1);
  } else if ((oldFlags ^ newFlags) & kNoteCrossBelow) {
    if (staff > 0 && CursorEnterStaff(header, row, staff - 1))
      AddTo(CursorStream(header, row), stream::kCrossBelow, (oldFlags & kNoteCrossBelow) ? -1 : 1);
  }
  return 1;
}

int StaffGetLeadingClef(ScoreHeader* header, int row) {
  uint8_t* rec = CursorRewindStaff(header, row);
  if (!rec) return 0;
  const ShortRect* first = record::Extent(rec);
  // The height of the staff's first record serves as the unit for the distance limits below.
  const int h = first->bottom - first->top;
  for (; rec; rec = CursorNextRecord(header, row)) {
    const int kind = RecordGetKind(rec);
    if (kind == kKindClef) return rec[clef::kValue];
    if (kind == kKindKysg || kind == kKindGrcn || kind == kKindVrte || kind == kKindTril) return 0;
    const int x = RecordGetX(rec);
    // The search gives up once records lie too far right to count as leading. At height 32 a bar
    // line may stand at x 16 at most, another record at 128.
    if (kind == kKindBarl ? x > h / 2 : x > 4 * h) return 0;
  }
  return 0;
}

// Returns the time of the first timed record after the cursor's record and writes the next time
// anchor's id into `out`, or 0 when there is no anchor. A missing stream or null `out` gives -1
// with nothing written.
int32_t StreamTimeAfterRecord(ScoreHeader* header, int row, uint8_t* out) {
  uint8_t* s = CursorStream(header, row);
  const int cur = CursorGetRecordOffset(header, row);
  if (!s || !out) return -1;
  const int part = CursorGetPartIndex(header, row);
  const int playbackStaff = GetPlaybackStaffIndex(header, row);
  int start = cur;
  int32_t measureTime = 0;
  // The measure's own time is computed from base 0 and then serves as the base for the records
  // after it; without a measure start the base stays 0.
  if (uint8_t* m = StreamFindMeasureStart(s, &start)) measureTime = RecordPlaybackTime(header, m, part, playbackStaff, 0);
  int at = cur;
  int32_t time = -1;
  // Stepping happens before the first test, so the current record's own time is not considered.
  for (uint8_t* rec = StreamStepRecord(s, &at); rec; rec = StreamStepRecord(s, &at)) {
    time = RecordPlaybackTime(header, rec, part, playbackStaff, measureTime);
    if (time != -1) break;
  }
  if (time == -1) {
    Put16(out, record::kId, 0);
    return -1;
  }
  // The anchor search starts from the offset where the timed record was found, not from the
  // cursor's record.
  uint8_t* anchor = StreamNextTimeAnchor(s, &at);
  Put16(out, record::kId, anchor ? GetU16(anchor, record::kId) : 0);
  return time;
}
