// Byte primitives of MIDI file input and output, the reading state, and the common head of every
// event's read and write.
#include <algorithm>

#include "midi/model/midi_document_core.h"
#include "midi/model/midi_file_handle.h"
#include "midi/model/midi_object.h"

void ResetMidiReadState() {
  // ReadHead adds each delta to this time, so without the reset the first event would start where
  // the last read ended. The running status and the pushed-back byte are not touched here.
  TheMidiReadState().absoluteTime = 0;
  if (MidiDocumentCore* doc = CurrentMidDoc()) {
    doc->selStart = doc->selEnd = 0;
    doc->playStart = doc->playEnd = doc->playRangeMark = INT_MAX;
  }
}

int CMidiObject::ReadBytes(MidiFileHandle& f, void* buffer, int64_t count) {
  // A short read becomes an exception, so callers need no check of their own. A count of zero or
  // less reads nothing.
  if (count > 0 && f.Read(buffer, count) != count) throw CmmioError_NotRead();
  return static_cast<int>(count);
}

int CMidiObject::WriteBytes(MidiFileHandle& f, const void* buffer, int64_t count) {
  if (count > 0 && f.Write(buffer, count) != count) throw CmmioError_NotWrit();
  return static_cast<int>(count);
}

uint16_t CMidiObject::ReadWordBE(MidiFileHandle& f) {
  uint8_t b[2];
  ReadBytes(f, b, 2);
  // The bytes 0x01 0xE0 give 480.
  return static_cast<uint16_t>((b[0] << 8) | b[1]);
}

int CMidiObject::WriteWordBE(MidiFileHandle& f, uint32_t value) {
  const uint8_t b[2] = {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
  WriteBytes(f, b, 2);
  return 2;
}

// The pushed-back byte when one is pending, else the next byte of the file.
static uint8_t NextByte(MidiFileHandle& f) {
  MidiReadState& st = TheMidiReadState();
  if (st.pending) {
    st.pending = false;
    return st.pushedBack;
  }
  uint8_t b;
  if (!f.ReadByte(&b)) throw CMidiObject::CmmioError_NotRead();
  return b;
}

uint8_t CMidiObject::ReadDataByte(MidiFileHandle& f) {
  const uint8_t b = NextByte(f);
  // Bit 7 marks a status byte, so the message was cut short or the data is out of step.
  if (b & 0x80) throw CmmioError_BadData();
  return b;
}

uint8_t CMidiObject::ReadStatusByte(MidiFileHandle& f) {
  MidiReadState& st = TheMidiReadState();
  // A byte still pushed back means the event before did not read its data.
  if (st.pending) throw CmmioError_BadData();
  uint8_t b;
  if (!f.ReadByte(&b)) throw CmmioError_NotRead();
  uint8_t status;
  if (b & 0x80) {
    status = b;
    // Only channel messages set the running status; meta and system exclusive leave it.
    if (status < 0xF0) st.runningStatus = status;
    return status;
  } else {
    // This is already the first data byte of a message with running status. After 90 3C 40, a
    // message 3E 40 returns 0x90 here, and the next data read delivers 3E.
    st.pushedBack = b;
    st.pending = true;
    status = st.runningStatus;
  }
  if (!(status & 0x80)) throw CmmioError_BadStat();
  return status;
}

// Seven bits per byte, highest group first, with bit 7 set on all but the last: 0x83 0x60 gives 3,
// then 3 * 128 + 96 = 480.
uint32_t CMidiObject::ReadVarLen(MidiFileHandle& f) {
  uint8_t b = NextByte(f);
  uint32_t value = b & 0x7F;
  for (int n = 1; b & 0x80; ++n) {
    if (n == 4) throw CmmioError_BadData();  // longer than the four bytes a file may use
    if (!f.ReadByte(&b)) throw CmmioError_NotRead();
    value = (value << 7) | (b & 0x7F);
  }
  return value;
}

int CMidiObject::WriteVarLen(MidiFileHandle& f, uint32_t value) {
  // Groups are collected lowest first and written in reverse, so the one without bit 7 goes out
  // last. 480 is stored as 0x60, 0x83 and written as 83 60. Five bytes are enough for 32 bits.
  uint8_t bytes[5];
  int n = 0;
  bytes[n++] = static_cast<uint8_t>(value & 0x7F);
  while ((value >>= 7) != 0) bytes[n++] = static_cast<uint8_t>(0x80 | (value & 0x7F));
  while (n > 0) WriteByte(f, bytes[--n]);
  return 1;
}

void CMidiObject::WriteDeltaTime(MidiFileHandle& f, int32_t time, int32_t& lastTime) {
  const int64_t gap = std::max<int64_t>(0, int64_t{time} - lastTime);
  if (gap > kLongestVarLen) f.NoteShortenedDelta(gap - kLongestVarLen);
  WriteVarLen(f, static_cast<uint32_t>(std::min<int64_t>(gap, kLongestVarLen)));
  // The last time never moves back. After 480, an event at 470 is written with delta 0, and one at
  // 500 still gets 20.
  lastTime = std::max(lastTime, time);
}

int CMidiObject::AscendChunk(MidiFileHandle& f, MMCKINFO& ck, uint32_t flags) {
  if (f.Seek(0, kSeekCur) < 0) return 1;
  if (int r = f.Ascend(ck, flags)) return r;
  const uint8_t size[4] = {static_cast<uint8_t>(ck.cksize >> 24), static_cast<uint8_t>(ck.cksize >> 16),
                           static_cast<uint8_t>(ck.cksize >> 8), static_cast<uint8_t>(ck.cksize)};
  // Ascend stores the size little-endian, so it is overwritten here in big-endian order: 300
  // becomes 00 00 01 2C.
  if (f.Seek(int64_t{ck.dwDataOffset} - 4, kSeekSet) < 0 || f.Write(size, 4) != 4) return 1;
  // This stops before the pad byte that Ascend adds to an odd size, so the next chunk written
  // follows the data directly.
  if (f.Seek(int64_t{ck.dwDataOffset} + ck.cksize, kSeekSet) < 0) return 1;
  return 0;
}

void CMidiEvent::ReadHead(uint8_t status, int32_t delta) {
  status_ = status;
  MidiReadState& st = TheMidiReadState();
  // Deltas of 480 and 240 give the times 480 and 720. The sum is made in 64 bits and capped, so a
  // huge delta cannot overflow. delta_ receives the absolute time, not the delta from the file.
  st.absoluteTime = static_cast<int32_t>(std::min<int64_t>(int64_t{st.absoluteTime} + delta, kLatestEventTime));
  delta_ = st.absoluteTime;
}

bool CMidiEvent::Read(MidiFileHandle&, uint8_t status, int32_t delta) {
  ReadHead(status, delta);
  return true;
}

void CMidiEvent::WriteHead(MidiFileHandle& f, uint8_t status, bool useRunning, uint8_t& runningStatus,
                           int32_t& lastTime, int32_t offset) const {
  WriteDeltaTime(f, GetTime() - offset, lastTime);
  if (!useRunning || status != runningStatus) WriteByte(f, status);
  // The status is stored whatever its kind, so after a meta event a channel message differs from
  // it and is written with its status in full.
  runningStatus = status;
}

bool CMidiEvent::Write(MidiFileHandle& f, uint8_t& runningStatus, int32_t& lastTime, int32_t offset) {
  try {
    WriteHead(f, status_, false, runningStatus, lastTime, offset);
    return true;
  } catch (const CmmioError&) {
    return false;
  }
}
