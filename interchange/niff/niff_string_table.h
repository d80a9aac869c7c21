// "stbl": the strings that chunks and tags refer to by offset.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "interchange/niff/niff_chunk.h"

// Strings are stored once each, each followed by a zero byte; an offset counts the payload bytes
// before a string. The table's length changes parity as strings are added, so it keeps the pad
// byte counted in its parent itself.
class CNiffStringTable : public CNiffChunk {
 public:
  // Offsets at or past this cannot be held by the 16-bit offsets of the 6a layout.
  static constexpr uint32_t kNarrowOffsetLimit = 32768;

  CNiffStringTable();

  void Write(QIODevice& file) const override;

  // The offset of `text`, adding it when it is not stored yet. wide is true for the 6b layout
  // (32-bit offsets). Returns -1 (no string) when memory runs out, and in the 6a layout when the
  // text could only be stored at an offset a 16-bit field cannot hold.
  int32_t AddString(std::string_view text, bool wide);
  // The offset of the first stored string equal to `text`, or -1.
  int32_t FindString(std::string_view text) const;

  uint32_t Total() const { return total_; }
  const std::vector<std::string>& Strings() const { return strings_; }

 private:
  std::vector<std::string> strings_;
  uint32_t total_ = 0;
  bool odd_ = false;
};
