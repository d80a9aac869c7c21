// Operations of the chord and stem cursors: stem and note walks, marking, moving a column, the
// column a new stem joins, and the lookups of columns and beam records around a record.
#include <algorithm>
#include <cstring>

#include "score/model/chord_edit_support.h"
#include "score/model/chord_group.h"
#include "score/model/chord_editing.h"
#include "score/model/glissando.h"
#include "score/model/measure_rests.h"
#include "score/model/record_cursor_kinds.h"
#include "score/model/record_kind_cursors.h"
#include "score/model/score.h"
#include "score/model/stem_capacity.h"
#include "score/model/text_area.h"

using namespace chord_edit;

namespace {

bool TagIs(const uint8_t* rec, const char* tag) { return rec && std::memcmp(rec, tag, 4) == 0; }

// Offset of the next record with the tag after an offset, before the staff's "send"; -1 when none.
int NextWithTag(uint8_t* s, int offset, const char* tag) {
  // The walk steps before it tests, so the record at the given offset is never returned itself;
  // passing the last hit back in gives the one after it.
  int at = offset;
  for (uint8_t* rec = StreamStepRecord(s, &at); rec && at < StreamSendOffset(s); rec = StreamStepRecord(s, &at))
    if (TagIs(rec, tag)) return at;
  return -1;
}

// Calls f(offset, record) for every record of the stream up to its "send".
template <typename F>
void EachRecord(uint8_t* s, F f) {
  int at = 0;
  for (uint8_t* rec = StreamRecordAt(s, 0); rec; rec = StreamStepRecord(s, &at)) {
    f(at, rec);
    if (at >= StreamSendOffset(s)) break;
  }
}

}  // namespace

// Moves the cursor to the nearest "vrte" strictly before it, else to the first one at or after it;
// with none the offset becomes -1. With columns at 100 and 200, offset 150 goes to 100, 200 also
// goes to 100, and 50 goes to 100 because nothing precedes it. A private cursor keeps its offset.
int CRecordCursor::SeekChordColumn() {
  if (private_) return offset_;
  uint8_t* s = GetStream();
  if (!s) return -1;
  int last = -1, first = -1;
  EachRecord(s, [&](int at, uint8_t* rec) {
    if (!TagIs(rec, "vrte")) return;
    if (at < offset_) last = at;
    else if (first < 0) first = at;
  });
  offset_ = last >= 0 ? last : first;
  return offset_;
}

// Unlike SeekChordColumn this leaves the cursor where it is and counts grace columns. A cursor
// that stands on a column gets the column before it, since only smaller offsets match.
int CRecordCursor::FindOwningChord() {
  uint8_t* s = GetStream();
  if (!s) return -1;
  int found = -1;
  EachRecord(s, [&](int at, uint8_t* rec) {
    if (at < offset_ && (TagIs(rec, "vrte") || TagIs(rec, "grcn"))) found = at;
  });
  return found;
}

int CRecordCursor::FindInChord(const char* tag, bool keepContinuation, bool strict) {
  uint8_t* s = GetStream();
  const uint8_t* rec = GetRecord();
  if (!s || !rec || !tag || private_) return -1;
  char continuation[4];
  std::memcpy(continuation, tag, 4);
  // A continuation record's tag is the first three letters with '~', so a search for "beam" also
  // matches "bea~".
  continuation[3] = '~';
  int hit = -1, at = offset_;
  for (uint8_t* r = StreamStepRecord(s, &at); r && at <= StreamSendOffset(s); r = StreamStepRecord(s, &at)) {
    if (TagIs(r, tag) || std::memcmp(r, continuation, 4) == 0) {
      hit = at;
      break;
    }
    // A following stem ends the search. The tag is tested first, so a search for "stem" itself
    // still succeeds.
    if (TagIs(r, "stem") || TagIs(r, "send")) break;
  }
  if (hit < 0 || keepContinuation || TagIs(StreamRecordAt(s, hit), tag)) return hit;
  // A continuation keeps the identifier at byte 8 and its starting record at byte 16. The first
  // earlier record with the same identifier wins; without one, strict gives -1 and otherwise the
  // continuation's own offset is returned.
  const uint16_t id = GetU16(StreamRecordAt(s, hit), 8);
  int start = -1;
  EachRecord(s, [&](int o, uint8_t* r) {
    if (start < 0 && o < hit && TagIs(r, tag) && GetU16(r, 16) == id) start = o;
  });
  if (start >= 0) return start;
  return strict ? -1 : hit;
}

