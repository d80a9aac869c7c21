/*
 * Copies score records between cursors and flattens a text record into bytes. The copy methods
 * share one helper that overwrites the record under this cursor in place, so it creates and
 * resizes nothing.
 */
#include "score/document/record_kind_cursors.h"

#include <cstring>

#include "score/model/score_blocks.h"

namespace {

// Copies the other record's bytes over this cursor's record when both are of `length` bytes.
int CopyRecord(CRecordCursor& self, CRecordCursor& other, const char* tag, int length) {
  uint8_t* to = self.GetRecordIf(tag, length);
  const uint8_t* from = other.GetRecordIf(tag, length);
  // A tag or length mismatch on either side returns 0 and leaves the target as it was.
  if (!to || !from) return 0;
  std::memmove(to, from, static_cast<size_t>(length));
  return length;
}

}  // namespace

int CTextCursor::CopyFrom(CRecordCursor& other) { return CopyRecord(*this, other, "text", 20); }

int CTextCursor::GetBytes(uint8_t* destination) {
  const uint8_t* rec = GetRecord();
  const char* text = rec ? StreamTextAt(GetStream(), Get16(rec, 16), nullptr) : nullptr;
  const int textLength = text ? static_cast<int>(std::strlen(text)) : 0;
  if (destination && rec) {
    std::memcpy(destination, rec, 20);
    if (text) std::memcpy(destination + 20, text, static_cast<size_t>(textLength));
    destination[20 + textLength] = 0;
  }
  // A null destination makes this a pure size query: a string of 5 characters gives 20 + 5 + 1 =
  // 26.
  return 20 + textLength + 1;
}

int CTextCursor::GetStoredSize(const uint8_t* block) {
  if (!block) return 20;
  return 20 + static_cast<int>(std::strlen(reinterpret_cast<const char*>(block + 20))) + 1;
}

int CTempoMarkCursor::CopyFrom(CRecordCursor& other) { return CopyRecord(*this, other, "temk", 20); }

int CGuitarChordCursor::CopyFrom(CRecordCursor& other) {
  // The display flags and scale live in the cursor, not in the record, so they are taken over even
  // when the record copy below returns 0.
  if (auto* chord = dynamic_cast<CGuitarChordCursor*>(&other)) {
    m_nDisplayFlags = chord->m_nDisplayFlags;
    m_nScale = chord->m_nScale;
  }
  return CopyRecord(*this, other, "guch", 72);
}

uint8_t* GetChordColumnRecord(const CRecordCursor& cursor) {
  if (uint8_t* rec = cursor.GetRecordIf("vrte", 24)) return rec;
  return cursor.GetRecordIf("grcn", 24);
}
