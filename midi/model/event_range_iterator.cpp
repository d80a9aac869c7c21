/*
 * Merges the event lists of several tracks into one walk in time order, within a tick range. A
 * cursor per track holds the accepted events just before and just after the position; Seek and the
 * step methods move the cursors, and Select picks the one that is due. When the structure is
 * followed, Next passes its step on to Structure, which compares the event's time with the end of
 * the current measure and, on a repeat or jump, seeks all cursors again. Pass records live in the
 * iterator, visit counts and taken jumps in the document's measure map, which the constructor
 * resets even for a plain walk.
 */
#include "midi/model/event_range_iterator.h"

#include "midi/model/measure_map.h"
#include "midi/model/midi_document_core.h"
#include "midi/model/midi_sequence.h"
#include "midi/model/midi_track.h"

namespace {

// GetCurrent and GetCurrentBackward filter by this kind at the range edges: 1 opens a pair, 2
// closes one, 0 is no note.
uint8_t KindOf(const CMidiEvent* e) {
  if (!e->IsNote()) return 0;
  return e->IsNoteOn() ? 1 : 2;
}

CMeasureMap* DocMap() {
  MidiDocumentCore* doc = CurrentMidDoc();
  return doc ? &doc->measureMap : nullptr;
}

}  // namespace

CEventRangeIterator::CEventRangeIterator(CMidiSequence& sequence, int firstTrack, int lastTrack, uint32_t mask,
                                         int32_t startPosition, int32_t rangeStart, int32_t rangeEnd,
                                         uint16_t flagMask, uint16_t flagValue, bool followStructure)
    : seq_(sequence), map_(DocMap()), mask_(mask ? mask : kEveryChannel), rangeStart_(rangeStart), rangeEnd_(rangeEnd),
      stepEnd_(rangeEnd), follow_(followStructure) {
  if (map_) {
    map_->Lock();
    // The bottom record stands for the song itself: pass 1 of 2, going back to the measure of the
    // range start. A repeat end with no start mark before it therefore returns there.
    stack_[0] = PassRecord{1, 2, rangeStart ? std::max(0, MeasureAt(rangeStart)) : 0};
    map_->ClearVisits();
    map_->ResetPlayMarks();
    cur_ = MeasureAt(startPosition);
    if (cur_ < 0) cur_ = 0;
    if (cur_ < map_->GetCount()) {
      CMeasureEvent* m = map_->GetAt(cur_);
      ++m->passCounter;
      if (m->marks & CMeasureEvent::kRepeatStart) Push(cur_);
    }
    map_->Unlock();
  }
  // Missing tracks and tracks whose flags don't match are left out; a flagMask of 0 accepts all.
  // The Lock taken here is paired with the Unlock in the destructor.
  auto add = [&](int number) {
    CMidiTrack* t = seq_.GetTrack(number);
    if (!t) return;
    if (flagMask && (t->flags() & flagMask) != flagValue) return;
    Cursor c;
    c.track = t;
    t->events().Lock();  // the walk keeps the lists pinned
    cursors_.push_back(c);
  };
  // Track 0 is added here only when the loop below starts after it, so it cannot get two cursors.
  if (firstTrack > 0 && (mask & 0x20000)) add(0);
  const int last = std::min(lastTrack, seq_.GetLastTrackIndex() == kNoTrack ? -1 : seq_.GetLastTrackIndex());
  for (int n = std::max(0, firstTrack); n <= last; ++n) add(n);
  for (Cursor& c : cursors_) Seek(c, startPosition);
  Select();
}

CEventRangeIterator::~CEventRangeIterator() {
  for (Cursor& c : cursors_) c.track->events().Unlock();
}

// Channels above 15 share bit 16, so channel 3 tests bit 3 and any event without a channel tests
// bit 16.
bool CEventRangeIterator::Accepts(const CMidiEvent* e) const {
  const int channel = e->GetChannel();
  return (mask_ >> (channel > 15 ? 16 : channel)) & 1;
}

