/*
 * Buffers small reads and writes over a QIODevice and walks RIFF chunks on top of that. Only one
 * buffer is in use at a time: Read flushes pending bytes first, and Write drops the read cache,
 * which moves the device back to the logical position. Pos() relies on this to work out the
 * position from whichever buffer is filled. The chunk methods go through Pos, Read, Write and Seek
 * alone, and a chunk made by CreateChunk has no valid size until Ascend is given the same
 * MMCKINFO.
 */
#include "midi/model/midi_file_handle.h"

#include <QIODevice>
#include <algorithm>
#include <cstring>

#include "platform/bytes.h"

namespace {
constexpr size_t kChunk = 64 * 1024;
}

MidiFileHandle::MidiFileHandle(QIODevice* device) : dev_(device) {}

MidiFileHandle::~MidiFileHandle() { Flush(); }

// Bytes the device did not take are dropped, not kept for another try. The failure flag stays set,
// so later calls return false even with nothing pending.
bool MidiFileHandle::Flush() {
  if (wlen_ == 0) return !writeFailed_;
  const int64_t n = dev_->write(wbuf_.data(), static_cast<int64_t>(wlen_));
  if (n != static_cast<int64_t>(wlen_)) writeFailed_ = true;
  wlen_ = 0;
  return !writeFailed_;
}

void MidiFileHandle::DropReadCache() {
  // The device is ahead of the reader by the unread part of the cache. With 65536 bytes cached
  // from 0 and 10 consumed, it must go back from 65536 to 10.
  if (rpos_ < rbuf_.size()) dev_->seek(rbase_ + static_cast<int64_t>(rpos_));
  rbuf_.clear();
  rpos_ = 0;
}

int64_t MidiFileHandle::Read(void* buffer, int64_t count) {
  if (count <= 0) return 0;
  // The usual case: a few bytes out of the cache.
  if (wlen_ == 0 && static_cast<size_t>(count) <= rbuf_.size() - rpos_ &&
      (limit_ < 0 || rbase_ + static_cast<int64_t>(rpos_) + count <= limit_)) {
    std::memcpy(buffer, rbuf_.data() + rpos_, static_cast<size_t>(count));
    rpos_ += static_cast<size_t>(count);
    return count;
  }
  if (wlen_ != 0) Flush();
  // With the limit at 100 and the position at 90, a request for 20 becomes 10; past the limit it
  // becomes 0, not negative.
  if (limit_ >= 0) count = std::min<int64_t>(count, std::max<int64_t>(0, limit_ - Pos()));
  auto* out = static_cast<char*>(buffer);
  int64_t done = 0;
  while (done < count) {
    if (rpos_ >= rbuf_.size()) {
      rbase_ = dev_->pos();
      // The cache may run past the limit, since the limit is checked against the logical position
      // and not when filling.
      rbuf_.resize(kChunk);
      const int64_t n = dev_->read(rbuf_.data(), static_cast<int64_t>(kChunk));
      rbuf_.resize(n > 0 ? static_cast<size_t>(n) : 0);
      rpos_ = 0;
      if (rbuf_.empty()) break;
    }
    const size_t take = std::min<size_t>(rbuf_.size() - rpos_, static_cast<size_t>(count - done));
    std::memcpy(out + done, rbuf_.data() + rpos_, take);
    rpos_ += take;
    done += static_cast<int64_t>(take);
  }
  return done;
}

int64_t MidiFileHandle::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  if (!dev_->isWritable()) {
    writeFailed_ = true;
    return 0;
  }
  DropReadCache();
  if (wbuf_.size() < kWriteChunk) wbuf_.resize(kWriteChunk);
  const char* in = static_cast<const char*>(buffer);
  for (int64_t left = count; left > 0;) {
    const size_t take = std::min<size_t>(kWriteChunk - wlen_, static_cast<size_t>(left));
    std::memcpy(wbuf_.data() + wlen_, in, take);
    wlen_ += take;
    in += take;
    left -= static_cast<int64_t>(take);
    // Flushing as soon as the buffer is full keeps wlen_ below kWriteChunk, so the next pass
    // always has room to take at least one byte.
    if (wlen_ == kWriteChunk) Flush();
  }
  return count;
}

int64_t MidiFileHandle::Seek(int64_t offset, MidiSeekOrigin origin) {
  const int64_t here = Pos();
  // Pending bytes must reach the device before its size is asked for, or kSeekEnd would not count
  // them.
  Flush();
  DropReadCache();
  int64_t base = origin == kSeekSet ? 0 : origin == kSeekCur ? here : dev_->size();
  int64_t target = base + offset;
  if (target < 0 || !dev_->seek(target)) return -1;
  return target;
}

