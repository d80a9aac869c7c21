// Event kinds that tie a song to the score it was rendered from: score notes (status 1), hairpins
// (4 start, 5 end) and dynamic marks (6). They never reach a file or the engine.
#pragma once

#include <array>
#include <cstdint>

#include "midi/model/midi_object.h"

class CScoreNoteEvent : public CMidiEvent {
 public:
  CScoreNoteEvent() : CMidiEvent(1) {}
  // A copy takes the note's data but none of its chain links.
  CScoreNoteEvent(const CScoreNoteEvent& other);
  CScoreNoteEvent& operator=(const CScoreNoteEvent& other);
  // Leaves the chains (without relinking) when it still stands in its track.
  ~CScoreNoteEvent() override;

  MIDI_OBJECT_COPY(CScoreNoteEvent)
  int GetSize() const override { return 110; }
  int RemoveFromTrack(CMidiTrack* track, bool notify, void* sender) override;
  bool Write(MidiFileHandle&, uint8_t&, int32_t&, int32_t) override { return true; }
  ListPos InsertIntoTrackAtTime(CMidiTrack* track) override;
  bool IsScoreNote() const override { return true; }
  bool IsDrawnInViews() const override { return true; }
  // Undo and redo put a note back into its track's chains, or take it out of them.
  int UndoChange(CMidiUndoRecord& record) override;
  int UndoDelete(CMidiUndoRecord& record) override;
  int UndoInsert(CMidiUndoRecord& record) override;

  // Score key: byte 1 staff, byte 2 page, byte 3 system, byte 4 set by the bridge.
  uint32_t GetScoreKey(uint8_t* b1 = nullptr, uint8_t* b2 = nullptr, uint8_t* b3 = nullptr,
                       uint8_t* b4 = nullptr) const;
  // A byte of 0xFF leaves that key byte as it is.
  void SetScoreKey(uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4);
  uint8_t GetScoreKeyByte1() const { return key_[0]; }
  uint8_t GetScoreKeyByte2() const { return key_[1]; }
  uint8_t GetScoreKeyByte3() const { return key_[2]; }
  uint8_t GetScoreKeyByte4() const { return key_[3]; }

  virtual bool IsLinked() const { return false; }
  virtual int GetPassFlags() const { return 0; }
  virtual int GetPassCount() const { return 0; }
  virtual int GetLastPass() const { return 0; }
  virtual uint32_t GetPassMask() const { return 0; }
  virtual bool TestPass(int) const { return false; }
  int GetMarkFlag() const { return markFlag_; }
  virtual void SetPassFlags(int) {}
  virtual void SetPassRun(int, int) {}
  virtual void SetPassMask(uint32_t) {}
  virtual void AddPass(int) {}
  virtual void RemovePass(int) {}
  // Keeps bit 8 (the mark glyph) of the flags.
  virtual void SetMarkFlag(int flags) { markFlag_ = static_cast<uint16_t>(flags & 0x100); }

  // Takes the note out of the chains; with relink, the plain events hanging on it move to the score
  // note before it (keeping their times).
  void Unlink(bool relink);
  // Sets the score position; the following score notes of the same key move by the same
  // difference, which is returned.
  int ShiftScorePositionFrom(uint16_t position);
  // Moves this and every later score note by the difference to `time` (each kept at 0 or later)
  // and puts them back in time order; returns the difference.
  int32_t ShiftTimeFrom(int32_t time);
  // Ticks to the previous or next score note; 0x7FFFFFFF when there is none or it is the adjacent
  // event of the list.
  int32_t GetNeighbourGap(bool towardsPrevious) const;
  void CopyScoreState(const uint8_t state4[4], const uint8_t state16[16]);
  void GetTimeSignature(int* numerator, int* power) const;

