/*
 * Copies, sizes and edits single records in place through the cursor that stands on them, and
 * finds the second copy of a cross-staff arpeggio. A text record holds only an identifier; its
 * string and style live in the staff stream, so copying text needs a flattened block of record,
 * style index and string. The copies of tempo marks and guitar chords run the base copy first and
 * then have the layout place the result again from its left edge. Accessors fetch the record by
 * tag and length, and return a neutral value when the cursor stands on something else.
 */
#include "score/model/record_kind_cursors.h"

#include <cstdlib>
#include <cstring>

#include "score/model/chord_columns.h"
#include "score/model/model_services.h"
#include "score/model/record_fields.h"
#include "score/model/score.h"
#include "score/model/score_blocks.h"
#include "score/model/staff_stream.h"
#include "score/model/text_style_list.h"

namespace {

bool Bound(const CRecordCursor& c) { return c.score() && c.row() != -1 && c.offset() != -1; }

int Strlen(const char* text) { return text ? static_cast<int>(std::strlen(text)) : 0; }

// The extent at `corner`'s top-left with the size of `size`.
ShortRect Resized(const ShortRect& corner, const ShortRect& size) {
  // Corner (10, 20) with a size rectangle (5, 5, 25, 15) gives (10, 20, 30, 30).
  ShortRect r{};
  r.Assign(corner.left, corner.top, corner.left + size.right - size.left, corner.top + size.bottom - size.top);
  return r;
}

}  // namespace

// Text records.

const char* CTextCursor::GetString() const {
  const uint8_t* rec = GetRecordIf("text", text_record::kSize);
  // A private copy has no stream in which its identifier could be looked up.
  if (!rec || private_) return nullptr;
  return StreamTextAt(GetStream(), GetU16(rec, text_record::kTextId), nullptr);
}

int CTextCursor::GetStyleIndex(bool check) const {
  const uint8_t* rec = GetRecordIf("text", text_record::kSize);
  int style = 0;
  if (!rec || private_ || !StreamTextAt(GetStream(), GetU16(rec, text_record::kTextId), &style)) return 0;
  if (check && (style < 0 || !score_ || style >= score_->TextStyles().GetSize())) return 0;
  return style;
}

// The size is returned even with a null destination, so a caller can measure first. A four-letter
// string takes 20 + 2 + 4 + 1 = 27 bytes: record at 0, style at 20, string at 22, then the zero.
int CTextCursor::GetBytes(uint8_t* destination) {
  const uint8_t* rec = GetRecord();
  const char* text = GetString();
  const int textLength = Strlen(text);
  if (destination && rec) {
    std::memcpy(destination, rec, text_record::kSize);
    Put16(destination, text_record::kSize, GetStyleIndex(true));
    if (text) std::memcpy(destination + text_record::kSize + 2, text, static_cast<size_t>(textLength));
    destination[22 + textLength] = 0;
  }
  return 20 + 2 + textLength + 1;
}

int CTextCursor::GetStoredSize(const uint8_t* block) {
  if (!block) return 20;
  return static_cast<int>(text_record::kSize) + 2 + Strlen(reinterpret_cast<const char*>(block + text_record::kSize + 2)) + 1;
}

int CTextCursor::CopyFrom(CRecordCursor& other) {
  uint8_t* to = GetRecordIf("text", text_record::kSize);
  const uint8_t* from = other.GetRecordIf("text", text_record::kSize);
  // A source without a stream stands on a stored block.
  const uint8_t* block = other.GetStream() ? nullptr : from;
  // A source standing in a stream copies nothing, because its string does not follow the record's
  // bytes.
  if (!Bound(*this) || !to || !from || to == from || !block) return 20;
  const ShortRect own = *record::Extent(to);
  // The identifier links this record to its own text entry, so it must survive the overwrite.
  const uint16_t id = GetU16(to, text_record::kTextId);
  std::memmove(to, from, text_record::kSize);
  Put16(to, text_record::kTextId, id);
  // The copied block's string and style become the record's.
  const int style = GetU16(block, text_record::kSize);
  // The string goes in before the style, since the style is kept with the text entry. The record
  // is fetched again afterwards instead of reusing `to`.
  SetString(reinterpret_cast<const char*>(block + text_record::kSize + 2));
  SetStyleIndex(style);
  if (!StoreLayout(score_).RemeasureText(score_, row_, offset_)) {
    // Unmeasured: the record keeps its corner and takes the source's size.
    uint8_t* rec = GetRecord();
    *record::Extent(rec) = Resized(own, *record::Extent(from));
  }
  return GetStoredSize(block);
}

