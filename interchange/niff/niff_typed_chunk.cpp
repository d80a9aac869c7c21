#include "interchange/niff/niff_typed_chunk.h"

#include <algorithm>

#include "platform/bytes.h"

static_assert(sizeof(CNiffTypedChunk) <= 64, "a typed chunk outgrows its pool block");

CNiffTypedChunk::CNiffTypedChunk(NiffChunkId id, uint32_t fixedLength)
    : CNiffChunk(id, fixedLength), fixedLength_(static_cast<uint8_t>(std::min(fixedLength, kMaxFixedLength))) {}

CNiffTypedChunk::~CNiffTypedChunk() = default;

void CNiffTypedChunk::Write(QIODevice& file) const {
  // Header, fixed part, tags and pad gathered into few writes: a chunk is a few dozen bytes, and
  // each write to the file costs more than its copy.
  constexpr unsigned kTagRoom = 2 + CNiffTag::kMaxDataSize + 1;
  uint8_t bytes[256];
  PutBE32(bytes, 0, Id());
  PutBE32(bytes, 4, Length());
  std::copy_n(fixed_.data(), fixedLength_, bytes + 8);
  unsigned used = 8 + fixedLength_;
  for (const CNiffTag* tag = firstTag_.get(); tag; tag = tag->Next()) {
    if (used + kTagRoom > sizeof bytes) {
      NiffWriteBytes(file, bytes, used);
      used = 0;
    }
    tag->CopyStored(bytes + used);
    used += tag->GetStoredSize();
  }
  if (Length() & 1) bytes[used++] = 0;  // room is left: a tag's room exceeds its stored size
  NiffWriteBytes(file, bytes, used);
}

bool CNiffTypedChunk::AddTag(std::unique_ptr<CNiffTag> tag) {
  if (!tag) return false;
  const uint32_t size = tag->GetStoredSize();
  CNiffChunkPtr<CNiffTag> held(std::move(tag));  // on failure the tag is destroyed
  CNiffChunkPtr<CNiffTag>* end = &firstTag_;
  while (*end) end = &(*end)->next_;
  *end = std::move(held);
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
