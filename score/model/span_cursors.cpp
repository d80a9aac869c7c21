/*
 * Handles marks that are stored as several records of a staff's stream: one start record and its
 * continuations, tied together by a shared id. A span cursor keeps one record cursor per part,
 * with the start as part 0. CollectParts binds the others by tag and id, and NumberParts writes
 * id, count and order back after an edit, which later collection depends on. Pedals, line marks
 * and beams build on this with their own fields, while CMarkPairCursor follows a simpler pair of
 * records. Parts hold stream offsets, so each insertion or removal has to be made in an order that
 * keeps them right, or be followed by a correction.
 */
#include "score/model/span_cursors.h"

#include <algorithm>
#include <cstring>

#include "platform/geometry.h"
#include "score/model/chord_edit_services.h"
#include "score/model/model_services.h"
#include "score/model/record_cursor_kinds.h"
#include "score/model/record_fields.h"
#include "score/model/score.h"
#include "score/model/staff_stream.h"

namespace {

LineMarkDefaults g_lineMarkDefaults;

// Part counts above this are damage: no staff holds that many records of a span.
constexpr int kMaxSpanParts = 4096;

// Compares exactly four bytes, so neither side needs a terminator; a null on either side is no
// match.
bool SameTag(const uint8_t* rec, const char* tag) { return rec && tag && std::memcmp(rec, tag, 4) == 0; }

// The record at an offset of the row's stream, nullptr outside its records.
uint8_t* SpanRecordAt(CScore* score, int row, int offset) {
  uint8_t* s = score ? CursorStream(score->Bind(), row) : nullptr;
  // Six bytes must fit before the end of the records, the least that FindSpanRecord accepts as a
  // record.
  if (!s || offset < 0 || offset + 6 > StreamRecordsEnd(s)) return nullptr;
  return StreamRecordAt(s, offset);
}

// Walks the records of the row's stream from the first: the offset of the first record for which
// `match` holds, or -1.
template <class Match>
int FindSpanRecord(CScore* score, int row, int from, Match match) {
  uint8_t* s = score ? CursorStream(score->Bind(), row) : nullptr;
  if (!s) return -1;
  const int end = StreamRecordsEnd(s);
  // The starting offset has to be a record boundary, since each step relies on the length byte
  // found there.
  for (int at = std::max(from, 0); at + 6 <= end;) {
    const uint8_t* rec = StreamRecordAt(s, at);
    const int length = rec[record::kLength];
    // A length below 6 or one reaching past the end stops the walk. Without this a zero length
    // would loop forever.
    if (length < 6 || at + length > end) return -1;
    if (match(rec, at)) return at;
    at += length;
  }
  return -1;
}

RECT Normalised(const RECT& r) {
  return RECT{std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
              std::max(r.top, r.bottom)};
}

// Besides empty rectangles, widths up to 4 are refused: 100 to 104 is too narrow, 100 to 105 is
// accepted.
bool DegenerateSpanRect(const RECT& r) { return IsRectEmpty(r) || r.right - r.left <= 4; }

// A rectangle without size at the bottom right corner, where the end record of a span is inserted.
RECT CornerRect(const RECT& r) { return RECT{r.right, r.bottom, r.right, r.bottom}; }

// The stored extent of a start record with its left at least 0 and its right inside the staff,
// in page coordinates.
RECT StoredExtentOnPage(const CRecordCursor& cursor, const uint8_t* start) {
  RECT r;
  record::Extent(start)->ToRect(&r);
  if (r.left < 0) r.left = 0;
  if (const uint8_t* s = cursor.GetStream()) {
    const ShortRect* staff = StreamRect(s);
    // A staff rectangle without width gives no usable limit, so the right edge is then left alone.
    if (staff->right > staff->left) r.right = std::min<int32_t>(r.right, staff->right - staff->left);
  }
  cursor.RectToPageCoords(&r);
  return r;
}

}  // namespace

// Handed out by reference: a change affects line marks inserted from then on, while existing ones
// keep the values stored in their records.
LineMarkDefaults& TheLineMarkDefaults() { return g_lineMarkDefaults; }

// Base span.

