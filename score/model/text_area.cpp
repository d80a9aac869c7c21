/*
 * Stores strings at the end of a staff stream block, growing downwards from the block end towards
 * the records. The free functions work on one block's bytes; StreamTextArea finds the block
 * through a score row, grows it when text does not fit and keeps the identifiers in the records in
 * step with the entries. Growing may move the block, so the stream is fetched again after such a
 * step instead of reusing a pointer. The text length and free byte words must change together, by
 * the same amount.
 */
#include "score/model/text_area.h"

#include <cstring>

#include "score/model/score.h"
#include "score/model/score_blocks.h"
#include "score/model/staff_stream.h"

namespace {
// Size of the base below the lowest entry. The text length counts it, so an empty area has length
// 4 and the first entry gets key 4.
constexpr int kBase = 4;
}

uint8_t* TextAreaEntry(uint8_t* s, int key) {
  if (!s) return nullptr;
  const int size = GetU16(s, stream::kBlockSize);
  const int area = GetU16(s, stream::kTextLength);
  // A key above area - 4 would put the entry's head inside the base, and a key below 4 would run
  // it past the block end.
  if (key < kBase || key > area - kBase || area > size - static_cast<int>(stream::kRecords)) return nullptr;
  uint8_t* entry = s + size - key;
  const int entryLength = GetU16(entry, 0);
  // The stored length covers string, zero and the 4-byte head. For "abc" it is 8, so the string
  // starts 4 bytes before the head.
  const int stringStart = size - key - (entryLength - 4);
  if (entryLength < 5 || stringStart < size - area + kBase) return nullptr;
  if (s[size - key - 1] != 0) return nullptr;
  return entry;
}

char* TextAreaString(uint8_t* s, int key, int* length) {
  uint8_t* entry = TextAreaEntry(s, key);
  if (!entry) return nullptr;
  const int n = GetU16(entry, 0) - 5;
  if (length) *length = n;
  return reinterpret_cast<char*>(entry - (n + 1));
}

int TextAreaGetStyle(uint8_t* s, int key) {
  uint8_t* entry = TextAreaEntry(s, key);
  return entry ? GetU16(entry, 2) : -1;
}

void TextAreaSetStyle(uint8_t* s, int key, int style) {
  if (uint8_t* entry = TextAreaEntry(s, key)) Put16(entry, 2, style);
}

int TextAreaAdd(uint8_t* s, const char* text, int length, int style) {
  const int size = GetU16(s, stream::kBlockSize);
  const int area = GetU16(s, stream::kTextLength);
  const int free = GetU16(s, stream::kFree);
  const int entryLength = length + 5;
  if (length < 0 || free < entryLength) return 0;
  const int key = area;  // the new length word sits where the base began
  uint8_t* base = s + size - area;
  uint8_t* newBase = base - entryLength;
  // The base has to move first, because the new head is written over its old place. Adding "abc"
  // to an empty area gives key 4 and raises the text length from 4 to 12, which is the next key.
  std::memmove(newBase, base, kBase);
  uint8_t* entry = s + size - key;
  Put16(entry, 0, entryLength);
  Put16(entry, 2, style);
  std::memcpy(entry - (length + 1), text, static_cast<size_t>(length));
  entry[-1] = 0;
  Put16(s, stream::kTextLength, area + entryLength);
  Put16(s, stream::kFree, free - entryLength);
  return key;
}

uint8_t* StreamTextArea::GetStream() const {
  if (!score_ || row_ < 0 || row_ >= kScoreRows) return nullptr;
  return CursorStream(score_->Bind(), row_);
}

bool StreamTextArea::MakeRoom(int needed) {
  for (uint8_t* s = GetStream(); s; s = GetStream()) {
    // The comparison is strict, so at least one free byte is left after the entry is stored.
    if (GetU16(s, stream::kFree) > needed) return true;
    if (!StreamGrow(score_->Bind(), row_)) return false;
  }
  return false;
}

int StreamTextArea::AddString(const char* text) {
  if (!text) return 0;
  const size_t length = std::strlen(text);
  if (length + 5 > 0xFFFF || !MakeRoom(static_cast<int>(length) + 5)) return 0;
  return TextAreaAdd(GetStream(), text, static_cast<int>(length), 0);
}

