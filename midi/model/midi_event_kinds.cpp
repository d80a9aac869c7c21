/*
 * Moves MIDI events between three forms: bytes of a MIDI file, event objects, and 32-bit messages
 * for the playback engine. CreateEventForStatus picks the class for a status byte, and the
 * object's Read then accepts only statuses of its own kind. On the way out, channel events go
 * through their track's channel map, while meta events ask the current document whether it is
 * linked to a score, since that changes how tempos and time signatures come out. File errors are
 * caught here and become a false result, so callers have to test it.
 */
#include "midi/model/midi_event_kinds.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "midi/model/midi_document_core.h"
#include "midi/model/midi_file_handle.h"
#include "midi/model/midi_track.h"
#include "midi/model/note_event.h"
#include "platform/bytes.h"

// ---- channel messages ----

uint16_t CChannelEvent::MapEntry() const {
  // The entry is port x 16 + channel. An event that is in no track uses its own channel number,
  // which means port 0.
  CMidiTrack* t = GetTrack();
  return t ? t->channel_map(channel_) : channel_;
}

int CChannelEvent::GetChannelMapEntry() const { return MapEntry(); }

bool CChannelEvent::Read(MidiFileHandle& f, uint8_t status, int32_t delta) {
  // Refused before anything is read, so the file position and the event stay as they were.
  if ((status & 0xF0) != status_) return false;
  ReadHead(status, delta);
  channel_ = status & 0x0F;
  status_ = status & 0xF0;
  try {
    data1_ = ReadDataByte(f);
    if (DataCount() > 1) data2_ = ReadDataByte(f);
  } catch (const CmmioError&) {
    return false;
  }
  return true;
}

bool CChannelEvent::Write(MidiFileHandle& f, uint8_t& runningStatus, int32_t& lastTime, int32_t offset) {
  // A file's status byte has room for the channel only; the port part of the map entry is dropped.
  const uint8_t status = static_cast<uint8_t>(status_ | (MapEntry() & 0x0F));
  try {
    WriteHead(f, status, true, runningStatus, lastTime, offset);
    WriteByte(f, data1_);
    if (DataCount() > 1) WriteByte(f, data2_);
  } catch (const CmmioError&) {
    return false;
  }
  return true;
}

uint32_t CChannelEvent::GetEngineMessage(int) const {
  const uint32_t e = MapEntry();
  // The port goes to bits 24-30 and the channel to bits 0-3. For controller 7 with value 100 on
  // entry 0x23 (port 2, channel 3) the message is 0x026407B3.
  uint32_t m = (e & 0x0F) | status_ | (uint32_t{data1_} << 8) | ((e & 0x7F0) << 20);
  if (DataCount() > 1) m |= uint32_t{data2_} << 16;
  return m;
}

bool CChannelEvent::SetFromMessage(uint32_t message) {
  // The fields are taken over before the status is compared, so the event has changed even when
  // the result is false. The port in bits 24 and up is ignored.
  channel_ = message & 0x0F;
  data1_ = (message >> 8) & 0x7F;
  if (DataCount() > 1) data2_ = (message >> 16) & 0x7F;
  return (message & 0xF0) == status_;
}

bool CControlChangeEvent::Matches(const CMidiEvent& other) const {
  // The controller number has to agree, but not its value: two volume changes on one channel match
  // whatever they set.
  return other.IsInKindMask(kKindControl) && other.IsController(data1_) && other.GetChannel() == channel_;
}

bool CProgramChangeEvent::Matches(const CMidiEvent& other) const {
  return other.IsInKindMask(kKindProgram) && other.GetChannel() == channel_;
}

// ---- system messages ----

bool CSystemEvent::Write(MidiFileHandle& f, uint8_t& runningStatus, int32_t& lastTime, int32_t offset) {
  try {
    WriteHead(f, status_, false, runningStatus, lastTime, offset);
    switch (status_) {
      // Puts the two halves that CTimeCodeEvent::Read split back into one byte: 3 and 5 become
      // 0x35.
      case 0xF1: WriteByte(f, static_cast<uint8_t>((data1_ << 4) | (data2_ & 15))); break;
      case 0xF2: WriteByte(f, data1_); WriteByte(f, data2_); break;
      case 0xF3: WriteByte(f, data1_); break;
      default: break;
    }
  } catch (const CmmioError&) {
    return false;
  }
  return true;
}