CSpanCursor::CSpanCursor(CScore* score, int row, int offset, const char* tag) : score_(score), row_(row) {
  // Each early return in this constructor leaves the cursor without a usable span, so callers have
  // to check for a start record.
  const uint8_t* rec = SpanRecordAt(score, row, offset);
  if (!rec || !tag) return;
  char wanted[5] = {};
  std::memcpy(wanted, tag, 4);
  int at = offset;
  // An offset on an end record is led back to its start: the same first three tag letters, not an
  // end itself, and the same id. The wanted tag is then taken from the start, because the fourth
  // letter differs.
  if (RecordIsSpanEnd(rec) && SameTag(rec, wanted)) {
    const uint16_t id = GetU16(rec, span_end::kStartId);
    char prefix[3];
    std::memcpy(prefix, rec, 3);
    at = FindSpanRecord(score, row, 0, [&](const uint8_t* r, int) {
      return std::memcmp(r, prefix, 3) == 0 && !RecordIsSpanEnd(r) && r[record::kLength] >= 18 &&
             GetU16(r, record::kId) == id;
    });
    rec = SpanRecordAt(score, row, at);
    if (!rec) return;
    std::memcpy(wanted, rec, 4);
  }
  if (!SameTag(rec, wanted) || rec[record::kLength] < 20) return;
  // The part list must have an entry before Part(0) can be attached. A stored count of 0 is
  // treated as 1.
  SetCount(std::max<int>(1, GetU16(rec, line_mark::kPartCount)));
  Part(0).Attach(score, row, at);
  CollectParts();
}

CSpanCursor::~CSpanCursor() {
  while (!parts_.empty()) parts_.pop_back();
}

// Shrinking drops cursors from the back, so the start goes last. New cursors are tied to the row
// at offset -1, which the other methods take to mean that the part has no record.
void CSpanCursor::SetCount(int count) {
  count = std::clamp(count, 0, kMaxSpanParts);
  while (GetCount() > count) parts_.pop_back();
  while (GetCount() < count) {
    parts_.push_back(std::make_unique<CRecordCursor>());
    if (score_) parts_.back()->Attach(score_, row_, -1);
  }
}

// The continuation tag keeps three letters of the start's tag: "pedd" with '^' becomes "ped^",
// "beam" with '~' becomes "bea~". The buffer needs five bytes for the terminator.
void CSpanCursor::ContinuationTag(const uint8_t* start, char tag[5], char last) {
  std::memcpy(tag, start, 3);
  tag[3] = last;
  tag[4] = 0;
}

// Returns how many parts are bound, the start included. If the start announces 3 parts and only
// one continuation matches, the result is 2 and the third part stays at offset -1.
int CSpanCursor::CollectContinuations(int count, char last, size_t idField) {
  const uint8_t* start = Part(0).GetRecord();
  const uint16_t id = GetU16(start, record::kId);
  SetCount(count);
  // Earlier bindings are cleared first, so that a part not found again does not keep an outdated
  // offset.
  for (int i = 1; i < GetCount(); ++i) Part(i).Attach(score_, row_, -1);
  char tag[5];
  ContinuationTag(start, tag, last);
  CRecordCursor walk;
  walk.Attach(score_, row_, Part(0).offset());
  int bound = 1;
  while (bound < count && walk.FindNext(tag) >= 0) {
    const uint8_t* rec = walk.GetRecord();
    if (!rec || rec[record::kLength] == 0 || !SameTag(rec, tag)) break;
    // The length is checked before the id is read, so the field lies inside the record.
    // Continuations of other spans with the same tag are passed over, which lets spans of one kind
    // overlap.
    if (rec[record::kLength] >= idField + 2 && GetU16(rec, idField) == id) Part(bound++).Attach(score_, row_, walk.offset());
  }
  return bound;
}

// An id of 0 means not yet numbered: the score's mark is taken and moved on by one. An existing id
// is kept, so continuations that carry it still match.
uint16_t CSpanCursor::NumberStart(uint8_t* start) {
  if (GetU16(start, record::kId) == 0 && Part(0).GetStream()) {
    Put16(start, record::kId, score_->GetRecordIdMark());
    score_->SetRecordIdMark(static_cast<uint16_t>(score_->GetRecordIdMark() + 1));
  }
  return GetU16(start, record::kId);
}

int CSpanCursor::CollectParts() {
  if (parts_.empty()) return 0;
  const uint8_t* start = Part(0).GetRecord();
  // Part 0 must stand on a real start record. Ends and continuations are refused, and the record
  // must be long enough for the fields read from it.
  if (!start || !Part(0).GetStream() || Part(0).offset() < 0 || RecordIsSpanEnd(start) ||
      RecordIsContinuation(start) || start[record::kLength] < 20)
    return 0;
  return CollectContinuations(std::max<int>(1, GetU16(start, line_mark::kPartCount)), '^', span_end::kStartId);
}

// Has to run after a part is added, since CollectParts looks for no more continuations than the
// stored count and accepts only those with the start's id. Continuations are numbered from 1 in
// part order.
int CSpanCursor::NumberParts() {
  uint8_t* start = GetStartRecord();
  if (!start) return 0;
  const uint16_t id = NumberStart(start);
  Put16(start, line_mark::kPartCount, GetCount());
  for (int i = 1; i < GetCount(); ++i) {
    if (uint8_t* rec = GetPartRecord(i)) {
      Put16(rec, span_end::kStartId, id);
      Put16(rec, line_mark_cont::kIndex, i);
    }
  }
  return GetCount();
}

