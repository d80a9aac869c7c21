// Byte stream with RIFF-style chunk navigation, in place of the multimedia file handle that the MIDI
// file code was written against. Works over any QIODevice (a file, a save file, a memory buffer).
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

class QIODevice;

constexpr uint32_t MakeFourCC(char a, char b, char c, char d) {
  return static_cast<uint8_t>(a) | (static_cast<uint8_t>(b) << 8) | (static_cast<uint8_t>(c) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24);
}

// Chunk information: id, size, form type, data offset, flags.
struct MMCKINFO {
  uint32_t ckid = 0;
  uint32_t cksize = 0;
  uint32_t fccType = 0;
  uint32_t dwDataOffset = 0;
  uint32_t dwFlags = 0;
};

enum MidiChunkFlags : uint32_t {
  MMIO_FINDCHUNK = 0x10,
  MMIO_FINDRIFF = 0x20,
  MMIO_CREATERIFF = 0x20,
  MMIO_DIRTY = 0x10000000,  // the chunk was created and its size is still to be written
};

enum MidiSeekOrigin { kSeekSet, kSeekCur, kSeekEnd };

// Reads and writes go through a buffer of their own (a byte at a time is the usual access), so the
// device's position is only meaningful through Pos(). Write failures of buffered bytes show up at
// the next flush (seek, position or the end of the handle) in WriteFailed().
class MidiFileHandle {
 public:
  explicit MidiFileHandle(QIODevice* device);
  ~MidiFileHandle();
  MidiFileHandle(const MidiFileHandle&) = delete;
  MidiFileHandle& operator=(const MidiFileHandle&) = delete;
  // Hands buffered bytes to the device; false when the device took fewer.
  bool Flush();

  // Bytes read or written; fewer (or -1) on end of file or error.
  int64_t Read(void* buffer, int64_t count);
  // One byte, straight from the cache when it can; false at the end of the data.
  bool ReadByte(uint8_t* b) {
    if (rpos_ < rbuf_.size() && (limit_ < 0 || rbase_ + static_cast<int64_t>(rpos_) < limit_)) {
      *b = static_cast<uint8_t>(rbuf_[rpos_++]);
      return true;
    }
    return Read(b, 1) == 1;
  }
  int64_t Write(const void* buffer, int64_t count);
  // One byte into the write buffer when it is open and not full; else through Write.
  bool WriteByte(uint8_t b) {
    if (wlen_ != 0 && wlen_ < kWriteChunk) {
      wbuf_[wlen_++] = static_cast<char>(b);
      return true;
    }
    return Write(&b, 1) == 1;
  }
  // New position, -1 on failure.
  int64_t Seek(int64_t offset, MidiSeekOrigin origin);
  int64_t Pos() const {
    if (!rbuf_.empty()) return rbase_ + static_cast<int64_t>(rpos_);
    return DevicePos() + static_cast<int64_t>(wlen_);
  }
  // The end of the readable data: the limit when one is set, else the device's size.
  int64_t Size() const;
  // Reads stop at `end` (a chunk's end); -1 removes the limit.
  void SetLimit(int64_t end) { limit_ = end; }
  // Set once any write came up short.
  bool WriteFailed() const { return writeFailed_; }
  // Gaps between events longer than a delta time can hold, which were written shortened.
  void NoteShortenedDelta(int64_t lostTicks) {
    ++shortenedDeltas_;
    longestLoss_ = std::max(longestLoss_, lostTicks);
  }
  int ShortenedDeltas() const { return shortenedDeltas_; }
  int64_t LongestDeltaLoss() const { return longestLoss_; }

  // Reads a chunk header at the current position (with MMIO_FINDCHUNK: the first chunk of that id,
  // skipping others; MMIO_FINDRIFF: a RIFF chunk of that form type) within the parent's data.
  // 0 on success, 1 when no such chunk exists or the header is cut off.
  int Descend(MMCKINFO& ck, const MMCKINFO* parent, uint32_t flags);
  // Writes a chunk header (id, size 0; a form type for MMIO_CREATERIFF) and marks it dirty.
  int CreateChunk(MMCKINFO& ck, uint32_t flags);
  // Leaves a chunk: a dirty one gets its little-endian size written and is padded to even length;
  // the position moves to the end of the chunk. 0 on success, 1 on a write or seek failure.
  int Ascend(MMCKINFO& ck, uint32_t flags);

  // Sizes of chunk headers are read as little-endian by Descend, as RIFF stores them; big-endian
  // chunk sizes are the caller's to turn around.

 private:
  void DropReadCache();
  int64_t DevicePos() const;
  static constexpr size_t kWriteChunk = 64 * 1024;

  QIODevice* dev_;
  int64_t limit_ = -1;
  bool writeFailed_ = false;
  int shortenedDeltas_ = 0;
  int64_t longestLoss_ = 0;
  std::string wbuf_;  // kWriteChunk bytes once writing starts; wlen_ of them are pending
  size_t wlen_ = 0;
  std::string rbuf_;
  size_t rpos_ = 0;
  int64_t rbase_ = 0;  // device position of rbuf_[0]
};
