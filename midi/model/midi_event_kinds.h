// One event class per status byte: channel messages, system messages, system exclusive and meta
// events. Note events are in note_event.h.
#pragma once

#include <cstdint>
#include <vector>

#include "midi/model/midi_object.h"

// Channel messages 0xA0-0xE0: the status holds the high nibble, the channel is a field.
class CChannelEvent : public CMidiEvent {
 public:
  CChannelEvent(uint8_t status, int channel, int data1, int data2)
      : CMidiEvent(status), channel_(static_cast<uint8_t>(channel & 15)),
        data1_(static_cast<uint8_t>(data1 & 0x7F)), data2_(static_cast<uint8_t>(data2 & 0x7F)) {}

  int GetSize() const override { return 30; }
  bool Read(MidiFileHandle& f, uint8_t status, int32_t delta) override;
  bool Write(MidiFileHandle& f, uint8_t& runningStatus, int32_t& lastTime, int32_t offset) override;
  uint32_t GetEngineMessage(int direction) const override;
  bool SetFromMessage(uint32_t message) override;
  int GetChannel() const override { return channel_; }
  int GetChannelMapEntry() const override;
  void SetChannel(int channel) override { channel_ = static_cast<uint8_t>(channel & 15); }
  virtual int DataCount() const { return 2; }

  uint8_t data1() const { return data1_; }
  uint8_t data2() const { return data2_; }
  void set_data1(int v) { data1_ = static_cast<uint8_t>(v & 0x7F); }
  void set_data2(int v) { data2_ = static_cast<uint8_t>(v & 0x7F); }

 protected:
  // Output port and channel of this event's channel: the track's map, or the channel itself.
  uint16_t MapEntry() const;

  uint8_t channel_;
  uint8_t data1_;
  uint8_t data2_;
};

class CPolyPressureEvent : public CChannelEvent {
 public:
  CPolyPressureEvent(int channel = 0, int key = 0, int pressure = 0) : CChannelEvent(0xA0, channel, key, pressure) {}
  MIDI_OBJECT_COPY(CPolyPressureEvent)
  uint32_t KindBit() const override { return kKindKeyPressure; }
};

class CControlChangeEvent : public CChannelEvent {
 public:
  CControlChangeEvent(int channel = 0, int controller = 0, int value = 0) : CChannelEvent(0xB0, channel, controller, value) {}
  MIDI_OBJECT_COPY(CControlChangeEvent)
  uint32_t KindBit() const override { return kKindControl; }
  bool IsController(int controller) const override { return data1_ == controller; }
  bool Matches(const CMidiEvent& other) const override;
};

class CProgramChangeEvent : public CChannelEvent {
 public:
  CProgramChangeEvent(int channel = 0, int program = 0) : CChannelEvent(0xC0, channel, program, 0) {}
  MIDI_OBJECT_COPY(CProgramChangeEvent)
  uint32_t KindBit() const override { return kKindProgram; }
  int DataCount() const override { return 1; }
  bool Matches(const CMidiEvent& other) const override;
  bool IsDrawnInViews() const override { return true; }
};

class CChannelPressureEvent : public CChannelEvent {
 public:
  CChannelPressureEvent(int channel = 0, int pressure = 0) : CChannelEvent(0xD0, channel, pressure, 0) {}
  MIDI_OBJECT_COPY(CChannelPressureEvent)
  uint32_t KindBit() const override { return kKindChannelPressure; }
  int DataCount() const override { return 1; }
};

class CPitchBendEvent : public CChannelEvent {
 public:
  CPitchBendEvent(int channel = 0, int low = 0, int high = 0) : CChannelEvent(0xE0, channel, low, high) {}
  MIDI_OBJECT_COPY(CPitchBendEvent)
  uint32_t KindBit() const override { return kKindPitchBend; }
};

// System messages with fixed data: 0xF1 time code, 0xF2 song position, 0xF3 song select and the
// simple 0xF6-0xFE messages without data.
class CSystemEvent : public CMidiEvent {
 public:
  CSystemEvent(uint8_t status, int data1 = 0, int data2 = 0)
      : CMidiEvent(status), data1_(static_cast<uint8_t>(data1)), data2_(static_cast<uint8_t>(data2)) {}
  int GetSize() const override { return 28; }
  bool Write(MidiFileHandle& f, uint8_t& runningStatus, int32_t& lastTime, int32_t offset) override;
  uint32_t GetEngineMessage(int) const override { return 0; }
  uint8_t data1() const { return data1_; }
  uint8_t data2() const { return data2_; }

 protected:
  uint8_t data1_;
  uint8_t data2_;
};

class CTimeCodeEvent : public CSystemEvent {
 public:
  CTimeCodeEvent(int type = 0, int value = 0) : CSystemEvent(0xF1, type & 15, value & 15) {}
  MIDI_OBJECT_COPY(CTimeCodeEvent)
  bool Read(MidiFileHandle& f, uint8_t status, int32_t delta) override;
};