// Copies the records one after another, start first. With a null buffer it only adds up the
// lengths, so a caller can measure, allocate and call again.
int CSpanCursor::GetBytes(uint8_t* buffer) {
  int total = 0;
  for (int i = 0; i < GetCount(); ++i) {
    const uint8_t* rec = Part(i).offset() >= 0 ? Part(i).GetRecord() : nullptr;
    if (!rec) continue;
    const int length = rec[record::kLength];
    if (buffer) std::memcpy(buffer + total, rec, static_cast<size_t>(length));
    total += length;
  }
  return total;
}

int CSpanCursor::GetStoredSize(const uint8_t* block) {
  if (!block) {
    const uint8_t* start = GetStartRecord();
    return start ? start[record::kLength] : 0;
  }
  const int length = block[record::kLength];
  const int count = GetU16(block, line_mark::kPartCount);
  if (count <= 1) return length;
  // Takes all continuations to be as long as the first one: a start of 30 bytes, a count of 3 and
  // a first continuation of 20 give 30 + 2 * 20 = 70.
  return length + (count - 1) * block[length + record::kLength];
}

uint8_t* CSpanCursor::GetStartRecord() const {
  if (parts_.empty() || parts_[0]->offset() < 0) return nullptr;
  return parts_[0]->GetRecord();
}

CRecordCursor* CSpanCursor::GetStartCursor() const { return parts_.empty() ? nullptr : parts_[0].get(); }

// Continuations only: index 0 gives nullptr, because the start is reached through GetStartRecord.
uint8_t* CSpanCursor::GetPartRecord(int i) const {
  if (i < 1 || i >= GetCount() || parts_[static_cast<size_t>(i)]->offset() < 0) return nullptr;
  return parts_[static_cast<size_t>(i)]->GetRecord();
}

// Here index 0 is the start. A result of -1 stands both for an index out of range and for a part
// without a record.
int CSpanCursor::GetPartOffset(int i) const {
  if (i < 0 || i >= GetCount()) return -1;
  return parts_[static_cast<size_t>(i)]->offset();
}

int CSpanCursor::GetPartLength(int i) const {
  if (i < 0 || i >= GetCount() || parts_[static_cast<size_t>(i)]->offset() < 0) return 0;
  const uint8_t* rec = parts_[static_cast<size_t>(i)]->GetRecord();
  return rec ? rec[record::kLength] : 0;
}

// Creates the first part if needed, so it also works after RemoveAll has emptied the list. It
// returns the offset given, or -1 if no span starts there.
int CSpanCursor::AttachAt(int offset) {
  if (parts_.empty()) SetCount(1);
  Part(0).Attach(score_, row_, offset);
  return CollectParts() > 0 ? offset : -1;
}

// Only part 0 is involved in the search; the other parts keep their old bindings until
// CollectParts runs. Callers here treat 0 as well as -1 as nothing found.
int CSpanCursor::FindAtPoint(POINT page, const char* tag) {
  if (parts_.empty()) return -1;
  POINT p;
  Part(0).ToStaffCoords(&p, page.x, page.y);
  return Part(0).FindAtPoint(p.x, p.y, tag);
}

int CSpanCursor::SetSelected(int flag) {
  for (int i = 0; i < GetCount(); ++i) {
    uint8_t* rec = Part(i).offset() >= 0 ? Part(i).GetRecord() : nullptr;
    if (!rec) continue;
    if (flag)
      rec[record::kFlags] |= record::kSelected;
    else
      rec[record::kFlags] &= static_cast<uint8_t>(~record::kSelected);
  }
  return GetCount();
}

// Returns the start's previous bit. The value is -1 when there are no parts or the start has no
// record, even if continuations were changed.
int CSpanCursor::SetMarkFlag(int mode) {
  if (parts_.empty()) return -1;
  int old = -1;
  for (int i = 0; i < GetCount(); ++i) {
    if (Part(i).offset() < 0) continue;
    const int bit = Part(i).SetHiddenFlag(mode);
    if (i == 0) old = bit;
  }
  return old;
}

int CSpanCursor::RemoveAll() {
  int ok = 1;
  // Goes from the back, as collected parts lie in stream order and removing a later record leaves
  // the offsets of the earlier ones valid.
  for (int i = GetCount() - 1; i >= 0; --i)
    if (Part(i).offset() < 0 || !Part(i).Remove()) ok = 0;
  // The cursor has no parts after this, even when a removal failed, and needs AttachAt or SetCount
  // before it can be used again.
  parts_.clear();
  return ok;
}

bool CSpanCursor::RemoveAtPoint(const char* tag, POINT page) {
  // Nothing found is no success: an unbound cursor has no parts to begin with.
  if (FindAtPoint(page, tag) <= 0 || CollectParts() <= 0) return false;
  return RemoveAll() == 1 && parts_.empty();
}

