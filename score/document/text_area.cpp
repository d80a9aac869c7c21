/*
 * Keeps strings with a style at the end of a block, in an area that grows towards the records. A
 * key is an entry's distance from the block's end, so adding an entry leaves earlier keys valid.
 * The string and its zero lie below the entry's length and style words, and a four-byte base stays
 * at the low end. The other functions look up entries through TextAreaEntry, which rejects a key
 * that does not fit.
 */
#include "score/document/text_area.h"

#include <cstring>

#include "score/model/score_blocks.h"

namespace {
constexpr int kBase = 4;
}

uint8_t* TextAreaEntry(uint8_t* s, int key) {
  if (!s) return nullptr;
  const int size = GetU16(s, stream::kBlockSize);
  const int area = GetU16(s, stream::kTextLength);
  if (key < kBase || key > area - kBase || area > size - static_cast<int>(stream::kRecords)) return nullptr;
  uint8_t* entry = s + size - key;
  const int entryLength = GetU16(entry, 0);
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
  // With an area of 4, adding "Hel" takes 8 bytes, returns key 4 and leaves an area of 12, the
  // next key. The base must move down before the new words overwrite it.
  const int key = area;  // the new length word sits where the base began
  uint8_t* base = s + size - area;
  uint8_t* newBase = base - entryLength;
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
