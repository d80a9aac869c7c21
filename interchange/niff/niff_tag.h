// Tags: the optional properties that follow the fixed part of a typed chunk.
#pragma once

#include <QIODevice>
#include <array>
#include <cstdint>

#include "interchange/niff/niff_catalogue.h"
#include "interchange/niff/niff_chunk_ptr.h"
#include "platform/small_blocks.h"

// On disk: id (1 byte), data size (1 byte), data, and a zero pad byte when the size is odd.
// Setters store the data already in file order. The tags of a chunk form a chain: the chunk holds
// the first, each tag the next, so a chunk's tags cost no array of their own.
class CNiffTag : public SmallBlockPooled {
 public:
  static constexpr uint8_t kMaxDataSize = 10;

  CNiffTag(uint8_t id, uint8_t dataSize);
  virtual ~CNiffTag();
  CNiffTag(const CNiffTag&) = delete;
  CNiffTag& operator=(const CNiffTag&) = delete;

  virtual void Write(QIODevice& file) const;
  uint32_t GetStoredSize() const { return NiffTagStoredSize(dataSize_); }
  // Puts the bytes Write writes at `out` (GetStoredSize() of them).
  void CopyStored(uint8_t* out) const;

  uint8_t Id() const { return id_; }
  uint8_t DataSize() const { return dataSize_; }
  const uint8_t* Data() const { return data_.data(); }
  // The tag after this one on its chunk; null for the last.
  const CNiffTag* Next() const { return next_.get(); }

  // Tags alive in the process; tests check that trees are freed exactly once.
  static long LiveCount();

 protected:
  void Put8(unsigned offset, int value);
  void Put16(unsigned offset, int value);
  void Put32(unsigned offset, uint32_t value);

 private:
  template <typename>
  friend class CNiffChunkPtr;
  friend class CNiffTypedChunk;

  uint8_t id_;
  uint8_t dataSize_;
  std::array<uint8_t, kMaxDataSize> data_{};
  int32_t niffRefs_ = 0;  // holders, counted by CNiffChunkPtr
  CNiffChunkPtr<CNiffTag> next_;
};

// A tag kind of the catalogue: its id and data size fixed by the class.
template <uint8_t TagId, uint8_t Size>
class CNiffTagOf : public CNiffTag {
 public:
  static constexpr uint8_t kId = TagId;
  static constexpr uint8_t kDataSize = Size;
  static_assert(NiffTagCatalogued(TagId, Size), "tag class disagrees with the tag catalogue");
  static_assert(Size <= kMaxDataSize);

  CNiffTagOf() : CNiffTag(TagId, Size) {}
};