int CSpanCursor::GetSelectedStemsRect(RECT* out, int* voice) {
  if (!out || parts_.empty()) return 0;
  *out = RECT{};
  if (voice) *voice = -1;
  int count = 0, first = -1;
  // The search serves as a plain walk here: the callback returns false for each record, so it runs
  // to the end of the stream.
  FindSpanRecord(score_, row_, 0, [&](const uint8_t* rec, int) {
    if (SameTag(rec, "stem") && rec[record::kLength] >= stem::kSize && (rec[record::kFlags] & record::kSelected)) {
      RECT r;
      record::Extent(rec)->ToRect(&r);
      r = Normalised(r);
      UnionRect(out, *out, r);
      // The mask keeps v between 0 and 63, so it can never equal the -1 that stands for mixed
      // voices. Voices 2, 3, 2 therefore give 2, then -1, and stay at -1.
      const int v = rec[stem::kVoice] & 0x3F;
      if (count++ == 0)
        first = v;
      else if (v != first)
        first = -1;
    }
    return false;
  });
  if (voice && count) *voice = first;
  return count;
}

// Pedals.

CPedalSpanCursor::CPedalSpanCursor(CScore* score, int row) : CSpanCursor(score, row) { SetCount(2); }

// Needs the two parts set up by the constructor, one for the start and one for the end. Returns
// the start's offset, or -1.
int CPedalSpanCursor::InsertAtRect(const RECT& pageRect, int kind) {
  const RECT r = Normalised(pageRect);
  if (DegenerateSpanRect(r) || GetCount() < 2) return -1;
  const int at = Part(0).InsertAtRect(r, "pedd", pedal::kSize);
  uint8_t* start = at >= 0 ? Part(0).GetRecord() : nullptr;
  if (!start) return -1;
  start[pedal::kKind] = static_cast<uint8_t>(kind);
  Part(1).CopySpanPoints(Part(0));
  if (Part(1).InsertAtRect(CornerRect(r), "ped^", pedal_cont::kSize) < 0) return -1;
  NumberParts();
  if (uint8_t* end = Part(1).GetRecord()) {
    end[pedal_cont::kKind] = static_cast<uint8_t>(kind);
    // The end stores its distance from the start's left edge and not a staff position: a rectangle
    // from 100 to 180 stores 80. MoveToRect and SortChangePoints work on these distances.
    Put16(end, pedal_cont::kX, r.right - r.left);
  }
  return Part(0).offset();
}

int CPedalSpanCursor::InsertFromPoint(POINT page) {
  if (FindAtPoint(page, "pedd") <= 0) return -1;
  const uint8_t* start = Part(0).GetRecord();
  // Further points are accepted only by a start whose kind is 16.
  if (!start || start[pedal::kKind] != 16) return -1;
  const int startOffset = Part(0).offset();
  auto point = std::make_unique<CRecordCursor>();
  // The new point gets a cursor of its own, so the existing parts remain bound while it is
  // inserted; it is moved into the part list further down.
  point->Attach(score_, row_, -1);
  if (point->InsertAtRect(RECT{page.x, page.y, page.x, page.y}, "ped^", pedal_cont::kSize) < 0) return -1;
  const int pointOffset = point->offset();
  // The start stays left of the new point; collect its parts again.
  Part(0).Attach(score_, row_, startOffset < pointOffset ? startOffset : startOffset + pedal_cont::kSize);
  // The insertion may have shifted the old continuations, so their offsets are looked up again
  // before being compared with that of the new point.
  CollectParts();
  start = Part(0).GetRecord();
  uint8_t* rec = point->GetRecord();
  if (!start || !rec) return -1;
  POINT p;
  Part(0).ToStaffCoords(&p, page.x, page.y);
  rec[pedal_cont::kKind] = start[pedal::kKind];
  Put16(rec, pedal_cont::kX, p.x - record::Extent(start)->left);
  // Collection stopped at the old count: rebuild the parts in stream order with the new point.
  std::vector<std::unique_ptr<CRecordCursor>> parts;
  parts.push_back(std::move(parts_[0]));
  bool placed = false;
  for (size_t i = 1; i < parts_.size(); ++i) {
    // Parts without a record are dropped, so the count written by NumberParts matches the records
    // that exist.
    if (!parts_[i] || parts_[i]->offset() < 0) continue;
    // The new point goes in front of the first continuation lying after it in the stream, or to
    // the end of the list if there is none.
    if (!placed && parts_[i]->offset() > pointOffset) {
      parts.push_back(std::move(point));
      placed = true;
    }
    parts.push_back(std::move(parts_[i]));
  }
  if (!placed) parts.push_back(std::move(point));
  parts_ = std::move(parts);
  // Gives the new point the span's id and raises the stored count; without this the next
  // collection would miss a part.
  NumberParts();
  SortChangePoints();
  return pointOffset;
}