bool CTimeCodeEvent::Read(MidiFileHandle& f, uint8_t status, int32_t delta) {
  if (status != 0xF1) return false;
  ReadHead(status, delta);
  try {
    uint8_t b = ReadDataByte(f);
    data1_ = b >> 4;
    data2_ = b & 15;
  } catch (const CmmioError&) {
    return false;
  }
  return true;
}

bool CSongPositionEvent::Read(MidiFileHandle& f, uint8_t status, int32_t delta) {
  if (status != 0xF2) return false;
  ReadHead(status, delta);
  try {
    data1_ = ReadDataByte(f);
    data2_ = ReadDataByte(f);
  } catch (const CmmioError&) {
    return false;
  }
  return true;
}

bool CSongSelectEvent::Read(MidiFileHandle& f, uint8_t status, int32_t delta) {
  if (status != 0xF3) return false;
  ReadHead(status, delta);
  try {
    data1_ = ReadDataByte(f);
  } catch (const CmmioError&) {
    return false;
  }
  return true;
}

bool CSimpleEvent::Read(MidiFileHandle&, uint8_t status, int32_t delta) {
  // Leaves 0xF6 and 0xF8 to 0xFE, the messages without data bytes. 0xF4 and 0xF5 are refused here
  // although CreateEventForStatus makes a CSimpleEvent for them.
  if (status < 0xF6 || status == 0xF7 || status == 0xFF) return false;
  ReadHead(status, delta);
  return true;
}

// ---- data events ----

bool CDataEvent::AllocData(uint32_t length) {
  // Running out of memory is reported as false with an empty block, so no exception leaves this
  // method.
  try {
    data_.assign(length, 0);
  } catch (const std::bad_alloc&) {
    data_.clear();
    return false;
  }
  return true;
}

void CDataEvent::SetData(const uint8_t* bytes, uint32_t length) {
  if (!AllocData(length)) return;
  // Without source bytes the block keeps its length and stays filled with zeros.
  if (length && bytes) std::memcpy(data_.data(), bytes, length);
}

bool CDataEvent::ReadData(MidiFileHandle& f, uint32_t length) {
  // A length beyond the rest of the file cannot be read; refuse it before allocating.
  if (int64_t{length} > f.Size() - f.Pos() || !AllocData(length)) {
    FreeData();
    return false;
  }
  try {
    ReadBytes(f, data_.data(), length);
  } catch (const CmmioError&) {
    FreeData();
    return false;
  }
  return true;
}

bool CSysExEvent::Read(MidiFileHandle& f, uint8_t status, int32_t delta) {
  if (status != 0xF0 && status != 0xF7) return false;
  ReadHead(status, delta);
  try {
    // ReadData handles its own file errors; the catch here is for the length, which is read first.
    return ReadData(f, ReadVarLen(f));
  } catch (const CmmioError&) {
    return false;
  }
}

bool CSysExEvent::Write(MidiFileHandle& f, uint8_t& runningStatus, int32_t& lastTime, int32_t offset) {
  // Tested before the head is written, so that a refused event leaves no partial bytes in the
  // file.
  if (GetDataLength() > kLongestVarLen) return false;  // a length no file can state
  try {
    WriteHead(f, status_, false, runningStatus, lastTime, offset);
    WriteVarLen(f, GetDataLength());
    WriteBytes(f, data_.data(), data_.size());
  } catch (const CmmioError&) {
    return false;
  }
  return true;
}

CMetaEvent::CMetaEvent(int type, uint32_t length, const uint8_t* data) : CDataEvent(0xFF), type_(static_cast<uint8_t>(type)) {
  SetData(data, length);
}

