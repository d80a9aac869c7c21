// The text area at the end of a staff stream: strings of "text" records and lyric texts, each entry
// (string, zero, length word, style index word; little-endian) named by its key, the distance
// from the block end to its length word.
#pragma once

#include <cstdint>

#include "score/model/text_style_list.h"

// The entry's length word, or nullptr when the key names no whole entry inside the area.
uint8_t* TextAreaEntry(uint8_t* stream, int key);
// The entry's zero-terminated string and its length; nullptr for an invalid key.
char* TextAreaString(uint8_t* stream, int key, int* length);
int TextAreaGetStyle(uint8_t* stream, int key);  // -1 for an invalid key
void TextAreaSetStyle(uint8_t* stream, int key, int style);
// Adds an entry below the others and moves the 4-byte base under it; its key, 0 when the stream
// has too few free bytes.
int TextAreaAdd(uint8_t* stream, const char* text, int length, int style);

class CScore;

// The text area of a row's current staff stream (rows 0-3 at staff depth; otherwise every call
// gives 0 or nullptr). Identifiers are the keys above; removing an entry lowers the keys of the
// entries below it in every record that names them.
class StreamTextArea {
 public:
  StreamTextArea(CScore* score, int row) : score_(score), row_(row) {}

  uint8_t* GetStream() const;
  // Grows the stream as needed; the new identifier, 0 when the text cannot be stored.
  int AddString(const char* text);
  // The removed entry's length, 0 for an invalid identifier.
  int RemoveEntry(int id);
  // Same length: rewritten in place. Otherwise a new entry with the old style index; when the new
  // text cannot be stored, 0 and the old entry is kept. Null removes the entry and gives 0.
  int ReplaceString(int id, const char* text);
  const char* GetString(int id) const;
  // The entry's 4-byte head, nullptr for an identifier naming no whole entry.
  uint8_t* GetEntry(int id) const;
  // 4 when the area holds an entry, else 0.
  int FirstEntryId() const;
  // The entry at `id` (nullptr when none); `id` moves to the next entry, 0 after the last.
  uint8_t* NextEntry(int* id) const;
  // Stores an index below the score's style count and returns it; else 0.
  int SetStyleIndex(int id, int index);
  // With `check`, 0 when the index names no style of the score.
  int GetStyleIndex(int id, bool check) const;
  // The score's style record of the entry, nullptr when it names none.
  const TextStyleRecord* GetStyle(int id) const;
  // Lowers every text identifier of the stream above `removedId` by `removedLength`: byte 16 of
  // "text" records, byte 22 of "vrte" and "grcn" columns. The number changed.
  int ShiftTextIds(int removedId, int removedLength);

 private:
  // Grows the stream until its free bytes exceed `needed`; false when it cannot.
  bool MakeRoom(int needed);

  CScore* score_;
  int row_;
};