// Only the distances change places, the records stay where they are. Parts holding 80 and 30 hold
// 30 and 80 afterwards, so the last part, the end, has the largest distance.
int CPedalSpanCursor::SortChangePoints() {
  if (GetCount() < 2) return GetCount();
  std::vector<uint16_t> distances;
  for (int i = 1; i < GetCount(); ++i)
    if (const uint8_t* rec = GetPartRecord(i)) distances.push_back(GetU16(rec, pedal_cont::kX));
  std::sort(distances.begin(), distances.end());
  // Moves on only for parts that have a record, the same ones that supplied a distance above, so
  // it stays within the vector.
  size_t next = 0;
  for (int i = 1; i < GetCount(); ++i)
    if (uint8_t* rec = GetPartRecord(i)) Put16(rec, pedal_cont::kX, distances[next++]);
  return GetCount();
}

// Removes all records and builds the span again at the new place. The points keep their distances
// and are not scaled to the new width: with distances 30 and 80 and a new left edge of 200 they
// land at 230 and 280.
int CPedalSpanCursor::MoveToRect(const RECT& pageRect) {
  const uint8_t* start = GetStartRecord();
  if (!start) return GetCount() ? -1 : 0;
  std::vector<int> distances;
  for (int i = 1; i < GetCount(); ++i)
    if (const uint8_t* rec = GetPartRecord(i)) distances.push_back(GetU16(rec, pedal_cont::kX));
  // Kind and id are copied out first, since the start pointer is of no use once the records are
  // removed.
  const uint8_t kind = start[pedal::kKind];
  const uint16_t id = GetU16(start, pedal::kId);
  for (int i = GetCount() - 1; i >= 0; --i)
    if (Part(i).offset() >= 0) Part(i).Remove();
  const RECT r = Normalised(pageRect);
  Part(0).Attach(score_, row_, -1);
  if (Part(0).InsertAtRect(r, "pedd", pedal::kSize) < 0) return -1;
  uint8_t* rec = Part(0).GetRecord();
  rec[pedal::kKind] = kind;
  // With the old id back in place, NumberStart has no reason to draw a new one from the score.
  Put16(rec, pedal::kId, id);
  SetCount(static_cast<int>(distances.size()) + 1);
  for (size_t j = 0; j < distances.size(); ++j) {
    CRecordCursor& part = Part(static_cast<int>(j) + 1);
    part.Attach(score_, row_, -1);
    const int x = r.left + distances[j];
    if (part.InsertAtRect(RECT{x, r.bottom, x, r.bottom}, "ped^", pedal_cont::kSize) < 0) return -1;
    // Inserting before earlier parts moves them on.
    for (int k = 0; k <= static_cast<int>(j); ++k)
      if (Part(k).offset() >= part.offset()) Part(k).SetOffset(Part(k).offset() + pedal_cont::kSize);
    uint8_t* point = part.GetRecord();
    point[pedal_cont::kKind] = kind;
    Put16(point, pedal_cont::kX, distances[j]);
    Put16(point, pedal_cont::kStartId, id);
  }
  NumberParts();
  SortChangePoints();
  return GetCount();
}

int CPedalSpanCursor::InsertFromStored(const uint8_t* block) {
  if (!block || !SameTag(block, "pedd") || block[record::kLength] < pedal::kSize) return 0;
  const int count = std::max<int>(1, GetU16(block, pedal::kPartCount));
  const int startLength = block[record::kLength];
  if (parts_.empty()) return startLength + (count - 1) * pedal_cont::kSize;
  // The stored extent is clipped to the staff it is inserted in, so the new span can be narrower
  // than the stored one.
  const RECT r = StoredExtentOnPage(Part(0), block);
  const bool inserted = InsertAtRect(r, block[pedal::kKind]) >= 0;
  int total = startLength;
  const uint8_t* at = block + startLength;
  // The last continuation is the end, which InsertAtRect has already made, so only the points
  // between are replayed: with a count of 4, i takes the values 1 and 2.
  for (int i = 1; i <= count - 2; ++i) {
    const int length = at[record::kLength];
    const int d = GetU16(at, pedal_cont::kX);
    // Points beyond the clipped right edge are left out. The others are placed at mid-height of
    // the span, so that the search in InsertFromPoint can hit the start just inserted.
    if (inserted && d <= r.right - r.left) InsertFromPoint(POINT{r.left + d, (r.top + r.bottom) / 2});
    total += length;
    at += length;
  }
  return total;
}

// Line marks.

CLineSpanCursor::CLineSpanCursor(CScore* score, int row) : CSpanCursor(score, row) { SetCount(2); }

