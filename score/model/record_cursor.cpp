/*
 * Reads, searches, inserts and deletes the variable-length records of a staff stream. A cursor
 * keeps score, row and offset rather than an address, and GetRecord works out the address on each
 * call; a private record, when set, takes precedence over the stream. Searches step forward
 * through Next by each record's length byte. Insertions open a gap at the row's current record and
 * end in FinishInsert, which clears the new record and sets its extent. Extents are kept relative
 * to the staff rectangle, so page positions are converted on the way in and out.
 */
#include "score/model/record_cursor.h"

#include <cstring>
#include <memory>

#include "score/model/record_fields.h"
#include "score/model/record_kinds.h"
#include "score/model/score.h"
#include "score/model/score_units.h"
#include "score/model/staff_search_hint.h"
#include "score/model/staff_stream.h"

namespace {
// The extent getters and setters and the point searches pass over these records.
bool HasNoExtent(const uint8_t* rec) { return RecordIsContinuation(rec) || RecordIsSpanEnd(rec); }
}  // namespace

// A null score or a row out of range leaves the cursor unbound, with row and offset at -1.
CRecordCursor::CRecordCursor(CScore* score, int row, int offset) {
  if (score && row >= 0 && row < kScoreRows) {
    score_ = score;
    row_ = row;
    offset_ = offset;
  }
}

CRecordCursor::~CRecordCursor() { DropPrivateRecord(); }

// Frees the buffer only under kOwnsRecord. Clearing the flag matters as well: a buffer borrowed
// later through AttachCopy would otherwise be deleted here.
void CRecordCursor::DropPrivateRecord() {
  if (private_ && (flags_ & kOwnsRecord)) delete[] private_;
  private_ = nullptr;
  flags_ &= ~kOwnsRecord;
}

// The count is this cursor's GetLength, not the source's, and is returned even when nothing was
// copied. The base class has length 0 and copies nothing.
int CRecordCursor::CopyFrom(CRecordCursor& other) {
  uint8_t* to = GetRecord();
  const uint8_t* from = other.GetRecord();
  if (to && from && to != from) std::memmove(to, from, static_cast<size_t>(GetLength()));
  return GetLength();
}

int CRecordCursor::GetBytes(uint8_t* destination) {
  const uint8_t* rec = GetRecord();
  if (destination && rec) std::memcpy(destination, rec, static_cast<size_t>(GetLength()));
  return GetLength();
}

// Invalid arguments keep the earlier binding, but the private record is gone by then.
int CRecordCursor::Attach(CScore* score, int row, int offset) {
  DropPrivateRecord();
  if (score && row >= 0 && row < kScoreRows) {
    score_ = score;
    row_ = row;
    offset_ = offset;
  }
  return offset_;
}

// The buffer stays the caller's and must outlive its use here. The stream binding is kept but
// hidden from GetRecord until the private record is dropped.
int CRecordCursor::AttachCopy(uint8_t* buffer) {
  if (!buffer) return 0;
  DropPrivateRecord();
  private_ = buffer;
  return 1;
}

// Cuts the tie to the score, so GetStream gives nullptr afterwards. With a length of 0 or less
// there is no record, and InitRecord returns 0.
int CRecordCursor::CreateDetached(const char* tag, int length) {
  DropPrivateRecord();
  if (length > 0) {
    private_ = new uint8_t[static_cast<size_t>(length)]();
    flags_ |= kOwnsRecord;
  }
  score_ = nullptr;
  row_ = -1;
  offset_ = -1;
  return InitRecord(tag, length);
}

bool CRecordCursor::MoveToRow(int row, CRecordPosGuard* guard) {
  if (row == row_ || !score_) return false;
  // The guard is given the old row, so this has to come before the position is copied and row_
  // changes.
  if (guard) guard->Take(score_, row_, false);
  if (score_->CopyCursorPosition(row, row_, kDepthStaff) == 0) return false;
  row_ = row;
  return true;
}

uint8_t* CRecordCursor::GetStream() const {
  if (!score_) return nullptr;
  return CursorStream(score_->Bind(), row_);
}

uint8_t* CRecordCursor::GetRecord() const {
  if (private_) return private_;
  uint8_t* s = GetStream();
  // At least six bytes must lie between the offset and the end of the records: with the end at
  // 100, offset 94 is accepted and 95 is not.
  if (!s || offset_ < 0 || offset_ + 6 > StreamRecordsEnd(s)) return nullptr;
  return StreamRecordAt(s, offset_);
}

