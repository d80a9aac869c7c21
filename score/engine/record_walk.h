// Walks the records of a locked staff stream in order, from its first record to "send".
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "score/model/record_fields.h"
#include "score/model/staff_stream.h"

// Calls fn(offset, record) for each record until fn returns false; stops at a damaged length.
template <typename Fn>
void ForEachRecord(uint8_t* stream, int from, Fn fn) {
  if (!stream) return;
  const int send = StreamSendOffset(stream);
  int offset = from;
  while (offset >= 0 && offset <= send) {
    uint8_t* rec = StreamRecordAt(stream, offset);
    if (!fn(offset, rec)) return;
    if (offset == send) return;
    if (!StreamStepRecord(stream, &offset)) return;
  }
}

inline bool TagIs(const uint8_t* rec, const char* tag) { return std::memcmp(rec, tag, 4) == 0; }

// A chord column record, "vrte" or "grcn".
inline bool IsColumnRecordTag(const uint8_t* rec) { return TagIs(rec, "vrte") || TagIs(rec, "grcn"); }

// The records that stand with the chord column before them and move with it.
inline bool IsColumnGroupRecord(const uint8_t* rec) {
  for (const char* tag : {"stem", "not~", "beam", "bea~", "tupl", "tup~", "tieb", "tie-", "arpg"})
    if (TagIs(rec, tag)) return true;
  return false;
}

// Calls fn(offset, note) for the notes of the stem at `stemOffset`, up to its note count (high
// nibble of byte 18), until fn returns false.
template <typename Fn>
void ForEachStemNote(uint8_t* stream, int stemOffset, Fn fn) {
  if (!stream || stemOffset < 0 || stemOffset > StreamSendOffset(stream)) return;
  const int count = StreamRecordAt(stream, stemOffset)[stem::kFlags] >> 4;
  int seen = 0;
  ForEachRecord(stream, stemOffset, [&](int at, uint8_t* rec) {
    if (at == stemOffset) return true;
    if (seen >= count || TagIs(rec, "stem") || TagIs(rec, "vrte") || TagIs(rec, "grcn") || TagIs(rec, "send"))
      return false;
    if (!TagIs(rec, "not~")) return true;
    ++seen;
    return fn(at, rec);
  });
}