// Without a rectangle the mark spans the selected stems, and their common voice replaces the one
// passed in, or -1 if they differ. With no selected stem nothing is inserted.
int CLineSpanCursor::InsertAtRect(const char* tag, int kind, int voice, const RECT* pageRect) {
  if (!tag || GetCount() < 2) return -1;
  RECT r;
  if (pageRect) {
    r = *pageRect;
  } else {
    if (!Part(0).GetStream() || !GetSelectedStemsRect(&r, &voice)) return -1;
    const int height = Part(0).RectToPageCoords(&r);
    // Widens the span on both sides by a quarter of the height returned by the conversion: a
    // height of 32 adds 8 to the left and 8 to the right.
    InflateRect(&r, height / 4, 0);
  }
  r = Normalised(r);
  if (DegenerateSpanRect(r)) return -1;
  if (Part(0).InsertAtRect(r, tag, line_mark::kSize) < 0) return -1;
  uint8_t* start = Part(0).GetRecord();
  const LineMarkDefaults& d = TheLineMarkDefaults();
  Put16(start, line_mark::kKind, kind);
  // The voice starts as -1 in both records; only the "cres" and "all8" branches replace it with a
  // real one.
  Put16(start, line_mark::kVoice, -1);
  int endValue = 0, endVoice = -1;
  if (SameTag(start, "cres")) {
    Put16(start, line_mark::kStartValue, kind == 1 ? d.crescendoStart : d.decrescendoStart);
    Put16(start, line_mark::kVoice, voice);
    endValue = kind == 1 ? d.crescendoEnd : d.decrescendoEnd;
    endVoice = voice;
  } else if (SameTag(start, "acct")) {
    // Bit 8 of the kind chooses the decelerando pair of defaults, for the start value here and the
    // end value below alike.
    Put16(start, line_mark::kStartValue, (kind & 8) ? d.decelerandoStart : d.accelerandoStart);
    endValue = (kind & 8) ? d.decelerandoEnd : d.accelerandoEnd;
  } else if (SameTag(start, "ritt")) {
    Put16(start, line_mark::kStartValue, d.ritardandoStart);
    endValue = d.ritardandoEnd;
  } else if (SameTag(start, "all8")) {
    Put16(start, line_mark::kVoice, voice);
    endVoice = voice;
  }
  char endTag[5];
  ContinuationTag(start, endTag, '^');
  // The end takes over the start's span points before it is inserted, as the pedal insertion does
  // too.
  Part(1).CopySpanPoints(Part(0));
  if (Part(1).InsertAtRect(CornerRect(r), endTag, line_mark_cont::kSize) < 0) return Part(0).offset();
  NumberParts();
  if (uint8_t* end = Part(1).GetRecord()) {
    Put16(end, line_mark_cont::kX, r.right - r.left);
    Put16(end, line_mark_cont::kKind, kind);
    Put16(end, line_mark_cont::kEndValue, endValue);
    Put16(end, line_mark_cont::kVoice, endVoice);
  }
  return Part(0).offset();
}

int CLineSpanCursor::MoveToRect(const char* tag, const RECT& pageRect) {
  // Anything but a start with one end is left untouched, and the part count is returned, so only a
  // result of 2 can mean that the mark was moved.
  if (GetCount() != 2 || !tag) return GetCount();
  const uint8_t* start = GetStartRecord();
  const uint8_t* end = GetPartRecord(1);
  if (!start || !end) return -1;
  // All values to be kept are read before the removal, because start and end point into the stream
  // that is about to change.
  const uint16_t id = GetU16(start, line_mark::kId);
  const int kind = GetU16(start, line_mark::kKind), startValue = GetU16(start, line_mark::kStartValue);
  const int voice = Get16(start, line_mark::kVoice), endValue = GetU16(end, line_mark_cont::kEndValue);
  // The end goes first, since it follows the start and its removal does not shift the start's
  // offset.
  Part(1).Remove();
  Part(0).Remove();
  const RECT r = Normalised(pageRect);
  Part(0).Attach(score_, row_, -1);
  if (Part(0).InsertAtRect(r, tag, line_mark::kSize) < 0) return -1;
  uint8_t* rec = Part(0).GetRecord();
  Put16(rec, line_mark::kId, id);
  Put16(rec, line_mark::kKind, kind);
  Put16(rec, line_mark::kVoice, voice);
  Put16(rec, line_mark::kStartValue, startValue);
  char endTag[5];
  ContinuationTag(rec, endTag, '^');
  Part(1).Attach(score_, row_, -1);
  if (Part(1).InsertAtRect(CornerRect(r), endTag, line_mark_cont::kSize) < 0) return -1;
  // An end inserted at or before the start's offset has pushed the start on by one continuation
  // record, so part 0 is moved by the same amount. NumberParts would otherwise write into the
  // wrong record.
  if (Part(0).offset() >= Part(1).offset()) Part(0).SetOffset(Part(0).offset() + line_mark_cont::kSize);
  uint8_t* last = Part(1).GetRecord();
  Put16(last, line_mark_cont::kStartId, id);
  Put16(last, line_mark_cont::kEndValue, endValue);
  Put16(last, line_mark_cont::kX, r.right - r.left);
  Put16(last, line_mark_cont::kVoice, voice);
  NumberParts();
  return 2;
}

