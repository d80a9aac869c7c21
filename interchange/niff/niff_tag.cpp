/*
 * Holds a tag's data in file byte order and copies it out behind its id and size; the setters drop
 * a value that would not fit.
 */
#include "interchange/niff/niff_tag.h"

#include "interchange/niff/niff_chunk.h"
#include "platform/bytes.h"

namespace {
long g_liveTags = 0;
}  // namespace

CNiffTag::CNiffTag(uint8_t id, uint8_t dataSize) : id_(id), dataSize_(dataSize) { ++g_liveTags; }

CNiffTag::~CNiffTag() { --g_liveTags; }

long CNiffTag::LiveCount() { return g_liveTags; }

void CNiffTag::CopyStored(uint8_t* out) const {
  out[0] = id_;
  out[1] = dataSize_;
  for (unsigned i = 0; i < dataSize_; ++i) out[2 + i] = data_[i];
  // Three data bytes are stored as 2 + 3 + 1 = 6 bytes.
  if (dataSize_ & 1) out[2 + dataSize_] = 0;
}

void CNiffTag::Write(QIODevice& file) const {
  uint8_t bytes[2 + kMaxDataSize + 1];
  CopyStored(bytes);
  NiffWriteBytes(file, bytes, GetStoredSize());
}

void CNiffTag::Put8(unsigned offset, int value) {
  if (offset < dataSize_) data_[offset] = static_cast<uint8_t>(value);
}

// With a data size of 3, offset 1 is accepted and offset 2 leaves the data unchanged.
void CNiffTag::Put16(unsigned offset, int value) {
  if (offset + 2 <= dataSize_) PutBE16(data_.data(), offset, static_cast<uint16_t>(value));
}

void CNiffTag::Put32(unsigned offset, uint32_t value) {
  if (offset + 4 <= dataSize_) PutBE32(data_.data(), offset, value);
}