uint8_t* CRecordCursor::GetRecordIf(const char* tag, int length) const {
  uint8_t* rec = GetRecord();
  if (!rec || !tag || std::memcmp(rec, tag, 4) != 0 || rec[record::kLength] != length) return nullptr;
  return rec;
}

int CRecordCursor::InitRecord(const char* tag, int length) {
  uint8_t* rec = GetRecord();
  if (!rec || length <= 0) return 0;
  std::memset(rec, 0, static_cast<size_t>(length));
  if (tag) std::memcpy(rec, tag, 4);
  // The length field is a single byte, so a record may be at most 255 bytes long.
  rec[record::kLength] = static_cast<uint8_t>(length);
  return 1;
}

int CRecordCursor::GetSlotRecordOffset() const {
  const StaffSlot* slot = score_ ? CursorSlot(score_->Bind(), row_) : nullptr;
  return slot ? slot->current : -1;
}

void CRecordCursor::SetSlotRecordOffset(int offset) {
  if (StaffSlot* slot = score_ ? CursorSlot(score_->Bind(), row_) : nullptr) slot->current = static_cast<int16_t>(offset);
}

// Without a slot this gives 0, unlike GetSlotRecordOffset, which gives -1.
int CRecordCursor::GetSlotChordOffset() const {
  const StaffSlot* slot = score_ ? CursorSlot(score_->Bind(), row_) : nullptr;
  return slot ? slot->chord : 0;
}

void CRecordCursor::ResetStaffSlot() {
  if (score_) CursorRewindStaff(score_->Bind(), row_);
}

// Without a stream the point comes back in page coordinates, unchanged.
void CRecordCursor::ToStaffCoords(POINT* out, int x, int y) const {
  const uint8_t* s = GetStream();
  *out = POINT{x, y};
  if (s) {
    out->x -= StreamRect(s)->left;
    out->y -= StreamRect(s)->top;
  }
}

// Returns the height of the staff rectangle, which FinishInsert uses to size an empty extent; 0
// means no stream and an unmoved rectangle.
int CRecordCursor::RectToStaffCoords(RECT* rect) const {
  const uint8_t* s = GetStream();
  if (!s) return 0;
  const ShortRect* r = StreamRect(s);
  OffsetRect(rect, -r->left, -r->top);
  return r->bottom - r->top;
}

int CRecordCursor::RectToPageCoords(RECT* rect) const {
  const uint8_t* s = GetStream();
  if (!s) return 0;
  const ShortRect* r = StreamRect(s);
  OffsetRect(rect, r->left, r->top);
  return r->bottom - r->top;
}

// On a missing record or one without an extent, `out` is not written. The 0 returned then can also
// be a genuine x offset.
int CRecordCursor::GetExtent(RECT* out) const {
  const uint8_t* rec = GetRecord();
  if (!rec || HasNoExtent(rec)) return 0;
  record::Extent(rec)->ToRect(out);
  return Get16(rec, record::kXOffset);
}

int CRecordCursor::GetExtentOnPage(RECT* out) const {
  const int xOffset = GetExtent(out);
  RectToPageCoords(out);
  return xOffset;
}

int CRecordCursor::SetExtent(const RECT& rect, int xOffset) {
  uint8_t* rec = GetRecord();
  if (!rec || HasNoExtent(rec)) return 0;
  record::Extent(rec)->FromRect(rect);
  Put16(rec, record::kXOffset, xOffset);
  return 1;
}

int CRecordCursor::SetExtentFromPage(const RECT& rect, int xOffset) {
  RECT r = rect;
  RectToStaffCoords(&r);
  return SetExtent(r, xOffset);
}

// An offset of -1 means before the first record, so a call after the end starts over at 0. With
// lengths 24 and 36 the offsets run 0, 24, 60. The record at the send offset is still visited, but
// nothing behind it.
int CRecordCursor::Next() {
  uint8_t* s = GetStream();
  if (!s) return offset_ = -1;
  if (offset_ < 0) return offset_ = 0;
  if (offset_ >= StreamSendOffset(s)) return offset_ = -1;
  offset_ += StreamRecordAt(s, offset_)[record::kLength];
  if (offset_ + 6 > StreamRecordsEnd(s)) return offset_ = -1;
  // A zero length would never advance, so -1 is returned while offset_ stays on that record;
  // FindNext relies on this to tell it from the end.
  return StreamRecordAt(s, offset_)[record::kLength] == 0 ? -1 : offset_;
}

bool CRecordCursor::TagMatches(const char* tag) const {
  const uint8_t* rec = GetRecord();
  return rec && std::memcmp(rec, tag, 4) == 0;
}