// The forward event becomes the backward one, then the next accepted event is looked up. An
// exhausted cursor stays put, so its backward side keeps the last event. An fpos of 0 starts at
// the head.
void CEventRangeIterator::StepForward(Cursor& c) {
  if (c.fpos == kListEnd) return;
  c.bpos = c.fpos;
  c.btime = c.fpos ? c.ftime : 0;
  c.bkind = c.fkind;
  const CGlobalList& list = c.track->events();
  ListPos p = c.fpos ? list.NextIndex(c.fpos) : list.GetHeadPosition();
  if ((mask_ & kEveryChannel) != kEveryChannel)
    while (p && !Accepts(c.track->GetEventAt(p))) p = list.NextIndex(p);
  if (!p) {
    c.fpos = kListEnd;
    // INT_MAX lets an exhausted track sort behind the others.
    c.ftime = INT_MAX;
    c.fkind = 0;
    return;
  }
  const CMidiEvent* e = c.track->GetEventAt(p);
  c.fpos = p;
  c.ftime = e->GetOwnTime() + c.offset;
  c.fkind = KindOf(e);
}

// Mirror of StepForward: the backward event becomes the forward one, so a step each way restores
// the position.
void CEventRangeIterator::StepBackward(Cursor& c) {
  if (c.bpos == kListEnd) return;
  c.fpos = c.bpos ? c.bpos : kListEnd;
  c.ftime = c.bpos ? c.btime : INT_MAX;
  c.fkind = c.bkind;
  const CGlobalList& list = c.track->events();
  ListPos p = c.bpos ? list.PrevIndex(c.bpos) : list.GetTailPosition();
  while (p && !Accepts(c.track->GetEventAt(p))) p = list.PrevIndex(p);
  if (!p) {
    c.bpos = kListEnd;
    c.btime = 0;
    c.bkind = 0;
    return;
  }
  const CMidiEvent* e = c.track->GetEventAt(p);
  c.bpos = p;
  c.btime = e->GetOwnTime() + c.offset;
  c.bkind = KindOf(e);
}

// Leaves fpos on the first event at or after time and bpos on the last one before it. With events
// at 0, 96, 96 and 192 and the cursor between the second 96 and 192, Seek to 96 steps back twice:
// ftime is 96 and btime 0. A time strictly between both sides needs no move.
void CEventRangeIterator::Seek(Cursor& c, int32_t time) {
  const bool started = c.bpos != 0 || c.fpos != 0;
  if (started && c.btime < time && time < c.ftime && c.bpos != kListEnd) return;
  if (time <= 0 || !started) {
    c.bpos = c.fpos = 0;
    c.btime = 0;
    c.ftime = INT_MAX;
    StepForward(c);
    c.bpos = kListEnd;  // nothing before the head
    if (time <= 0) return;
  }
  while (c.fpos != kListEnd && time > c.ftime) StepForward(c);
  while (c.bpos != kListEnd && c.bpos != 0 && c.btime >= time) StepBackward(c);
}

void CEventRangeIterator::Select(bool edges) {
  (void)edges;
  fwd_ = bwd_ = -1;
  if (cursors_.size() == 1) {  // one track: nothing to compare
    const Cursor& c = cursors_[0];
    if (c.fpos && c.fpos != kListEnd && c.ftime >= rangeStart_ && c.ftime <= rangeEnd_) fwd_ = 0;
    if (c.bpos && c.bpos != kListEnd && c.btime >= rangeStart_ && c.btime <= rangeEnd_) bwd_ = 0;
    return;
  }
  // The comparisons are strict, so at equal times the cursor added first wins: forwards, its
  // events at that tick are delivered before those of later tracks.
  for (int i = 0; i < static_cast<int>(cursors_.size()); ++i) {
    const Cursor& c = cursors_[i];
    if (c.fpos && c.fpos != kListEnd && c.ftime >= rangeStart_ && c.ftime <= rangeEnd_ &&
        (fwd_ < 0 || c.ftime < cursors_[fwd_].ftime))
      fwd_ = i;
    if (c.bpos && c.bpos != kListEnd && c.btime >= rangeStart_ && c.btime <= rangeEnd_ &&
        (bwd_ < 0 || c.btime > cursors_[bwd_].btime))
      bwd_ = i;
  }
}