bool CMetaEvent::Read(MidiFileHandle& f, uint8_t status, int32_t delta) {
  if (status != 0xFF) return false;
  // The type has to be read ahead of ReadHead, because it decides which delta the head gets.
  try {
    ReadBytes(f, &type_, 1);  // any byte: types of 0x80 and above are kept as they are
  } catch (const CmmioError&) {
    return false;
  }
  // The end of a track stands at the time reached so far, whatever its delta.
  ReadHead(status, type_ == kMetaEndOfTrack ? 0 : delta);
  try {
    if (!ReadData(f, ReadVarLen(f))) return false;
  } catch (const CmmioError&) {
    return false;
  }
  // Zero bytes at the end of a lyric are dropped. A lyric of nothing but zeros becomes empty, and
  // WriteForPass then writes no event for it.
  if (type_ == kMetaLyric) {
    while (!data_.empty() && data_.back() == 0) data_.pop_back();
  }
  return true;
}

bool CMetaEvent::Write(MidiFileHandle& f, uint8_t& runningStatus, int32_t& lastTime, int32_t offset) {
  return WriteForPass(f, runningStatus, lastTime, offset, 1);
}

bool CMetaEvent::FindVerse(int pass, uint32_t* start, uint32_t* length) const {
  // Byte 0x19 separates the verses. The loop goes one step past the data to close the last verse,
  // so even empty data gives one verse, of length 0.
  std::vector<std::pair<uint32_t, uint32_t>> verses;
  uint32_t from = 0;
  for (uint32_t i = 0; i <= data_.size(); ++i) {
    if (i == data_.size() || data_[i] == 0x19) {
      verses.emplace_back(from, i - from);
      from = i + 1;
    }
  }
  if (verses.empty() || pass < 1) return false;
  const size_t n = verses.size();
  // Passes beyond the last verse start again from the first: with 3 verses, pass 5 takes index 4 %
  // 3 = 1, the second verse.
  const size_t chosen = static_cast<size_t>(pass) <= n ? pass - 1 : (pass - 1) % n;
  *start = verses[chosen].first;
  *length = verses[chosen].second;
  return true;
}

bool CMetaEvent::WriteForPass(MidiFileHandle& f, uint8_t& runningStatus, int32_t& lastTime, int32_t offset, int pass) {
  MidiDocumentCore* doc = CurrentMidDoc();
  const bool linked = doc && doc->linkedToScore;
  // The result is true although nothing is written. This and the other early true returns come
  // before WriteHead, so lastTime is untouched and the next event's delta still counts from the
  // last event written.
  if (type_ == kMetaEndOfTrack) return true;
  // The same test as in IsMidiEvent; the two have to agree on which time signatures count.
  if (type_ == kMetaTimeSignature && linked && FindEqualAtSameTime(false)) return true;
  const uint8_t* bytes = data_.data();
  uint32_t length = static_cast<uint32_t>(data_.size());
  uint8_t tempo[3];
  if (type_ == kMetaLyric) {
    uint32_t start = 0;
    if (!FindVerse(pass, &start, &length) || length == 0) return true;
    bytes = data_.data() + start;
    // A verse of just "_" goes out as a lyric event without text. This comes after the test for an
    // empty verse, which would otherwise drop the event.
    if (length == 1 && bytes[0] == '_') length = 0;
  } else if (type_ == kMetaTempo && linked) {
    // In a linked song the stored bytes may be a relative code, so the tempo is worked out and
    // written as plain microseconds per quarter. A whole note of 2000000 gives 500000, the bytes
    // 07 A1 20.
    TimingChange c;
    GetTimingChange(&c);
    const uint32_t quarter = c.wholeNoteTempo / 4;
    tempo[0] = static_cast<uint8_t>(quarter >> 16);
    tempo[1] = static_cast<uint8_t>(quarter >> 8);
    tempo[2] = static_cast<uint8_t>(quarter);
    bytes = tempo;
    length = 3;
  }
  // Tests the length that will really be written, after the verse or tempo has been chosen.
  if (length > kLongestVarLen) return false;  // a length no file can state
  try {
    WriteHead(f, 0xFF, false, runningStatus, lastTime, offset);
    WriteByte(f, type_);
    WriteVarLen(f, length);
    WriteBytes(f, bytes, length);
  } catch (const CmmioError&) {
    return false;
  }
  return true;
}

