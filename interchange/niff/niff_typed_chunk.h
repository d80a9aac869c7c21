// A chunk with a fixed part of N bytes followed by tags.
#pragma once

#include <array>

#include "interchange/niff/niff_catalogue.h"
#include "interchange/niff/niff_chunk.h"
#include "interchange/niff/niff_tag.h"

// The fixed part is the image of the file bytes: setters store each value in file order at its
// offset and never change the length. A new chunk has length N and a zeroed fixed part; every tag
// adds its stored size, which is even, so the chunk keeps the parity of N.
class CNiffTypedChunk : public CNiffChunk {
 public:
  static constexpr uint32_t kMaxFixedLength = 14;

  CNiffTypedChunk(NiffChunkId id, uint32_t fixedLength);
  ~CNiffTypedChunk() override;

  void Write(QIODevice& file) const override;
  bool AddTag(std::unique_ptr<CNiffTag> tag) override;

  uint32_t FixedLength() const { return fixedLength_; }
  const uint8_t* FixedPart() const { return fixed_.data(); }
  // The tags in order: `for (const CNiffTag& tag : chunk.Tags())`.
  class TagRange {
   public:
    class Iterator {
     public:
      explicit Iterator(const CNiffTag* tag) : tag_(tag) {}
      const CNiffTag& operator*() const { return *tag_; }
      Iterator& operator++() {
        tag_ = tag_->Next();
        return *this;
      }
      bool operator!=(const Iterator& other) const { return tag_ != other.tag_; }

     private:
      const CNiffTag* tag_;
    };
    explicit TagRange(const CNiffTag* first) : first_(first) {}
    Iterator begin() const { return Iterator(first_); }
    Iterator end() const { return Iterator(nullptr); }

   private:
    const CNiffTag* first_;
  };
  TagRange Tags() const { return TagRange(firstTag_.get()); }

 protected:
  void Put8(unsigned offset, int value);
  void Put16(unsigned offset, int value);
  // A string offset, 16 bits wide in the 6a layout and 32 in the 6b; -1 means no string.
  void PutStringOffset(unsigned offset, int32_t value, bool wide);
  void PutBytes(unsigned offset, const char* bytes, unsigned size);

 private:
  // Packed after the base's fields: a chunk takes a 64-byte block of the pool, not 80.
  uint8_t fixedLength_;
  std::array<uint8_t, kMaxFixedLength> fixed_{};
  CNiffChunkPtr<CNiffTag> firstTag_;
};

// A typed chunk kind whose fixed length comes from the chunk-length table.
template <NiffChunkId ChunkId, bool Wide = false>
class CNiffTypedChunkOf : public CNiffTypedChunk {
 public:
  static constexpr NiffChunkId kId = ChunkId;
  static constexpr bool kWide = Wide;
  static constexpr uint32_t kFixedLength = NiffFixedLength(ChunkId, Wide);
  static_assert(kFixedLength <= kMaxFixedLength, "chunk missing from the chunk-length table");
  // Width of a string offset in this layout.
  static constexpr unsigned kOffsetWidth = Wide ? 4 : 2;

  CNiffTypedChunkOf() : CNiffTypedChunk(ChunkId, kFixedLength) {}

 protected:
  void PutString(unsigned offset, int32_t value) { PutStringOffset(offset, value, Wide); }
};
