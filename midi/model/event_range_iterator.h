// Walks the events of a song in time order across tracks, within a time range, filtered by track
// and channel; optionally follows the repeats, endings and jumps of the measure map.
#pragma once

#include <array>
#include <climits>
#include <cstdint>
#include <vector>

#include "midi/model/global_list.h"

class CMidiSequence;
class CMidiTrack;
class CMidiEvent;
class CMeasureMap;

class CEventRangeIterator {
 public:
  // mask: bits 0-15 channels 1-16, bit 16 events without a channel, bit 17 adds track 0; 0 = all.
  CEventRangeIterator(CMidiSequence& sequence, int firstTrack, int lastTrack, uint32_t mask, int32_t startPosition,
                      int32_t rangeStart, int32_t rangeEnd, uint16_t flagMask = 0, uint16_t flagValue = 0,
                      bool followStructure = false);
  ~CEventRangeIterator();
  CEventRangeIterator(const CEventRangeIterator&) = delete;
  CEventRangeIterator& operator=(const CEventRangeIterator&) = delete;

  int Next();
  int Prev();
  CMidiEvent* GetCurrent() const {
    if (!HasForward()) return nullptr;
    const Cursor& c = cursors_[fwd_];
    if (c.ftime == stepEnd_ && c.fkind != 2) return nullptr;  // at the end only what closes a pair
    // Where a jump went on, the note-offs at that time close notes of the measure before it.
    if (c.ftime == resumeAt_ && c.fkind == 2) return nullptr;
    return EventAt(c);
  }
  CMidiEvent* GetCurrentBackward() const;
  int32_t GetTimeOffset() const;
  // Time of the current event as it is walked (its time plus its track's offset).
  int32_t GetCurrentTime() const;
  // Pass number (verse) that applies at a time.
  int GetMeasureCode(int32_t time) const;
  void SeekAll(int32_t time);

  // A jump taken by the last Next: where the walk went on and the signed distance
  // (target start - end of the measure left). Cleared by the call.
  bool TakeJump(int32_t* continueTime, int32_t* distance);
  bool ended() const { return ended_; }
  int current_measure() const { return cur_; }

 private:
  struct Cursor {
    CMidiTrack* track = nullptr;
    ListPos bpos = 0;  // 0 not started, kListEnd exhausted
    ListPos fpos = 0;
    int32_t btime = 0;
    int32_t ftime = INT_MAX;
    uint8_t bkind = 0;
    uint8_t fkind = 0;
    int32_t offset = 0;
  };
  struct PassRecord {
    uint8_t pass = 1;
    uint8_t passes = 2;  // bit 7: pushed on top of another record
    int32_t measure = 0;
  };

  static constexpr uint32_t kEveryChannel = 0x1FFFF;
  bool Accepts(const CMidiEvent* e) const;
  void StepForward(Cursor& c);
  void StepBackward(Cursor& c);
  void Seek(Cursor& c, int32_t time);
  void Select(bool edges = true);
  bool HasForward() const { return fwd_ >= 0 && cursors_[fwd_].ftime <= stepEnd_; }
  static CMidiEvent* EventAt(const Cursor& c);
  bool PassesLeft(const PassRecord& r) const { return r.pass < (r.passes & 0x7F); }
  void Push(int measure);
  void Pop();
  int MeasureAt(int32_t time) const;
  int ResolveJump(uint16_t target) const;
  bool AnyPushedRecordWithPassesLeft() const;
  int Structure();

  CMidiSequence& seq_;
  CMeasureMap* map_;
  uint32_t mask_;
  int32_t rangeStart_;
  int32_t rangeEnd_;
  int32_t stepEnd_;  // the range end for the current step (a measure end when the walk turns there)
  bool follow_;
  bool ended_ = false;
  int bwd_ = -1;
  int fwd_ = -1;
  int prev_ = -1;
  int cur_ = 0;
  int32_t jumpOffset_ = 0;
  int32_t jumpTargetStart_ = INT_MAX;
  int32_t resumeAt_ = INT_MIN;  // the start of the measure the last jump went to, until walked past
  bool jumped_ = false;
  uint16_t stopMarks_ = 0;
  int depth_ = 0;
  std::array<PassRecord, 16> stack_{};
  std::vector<Cursor> cursors_;
};
