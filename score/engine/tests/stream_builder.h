// Hand-made staff stream blocks for engine tests.
#pragma once

#include <cstring>
#include <initializer_list>
#include <vector>

#include "score/model/score_blocks.h"

class StreamBuilder {
 public:
  // A stream whose staff rectangle is the given one.
  StreamBuilder(int left, int top, int right, int bottom) : bytes_(stream::kRecords, 0) {
    Put16(bytes_.data(), stream::kRect, left);
    Put16(bytes_.data(), stream::kRect + 2, top);
    Put16(bytes_.data(), stream::kRect + 4, right);
    Put16(bytes_.data(), stream::kRect + 6, bottom);
  }

  // Appends a record of the given length and extent; returns its offset.
  int Add(const char* tag, int length, int left, int top, int right, int bottom) {
    const int offset = static_cast<int>(bytes_.size() - stream::kRecords);
    bytes_.resize(bytes_.size() + length, 0);
    uint8_t* rec = bytes_.data() + stream::kRecords + offset;
    std::memcpy(rec, tag, 4);
    rec[record::kLength] = static_cast<uint8_t>(length);
    Put16(rec, record::kExtent, left);
    Put16(rec, record::kExtent + 2, top);
    Put16(rec, record::kExtent + 4, right);
    Put16(rec, record::kExtent + 6, bottom);
    Put16(bytes_.data(), stream::kSendOffset, static_cast<int>(bytes_.size() - stream::kRecords));
    return offset;
  }

  uint8_t* Record(int offset) { return bytes_.data() + stream::kRecords + offset; }
  uint8_t* Data() { return bytes_.data(); }

 private:
  std::vector<uint8_t> bytes_;
};
