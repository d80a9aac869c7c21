// The measures of a song: start, length, tempo, signature, key and the marks that steer playback
// through repeats, endings and jumps.
#pragma once

#include <climits>
#include <cstdint>
#include <vector>

#include "midi/model/midi_object.h"

class CMeasureEvent : public CMidiObject {
 public:
  MIDI_OBJECT_COPY(CMeasureEvent)

  enum Marks : uint8_t {
    kRepeatStart = 0x01,
    kRepeatEnd = 0x02,
    kEndingStart = 0x04,
    kEndingEnd = 0x08,
    kFine = 0x10,
    kSegno = 0x20,
    kCoda = 0x40,
  };
  enum JumpTargets : uint16_t {
    kNoJump = 0xFFFF,
    kDaCapo = 32766,
    kToFine = 32765,
    kDalSegno = 32764,
    kToCoda = 32763,
    kJumpTaken = 0x8000,
  };

  // A jump not yet taken whose pass is 0 or the given one.
  bool JumpApplies(int pass) const {
    return jumpTarget != kNoJump && !(jumpTarget & kJumpTaken) && (jumpPass == 0 || jumpPass == pass);
  }
  int32_t End() const { return start + length; }

  int32_t start = INT_MAX;
  uint16_t length = 96;
  uint16_t tickRate = 192;
  uint8_t beats = 3;
  uint8_t signature = 0;  // bits 0-2 denominator power, bit 5 minor
  uint8_t marks = 0;
  int8_t key = 0;
  uint32_t endingPasses = 0;  // bit n: played on pass n + 1
  uint8_t passes = 0;
  uint8_t passCounter = 0;
  uint16_t jumpCondition = 0;  // 16 al fine, 32 al segno, 64 al coda
  uint16_t jumpPass = 0;
  uint16_t jumpTarget = kNoJump;
};

class CMeasureMap {
 public:
  // Most measures a map holds: every index stays a jump target below the jump codes.
  static constexpr int kMaxMeasures = CMeasureEvent::kToCoda;

  int GetCount() const { return static_cast<int>(entries_.size()); }
  // The entry itself while the map is locked; otherwise a copy (changing it changes nothing).
  CMeasureEvent* GetAt(int index);
  int32_t GetStart(int index) const { return Valid(index) ? entries_[index].m.start : 0; }
  int32_t GetEnd(int index) const { return Valid(index) ? entries_[index].m.End() : 0; }
  int GetLength(int index) const { return Valid(index) ? entries_[index].m.length : 0; }
  int GetBeats(int index) const { return Valid(index) ? entries_[index].m.beats : 0; }
  // Index of the measure holding the tick, searching from `first`; -1 when none.
  int FindByTick(int32_t tick, int first = 0) const;
  int32_t GetMeasureStartAt(int32_t tick) const;
  // Stores the entry at the index (-1: appended); the index, or -1 when memory runs out or the map
  // is full. Extending stops there too, so a sparse song's map stays small.
  int SetAt(const CMeasureEvent& entry, int index);
  int ExtendToTick(int32_t tick);
  int ExtendToCount(int count);
  int TruncateFrom(int index);
  void Compact() { entries_.shrink_to_fit(); }
  void RemoveAll();
  void ResetPlayMarks();
  int FindFirstMarked(uint8_t mask) const;

  int Lock() { return ++lockCount_; }
  int Unlock() { return lockCount_ > 0 ? --lockCount_ : 0; }
  bool IsLocked() const { return lockCount_ > 0; }
  int32_t map_end() const { return mapEnd_; }
  void set_map_end(int32_t end) { mapEnd_ = end; }
  uint16_t& VisitCount(int index) { return entries_[index].visits; }
  void ClearVisits() {
    for (auto& e : entries_) e.visits = 0;
  }

 private:
  struct Entry {
    CMeasureEvent m;
    uint16_t visits = 0;
  };
  bool Valid(int index) const { return index >= 0 && index < GetCount(); }

  std::vector<Entry> entries_;
  CMeasureEvent scratch_;
  int lockCount_ = 0;
  int32_t mapEnd_ = 0;
};