uint32_t CMetaEvent::GetEngineMessage(int) const {
  switch (type_) {
    case kMetaTempo: {
      // Relative tempo codes go out as the tempo they stand for, never as their code.
      TimingChange c;
      GetTimingChange(&c);
      // The tempo fills the low 24 bits and must not spill into the command byte 0x89. For 500000
      // the message is 0x8907A120.
      return 0x89000000u | std::min<uint32_t>(c.wholeNoteTempo / 4, 0xFFFFFFu);  // a slow scaled tempo stays in 24 bits
    }
    case kMetaTimeSignature:
      // Data of 4, 2, 24 gives 0x93040218. A block under three bytes gives 0, the same as a type
      // that has no message.
      return data_.size() >= 3 ? 0x93000000u | (uint32_t{data_[0]} << 16) | (uint32_t{data_[1]} << 8) | data_[2] : 0;
    case kMetaLyric:
      return 0x9F000000u;
    default:
      return 0;
  }
}

bool CMetaEvent::IsTrackHeadMeta() const {
  return type_ == kMetaSequenceNumber || type_ == kMetaCopyright || type_ == kMetaTrackName || type_ == kMetaSmpteOffset;
}

int CMetaEvent::GetUniqueMetaIndex() const {
  switch (type_) {
    case kMetaSequenceNumber: return 1;
    case kMetaCopyright: return 2;
    case kMetaTrackName: return 3;
    case kMetaEndOfTrack: return 4;
    case kMetaSmpteOffset: return 5;
    default: return 0;
  }
}

bool CMetaEvent::Matches(const CMidiEvent& other) const {
  if (!other.IsMetaType(type_)) return false;
  // For types other than tempo the type alone decides; the contents are not compared.
  if (type_ != kMetaTempo) return true;
  const uint16_t mine = GetScorePosition();
  const uint16_t theirs = other.GetScorePosition();
  // A tempo whose score position is 0 matches any other tempo. Past this point a plain tempo
  // matches only plain ones, and a relative one (0xFFFF) only relative ones.
  if (mine == 0 || theirs == 0) return true;
  if (mine != 0xFFFF) return theirs != 0xFFFF;
  if (theirs != 0xFFFF) return false;
  // Relative tempo codes: the low words of both data blocks share a code bit.
  auto word = [](const CMidiEvent& e) {
    // Starts as zeros, so that a block shorter than four bytes or a missing one still gives a
    // defined word.
    uint8_t b[4] = {0, 0, 0, 0};
    if (const uint8_t* p = e.GetDataPointer()) std::memcpy(b, p, std::min<uint32_t>(4, e.GetDataLength()));
    return GetLE32(b);
  };
  // In little-endian order these bits are the two lowest of the third data byte. Codes 1 and 2
  // share none and do not match, code 3 matches both, and code 0 matches nothing.
  return (word(*this) & word(other) & 0x30000u) != 0;
}

bool CMetaEvent::IsMidiEvent() const {
  MidiDocumentCore* doc = CurrentMidDoc();
  if (type_ == kMetaTimeSignature && doc && doc->linkedToScore && FindEqualAtSameTime(false)) return false;
  return true;
}