class CSongPositionEvent : public CSystemEvent {
 public:
  CSongPositionEvent(int low = 0, int high = 0) : CSystemEvent(0xF2, low & 0x7F, high & 0x7F) {}
  MIDI_OBJECT_COPY(CSongPositionEvent)
  bool Read(MidiFileHandle& f, uint8_t status, int32_t delta) override;
};

class CSongSelectEvent : public CSystemEvent {
 public:
  explicit CSongSelectEvent(int song = 0) : CSystemEvent(0xF3, song & 0x7F) {}
  MIDI_OBJECT_COPY(CSongSelectEvent)
  bool Read(MidiFileHandle& f, uint8_t status, int32_t delta) override;
};

class CSimpleEvent : public CSystemEvent {
 public:
  explicit CSimpleEvent(uint8_t status = 0xF8) : CSystemEvent(status) {}
  MIDI_OBJECT_COPY(CSimpleEvent)
  bool Read(MidiFileHandle& f, uint8_t status, int32_t delta) override;
};

// Events with a data block: system exclusive and meta.
class CDataEvent : public CMidiEvent {
 public:
  using CMidiEvent::CMidiEvent;
  bool AllocData(uint32_t length) override;
  uint32_t GetDataLength() const override { return static_cast<uint32_t>(data_.size()); }
  const uint8_t* GetDataPointer() const override { return data_.empty() ? nullptr : data_.data(); }
  void FreeData() override { std::vector<uint8_t>().swap(data_); }
  void SetData(const uint8_t* bytes, uint32_t length);
  uint8_t* MutableData() { return data_.data(); }

 protected:
  // Reads `length` bytes into the block; false (block freed) on a short read or no memory.
  bool ReadData(MidiFileHandle& f, uint32_t length);

  std::vector<uint8_t> data_;
};

class CSysExEvent : public CDataEvent {
 public:
  // 0xF7 makes an escape: a length-prefixed block of raw bytes.
  explicit CSysExEvent(uint8_t status = 0xF0) : CDataEvent(status) {}
  MIDI_OBJECT_COPY(CSysExEvent)
  int GetSize() const override { return 38; }
  uint32_t KindBit() const override { return kKindSysEx; }
  bool Read(MidiFileHandle& f, uint8_t status, int32_t delta) override;
  bool Write(MidiFileHandle& f, uint8_t& runningStatus, int32_t& lastTime, int32_t offset) override;
  uint32_t GetEngineMessage(int) const override { return 0; }
};

enum MetaType : uint8_t {
  kMetaSequenceNumber = 0x00,
  kMetaText = 0x01,
  kMetaCopyright = 0x02,
  kMetaTrackName = 0x03,
  kMetaInstrumentName = 0x04,
  kMetaLyric = 0x05,
  kMetaMarker = 0x06,
  kMetaCuePoint = 0x07,
  kMetaChannelPrefix = 0x20,
  kMetaEndOfTrack = 0x2F,
  kMetaTempo = 0x51,
  kMetaSmpteOffset = 0x54,
  kMetaTimeSignature = 0x58,
  kMetaKeySignature = 0x59,
};

class CMetaEvent : public CDataEvent {
 public:
  CMetaEvent() : CDataEvent(0xFF) {}
  CMetaEvent(int type, uint32_t length, const uint8_t* data);
  MIDI_OBJECT_COPY(CMetaEvent)
  int GetSize() const override { return 42; }
  uint32_t KindBit() const override { return kKindMeta; }
  bool Read(MidiFileHandle& f, uint8_t status, int32_t delta) override;
  // Delta time, 0xFF, type, length and data.
  bool Write(MidiFileHandle& f, uint8_t& runningStatus, int32_t& lastTime, int32_t offset) override;
  bool WriteForPass(MidiFileHandle& f, uint8_t& runningStatus, int32_t& lastTime, int32_t offset, int pass) override;
  // The verse of a lyric for a repeat pass (verses are separated by 0x19); false when none.
  bool FindVerse(int pass, uint32_t* start, uint32_t* length) const;
  uint32_t GetEngineMessage(int direction) const override;
  bool IsMetaType(int type) const override { return type_ == type; }
  bool IsEndOfTrack() const override { return type_ == kMetaEndOfTrack; }
  bool IsTempoOrTimeSignature() const override { return type_ == kMetaTempo || type_ == kMetaTimeSignature; }
  bool IsTrackHeadMeta() const override;
  int GetUniqueMetaIndex() const override;
  bool Matches(const CMidiEvent& other) const override;
  bool IsMidiEvent() const override;
  int GetTimingChange(TimingChange* change) const override;

  uint8_t type() const { return type_; }
  void set_type(uint8_t t) { type_ = t; }
  uint8_t percent = 0;  // relative tempo codes

 private:
  uint8_t type_ = 0;
};

// The event object for a status byte, empty (channel and data 0, no track); null without bit 7.
CMidiEvent* CreateEventForStatus(uint8_t status);
