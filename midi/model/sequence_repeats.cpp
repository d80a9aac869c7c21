// Repeat, ending and jump marks of the measure map, taken from the score notes of track 0.
#include <algorithm>
#include <bit>

#include "midi/model/measure_map.h"
#include "midi/model/midi_sequence.h"
#include "midi/model/midi_track.h"
#include "midi/model/score_event_kinds.h"

// Walks the score notes of track 0, gathers the flags of notes that share a time, and writes the
// gathered group to measure i when a note with a later time arrives. The index i advances by the
// notes' own measure counts, so no measure is looked up by time. Without track 0 or measures it
// returns 0 before taking the lock.
int CMidiSequence::MarkRepeatsInMeasureMap(CMeasureMap& map) {
  CMidiTrack* conductor = GetTrack(0);
  if (!conductor || map.GetCount() == 0) return 0;
  map.Lock();
  const int count = map.GetCount();
  int i = 0, r = 0;
  CMeasureEvent* previous = nullptr;
  int flags = 0, high = 0, marks = 0;
  uint32_t mask = 0;
  bool gathered = false;
  int32_t lastTime = 0;

  // The marks of one point in time: repeat and ending ends close the measure before, starts open
  // measure i, jumps and signs stand at measure i.
  auto close = [&] {
    if (previous) {
      if (flags & 2) previous->marks |= CMeasureEvent::kRepeatEnd;
      if (flags & 8) previous->marks |= CMeasureEvent::kEndingEnd;
    }
    CMeasureEvent* m = map.GetAt(i);
    if (flags & 1) m->marks |= CMeasureEvent::kRepeatStart;
    if (flags & 4) m->marks |= CMeasureEvent::kEndingStart;
    m->passes = static_cast<uint8_t>((flags & 1) ? high : 0);
    m->endingPasses = (flags & 4) ? mask : 0;
    // Set before the ending is looked at, so an ending on the same measure counts towards the new
    // repeat.
    if (flags & 1) r = i;
    CMeasureEvent* first = map.GetAt(0);
    // The highest bit of the mask is the last pass: 0b100 has 29 leading zeros, 32 - 29 = 3, so
    // the repeat at r needs at least 3 passes.
    const int lastEnding = m->endingPasses ? 32 - std::countl_zero(m->endingPasses) : 0;
    if (lastEnding > 2) {
      CMeasureEvent* repeat = map.GetAt(r);
      repeat->passes = static_cast<uint8_t>(std::max<int>(repeat->passes, lastEnding));
      if (r == 0) first->marks |= CMeasureEvent::kRepeatStart;
    }
    // With r still 0, an ending or a repeat end implies a repeat from the first measure, with 2
    // passes unless more were set above.
    if (r == 0 && (m->endingPasses || (flags & 2))) {
      first->passes = static_cast<uint8_t>(std::max<int>(first->passes, 2));
      first->marks |= CMeasureEvent::kRepeatStart;
    }
    m->jumpCondition = static_cast<uint16_t>(marks & 0x70);
    if (marks & 0x1) m->marks |= CMeasureEvent::kFine;
    if (marks & 0x2) m->marks |= CMeasureEvent::kSegno;
    if (marks & 0x4) m->marks |= CMeasureEvent::kCoda;
    m->jumpTarget = (marks & 0x80)    ? CMeasureEvent::kDaCapo
                    : (marks & 0x100) ? CMeasureEvent::kDalSegno
                    : (marks & 0x200) ? CMeasureEvent::kToCoda
                                      : CMeasureEvent::kNoJump;
    // 1 only where the jump to the coda wins: 0x200 gives 1, but 0x280 gives kDaCapo and 0.
    m->jumpPass = (marks & 0x380) == 0x200 ? 1 : 0;
    previous = m;
  };

  for (CScoreNoteEvent* n = conductor->score_notes.first; n && i < count; n = n->next_score_note()) {
    const int32_t time = n->GetTime();
    if (gathered && time > lastTime) {
      close();
      // At least one measure on, so no two groups write to the same measure.
      i += std::max(1, int{n->measure_count()});
      flags = high = marks = 0;
      mask = 0;
    } else if (gathered) {
      i += std::max(0, n->measure_count() - 1);
    }
    if (i >= count) break;
    flags |= n->GetPassFlags();
    high = std::max(high, n->GetLastPass());
    mask |= n->GetPassMask();
    marks |= n->GetMarkFlag();
    gathered = true;
    lastTime = time;
  }
  map.Unlock();
  return 1;
}