int64_t MidiFileHandle::DevicePos() const { return dev_->pos(); }

int64_t MidiFileHandle::Size() const {
  // Pending bytes can extend the data: a device of 100 bytes at position 100 with 20 pending
  // counts as 120.
  const int64_t size = std::max<int64_t>(dev_->size(), dev_->pos() + static_cast<int64_t>(wlen_));
  return limit_ >= 0 ? std::min<int64_t>(limit_, size) : size;
}

int MidiFileHandle::Descend(MMCKINFO& ck, const MMCKINFO* parent, uint32_t flags) {
  const int64_t end = parent ? int64_t{parent->dwDataOffset} + parent->cksize : Size();
  // ck is both the request and the result, so the wanted id and type are saved before the first
  // header overwrites them.
  const uint32_t wantId = ck.ckid;
  const uint32_t wantType = ck.fccType;
  for (;;) {
    const int64_t at = Pos();
    if (at + 8 > end) return 1;
    uint8_t head[8];
    if (Read(head, 8) != 8) return 1;
    ck.ckid = GetLE32(head, 0);
    ck.cksize = GetLE32(head, 4);
    ck.fccType = 0;
    ck.dwFlags = 0;
    ck.dwDataOffset = static_cast<uint32_t>(at + 8);
    bool isList = ck.ckid == MakeFourCC('R', 'I', 'F', 'F') || ck.ckid == MakeFourCC('L', 'I', 'S', 'T');
    if (isList) {
      uint8_t type[4];
      if (Read(type, 4) != 4) return 1;
      ck.fccType = GetLE32(type, 0);
    }
    bool match = true;
    if (flags & MMIO_FINDRIFF) match = ck.ckid == MakeFourCC('R', 'I', 'F', 'F') && ck.fccType == wantType;
    else if (flags & MMIO_FINDCHUNK) match = ck.ckid == wantId;
    if (match) return 0;
    // Skip this chunk (padded to even length) and look at the next one.
    int64_t next = int64_t{ck.dwDataOffset} + ck.cksize + (ck.cksize & 1);
    // A header at 12 with size 5 has its data at 20 and the next header at 26. A list is skipped
    // whole, as its size includes the form type.
    if (next > end || Seek(next, kSeekSet) < 0) return 1;
  }
}

int MidiFileHandle::CreateChunk(MMCKINFO& ck, uint32_t flags) {
  uint8_t head[12];
  const bool riff = flags & MMIO_CREATERIFF;
  if (riff) ck.ckid = MakeFourCC('R', 'I', 'F', 'F');
  PutLE32(head, 0, ck.ckid);
  PutLE32(head, 4, 0);
  PutLE32(head, 8, ck.fccType);
  const int64_t at = Pos();
  const int n = riff ? 12 : 8;
  if (Write(head, n) != n) return 1;
  // The offset points at the form type for a RIFF chunk too, so the size field is four bytes
  // before it in both cases.
  ck.dwDataOffset = static_cast<uint32_t>(at + 8);
  ck.cksize = riff ? 4 : 0;
  ck.dwFlags = MMIO_DIRTY;
  return 0;
}

int MidiFileHandle::Ascend(MMCKINFO& ck, uint32_t /*flags*/) {
  if (ck.dwFlags & MMIO_DIRTY) {
    // The size is taken from the current position, so a new chunk must be left with the position
    // at the end of its data.
    const int64_t end = Pos();
    if (end < ck.dwDataOffset) return 1;
    ck.cksize = static_cast<uint32_t>(end - ck.dwDataOffset);
    // The pad byte is not counted: five bytes of data store the size 5 and take up six.
    if (ck.cksize & 1) {
      const uint8_t pad = 0;
      if (Write(&pad, 1) != 1) return 1;
    }
    uint8_t size[4];
    PutLE32(size, 0, ck.cksize);
    if (Seek(int64_t{ck.dwDataOffset} - 4, kSeekSet) < 0 || Write(size, 4) != 4) return 1;
    ck.dwFlags &= ~MMIO_DIRTY;
  }
  const int64_t next = int64_t{ck.dwDataOffset} + ck.cksize + (ck.cksize & 1);
  return Seek(next, kSeekSet) < 0 ? 1 : 0;
}
