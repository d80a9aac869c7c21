/*
 * Builds and writes the chunk tree. Lengths are kept current while children are added, so writing
 * is one recursive pass that never seeks back: header, payload, then pad. A failed write throws
 * and leaves the output partly written.
 */
#include "interchange/niff/niff_chunk.h"

#include "interchange/niff/niff_tag.h"
#include "platform/bytes.h"

namespace {
long g_liveChunks = 0;
}  // namespace

void NiffWriteBytes(QIODevice& file, const void* bytes, qint64 size) {
  if (size <= 0) return;
  if (file.write(static_cast<const char*>(bytes), size) != size)
    throw NiffWriteError(file.errorString().toStdString());
}

void NiffWriteBE32(QIODevice& file, uint32_t value) {
  uint8_t bytes[4];
  PutBE32(bytes, 0, value);
  NiffWriteBytes(file, bytes, 4);
}

CNiffChunk::CNiffChunk(NiffChunkId id, uint32_t length) : id_(id), length_(length) { ++g_liveChunks; }

CNiffChunk::~CNiffChunk() { --g_liveChunks; }

long CNiffChunk::LiveCount() { return g_liveChunks; }

void CNiffChunk::Write(QIODevice& file) const { WriteHeader(file); }

bool CNiffChunk::AddTag(std::unique_ptr<CNiffTag>) { return false; }

void CNiffChunk::WriteHeader(QIODevice& file) const {
  NiffWriteBE32(file, id_);
  NiffWriteBE32(file, length_);
}

void CNiffChunk::WritePad(QIODevice& file) const {
  static const uint8_t zero = 0;
  // The pad is not part of `length_`; StoredSize() counts it for the parent.
  if (length_ & 1) NiffWriteBytes(file, &zero, 1);
}

void CNiffChunk::Grow(uint32_t n) {
  // An attached chunk needs an even `n`: an odd one would also change its pad byte, which the
  // ancestors' lengths would miss.
  for (CNiffChunk* c = this; c; c = c->parent_) c->length_ += n;
}

void CNiffChunk::Shrink(uint32_t n) {
  for (CNiffChunk* c = this; c; c = c->parent_) c->length_ -= n;
}

// The length starts at 4 because the list type is part of the payload.
CNiffListChunk::CNiffListChunk(NiffChunkId listType, NiffChunkId id)
    : CNiffChunk(id, 4), listType_(listType) {}

void CNiffListChunk::Write(QIODevice& file) const {
  WriteHeader(file);
  NiffWriteBE32(file, listType_);
  for (const auto& child : children_) child->Write(file);
  WritePad(file);
}

void CNiffListChunk::AddChild(std::unique_ptr<CNiffChunk> child) {
  CNiffChunk* raw = child.get();
  CNiffChunkPtr<CNiffChunk> held(std::move(child));
  children_.push_back(std::move(held));  // on failure `held` still destroys the child
  raw->parent_ = this;
  // Adds the child's whole subtree at once: a 3-byte payload adds 8 + 3 + 1 = 12 here and to each
  // ancestor.
  Grow(raw->StoredSize());
}
