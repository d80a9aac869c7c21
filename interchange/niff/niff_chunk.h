// Chunks of a RIFX tree (RIFF with big-endian numbers) and the lists that hold them.
//
// Every chunk keeps its payload length current: each addition grows the chunk that receives it and
// every ancestor, so the finished tree is written front to back in one pass. The objects are
// native C++ types; only the bytes they write have a fixed layout.
#pragma once

#include <QIODevice>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

#include "interchange/niff/niff_chunk_ptr.h"
#include "interchange/niff/niff_ids.h"

class CNiffTag;

// A failed write to the file; the export turns it into its "not written" result.
class NiffWriteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Writes raw bytes, a big-endian number or a run of zero bytes; throws NiffWriteError on failure.
void NiffWriteBytes(QIODevice& file, const void* bytes, qint64 size);
void NiffWriteBE32(QIODevice& file, uint32_t value);

class CNiffChunk : public SmallBlockPooled {
 public:
  CNiffChunk(NiffChunkId id, uint32_t length);
  virtual ~CNiffChunk();
  CNiffChunk(const CNiffChunk&) = delete;
  CNiffChunk& operator=(const CNiffChunk&) = delete;

  // Writes the complete chunk: header, payload and pad. The base has no payload.
  virtual void Write(QIODevice& file) const;
  // Appends a tag; only typed chunks take tags. Returns false (the tag destroyed) elsewhere.
  virtual bool AddTag(std::unique_ptr<CNiffTag> tag);

  void WriteHeader(QIODevice& file) const;
  void WritePad(QIODevice& file) const;

  // Add or take n from the length of this chunk and of every ancestor.
  void Grow(uint32_t n);
  void Shrink(uint32_t n);

  NiffChunkId Id() const { return id_; }
  uint32_t Length() const { return length_; }
  CNiffChunk* Parent() const { return parent_; }
  // Bytes the chunk occupies inside its parent: header, payload and pad.
  uint32_t StoredSize() const { return 8 + length_ + (length_ & 1); }

  // Chunks alive in the process; tests check that trees are freed exactly once.
  static long LiveCount();

 private:
  friend class CNiffListChunk;
  template <typename>
  friend class CNiffChunkPtr;

  NiffChunkId id_;
  uint32_t length_;
  CNiffChunk* parent_ = nullptr;
  int32_t niffRefs_ = 0;  // holders, counted by CNiffChunkPtr
};

// A RIFF list: "LIST" (or "RIFX" for the root), its list type and its children in order.
class CNiffListChunk : public CNiffChunk {
 public:
  explicit CNiffListChunk(NiffChunkId listType, NiffChunkId id = NiffId("LIST"));

  void Write(QIODevice& file) const override;

  // Appends a child and grows this list by the child's stored size. On failure (std::bad_alloc)
  // the child is destroyed and the list is unchanged.
  void AddChild(std::unique_ptr<CNiffChunk> child);

  NiffChunkId ListType() const { return listType_; }
  const SmallBlockVector<CNiffChunkPtr<CNiffChunk>>& Children() const { return children_; }

 private:
  NiffChunkId listType_;
  SmallBlockVector<CNiffChunkPtr<CNiffChunk>> children_;
};