// Tempo marks.

int TempoToQuarterTempo(int tempo, int beatWord) {
  // 0x4000 is the tick count of a quarter, so 60 half-note beats per minute give 120.
  return MulDiv(tempo, DurationTicks(static_cast<uint16_t>(beatWord)), 0x4000);
}

int CTempoMarkCursor::CopyFrom(CRecordCursor& other) {
  if (Bound(*this)) {
    CRecordCursor::CopyFrom(other);
    if (const uint8_t* rec = GetRecord())
      StoreLayout(score_).PlaceTempoMark(score_, row_, offset_, record::Extent(rec)->left, true);
  }
  return GetLength();
}

int CTempoMarkCursor::Insert(const RECT& pageRect, int beatWord, int beatsPerMinute) {
  const int offset = InsertAtRect(pageRect, "temk", 20);
  uint8_t* rec = offset >= 0 ? GetRecord() : nullptr;
  if (!rec) return offset;
  // The beat word fills two bytes: the duration code in the low one, the dots in the high one.
  Put16(rec, tempo_mark::kBeatDuration, beatWord > 0 ? beatWord : 4);
  Put16(rec, tempo_mark::kBpm, beatsPerMinute > 0 ? beatsPerMinute : 120);
  return offset;
}

bool CTempoMarkCursor::CreateDetached() { return CRecordCursor::CreateDetached("temk", 20) != 0; }

int CTempoMarkCursor::GetQuarterTempo() const {
  const uint8_t* rec = GetRecordIf("temk", tempo_mark::kSize);
  if (!rec) return -1;
  const int bpm = GetU16(rec, tempo_mark::kBpm);
  return TempoToQuarterTempo(bpm ? bpm : 120, GetU16(rec, tempo_mark::kBeatDuration));
}

int CTempoMarkCursor::SetTempo(int quarterTempo, int beatWord) {
  uint8_t* rec = GetRecordIf("temk", tempo_mark::kSize);
  if (!rec) return -1;
  // Only the duration byte is tested; a word with dots but no duration becomes a plain quarter.
  if ((beatWord & 0xFF) == 0) beatWord = 4;
  const int ticks = DurationTicks(static_cast<uint16_t>(beatWord));
  // The inverse of TempoToQuarterTempo: 120 quarters counted in half notes store 60. A beat
  // without ticks stores 0, which GetQuarterTempo reads as 120.
  const int bpm = ticks > 0 ? MulDiv(std::abs(quarterTempo), 0x4000, ticks) : 0;
  Put16(rec, tempo_mark::kBeatDuration, beatWord);
  Put16(rec, tempo_mark::kBpm, bpm);
  return bpm;
}

void CTempoMarkCursor::GetBeatFraction(int fraction[2]) const {
  const uint8_t* rec = GetRecordIf("temk", tempo_mark::kSize);
  int code = rec ? rec[tempo_mark::kBeatDuration] : 4;
  if (code == 0) code = 4;
  const int dots = rec ? (rec[tempo_mark::kBeatDots] & 0x0F) : 0;
  // A breve is two whole notes: 2 / 1 before its dots.
  const int whole = code >= 2 ? 1 << (code - 2) : 1;
  // Each dot adds half of the previous value, so n dots give (2^(n+1) - 1) / 2^n. A double-dotted
  // half (code 3) yields 7/8; a dotted breve yields 6/2, as the fraction is not reduced.
  fraction[0] = ((1 << (dots + 1)) - 1) * (code < 2 ? 2 : 1);
  fraction[1] = whole << dots;
}

// Clefs and guitar chords.