// Starts behind the current record; a null tag accepts any. The offset returned may be that of a
// zero-length record whose tag does not match, so callers check the length before using it.
int CRecordCursor::FindNext(const char* tag) {
  for (;;) {
    if (Next() < 0) {
      // A record with a zero length ends the search where it stands.
      uint8_t* s = GetStream();
      return s && offset_ >= 0 ? offset_ : -1;
    }
    if (!tag || TagMatches(tag)) return offset_;
  }
}

int CRecordCursor::FindAtPoint(int x, int y, const char* tag) {
  // FindNext steps before it compares, so the record at offset 0 is not tested.
  offset_ = 0;
  while (FindNext(tag) >= 0) {
    const uint8_t* rec = GetRecord();
    if (!rec || rec[record::kLength] == 0) break;
    if (HasNoExtent(rec)) continue;
    const ShortRect* e = record::Extent(rec);
    if (e->left <= x && x <= e->right && e->top <= y && y <= e->bottom) return offset_;
  }
  return offset_ = -1;
}

int CRecordCursor::FindNearPoint(int x, int y, const char* tag, int dx, int dy) {
  offset_ = 0;
  while (FindNext(tag) >= 0) {
    const uint8_t* rec = GetRecord();
    if (!rec || rec[record::kLength] == 0) break;
    if (HasNoExtent(rec)) continue;
    RECT r;
    record::Extent(rec)->ToRect(&r);
    // The extent grows on both sides: 10 to 20 with dx 3 becomes 7 to 23.
    InflateRect(&r, dx, dy);
    if (PtInRect(r, POINT{x, y})) return offset_;
  }
  return offset_ = -1;
}

// The current record counts too, and the limit itself is excluded: matches at 24, 60 and 96 with
// limit 96 give 60. The cursor ends on the result, or at -1.
int CRecordCursor::FindLastBefore(int limit, const char* tag) {
  int last = -1;
  if (offset_ >= 0 && offset_ < limit && (!tag || TagMatches(tag))) last = offset_;
  while (FindNext(tag) >= 0 && offset_ < limit) {
    const uint8_t* rec = GetRecord();
    if (!rec || rec[record::kLength] == 0) break;
    last = offset_;
  }
  return offset_ = last;
}

int CRecordCursor::FinishInsert(const RECT& pageRect, const char* tag, int length) {
  ScoreHeader* header = score_->Bind();
  // Read before ResetStaffSlot rewinds the slot, then put back so that the row stands on the new
  // record.
  const int at = CursorGetRecordOffset(header, row_);
  offset_ = at;
  ResetStaffSlot();
  SetSlotRecordOffset(at);
  // Has to precede SetExtent, since it zeroes the whole record.
  InitRecord(tag, length);
  RECT r = pageRect;
  const int height = RectToStaffCoords(&r);
  if (IsRectEmpty(r)) {
    // An empty rectangle is widened by a quarter of the staff height: at height 40 the point (5,
    // 5) becomes (-5, -5) to (15, 15). The x offset of 10 leads from the new left edge back to the
    // original x.
    const int q = height / 4;
    InflateRect(&r, q, q);
    SetExtent(r, q);
  } else {
    SetExtent(r, 0);
  }
  return offset_;
}

int CRecordCursor::InsertAtRect(const RECT& pageRect, const char* tag, int length) {
  if (!GetStream()) return offset_;
  RECT r = pageRect;
  RectToStaffCoords(&r);
  if (!StreamOpenGapAtX(score_->Bind(), row_, r.left, length)) return offset_ = -1;
  // Passes the page rectangle, not the converted r, because FinishInsert converts it itself.
  return FinishInsert(pageRect, tag, length);
}

int CRecordCursor::InsertAtOffset(const RECT& pageRect, const char* tag, int length, int kind) {
  if (offset_ == -1 || !GetStream()) return offset_;
  ScoreHeader* header = score_->Bind();
  // The row's own cursor must be on the offset first, as FinishInsert takes the new record's place
  // from there.
  if (CursorSeekRecord(header, row_, offset_) < 0 || !CursorInsertRecord(header, row_, length, kind))
    return offset_ = -1;
  return FinishInsert(pageRect, tag, length);
}