CMidiEvent* CEventRangeIterator::EventAt(const Cursor& c) { return c.track->GetEventAt(c.fpos); }

CMidiEvent* CEventRangeIterator::GetCurrentBackward() const {
  if (bwd_ < 0) return nullptr;
  const Cursor& c = cursors_[bwd_];
  if (c.btime == rangeStart_ && c.bkind != 1) return nullptr;  // at the start only what opens a pair
  return c.track->GetEventAt(c.bpos);
}

int32_t CEventRangeIterator::GetTimeOffset() const { return fwd_ >= 0 ? cursors_[fwd_].offset : 0; }

int32_t CEventRangeIterator::GetCurrentTime() const { return fwd_ >= 0 ? cursors_[fwd_].ftime : INT_MAX; }

// Moves the cursors only. Passes, visits and the current measure stay as they are, so the
// structure is not followed backwards.
int CEventRangeIterator::Prev() {
  if (bwd_ >= 0) StepBackward(cursors_[bwd_]);
  else
    for (Cursor& c : cursors_) StepBackward(c);
  Select(false);
  return bwd_ >= 0 ? 1 : 0;
}

int CEventRangeIterator::MeasureAt(int32_t time) const { return map_ ? map_->FindByTick(time) : -1; }

// Opens a repeat at measure. If the current record still has passes left it is an outer repeat and
// is kept below the new one, which gets bit 7; a finished record is overwritten in place and keeps
// its bit. A 3-pass repeat pushed on {1, 2} is stored as 0x83, which PassesLeft reads as 3. At
// depth 15 the stack is full and the repeat is ignored.
void CEventRangeIterator::Push(int measure) {
  if (depth_ >= 15) return;
  const int passes = map_ && measure < map_->GetCount() ? (map_->GetAt(measure)->passes ? map_->GetAt(measure)->passes : 2) : 1;
  uint8_t pushedBit = stack_[depth_].passes & 0x80;
  if (PassesLeft(stack_[depth_])) {
    ++depth_;
    pushedBit = 0x80;
  }
  stack_[depth_] = PassRecord{1, static_cast<uint8_t>((passes & 0x7F) | pushedBit), measure};
}

void CEventRangeIterator::Pop() {
  if (depth_ > 0 && (stack_[depth_].passes & 0x80)) --depth_;
}

// Holds jumps back until the pushed repeats are played out. Record 0 is left out because it starts
// at pass 1 of 2 and would block jumps in a song without repeats.
bool CEventRangeIterator::AnyPushedRecordWithPassesLeft() const {
  for (int d = 1; d <= depth_; ++d)
    if (PassesLeft(stack_[d])) return true;
  return false;
}

int CEventRangeIterator::ResolveJump(uint16_t target) const {
  switch (target & 0x7FFF) {
    case CMeasureEvent::kDalSegno: return map_->FindFirstMarked(CMeasureEvent::kSegno);
    case CMeasureEvent::kToFine: return map_->FindFirstMarked(CMeasureEvent::kFine);
    case CMeasureEvent::kToCoda: return map_->FindFirstMarked(CMeasureEvent::kCoda);
    case CMeasureEvent::kDaCapo: return std::max(0, MeasureAt(rangeStart_));
    default: return target & 0x7FFF;
  }
}

// Moves all cursors and enters the measure at time. prev_ keeps the measure left, so that
// Structure can tell by cur_ != prev_ that a visit is still to be counted.
void CEventRangeIterator::SeekAll(int32_t time) {
  for (Cursor& c : cursors_) Seek(c, time);
  Select();
  prev_ = cur_;
  cur_ = MeasureAt(time);
  if (map_ && cur_ >= 0) {
    map_->Lock();
    ++map_->GetAt(cur_)->passCounter;
    map_->Unlock();
  }
}

