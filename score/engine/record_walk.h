// Walks the records of a locked staff stream in order, from its first record to "send".
#pragma once

#include <cstdint>
#include <cstring>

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
