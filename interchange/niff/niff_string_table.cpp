/*
 * Keeps strings in insertion order, finds an offset by walking them and summing their lengths, and
 * writes them back to back with a zero byte after each.
 */
#include "interchange/niff/niff_string_table.h"

#include "interchange/niff/niff_allocation.h"

CNiffStringTable::CNiffStringTable() : CNiffChunk(NiffId("stbl"), 0) {}

void CNiffStringTable::Write(QIODevice& file) const {
  WriteHeader(file);
  for (const std::string& s : strings_) NiffWriteBytes(file, s.c_str(), static_cast<qint64>(s.size()) + 1);
  WritePad(file);
}

int32_t CNiffStringTable::FindString(std::string_view text) const {
  uint32_t offset = 0;
  for (const std::string& s : strings_) {
    if (s == text) return static_cast<int32_t>(offset);
    offset += static_cast<uint32_t>(s.size()) + 1;
  }
  return -1;
}

int32_t CNiffStringTable::AddString(std::string_view text, bool wide) {
  const int32_t found = FindString(text);
  // A 6a match past the limit falls through, and the total_ check below then returns -1, so the
  // text is not stored twice.
  if (found >= 0 && (wide || static_cast<uint32_t>(found) < kNarrowOffsetLimit)) return found;
  // A 16-bit offset field cannot address a string that starts this far in.
  if (!wide && total_ >= kNarrowOffsetLimit) return -1;

  try {
    NiffCheckAllocation();
    strings_.emplace_back(text);
  } catch (const std::bad_alloc&) {
    return -1;
  }
  const uint32_t offset = total_;
  const uint32_t size = static_cast<uint32_t>(text.size()) + 1;
  Grow(size);
  total_ += size;

  const bool odd = (total_ & 1) != 0;
  // Only a change of parity moves the pad: "ab" makes total_ 3 and grows the parent by 1, then
  // "abc" makes it 7 and changes nothing.
  if (odd != odd_) {
    if (Parent()) odd ? Parent()->Grow(1) : Parent()->Shrink(1);
    odd_ = odd;
  }
  return static_cast<int32_t>(offset);
}
