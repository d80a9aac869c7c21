// Walking the records of a locked staff stream block without a score cursor.
#pragma once

#include <cstdint>
#include <cstring>

#include "platform/win_types.h"
#include "score/model/score_blocks.h"

// Calls fn(record, offset) for each record of the stream in order; stops at a damaged length or
// when fn returns false.
template <typename Fn>
void ForEachStaffRecord(uint8_t* stream, Fn fn) {
  if (!stream) return;
  const int end = Get16(stream, stream::kSendOffset);
  int offset = 0;
  while (offset >= 0 && offset + static_cast<int>(record::kExtent) <= end) {
    uint8_t* rec = stream + stream::kRecords + offset;
    const int length = rec[record::kLength];
    if (length < static_cast<int>(record::kExtent) || offset + length > end) return;
    if (!fn(rec, offset)) return;
    offset += length;
  }
}

inline bool RecordHasTag(const uint8_t* rec, const char* tag) { return std::memcmp(rec, tag, 4) == 0; }

// The record's extent (bytes 8-15) as a rectangle.
inline RECT RecordExtent(const uint8_t* rec) {
  return RECT{Get16(rec, record::kExtent), Get16(rec, record::kTop), Get16(rec, record::kRight),
              Get16(rec, record::kBottom)};
}

// The staff rectangle of the stream header.
inline RECT StreamStaffRect(const uint8_t* stream) {
  return RECT{Get16(stream, stream::kRect), Get16(stream, stream::kRect + 2), Get16(stream, stream::kRect + 4),
              Get16(stream, stream::kRect + 6)};
}

// Line ends kept in a record (beam or tuplet): both 0 means automatic; a computed 0 is kept as -1.
inline bool HasStoredEnds(const uint8_t* rec, size_t left, size_t right) {
  return Get16(rec, left) != 0 || Get16(rec, right) != 0;
}
inline void StoreEnds(uint8_t* rec, size_t left, size_t right, int leftY, int rightY) {
  Put16(rec, left, leftY == 0 ? -1 : leftY);
  Put16(rec, right, rightY == 0 ? -1 : rightY);
}