bool CChordCursor::CreateDetached() { return CRecordCursor::CreateDetached("vrte", 24) != 0; }

int CChordCursor::DeleteGroup() {
  const uint8_t* rec = GetRecord();
  // Only a "vrte" in a stream is deleted by its whole group length; a grace column or a private
  // record takes the plain Remove() path.
  if (private_ || !TagIs(rec, "vrte")) return Remove();
  uint8_t* s = GetStream();
  return DeleteRecord(ChordGroupLength(rec, StreamRecordsEnd(s) - offset_));
}

bool CChordCursor::GetArpeggio(CRecordCursor* arpeggio) {
  const uint8_t* rec = GetRecord();
  uint8_t* s = GetStream();
  if (private_ || !s || !TagIs(rec, "vrte")) return false;
  const int at = offset_ + rec[record::kLength];
  if (at + 16 > StreamRecordsEnd(s) || !TagIs(StreamRecordAt(s, at), "arpg")) return false;
  if (arpeggio) arpeggio->Attach(score_, row_, at);
  return true;
}

int CChordCursor::GetLeftEdge() {
  CRecordCursor arpeggio;
  if (GetArpeggio(&arpeggio)) return record::Extent(arpeggio.GetRecord())->left;
  const uint8_t* rec = GetRecord();
  return rec ? record::Extent(rec)->left : -1;
}

uint8_t* CChordCursor::FirstStem() {
  const uint8_t* rec = GetRecord();
  uint8_t* s = GetStream();
  firstWalkStem = -1;
  if (private_ || !s || !(TagIs(rec, "vrte") || TagIs(rec, "grcn")) || (rec[16] & 0x0F) == 0) return nullptr;
  // The low four bits of byte 16 count the column's stems. NextWithTag runs on to the end of the
  // staff, so this remaining count is what stops NextGroupStem from entering the next column.
  firstWalkLeft = (rec[16] & 0x0F) - 1;
  firstWalkStem = NextWithTag(s, offset_, "stem");
  return firstWalkStem < 0 ? nullptr : StreamRecordAt(s, firstWalkStem);
}

uint8_t* CChordCursor::NextGroupStem() {
  if (firstWalkStem < 0) return FirstStem();
  uint8_t* s = GetStream();
  // After the last stem the walk state is kept, so further calls go on giving nullptr until
  // FirstStem starts again.
  if (!s || firstWalkLeft <= 0) return nullptr;
  const int next = NextWithTag(s, firstWalkStem, "stem");
  if (next < 0) return nullptr;
  firstWalkStem = next;
  --firstWalkLeft;
  return StreamRecordAt(s, next);
}

// Mode 0 starts a walk and 0x7FFF continues it, with its own state beside that of FirstStem. For a
// column with two stems, the calls 0, 0x7FFF, 0x7FFF give the first stem, the second and -1.
// Running out resets the walk, so one more call begins at the first stem again.
int CChordCursor::NextStem(int mode) {
  const uint8_t* rec = GetRecord();
  uint8_t* s = GetStream();
  if (private_ || !s || !(TagIs(rec, "vrte") || TagIs(rec, "grcn"))) return -1;
  if (mode == 0 || secondWalkStem < 0) {
    secondWalkLeft = rec[16] & 0x0F;
    secondWalkStem = offset_;
  }
  if (secondWalkLeft <= 0) return secondWalkStem = -1;
  const int next = NextWithTag(s, mode == 0x7FFF ? secondWalkStem : offset_, "stem");
  if (next < 0) return secondWalkStem = -1;
  secondWalkStem = next;
  --secondWalkLeft;
  return next;
}