// n counts bytes, not records, and -1 stands for the current record's length. Refused on a private
// record.
int CRecordCursor::DeleteRecord(int n) {
  if (private_ || offset_ < 0) return 0;
  uint8_t* s = GetStream();
  uint8_t* rec = GetRecord();
  if (!s || !rec) return 0;
  if (n == -1) n = rec[record::kLength];
  const int send = StreamSendOffset(s), end = StreamRecordsEnd(s);
  // Never the first record, never send or what follows it.
  if (n <= 0 || offset_ < s[stream::kRecords + record::kLength] || offset_ + n > send) return 0;
  StreamSearchHintEdited(s, offset_, -n);
  // With the end at 200, offset 60 and n 36, 104 bytes move from 96 to 60 and bytes 164 to 199 are
  // cleared. The end and send offsets drop by 36 and the free count rises by 36.
  std::memmove(rec, rec + n, static_cast<size_t>(end - offset_ - n));
  std::memset(StreamRecordAt(s, end - n), 0, static_cast<size_t>(n));
  Put16(s, stream::kRecordsEnd, end - n);
  Put16(s, stream::kSendOffset, send - n);
  Put16(s, stream::kFree, GetU16(s, stream::kFree) + n);
  // The offset now names whatever moved up, so the cursor is unset; a following Next starts at 0.
  offset_ = -1;
  ResetStaffSlot();
  return 1;
}

// A private record is only let go, and freed if owned; the stream is not touched.
int CRecordCursor::Remove() {
  if (private_) {
    DropPrivateRecord();
    return 1;
  }
  return offset_ >= 0 ? DeleteRecord(-1) : 0;
}

int CRecordCursor::RemoveAtPoint(int x, int y, const char* tag) {
  POINT p;
  ToStaffCoords(&p, x, y);
  if (FindAtPoint(p.x, p.y, tag) < 0) return 0;
  return Remove();
}

// Mode 0 shows, 1 hides, 2 toggles, and other values only query. The result is the state before
// the change, or -1 without a record.
int CRecordCursor::SetHiddenFlag(int mode) {
  uint8_t* rec = GetRecord();
  if (!rec) return -1;
  const int old = (rec[record::kFlags] & record::kHidden) ? 1 : 0;
  if (mode == 0) rec[record::kFlags] &= static_cast<uint8_t>(~record::kHidden);
  if (mode == 1) rec[record::kFlags] |= record::kHidden;
  if (mode == 2) rec[record::kFlags] ^= record::kHidden;
  return old;
}

int CRecordCursor::InsertCopy(const uint8_t* bytes, int* offset) {
  if (!bytes) return -1;
  std::unique_ptr<CRecordCursor> copy(Create());
  if (!copy) return -1;
  // The cast is for AttachCopy's parameter; the bytes serve only as a source here and stay the
  // caller's.
  copy->AttachCopy(const_cast<uint8_t*>(bytes));
  const char* tag = GetTag();
  if (!tag || !copy->GetTag() || std::memcmp(bytes, copy->GetTag(), 4) != 0 || std::memcmp(copy->GetTag(), tag, 4) != 0)
    return -1;
  RECT extent;
  copy->GetExtent(&extent);
  // InsertAtRect expects page coordinates and converts them back, so the stored staff-relative
  // extent is shifted first.
  RectToPageCoords(&extent);
  const int at = InsertAtRect(extent, tag, GetLength());
  if (offset) *offset = at;
  if (at < 0) return -1;
  return CopyFrom(*copy);
}

bool CRecordCursor::IsKind(int kind) const {
  const uint8_t* rec = GetRecord();
  return rec && kind >= 0 && kind < kRecordKindCount && std::memcmp(rec, RecordKindTable[kind].tag, 4) == 0;
}

void CRecordCursor::CopyConstruct(const CRecordCursor& other) {
  DropPrivateRecord();
  score_ = other.score_;
  row_ = other.row_;
  offset_ = other.offset_;
  savedOffset = other.savedOffset;
  // The other cursor, or the owner of the buffer, must outlive this use of it.
  private_ = other.private_;  // shared, never owned
}

int CRecordCursor::FindStemAtPoint(POINT page) {
  POINT p;
  ToStaffCoords(&p, page.x, page.y);
  return FindAtPoint(p.x, p.y, "stem");
}

int CRecordCursor::FindGuitarChordAtPoint(POINT page) {
  POINT p;
  ToStaffCoords(&p, page.x, page.y);
  return FindAtPoint(p.x, p.y, "guch");
}

int CRecordCursor::GetGlissandoKind() const {
  const uint8_t* rec = GetRecordIf("stem", stem::kSize);
  if (!rec) return 0;
  return rec[stem::kGlissando] == stem::kGlissandoStart ? 1 : rec[stem::kGlissando] == stem::kGlissandoEnd ? 2 : 0;
}

void CRecordCursor::CopySpanPoints(const CRecordCursor& other) {
  // Copying onto itself would drop the private record before it could be shared.
  if (&other == this) return;
  CopyConstruct(other);
  flags_ = other.flags_ & ~kOwnsRecord;
}