  CScoreNoteEvent* next_score_note() const { return nextNote_; }
  CScoreNoteEvent* prev_score_note() const { return prevNote_; }
  CScoreNoteEvent* next_system_head() const { return nextSystem_; }
  CScoreNoteEvent* prev_system_head() const { return prevSystem_; }
  bool is_system_head() const { return systemHead_; }
  uint8_t state_byte() const { return stateByte_; }
  void set_state_byte(uint8_t v) { stateByte_ = v; }
  uint8_t state_value() const { return stateValue_; }
  void set_state_value(uint8_t v) { stateValue_ = v; }
  uint8_t dynamics_flags() const { return dynamicsFlags_; }
  void set_dynamics_flags(uint8_t v) { dynamicsFlags_ = v; }
  void set_time_signature(int numerator, int power) {
    tsNumerator_ = static_cast<uint8_t>(numerator);
    tsPower_ = static_cast<uint8_t>(power);
  }
  int32_t span_value() const { return spanValue_; }
  void set_span_value(int32_t v) { spanValue_ = v; }
  const std::array<uint8_t, 20>& score_state() const { return state_; }
  // Measures the note stands for (a multi-measure rest more than 1); set by the bridge.
  uint8_t measure_count() const { return measureCount_; }
  void set_measure_count(uint8_t n) { measureCount_ = n; }
  // High three key bytes: staff, page, system.
  uint32_t Key3() const { return uint32_t{key_[0]} << 24 | uint32_t{key_[1]} << 16 | uint32_t{key_[2]} << 8; }

 protected:
  uint16_t markFlag_ = 0;

 private:
  void CopyData(const CScoreNoteEvent& other);
  void LeavePageRun();
  // Links a note just placed in `track` into the chains, takes over the plain events after it and
  // the score state of its neighbours.
  void LinkInto(CMidiTrack* track);
  // Links the note into the chains of its track by its list place only.
  void LinkChains(CMidiTrack* track);
  bool IsInItsTrack() const;
  bool IsInChain() const;
  // Whether the chain neighbours are the nearest score notes of the list.
  bool ChainMatchesList() const;

  CScoreNoteEvent* nextNote_ = nullptr;
  CScoreNoteEvent* prevNote_ = nullptr;
  CScoreNoteEvent* nextSystem_ = nullptr;
  CScoreNoteEvent* prevSystem_ = nullptr;
  bool systemHead_ = false;
  uint8_t stateByte_ = 1;
  uint8_t dynamicsFlags_ = 0;
  uint8_t stateValue_ = 0;
  uint8_t tsNumerator_ = 4;
  uint8_t tsPower_ = 2;
  int32_t spanValue_ = -1;
  std::array<uint8_t, 4> key_{};
  std::array<uint8_t, 20> state_{};
  uint8_t measureCount_ = 1;
  uint32_t lastStateWord_ = 1;
};

class CLinkedScoreNoteEvent : public CScoreNoteEvent {
 public:
  MIDI_OBJECT_COPY(CLinkedScoreNoteEvent)
  int GetSize() const override { return 116; }
  bool IsLinked() const override { return true; }
  // Bit 0 repeat start, bit 1 repeat end, bit 2 ending start, bit 3 ending end.
  int GetPassFlags() const override { return passFlags_; }
  int GetPassCount() const override;
  int GetLastPass() const override;
  uint32_t GetPassMask() const override { return passMask_; }
  bool TestPass(int pass) const override { return pass >= 1 && pass <= 32 && (passMask_ >> (pass - 1) & 1); }
  void SetPassFlags(int flags) override { passFlags_ = static_cast<uint8_t>(flags); }
  // Passes first..last (from 1) sound.
  void SetPassRun(int first, int last) override;
  void SetPassMask(uint32_t mask) override { passMask_ = mask; }
  void AddPass(int pass) override;
  void RemovePass(int pass) override;
  void SetMarkFlag(int flags) override { markFlag_ = static_cast<uint16_t>(flags); }

 private:
  uint32_t passMask_ = 0;
  uint8_t passFlags_ = 0;
};