int CChordCursor::GetGroupRect(RECT* out) {
  const uint8_t* rec = GetRecord();
  if (!rec || !out) return 1;
  // The column's own extent counts only when it has no stems: the first stem replaces it and later
  // stems widen the result.
  ShortRect group = *record::Extent(rec);
  bool first = true;
  for (int stem = NextStem(0); stem >= 0; stem = NextStem(0x7FFF)) {
    const ShortRect* e = record::Extent(StreamRecordAt(GetStream(), stem));
    if (first)
      group = *e;
    else
      group.Include(*e);
    first = false;
  }
  group.ToRect(out);
  return 1;
}

int CChordCursor::MarkStems(int mode) {
  int result = -1;
  bool first = true;
  for (int stem = NextStem(0); stem >= 0; stem = NextStem(0x7FFF)) {
    CStemCursor cursor(score_, row_, stem);
    const int old = cursor.MarkWithNotes(mode);
    if (first) result = old;
    first = false;
  }
  return result;
}

void CChordCursor::SelectStems() {
  for (int stem = NextStem(0); stem >= 0; stem = NextStem(0x7FFF))
    StreamRecordAt(GetStream(), stem)[record::kFlags] |= record::kSelected;
}

void CChordCursor::MoveGroup(int dx) {
  uint8_t* rec = GetRecord();
  if (!rec) return;
  // Only extents change and no record is moved in the stream, so the stem offsets of the walk stay
  // valid.
  record::Extent(rec)->Move(dx, 0);
  for (int stem = NextStem(0); stem >= 0; stem = NextStem(0x7FFF))
    record::Extent(StreamRecordAt(GetStream(), stem))->Move(dx, 0);
}

// Narrows the limits the caller passes in: [0] rises to the rightmost right edge before the
// cursor, [1] drops to the leftmost left edge after it. From {0, 500}, right edges 120 and 180 and
// a later left edge 260 give {180, 260}. An edge of -1 is ignored, and the cursor's own record
// does not count.
int CChordCursor::GetMoveLimits(int limits[2]) {
  uint8_t* s = GetStream();
  if (!s || !limits) return 1;
  EachRecord(s, [&](int at, uint8_t* rec) {
    const int kind = RecordGetKind(rec);
    const bool counts = kind == kKindVrte || kind == kKindGrcn || kind == kKindClef || kind == kKindTmsg ||
                        kind == kKindKysg || kind == kKindBarl;
    if (!counts || at == offset_) return;
    if (at < offset_) {
      const int right = record::Extent(rec)->right;
      if (right != -1 && right > limits[0]) limits[0] = right;
    } else {
      int left = record::Extent(rec)->left;
      // A column with an arpeggio is bounded by the arpeggio's left edge, not by its own.
      if (kind == kKindVrte) left = CChordCursor(score_, row_, at).GetLeftEdge();
      if (left != -1 && left < limits[1]) limits[1] = left;
    }
  });
  return 1;
}

bool CChordCursor::FindColumnForNewStem(int x, int y) {
  if (!score_) return false;
  ScoreHeader* header = score_->Bind();
  const ShortPoint page{static_cast<int16_t>(x), static_cast<int16_t>(y)};
  if (row_ != 0 || !CursorStream(header, 0) || !WithinSystem(header, page)) return false;
  if (StaffCheckMeasureRestAt(header, page) < 0 || StaffMeasureHasRepeatMark(header, page) < 0) return false;
  CursorPosition saved;
  // The join search moves row 0's slot, so a refusal must put it back for the caller.
  CursorSavePosition(header, 0, &saved);
  const int column = StaffFindJoinColumn(header, page);
  if (column < 0 || !ChordCanTakeStem(header, 0, column)) {
    CursorRestorePosition(header, 0, &saved);
    return false;
  }
  SetSlotStem(header, 0, column, 0);
  // SetSlotStem has just made offset 0, its stem argument, the current offset; the column has to
  // be set after it.
  CursorSlot(header, 0)->current = static_cast<int16_t>(column);
  offset_ = column;
  return true;
}

// The lyric identifier at byte 22 of a column record (0 when none).
static int LyricId(const uint8_t* column) { return column && Get16(column, 22) > 0 ? Get16(column, 22) : 0; }