int CMetaEvent::GetTimingChange(TimingChange* c) const {
  if (type_ != kMetaTempo && type_ != kMetaTimeSignature && type_ != kMetaKeySignature) return 0;
  // With null the call only asks whether this event changes the timing at all.
  if (!c) return 1;
  c->time = GetTime();
  c->type = type_;
  if (type_ == kMetaTempo) {
    uint32_t tempo = 0;
    // Fewer than three bytes leave the tempo at 0.
    if (data_.size() >= 3) tempo = (uint32_t{data_[0]} << 16) | (uint32_t{data_[1]} << 8) | data_[2];
    // A relative tempo code in a score-linked song stands for the tempo in effect there.
    MidiDocumentCore* doc = CurrentMidDoc();
    // Codes are values 0 to 3 in the same three bytes that otherwise hold microseconds per
    // quarter, so both the marker position and the small value are required.
    if (doc && doc->linkedToScore && GetScorePosition() == 0xFFFF && tempo < 4) {
      // 120 quarters a minute, in case the lookup leaves the value alone.
      uint32_t inEffect = 500000;
      doc->sequence.GetTempoAt(&inEffect, GetTime());
      tempo = inEffect;
      // Code 2 scales the tempo in effect. A percent of 80 turns 500000 into 625000, which is
      // slower, since a longer quarter means a lower speed. The test of percent prevents a
      // division by zero.
      if (data_.size() >= 3 && data_[2] == 2 && percent) tempo = tempo * 100 / percent;
    }
    c->wholeNoteTempo = tempo * 4;
  } else if (type_ == kMetaTimeSignature) {
    // Missing bytes count as 4/4; the lower number is a power of two, so 2 stands for quarters.
    c->numerator = data_.size() > 0 ? data_[0] : 4;
    c->power = data_.size() > 1 ? data_[1] : 2;
  } else {
    // The key is a signed count of sharps or flats: 0xFD has to become -3, three flats, not 253.
    c->key = data_.size() > 0 ? static_cast<int8_t>(data_[0]) : 0;
    c->minor = data_.size() > 1 && data_[1] != 0;
  }
  return 1;
}

// ---- creation by status ----

CMidiEvent* CreateEventForStatus(uint8_t status) {
  // A data byte starts no event. Null also comes back when memory runs out, so callers have to
  // test the result for both reasons.
  if (!(status & 0x80)) return nullptr;
  switch (status & 0xF0) {
    case 0x90: return new (std::nothrow) CNoteEvent(true, 255);
    case 0xA0: return new (std::nothrow) CPolyPressureEvent();
    case 0xB0: return new (std::nothrow) CControlChangeEvent();
    case 0xC0: return new (std::nothrow) CProgramChangeEvent();
    case 0xD0: return new (std::nothrow) CChannelPressureEvent();
    case 0xE0: return new (std::nothrow) CPitchBendEvent();
    case 0xF0:
      switch (status) {
        case 0xF0:
        case 0xF7: return new (std::nothrow) CSysExEvent(status);
        case 0xF1: return new (std::nothrow) CTimeCodeEvent();
        case 0xF2: return new (std::nothrow) CSongPositionEvent();
        case 0xF3: return new (std::nothrow) CSongSelectEvent();
        case 0xFF: return new (std::nothrow) CMetaEvent();
        // Takes 0xF4 to 0xF6 and 0xF8 to 0xFE.
        default: return new (std::nothrow) CSimpleEvent(status);
      }
    // Only 0x80 to 0x8F get here, because bytes without the top bit were turned away above.
    default: return new (std::nothrow) CNoteEvent(false, 255);
  }
}

CControlChangeEvent* AsControlChange(CMidiBase* o) {
  // The cast gives null for a null pointer and for objects that are no events. After it the status
  // alone vouches for the class, so an event of another class must not carry status 0xB0.
  auto* e = dynamic_cast<CMidiEvent*>(o);
  return e && (e->status() & 0xF0) == 0xB0 ? static_cast<CControlChangeEvent*>(e) : nullptr;
}

CProgramChangeEvent* AsProgramChange(CMidiBase* o) {
  auto* e = dynamic_cast<CMidiEvent*>(o);
  return e && (e->status() & 0xF0) == 0xC0 ? static_cast<CProgramChangeEvent*>(e) : nullptr;
}

CMetaEvent* AsMetaEvent(CMidiBase* o) {
  auto* e = dynamic_cast<CMidiEvent*>(o);
  // Compares the whole byte, since the system messages share the high half 0xF0.
  return e && e->status() == 0xFF ? static_cast<CMetaEvent*>(e) : nullptr;
}
