#include "interchange/niff/niff_typed_chunk.h"

#include <algorithm>

#include "platform/bytes.h"

CNiffTypedChunk::CNiffTypedChunk(NiffChunkId id, uint32_t fixedLength)
    : CNiffChunk(id, fixedLength), fixedLength_(std::min(fixedLength, kMaxFixedLength)) {}

CNiffTypedChunk::~CNiffTypedChunk() = default;

void CNiffTypedChunk::Write(QIODevice& file) const {
  // Header and fixed part in one write.
  uint8_t bytes[8 + kMaxFixedLength];
  PutBE32(bytes, 0, Id());
  PutBE32(bytes, 4, Length());
  std::copy_n(fixed_.data(), fixedLength_, bytes + 8);
  NiffWriteBytes(file, bytes, 8 + fixedLength_);
  for (const auto& tag : tags_) tag->Write(file);
  WritePad(file);
}

bool CNiffTypedChunk::AddTag(std::unique_ptr<CNiffTag> tag) {
  if (!tag) return false;
  const uint32_t size = tag->GetStoredSize();
  CNiffChunkPtr<CNiffTag> held(std::move(tag));
  if (tags_.empty()) tags_.reserve(4);  // most chunks carry one to four tags: one allocation
  tags_.push_back(std::move(held));  // on failure `held` still destroys the tag
  Grow(size);
  return true;
}

void CNiffTypedChunk::Put8(unsigned offset, int value) {
  if (offset < fixedLength_) fixed_[offset] = static_cast<uint8_t>(value);
}

void CNiffTypedChunk::Put16(unsigned offset, int value) {
  if (offset + 2 <= fixedLength_) PutBE16(fixed_.data(), offset, static_cast<uint16_t>(value));
}

void CNiffTypedChunk::PutStringOffset(unsigned offset, int32_t value, bool wide) {
  if (!wide) {
    Put16(offset, value);
  } else if (offset + 4 <= fixedLength_) {
    PutBE32(fixed_.data(), offset, static_cast<uint32_t>(value));
  }
}

void CNiffTypedChunk::PutBytes(unsigned offset, const char* bytes, unsigned size) {
  for (unsigned i = 0; i < size && offset + i < fixedLength_; ++i)
    fixed_[offset + i] = static_cast<uint8_t>(bytes[i]);
}