int CChordCursor::SetLyricText(const char* text) {
  if (private_ || !GetChordColumnRecord(*this)) return 0;
  StreamTextArea area(score_, row_);
  const int old = LyricId(GetRecord());
  int id = 0;
  if (!text) {
    // Null text clears the word at byte 22 through the common store below, so a removal returns 0
    // just as a failure does.
    if (old) area.RemoveEntry(old);
  } else if (old && area.GetString(old)) {
    id = area.ReplaceString(old, text);
    if (!id) return 0;  // not stored: the old text stays
  } else {
    id = area.AddString(text);
    if (!id) return 0;
  }
  Put16(GetRecord(), 22, id);  // the stream may have moved while growing
  return id;
}

const char* CChordCursor::GetLyricText() {
  const uint8_t* rec = GetRecord();
  if (private_ || !(TagIs(rec, "vrte") || TagIs(rec, "grcn")) || Get16(rec, 22) <= 0) return nullptr;
  return StreamTextAt(GetStream(), Get16(rec, 22), nullptr);
}

int CChordCursor::GetLyricStyleIndex() {
  if (private_ || !GetChordColumnRecord(*this)) return 0;
  return StreamTextArea(score_, row_).GetStyleIndex(LyricId(GetRecord()), true);
}

const TextStyleRecord* CChordCursor::GetLyricStyle() {
  if (!GetLyricText()) return nullptr;
  const int index = StreamTextArea(score_, row_).GetStyleIndex(LyricId(GetRecord()), false);
  if (index < 0 || index >= score_->TextStyles().GetSize()) return nullptr;
  return &score_->TextStyles()[index];
}

int CChordCursor::SetLyricStyleIndex(int index) {
  if (!GetLyricText()) return index;
  return StreamTextArea(score_, row_).SetStyleIndex(LyricId(GetRecord()), index);
}

bool CChordCursor::AttachArpeggioPartner(CChordCursor* partner) {
  CArpeggioCursor arpeggio;
  if (!partner || !GetArpeggio(&arpeggio)) return false;
  const uint8_t* rec = arpeggio.GetRecordIf("arpg", 24);
  if (!rec || rec[18] == rec[19]) return false;
  CArpeggioCursor other;
  if (!arpeggio.LocateSpan(&other, 0)) return false;
  other.AttachChord(partner);
  return true;
}

uint8_t* CStemCursor::NextNote(int mode) {
  const uint8_t* rec = GetRecordIf("stem", 36);
  uint8_t* s = GetStream();
  if (private_ || !rec || !s) return nullptr;
  if (mode == 0 || noteWalkNote < 0) {
    // The stem's note count limits the walk as in NextStem, since the tag search alone would run
    // on into the notes of the next stem.
    noteWalkLeft = StemNoteCount(rec);
    noteWalkNote = offset_;
  }
  if (noteWalkLeft <= 0) {
    noteWalkNote = -1;
    return nullptr;
  }
  const int next = NextWithTag(s, mode == 0x7FFF ? noteWalkNote : offset_, "not~");
  if (next < 0) {
    noteWalkNote = -1;
    return nullptr;
  }
  noteWalkNote = next;
  --noteWalkLeft;
  return StreamRecordAt(s, next);
}

int CStemCursor::FlipStem(bool flipHandFlag) {
  if (private_ || !score_) return 0;
  return StemFlip(score_->Bind(), row_, offset_, flipHandFlag);
}

int CStemCursor::MarkWithNotes(int mode) {
  uint8_t* rec = GetRecordIf("stem", 36);
  if (private_ || !rec) return -1;
  const int old = SetHiddenFlag(mode);
  const int saved = offset_;
  for (uint8_t* note = NextNote(0); note; note = NextNote(0x7FFF)) {
    // SetHiddenFlag works on the cursor's current record, while NextNote needs the stem there, so
    // the offset is lent to each note and put back before the next step.
    offset_ = noteWalkNote;
    SetHiddenFlag(mode);
    offset_ = saved;
  }
  return old;
}

bool CStemCursor::IsSingleNote() { return !private_ && score_ && StemIsSingleNote(score_->Bind(), row_, offset_); }