int StreamTextArea::RemoveEntry(int id) {
  uint8_t* s = GetStream();
  uint8_t* entry = TextAreaEntry(s, id);
  if (!entry) return 0;
  const int size = GetU16(s, stream::kBlockSize);
  const int area = GetU16(s, stream::kTextLength);
  const int length = GetU16(entry, 0);
  uint8_t* bottom = s + size - area;
  // Moves the base and the later entries up over the removed one. With entries of 8 and 7 bytes at
  // keys 4 and 12 the area is 19; removing key 4 moves 19 - 4 - 8 + 4 = 11 bytes, and key 12
  // becomes 4.
  std::memmove(bottom + length, bottom, static_cast<size_t>(area - id - length + kBase));
  std::memset(bottom, 0, static_cast<size_t>(length));
  Put16(s, stream::kFree, GetU16(s, stream::kFree) + length);
  Put16(s, stream::kTextLength, area - length);
  ShiftTextIds(id, length);
  return length;
}

// Unless the length is unchanged, the text gets a new identifier, which the caller has to store:
// records naming the old one are not redirected. Replacing key 4 (8 bytes) in an area of 19 adds
// at 19 and returns 11.
int StreamTextArea::ReplaceString(int id, const char* text) {
  if (id <= 0) return 0;
  uint8_t* s = GetStream();
  uint8_t* entry = TextAreaEntry(s, id);
  if (!entry) return 0;
  if (!text) {
    RemoveEntry(id);
    return 0;
  }
  const int oldLength = GetU16(entry, 0);
  const size_t length = std::strlen(text);
  if (length + 5 == static_cast<size_t>(oldLength)) {
    std::memcpy(entry - oldLength + 4, text, length);
    return id;
  }
  // The new entry is added before the old one goes, so that a text that cannot be stored leaves
  // the old one in place.
  const int style = TextAreaGetStyle(s, id);
  const int added = AddString(text);
  if (!added) return 0;
  RemoveEntry(id);
  const int moved = added - oldLength;  // the entries above the removed one came down
  TextAreaSetStyle(GetStream(), moved, style);
  return moved;
}

const char* StreamTextArea::GetString(int id) const { return TextAreaString(GetStream(), id, nullptr); }

int StreamTextArea::SetStyleIndex(int id, int index) {
  uint8_t* s = GetStream();
  // A 0 result can also mean that style 0 was stored. A null score gives no stream and so no
  // entry, which ends the test before score_ is used.
  if (!TextAreaEntry(s, id) || index < 0 || index >= score_->TextStyles().GetSize()) return 0;
  TextAreaSetStyle(s, id, index);
  return index;
}

int StreamTextArea::GetStyleIndex(int id, bool check) const {
  const int style = TextAreaGetStyle(GetStream(), id);
  if (style < 0) return 0;
  if (check && style >= score_->TextStyles().GetSize()) return 0;
  return style;
}

int StreamTextArea::ShiftTextIds(int removedId, int removedLength) {
  uint8_t* s = GetStream();
  if (!s) return 0;
  int changed = 0;
  const int end = StreamRecordsEnd(s);
  for (int at = 0; at + 6 <= end;) {
    uint8_t* rec = StreamRecordAt(s, at);
    const int length = rec[record::kLength];
    // A length under 6 ends the walk; a zero length would otherwise repeat the same record
    // forever.
    if (length < 6 || at + length > end) break;
    int field = -1, id = 0;
    if (std::memcmp(rec, "text", 4) == 0 && length >= 18) id = GetU16(rec, field = 16);
    if ((std::memcmp(rec, "vrte", 4) == 0 || std::memcmp(rec, "grcn", 4) == 0) && length >= 24)
      id = Get16(rec, field = 22);  // signed: a negative identifier means none
    if (field >= 0 && id > removedId) {
      Put16(rec, field, id - removedLength);
      ++changed;
    }
    at += length;
  }
  return changed;
}

uint8_t* StreamTextArea::GetEntry(int id) const { return TextAreaEntry(GetStream(), id); }

int StreamTextArea::FirstEntryId() const {
  const uint8_t* s = GetStream();
  return s && GetU16(s, stream::kTextLength) > kBase && TextAreaEntry(GetStream(), kBase) ? kBase : 0;
}

uint8_t* StreamTextArea::NextEntry(int* id) const {
  if (!id) return nullptr;
  uint8_t* s = GetStream();
  uint8_t* entry = TextAreaEntry(s, *id);
  if (!entry) {
    *id = 0;
    return nullptr;
  }
  const int length = GetU16(entry, 0);
  // Keys grow by entry length, so the last entry's sum equals the text length and ends the walk.
  const int next = *id + length;
  *id = length > 0 && next < GetU16(s, stream::kTextLength) ? next : 0;
  return entry;
}

const TextStyleRecord* StreamTextArea::GetStyle(int id) const {
  const int style = TextAreaGetStyle(GetStream(), id);
  if (style < 0 || style >= score_->TextStyles().GetSize()) return nullptr;
  return &score_->TextStyles()[style];
}