// Writes to whichever of the two records exists and returns 1 only if both do.
int CLineSpanCursor::SetVoice(int voice) {
  uint8_t* start = GetStartRecord();
  uint8_t* end = GetPartRecord(1);
  if (start) Put16(start, line_mark::kVoice, voice);
  if (end) Put16(end, line_mark_cont::kVoice, voice);
  return start && end ? 1 : 0;
}

int CLineSpanCursor::InsertFromStored(const uint8_t* block) {
  if (!block || block[record::kLength] < line_mark::kSize) return 0;
  const int count = std::max<int>(1, GetU16(block, line_mark::kPartCount));
  const int startLength = block[record::kLength];
  const int size = startLength + (count - 1) * line_mark_cont::kSize;
  // With no part to insert through, only the size is reported, reckoned with the standard
  // continuation length.
  if (parts_.empty()) return size;
  char tag[5] = {};
  std::memcpy(tag, block, 4);
  const RECT r = StoredExtentOnPage(Part(0), block);
  InsertAtRect(tag, GetU16(block, line_mark::kKind), Get16(block, line_mark::kVoice), &r);
  int total = startLength;
  // Adds up the lengths actually stored, each found at the running total, so the result does not
  // depend on whether the insertion worked.
  for (int i = 1; i < count; ++i) total += block[total + record::kLength];
  return total;
}

// Beams and tuplets.

CBeamSpanCursor::CBeamSpanCursor(CScore* score, int row, int offset, const char* tag) : CSpanCursor(score, row) {
  if (!tag || (std::strcmp(tag, "beam") != 0 && std::strcmp(tag, "tupl") != 0)) return;
  char cont[5];
  ContinuationTag(reinterpret_cast<const uint8_t*>(tag), cont, '~');
  const uint8_t* rec = SpanRecordAt(score, row, offset);
  if (!rec) return;
  int at = offset;
  // From a stem the search goes forward to the next start or continuation of the wanted kind,
  // because these records follow the stem they belong to.
  if (SameTag(rec, "stem")) {
    at = FindSpanRecord(score, row, offset + rec[record::kLength],
                        [&](const uint8_t* r, int) { return SameTag(r, tag) || SameTag(r, cont); });
    rec = SpanRecordAt(score, row, at);
    if (!rec) return;
  }
  if (SameTag(rec, cont)) {
    // A continuation leads back to its start through the shared id. The search begins at offset 0,
    // as the start lies earlier in the stream.
    const uint16_t id = GetU16(rec, attachment_cont::kId);
    at = FindSpanRecord(score, row, 0,
                        [&](const uint8_t* r, int) { return SameTag(r, tag) && GetU16(r, beam::kId) == id; });
    rec = SpanRecordAt(score, row, at);
  }
  if (!SameTag(rec, tag) || rec[beam::kStemCount] == 0) return;
  // There is one part per stem and the start stands for the first: a beam over 4 stems has a start
  // and 3 continuations. A stem count of 0 was refused above.
  SetCount(rec[beam::kStemCount]);
  Part(0).Attach(score, row, at);
  CollectParts();
}

int CBeamSpanCursor::CollectParts() {
  if (parts_.empty()) return 0;
  const uint8_t* start = Part(0).GetRecord();
  if (!start || !Part(0).GetStream() || (!SameTag(start, "beam") && !SameTag(start, "tupl"))) return 0;
  // Differs from the base in three ways: the count is the single stem count byte, the tag ends in
  // '~', and the id is read from its own field.
  return CollectContinuations(std::max<int>(1, start[beam::kStemCount]), '~', attachment_cont::kId);
}

int CBeamSpanCursor::NumberParts() {
  uint8_t* start = GetStartRecord();
  if (!start || (!SameTag(start, "beam") && !SameTag(start, "tupl"))) return 0;
  const uint16_t id = NumberStart(start);
  start[beam::kStemCount] = static_cast<uint8_t>(GetCount());
  for (int i = 1; i < GetCount(); ++i) {
    if (uint8_t* rec = GetPartRecord(i)) {
      Put16(rec, attachment_cont::kId, id);
      rec[attachment_cont::kIndex] = static_cast<uint8_t>(i);
    }
  }
  return GetCount();
}

