// Note events: a note is a note-on and a note-off in one track, each pointing at the other.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "midi/model/midi_object.h"

class CNoteEvent : public CMidiEvent {
 public:
  enum Flags : uint8_t { kOn = 0x1, kTieLink = 0x2, kScaled = 0x4, kAccent = 0x8 };

  CNoteEvent();
  CNoteEvent(bool noteOn, int voice);

  MIDI_OBJECT_COPY(CNoteEvent)
  int GetSize() const override { return 38; }
  ListPos GetListPosition(int direction) const override;
  RECT GetTimeSpan() const override { return GetDrawExtent(); }
  uint32_t GetEngineMessage(int direction) const override;
  bool SetFromMessage(uint32_t message) override;
  RECT GetDrawExtent() const override;
  void SetSelected(bool select, bool notify, void* sender) override;
  void Detach() override;
  void NotifyViews(int code, void* sender, const void* data = nullptr) override;
  int RemoveFromTrack(CMidiTrack* track, bool notify, void* sender) override;
  bool Read(MidiFileHandle& f, uint8_t status, int32_t delta) override;
  bool Write(MidiFileHandle& f, uint8_t& runningStatus, int32_t& lastTime, int32_t offset) override;
  ListPos InsertCopyIntoTrack(CMidiTrack* track, bool after, ListPos position) override;
  ListPos AdoptIntoTrack(CMidiTrack* track, bool after, ListPos position) override;
  ListPos MergeIntoTrack(MidiMergeRecord& merge) override;
  int GetChannel() const override { return channel_; }
  int GetChannelMapEntry() const override;
  void SetChannel(int channel) override;
  int GetPitch() const override { return pitch_; }
  void SetPitch(int pitch) override;
  int GetVelocity() const override { return velocity_; }
  void SetVelocity(int velocity) override;
  int GetBaseVelocity() const override { return baseVelocity_; }
  void SetBaseVelocity(int v) override { baseVelocity_ = static_cast<uint8_t>(v); }
  int32_t GetSpanLength() const override;
  int32_t GetNoteLength() const override;
  void SetSpanLength(int32_t length) override;
  void SetStartFlag(bool start) override;
  bool IsMidiEvent() const override { return !(flags_ & kTieLink); }
  bool IsNote() const override { return true; }
  bool IsNoteOn() const override { return flags_ & kOn; }
  bool IsNoteOff() const override { return !(flags_ & kOn); }
  void SetFlagBit1(bool on) override;
  bool GetFlagBit1() const override { return flags_ & kTieLink; }
  bool GetFlagBit2() const override { return flags_ & kScaled; }
  uint32_t KindBit() const override { return (flags_ & kOn) ? kKindNoteOn : kKindNoteOff; }
  CMidiEvent* GetEndEvent() const override { return IsNoteOn() ? partner_ : nullptr; }
  CMidiEvent* GetStartEvent() const override { return IsNoteOn() ? nullptr : partner_; }
  CMidiEvent* GetPartner() const override { return partner_; }
  void SetPartner(CMidiEvent* p) override { partner_ = p; }
  bool IsDrawnInViews() const override { return true; }
  int32_t GetTime() const override;
  void SetPrevEvent(CMidiEvent* prev, bool recordUndo, bool keepAbsolute) override;

  // Event-list columns (event_columns.cpp): 3 duration, 4 pitch, 5 velocity. Setting one first
  // turns a tied note back into one note; channel, pitch and velocity go to both halves, time and
  // duration move the pair.
  std::string GetColumnTitle(int column) const override;
  std::string GetColumn3Text() const override;
  std::string GetColumn4Text() const override;
  std::string GetColumn5Text() const override;
  int32_t GetColumnValue(int column) const override;
  bool IsValidColumnValue(int column, int32_t value) const override;
  bool ParseColumnText(int column, const std::string& text, int32_t* value = nullptr) const override;
  int SetColumnValue(int column, int32_t value) override;
  int LoadColumnEditor(int column, MidiColumnEditor& editor) override;
  int StoreColumnEditor(int column, MidiColumnEditor& editor) override;

  // Tie chains (found by position in the track).
  CNoteEvent* FindTieNext(bool partnerOfIt) const;
  CNoteEvent* FindTiePrevious(bool partnerOfIt) const;
  // Outwards (0): a note-on's previous note-on, a note-off's next note-off; inwards (1) the reverse.
  CNoteEvent* GetTieNeighbour(int direction) const;
  static CNoteEvent* FirstOfTieChain(CNoteEvent* noteOn);
  // Turns a tied note back into one note (this: a note-off of the chain... or note-on).
  void MergeTieChain();

  void SetVelocityPercent(bool on, int percentage);
  void SetAccent(bool on);
  bool GetFlagBit3() const { return flags_ & kAccent; }
  int GetVoice() const { return voice_; }
  uint8_t flags() const { return flags_; }
  uint8_t velocity_scale() const { return scale_; }
  void set_velocity_raw(int v) { velocity_ = static_cast<uint8_t>(v); }

  // Raw time of this half, without following ties.
  int32_t OwnTime() const { return GetOwnTime(); }

 private:
  uint8_t channel_ = 0;
  uint8_t pitch_ = 60;
  uint8_t velocity_ = 120;
  uint8_t baseVelocity_ = 120;
  uint8_t flags_ = 0;
  CMidiEvent* partner_ = nullptr;
  uint8_t voice_ = 255;
  uint8_t scale_ = 0;
};

// Note pairing while a track is read from a file. Events then only come at the tail, so the note-on
// of a note-off is the latest open note-on of its pitch and channel, and the notes an insertion
// swallows (overlap option off) are the paired ones after it: both are found here without walking
// the list back, which made long tracks of unpaired note-offs take minutes. It serves the track
// being read; every other insertion walks the list. One file is read at a time, on the
// user-interface thread: one index serves them all and keeps the room of its stacks.
class ReadNotePairing {
 public:
  // Pairs the notes of `track` from now on (null: of no track), forgetting those of the one before.
  static void StartTrack(const CMidiTrack* track);
  // The index when it serves `track`, else null.
  static ReadNotePairing* For(const CMidiTrack* track);
  void AddNoteOn(CNoteEvent* on);
  // The note-on the note-off pairs with (null when none is open); with the overlap option off,
  // `swallowed` gets the paired note-ons of the same pitch and channel listed after it.
  CNoteEvent* Pair(const CNoteEvent& off, bool overlap, std::vector<CNoteEvent*>* swallowed);

 private:
  struct Entry {
    uint32_t order;  // rises in list order
    CNoteEvent* note;
  };
  static int Key(const CNoteEvent& n) { return (n.GetChannel() & 15) * 128 + (n.GetPitch() & 127); }

  static ReadNotePairing& Instance();

  const CMidiTrack* track_ = nullptr;
  uint32_t next_ = 0;
  std::array<std::vector<Entry>, 16 * 128> open_;    // note-ons without note-off, in list order
  std::array<std::vector<Entry>, 16 * 128> paired_;  // paired note-ons, in list order (overlap off)
};

// The object when it is a note event (status 0x80-0x9F), else null.
CNoteEvent* AsNoteEvent(CMidiBase* object);
inline CNoteEvent* AsNoteEvent(CMidiEvent* e) {
  return e && (e->status() & 0xE0) == 0x80 ? static_cast<CNoteEvent*>(e) : nullptr;
}