class CHairpinEvent : public CMidiEvent {
 public:
  CHairpinEvent(bool start = true, int voice = 0, ListPos partnerPosition = kListEnd, int level = 85);
  MIDI_OBJECT_COPY(CHairpinEvent)
  int GetSize() const override { return 36; }
  int GetDynamicsVoice() const override { return voice_; }
  int RemoveFromTrack(CMidiTrack* track, bool notify, void* sender) override;
  bool Write(MidiFileHandle&, uint8_t&, int32_t&, int32_t) override { return true; }
  // Ticks to the partner; 0x7FFFFFFF without one.
  int32_t GetSpanLength() const override;
  void SetStartFlag(bool start) override;
  bool IsSpanStart() const { return flags_ & 1; }
  bool IsSpanEnd() const { return !(flags_ & 1); }
  CMidiEvent* GetEndEvent() const override { return IsSpanStart() ? partner_ : nullptr; }
  CMidiEvent* GetStartEvent() const override { return IsSpanStart() ? nullptr : partner_; }
  CMidiEvent* GetPartner() const override { return partner_; }
  void SetPartner(CMidiEvent* p) override { partner_ = p; }
  // Moves the partner to this end's time plus the length (minus it from an end), with undo.
  void SetSpanLength(int32_t length) override;
  bool Matches(const CMidiEvent& other) const override;
  // Sets the velocities of the notes of its voice between the two ends (bit: dynamics flag bit of
  // the score notes met); removing gives them their base velocity again.
  void ApplyDynamics(int bit, bool remove);
  ListPos partner_position() const { return partnerPos_; }
  void set_partner_position(ListPos p) { partnerPos_ = p; }
  int level() const { return level_; }
  void set_level(int level) { level_ = static_cast<uint8_t>(level); }
  // The score's identifier of the hairpin both ends carry.
  uint16_t identifier() const { return identifier_; }
  void set_identifier(uint16_t id) { identifier_ = id; }

 private:
  CMidiEvent* partner_ = nullptr;
  uint16_t identifier_ = 0;
  uint8_t level_;
  uint8_t flags_;
  ListPos partnerPos_;
  uint8_t voice_;
};

class CDynamicMarkEvent : public CMidiEvent {
 public:
  CDynamicMarkEvent(int startLevel = 85, int endLevel = 85, int32_t length = 0);
  MIDI_OBJECT_COPY(CDynamicMarkEvent)
  int GetSize() const override { return 32; }
  int RemoveFromTrack(CMidiTrack* track, bool notify, void* sender) override;
  bool Write(MidiFileHandle&, uint8_t&, int32_t&, int32_t) override { return true; }
  int32_t GetSpanLength() const override { return length_; }
  void SetSpanLength(int32_t length) override { length_ = length; }
  bool Matches(const CMidiEvent& other) const override;
  // Sets the velocities of every sounding note within its length; the first argument is unused.
  void ApplyDynamics(int, bool remove);
  bool IsDynamicMark() const { return true; }

 private:
  uint8_t startLevel_;
  uint8_t endLevel_;
  int32_t length_;
};

CScoreNoteEvent* AsScoreNoteEvent(CMidiBase* o);
CHairpinEvent* AsHairpinEvent(CMidiBase* o);
CDynamicMarkEvent* AsDynamicMarkEvent(CMidiBase* o);

// Lookups in a track's score note chain. Keys carry an ordinal in their low byte: the n-th score
// note with the key's high three bytes, counted from 1.
int32_t CountScoreNotesWithKey(const CMidiTrack* track, ListPos position);
ListPos FindScoreNote(const CMidiTrack* track, int32_t keyWithOrdinal);
// Where a walk for the notes of a key (high three bytes) starts: the first note of the key's page
// while every page's notes stand in one run (`pageOnly` set: the walk may stop where the page
// ends), else the chain's head.
CScoreNoteEvent* ScoreNoteWalkStart(const CMidiTrack* track, uint32_t key, bool* pageOnly);
ListPos FindScoreNoteInsertPos(const CMidiTrack* track, int32_t keyWithOrdinal);
int CountScoreNotesOfSystem(const CMidiTrack* track, int32_t key);
ListPos FindScoreNoteAtTime(const CMidiTrack* track, int32_t time);
// Finds the run of score notes with the key's high three bytes. `previous` gets the last note
// before the run, `next` the first after it, `time` the time of the event after the run (see the
// definition); with remove, the run and the events inside it leave the track. Returns the number
// of notes in the run.
int FindScoreNoteRun(CMidiTrack* track, int32_t key, int32_t* time, bool remove, ListPos* previous,
                     ListPos* next);
// Removes the events rendered after the score note at `start` (the head for 0 or kListEnd) up to the
// score note at `stop` (the next score note for 0) or the end of the track; voice -1 removes them
// for every voice, else only those after score notes of that voice (key byte 4). Score notes passed
// on the way go when they are of that voice; time signatures always go; a note-off that hangs on
// another note stays and is put back in time order.
void RemoveEventsAfterScoreNote(CMidiTrack* track, ListPos start, ListPos stop, int voice);