namespace {

// The last record of a tag before an offset of the row's stream, -1 when none.
int LastTagBefore(CScore* score, int row, int limit, const char* tag) {
  int last = -1;
  FindSpanRecord(score, row, 0, [&](const uint8_t* r, int at) {
    // Returning true ends the walk at the limit, so last keeps the nearest match strictly before
    // it.
    if (at >= limit) return true;
    if (SameTag(r, tag)) last = at;
    return false;
  });
  return last;
}

}  // namespace

int CBeamSpanCursor::MarkStems(int mode) {
  int result = 0;
  for (int i = 0; i < GetCount(); ++i) {
    if (Part(i).offset() < 0) continue;
    // A part follows its stem in the stream, so the nearest stem before the part is the one it
    // belongs to. The other loops over the parts find their stem or column in the same way.
    const int stem = LastTagBefore(score_, row_, Part(i).offset(), "stem");
    if (stem < 0) continue;
    CStemCursor cursor(score_, row_, stem);
    result = cursor.MarkWithNotes(mode);
  }
  return result;
}

int CBeamSpanCursor::FlipStems() {
  int flipped = 0;
  for (int i = 0; i < GetCount(); ++i) {
    if (Part(i).offset() < 0) continue;
    const int at = LastTagBefore(score_, row_, Part(i).offset(), "stem");
    uint8_t* stem = SpanRecordAt(score_, row_, at);
    if (!stem || stem[record::kLength] < stem::kSize) continue;
    // Leaves alone stems that already have an extent and stems with neither of the two direction
    // bits set.
    if (!ShortRectIsEmpty(record::Extent(stem)) || !(stem[stem::kFlags] & 0x0C)) continue;
    // Toggling both bits swaps one direction for the other when exactly one is set: 0x04 becomes
    // 0x08 and 0x08 becomes 0x04.
    stem[stem::kFlags] ^= 0x0C;
    stem[29] ^= 0x08;
    CStemCursor cursor(score_, row_, at);
    // The notes of the stem are switched along with it. The first call passes 0 to begin, the
    // later ones 0x7FFF to go on from there.
    for (uint8_t* note = cursor.NextNote(0); note; note = cursor.NextNote(0x7FFF)) note[10] ^= 0xC0;
    ++flipped;
  }
  return flipped;
}

int CBeamSpanCursor::RelayoutChords(int mode) {
  int laidOut = 0;
  for (int i = 0; i < GetCount(); ++i) {
    if (Part(i).offset() < 0) continue;
    const int column = LastTagBefore(score_, row_, Part(i).offset(), "vrte");
    if (column < 0) continue;
    (void)mode;
    StoreLayout(score_->Bind()).RelayoutChord(score_->Bind(), row_, column);
    // Counts the parts handled and not distinct columns: two parts that share a column lay it out
    // twice.
    ++laidOut;
  }
  return laidOut;
}

// Two-record marks.

CMarkPairCursor::CMarkPairCursor(CScore* score, int row, int offset, const char* tag) {
  const uint8_t* rec = SpanRecordAt(score, row, offset);
  if (rec && SameTag(rec, tag)) first.Attach(score, row, offset);
  FindEnd();
}

// Returns 2 when both records are bound, 1 when there is no start or no matching end, and 0 when
// the start has no stream.
int CMarkPairCursor::FindEnd() {
  const uint8_t* start = first.GetRecord();
  if (!start) return 1;
  if (!first.GetStream()) return 0;
  // A start shorter than 18 bytes is treated as having no partner; the same minimum is asked of
  // the end before its id is compared.
  if (start[record::kLength] < 18) return 1;
  char tag[5];
  std::memcpy(tag, start, 3);
  // The end's tag is the start's first three letters followed by '-', so "abcd" is closed by
  // "abc-" with the same id.
  tag[3] = '-';
  tag[4] = 0;
  const uint16_t id = GetU16(start, record::kId);
  const int at = FindSpanRecord(first.score(), first.row(), 0, [&](const uint8_t* r, int) {
    return SameTag(r, tag) && r[record::kLength] >= 18 && GetU16(r, record::kId) == id;
  });
  if (at < 0) return 1;
  second.Attach(first.score(), first.row(), at);
  return 2;
}

// Both records change together, but the old value returned is the start's.
int CMarkPairCursor::SetMarkFlag(int mode) {
  const int old = first.SetHiddenFlag(mode);
  if (second.offset() >= 0) second.SetHiddenFlag(mode);
  return old;
}

// Single marks.

int CMarkCursor::InsertAtRect(const RECT& pageRect, int value) {
  // The class name is needed to reach the base insertion, which this method hides. The value can
  // be stored only once the record exists.
  const int at = CRecordCursor::InsertAtRect(pageRect, tag_, mark::kSize);
  uint8_t* rec = at >= 0 ? GetRecord() : nullptr;
  if (!rec) return -1;
  rec[mark::kValue] = static_cast<uint8_t>(value);
  return at;
}
