// Text records: their strings and styles in the staff's text area.
#include <cstring>

#include "score/model/record_fields.h"
#include "score/model/record_reorder.h"
#include "score/model/record_kind_cursors.h"
#include "score/model/score.h"
#include "score/model/staff_stream.h"
#include "score/model/text_area.h"

namespace {

// The text record of a cursor bound to a stream; nullptr for a private copy.
uint8_t* StreamTextRecord(const CTextCursor& cursor) {
  if (!cursor.GetStream()) return nullptr;
  return cursor.GetRecordIf("text", text_record::kSize);
}

}  // namespace

int CTextCursor::Insert(const RECT& pageRect, const char* text) {
  if (!GetStream()) return -1;
  RECT r = pageRect;
  RectToStaffCoords(&r);
  const int x = r.left;
  // The distance 1 - x ends up in a 16-bit field of the record, so a shift above 32767 is refused
  // before anything is inserted.
  if (1 - x > 0x7FFF) return -1;
  RECT at = pageRect;
  if (x < 0) OffsetRect(&at, 1 - x, 0);
  if (InsertAtRect(at, "text", text_record::kSize) < 0) return offset_;
  // The record takes its place among the others by x; the cursor follows it.
  if (const int place = StaffReorderRecordByX(score_->Bind(), row_, offset_, false); place > 0)
    offset_ = offset_ < place ? place - static_cast<int>(text_record::kSize) : place;
  uint8_t* rec = GetRecord();
  const int id = text ? StreamTextArea(score_, row_).AddString(text) : 0;
  rec = GetRecord();  // the stream may have grown
  if (!rec) return -1;
  Put16(rec, text_record::kTextId, id);
  Put16(rec, text_record::kTextFlags, 0);
  // A text starting left of the staff origin was inserted shifted to the right, and its extent now
  // moves back. With x = -20 the shift is 21: the extent moves by -21 and the record keeps 21 as
  // its x offset.
  if (x < 0) {
    ShortRect* e = record::Extent(rec);
    e->Move(-(1 - x), 0);
    Put16(rec, record::kXOffset, 1 - x);
  }
  return offset_;
}

// A null text removes the stored entry and leaves id 0 in the record. An id that has an entry gets
// its string replaced, and otherwise a new string is added. The result is the id now in the
// record.
int CTextCursor::SetString(const char* text) {
  uint8_t* rec = StreamTextRecord(*this);
  if (!rec) return 0;
  StreamTextArea area(score_, row_);
  const int old = GetU16(rec, text_record::kTextId);
  int id = 0;
  if (!text) {
    if (area.GetEntry(old)) area.RemoveEntry(old);
  } else if (old && area.GetEntry(old)) {
    id = area.ReplaceString(old, text);
    if (!id) return 0;  // not stored: the old text stays
  } else {
    id = area.AddString(text);
  }
  // Fetched again, because editing the text area can move the stream that rec pointed into.
  if ((rec = GetRecord())) Put16(rec, text_record::kTextId, id);
  return id;
}

const uint8_t* CTextCursor::GetTextEntry() const {
  const uint8_t* rec = StreamTextRecord(*this);
  return rec ? StreamTextArea(score_, row_).GetEntry(GetU16(rec, text_record::kTextId)) : nullptr;
}

int CTextCursor::SetStyleIndex(int index) {
  const uint8_t* rec = StreamTextRecord(*this);
  if (!rec) return 0;
  StreamTextArea area(score_, row_);
  const int id = GetU16(rec, text_record::kTextId);
  // Without an entry for the record's id no style is set, and the index comes back as given.
  if (!area.GetEntry(id)) return index;
  return area.SetStyleIndex(id, index);
}

const TextStyleRecord* CTextCursor::GetStyle() const {
  const uint8_t* rec = StreamTextRecord(*this);
  return rec ? StreamTextArea(score_, row_).GetStyle(GetU16(rec, text_record::kTextId)) : nullptr;
}

int CTextCursor::Delete() {
  if (!StreamTextRecord(*this)) return 0;
  // The string goes first, since its id is read from the record that Remove takes away.
  SetString(nullptr);
  return Remove();
}

int CTextCursor::DeleteAtPoint(POINT page) {
  POINT p;
  ToStaffCoords(&p, page.x, page.y);
  // A hit leaves the cursor on the text found, which is the record Delete then works on.
  if (FindAtPoint(p.x, p.y, "text") < 0) return 0;
  return Delete();
}