// Reports a jump once; either pointer may be null. A jump that is not fetched stays pending until
// a later one overwrites it.
bool CEventRangeIterator::TakeJump(int32_t* continueTime, int32_t* distance) {
  if (!jumped_) return false;
  jumped_ = false;
  if (continueTime) *continueTime = jumpTargetStart_;
  if (distance) *distance = jumpOffset_;
  return true;
}

int CEventRangeIterator::Next() {
  if (!follow_) ended_ = false;
  if (ended_) return 0;
  // Structure may have cut the previous step short at a measure end, so each step starts again
  // with the full range.
  stepEnd_ = rangeEnd_;
  if (fwd_ >= 0) StepForward(cursors_[fwd_]);
  else
    for (Cursor& c : cursors_) StepForward(c);
  Select();
  // Once past the jump target's tick, note-offs are delivered again.
  if (fwd_ >= 0 && cursors_[fwd_].ftime > resumeAt_) resumeAt_ = INT_MIN;
  if (!follow_ || !map_ || map_->GetCount() == 0) return HasForward() ? 1 : 0;
  map_->Lock();
  const int r = Structure();
  map_->Unlock();
  return r;
}

// Decides where the walk goes on at the measure ends before the next event.
int CEventRangeIterator::Structure() {
  // Next has already stepped, so the loop works through the measure ends up to the new event's
  // time T. An end before T is decided and committed. An end equal to T is only previewed: events
  // at that tick may still belong to this measure, so passes, jumps and cur_ stay unchanged and
  // the decision is made again on a later step.
  CMeasureMap& map = *map_;
  const int count = map.GetCount();
  // Most steps stay inside the measure already entered: nothing to decide.
  if (cur_ == prev_ && stopMarks_ == 0 && cur_ >= 0 && cur_ < count &&
      map.GetEnd(cur_) > (HasForward() ? cursors_[fwd_].ftime : INT_MAX))
    return HasForward() ? 1 : 0;
  // Past the map there is no structure left to follow.
  if (cur_ >= count) return HasForward() ? 1 : 0;
  if (cur_ < 0 || (map.GetAt(cur_)->marks & stopMarks_)) {
    ended_ = true;
    return 0;
  }
  if (cur_ != prev_) ++map.VisitCount(cur_);
  prev_ = cur_;
  for (int guard = 0; guard < 100000; ++guard) {
    const int32_t T = HasForward() ? cursors_[fwd_].ftime : INT_MAX;
    const int m = cur_;
    if (m < 0 || m >= count || map.GetEnd(m) > T) break;
    const bool atEnd = T == map.GetEnd(m);
    const CMeasureEvent& here = *map.GetAt(m);
    PassRecord& top = stack_[depth_];
    int target = m + 1;
    if (!HasForward()) {
      // With no event left an open repeat still goes back. The depth 0 test keeps a song that
      // starts on its first measure from playing twice, as the bottom record has a pass left from
      // the start.
      if (PassesLeft(top) && !(depth_ == 0 && rangeStart_ == map.GetStart(top.measure))) {
        ++top.pass;
        target = top.measure;
      } else if (!(m + 1 < count && map.GetAt(m + 1)->JumpApplies(here.passCounter) &&
                   map.GetAt(m + 1)->jumpPass <= map.VisitCount(m + 1))) {
        ended_ = true;
        return 0;
      }
    } else if ((here.marks & CMeasureEvent::kRepeatEnd) ||
               ((here.marks & CMeasureEvent::kEndingEnd) && top.pass > 1)) {
      // A record at pass 1 of 2 goes back and becomes pass 2; at the next arrival 2 < 2 fails, the
      // record is popped and the walk goes straight on.
      if (PassesLeft(top)) {
        target = top.measure;
        if (!atEnd) ++top.pass;
      } else if (!atEnd) {
        Pop();
      }
    }
    // The measure chosen may itself hold a jump or an ending to skip, so the target is resolved
    // until it settles, 64 times at most.
    for (int again = 0; again < 64 && target >= 0 && target < count; ++again) {
      CMeasureEvent& t = *map.GetAt(target);
      const PassRecord& now = stack_[depth_];
      int next = target;
      if (t.jumpTarget != CMeasureEvent::kNoJump && !(t.jumpTarget & CMeasureEvent::kJumpTaken) &&
          !AnyPushedRecordWithPassesLeft() && (t.jumpPass == 0 || t.jumpPass <= map.VisitCount(target))) {
        next = ResolveJump(t.jumpTarget);
        if (!atEnd) {
          stopMarks_ = t.jumpCondition & 0x70;
          stack_[depth_].measure = std::max(0, MeasureAt(rangeStart_));
          // Marks the jump as used, or the walk would take it again on each later arrival.
          t.jumpTarget |= CMeasureEvent::kJumpTaken;
        }
      } else if ((t.marks & CMeasureEvent::kEndingStart) && now.pass != 0 &&
                 !(t.endingPasses & (1u << ((now.pass - 1) & 31)))) {
        // The ending lacks the bit of this pass: with endingPasses 1, pass 2 tests bit 1 and
        // skips. An ending closed in measure 8 leads on to 9. If no end mark follows, k stops at
        // count and next becomes count + 1, which the test below takes as the end.
        int k = target;
        while (k < count && !(map.GetAt(k)->marks & (CMeasureEvent::kRepeatEnd | CMeasureEvent::kEndingEnd))) ++k;
        next = k + 1;
      }
      if (next == target || next < 0) break;
      target = next;
    }
    // An ending skipped on this pass that runs to the song's end leaves nothing to play: the walk
    // ends (going on from the range start would walk the song again and again).
    if (target > count) {
      if (atEnd) {
        stepEnd_ = T;
        break;
      }
      ended_ = true;
      return 0;
    }
    // Going back to the start of the current repeat must not push it again: that would reset its
    // pass to 1 and the repeat would never finish.
    if (!atEnd && target >= 0 && target < count && (map.GetAt(target)->marks & CMeasureEvent::kRepeatStart) &&
        target != stack_[depth_].measure)
      Push(target);
    if (target == m + 1) {
      const bool stops = target < count && (map.GetAt(target)->marks & stopMarks_);
      if (atEnd) {
        if (stops) stepEnd_ = T;  // the next measure is not played: only what ends here
        break;
      }
      if (stops) {
        ended_ = true;
        return 0;
      }
      cur_ = target;
      prev_ = cur_;
      if (cur_ >= count) break;
      ++map.VisitCount(cur_);
      continue;
    }
    if (atEnd) {
      // For a repeat ending at 1920, a note-off at 1920 is still delivered, while for other events
      // there GetCurrent gives null although Next returns 1. A null event is therefore not the end
      // of the walk.
      stepEnd_ = T;
      break;
    }
    const bool inside = target >= 0 && target < count;
    // Going back from an end at 1920 to a start at 480 gives -1440.
    jumpOffset_ = (inside ? map.GetStart(target) : rangeStart_) - map.GetEnd(m);
    jumpTargetStart_ = inside ? map.GetStart(target) : rangeStart_;
    jumped_ = true;
    SeekAll(jumpTargetStart_);
    // The seek also lands on note-offs at the target's tick; GetCurrent hides them by this time.
    resumeAt_ = jumpTargetStart_;
    if (cur_ >= 0 && cur_ < count) {
      ++map.VisitCount(cur_);
      prev_ = cur_;
    }
  }
  return HasForward() ? 1 : 0;
}

// At a repeat end, a time outside the current measure lies beyond the repeat, so the pass of the
// record below applies.
int CEventRangeIterator::GetMeasureCode(int32_t time) const {
  // The measure lookup is only needed at the end of a repeat.
  if (depth_ > 0 && map_ && cur_ >= 0 && cur_ < map_->GetCount()) {
    const CMeasureEvent* c = map_->GetAt(cur_);
    if (c->marks & (CMeasureEvent::kRepeatEnd | CMeasureEvent::kEndingEnd)) {
      const int m = MeasureAt(time);
      if (m != prev_ && m != cur_) return stack_[depth_ - 1].pass;
    }
  }
  return stack_[depth_].pass;
}
