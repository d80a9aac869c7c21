/*
 * Holds one INFO text and keeps the chunk lengths in step whenever that text is replaced.
 */
#include "interchange/niff/niff_info_entry.h"

#include "interchange/niff/niff_allocation.h"

CNiffInfoEntry::CNiffInfoEntry(NiffChunkId id) : CNiffChunk(id, 0) {}

void CNiffInfoEntry::Write(QIODevice& file) const {
  WriteHeader(file);
  if (hasText_) NiffWriteBytes(file, text_.c_str(), static_cast<qint64>(text_.size()) + 1);
  WritePad(file);
}

bool CNiffInfoEntry::SetText(std::string_view text) {
  std::string copy;
  try {
    NiffCheckAllocation();
    copy.assign(text);
  } catch (const std::bad_alloc&) {
    return false;
  }
  // The old size is taken out first, with the parent's pad byte if it was odd: four characters and
  // the zero make 5 bytes plus a pad, three make 4 without.
  if (hasText_) {
    const uint32_t old = static_cast<uint32_t>(text_.size()) + 1;
    Shrink(old);
    if ((old & 1) && Parent()) Parent()->Shrink(1);
  }
  text_ = std::move(copy);
  hasText_ = true;
  const uint32_t size = static_cast<uint32_t>(text_.size()) + 1;
  Grow(size);
  if ((size & 1) && Parent()) Parent()->Grow(1);
  return true;
}
