#include "midi/model/midi_file_handle.h"

#include <QIODevice>
#include <algorithm>

#include "platform/bytes.h"

int64_t MidiFileHandle::Read(void* buffer, int64_t count) {
  if (count <= 0) return 0;
  if (limit_ >= 0) count = std::min<int64_t>(count, std::max<int64_t>(0, limit_ - dev_->pos()));
  if (count == 0) return 0;
  return dev_->read(static_cast<char*>(buffer), count);
}

int64_t MidiFileHandle::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  const int64_t n = dev_->write(static_cast<const char*>(buffer), count);
  if (n != count) writeFailed_ = true;
  return n;
}

int64_t MidiFileHandle::Seek(int64_t offset, MidiSeekOrigin origin) {
  int64_t base = origin == kSeekSet ? 0 : origin == kSeekCur ? dev_->pos() : dev_->size();
  int64_t target = base + offset;
  if (target < 0 || !dev_->seek(target)) return -1;
  return target;
}

int64_t MidiFileHandle::Pos() const { return dev_->pos(); }
int64_t MidiFileHandle::Size() const { return limit_ >= 0 ? std::min<int64_t>(limit_, dev_->size()) : dev_->size(); }

int MidiFileHandle::Descend(MMCKINFO& ck, const MMCKINFO* parent, uint32_t flags) {
  const int64_t end = parent ? int64_t{parent->dwDataOffset} + parent->cksize : Size();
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
  ck.dwDataOffset = static_cast<uint32_t>(at + 8);
  ck.cksize = riff ? 4 : 0;
  ck.dwFlags = MMIO_DIRTY;
  return 0;
}

int MidiFileHandle::Ascend(MMCKINFO& ck, uint32_t /*flags*/) {
  if (ck.dwFlags & MMIO_DIRTY) {
    const int64_t end = Pos();
    if (end < ck.dwDataOffset) return 1;
    ck.cksize = static_cast<uint32_t>(end - ck.dwDataOffset);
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