CGuitarChordCursor::CGuitarChordCursor(uint8_t* record, uint16_t displayFlags, int scale)
    : m_nDisplayFlags(displayFlags), m_nScale(scale) {
  AttachCopy(record);
}

int CGuitarChordCursor::CopyFrom(CRecordCursor& other) {
  if (Bound(*this)) {
    CRecordCursor::CopyFrom(other);
    if (const uint8_t* rec = GetRecord())
      StoreLayout(score_).PlaceGuitarChord(score_, row_, offset_, record::Extent(rec)->left);
  }
  return GetLength();
}

bool CGuitarChordCursor::CreateDetached() { return CRecordCursor::CreateDetached("guch", 72) != 0; }

int CGuitarChordCursor::SetDisplayFlags(int mask, int bits) {
  const int old = m_nDisplayFlags;
  // `bits` is not limited to `mask`: flags 3 with mask 1 and bits 0 become 2, but a bit outside
  // the mask is still set.
  m_nDisplayFlags = static_cast<uint16_t>(bits | (old & ~mask));
  return old;
}

int CGuitarChordCursor::SetScale(int percent) {
  const int old = m_nScale;
  m_nScale = percent <= 0 ? 1 : percent > 100 ? 100 : percent;
  return old;
}

// Arpeggios.

int CArpeggioCursor::CopyFrom(CRecordCursor& other, bool keepCorner) {
  uint8_t* to = GetRecordIf("arpg", arpeggio::kSize);
  const uint8_t* from = other.GetRecordIf("arpg", arpeggio::kSize);
  if (!to || !from || to == from) return 24;
  const ShortRect own = *record::Extent(to);
  // The identifier comes along with the other fields, unlike in the text copy.
  std::memmove(to, from, 24);
  if (keepCorner) {
    *record::Extent(to) = Resized(own, *record::Extent(from));
    Put16(to, record::kXOffset, 0);
  }
  return 24;
}

uint8_t* GetChordColumnRecord(const CRecordCursor& cursor) {
  if (uint8_t* rec = cursor.GetRecordIf("vrte", column::kSize)) return rec;
  return cursor.GetRecordIf("grcn", column::kSize);
}

bool CArpeggioCursor::LocateSpan(CRecordCursor* partner, int mask) {
  const uint8_t* rec = GetRecordIf("arpg", arpeggio::kSize);
  if (!rec || private_ || !partner) return false;
  constexpr int kWorkRow = 3;
  // Row 3 serves as the work row, and its previous position is lost. The partner stays valid only
  // while that row is left where this search puts it.
  if (row_ != kWorkRow && score_->CopyCursorPosition(kWorkRow, row_, kDepthStaff) != kDepthStaff) return false;
  const int staff = score_->GetStaffIndex(kWorkRow);
  if (staff < 0) return false;
  // The span covers two adjacent staves: with first staff 2, a search from 2 looks in 3 and one
  // from 3 looks in 2.
  const int other = staff == rec[arpeggio::kFirstStaff] ? staff + 1 : staff - 1;
  if (other < 0 || !score_->EnterStaff(kWorkRow, other)) return false;
  const uint16_t id = GetU16(rec, record::kId);
  uint8_t* s = CursorStream(score_->Bind(), kWorkRow);
  if (!s) return false;
  const int end = StreamRecordsEnd(s);
  for (int at = 0; at + 6 <= end;) {
    const uint8_t* r = StreamRecordAt(s, at);
    const int length = r[record::kLength];
    // A length below 6 could keep the walk from advancing, and one past the end would read beyond
    // the records.
    if (length < 6 || at + length > end) break;
    // The length is checked before the identifier at +16 is read. A mask of 0 accepts any flags.
    if (std::memcmp(r, "arpg", 4) == 0 && length >= 24 && GetU16(r, record::kId) == id &&
        (r[record::kFlags] & mask) == mask) {
      partner->Attach(score_, kWorkRow, at);
      return true;
    }
    at += length;
  }
  return false;
}

void CArpeggioCursor::AttachChord(CRecordCursor* other) {
  if (other) other->Attach(score_, row_, FindOwningChord());
}
