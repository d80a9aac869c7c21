/*
 * Keeps the measures in a vector ordered by start tick and finds one by binary search over their
 * ends. The two Extend methods append copies of the last measure through SetAt and then set
 * mapEnd_, which GetMeasureStartAt returns for a tick outside the measures. While the map is
 * locked GetAt hands out pointers into the vector, so they do not outlive a SetAt that grows it.
 */
#include "midi/model/measure_map.h"

#include <algorithm>
#include <new>

CMeasureEvent* CMeasureMap::GetAt(int index) {
  if (!Valid(index)) return &scratch_;
  if (IsLocked()) return &entries_[index].m;
  scratch_ = entries_[index].m;
  scratch_.set_trackers(nullptr);
  return &scratch_;
}

int CMeasureMap::FindByTick(int32_t tick, int first) const {
  if (first < 0) first = 0;
  if (first >= GetCount()) return -1;
  // Measures follow each other, so their ends rise: the first end past the tick by halving.
  auto it = std::upper_bound(entries_.begin() + first, entries_.end(), tick,
                             [](int32_t t, const Entry& e) { return t < e.m.End(); });
  // With measures 0-96 and 96-192, tick 96 is not below the first end, so the search gives index
  // 1.
  if (it == entries_.end()) return -1;
  return tick < it->m.start ? -1 : static_cast<int>(it - entries_.begin());
}

int32_t CMeasureMap::GetMeasureStartAt(int32_t tick) const {
  int i = FindByTick(tick);
  return i < 0 ? mapEnd_ : entries_[i].m.start;
}

int CMeasureMap::SetAt(const CMeasureEvent& entry, int index) {
  if (index < 0) index = GetCount();
  if (index >= kMaxMeasures) return -1;
  try {
    if (index >= static_cast<int>(entries_.capacity())) {
      // From 100 the capacity grows by half (150, 225); the minimum step of 1 keeps a capacity of
      // 1 growing.
      size_t cap = entries_.capacity() ? entries_.capacity() : 100;
      while (static_cast<int>(cap) <= index) cap += std::max<size_t>(1, cap / 2);
      entries_.reserve(cap);
    }
    if (index >= GetCount()) entries_.resize(index + 1);
  } catch (const std::bad_alloc&) {
    return -1;
  }
  entries_[index].m = entry;
  return index;
}

int CMeasureMap::ExtendToTick(int32_t tick) {
  if (entries_.empty()) return 0;
  CMeasureEvent m = entries_.back().m;
  m.set_trackers(nullptr);
  int added = 0;
  // A last measure 0-96 and tick 200 add measures at 96 and 192. A zero length would never pass
  // the tick, hence the second test.
  while (m.End() <= tick && m.length > 0) {
    m.start += m.length;
    if (SetAt(m, -1) < 0) break;
    ++added;
  }
  mapEnd_ = entries_.back().m.End();
  return added;
}

int CMeasureMap::ExtendToCount(int count) {
  if (entries_.empty() || GetCount() >= count) return 0;
  CMeasureEvent m = entries_.back().m;
  m.set_trackers(nullptr);
  int added = 0;
  while (GetCount() < count) {
    m.start += m.length;
    if (SetAt(m, -1) < 0) break;
    ++added;
  }
  mapEnd_ = entries_.back().m.End();
  return added;
}

int CMeasureMap::TruncateFrom(int index) {
  if (index < 0 || index >= GetCount()) return 0;
  for (int i = index; i < GetCount(); ++i) entries_[i].m.DetachTrackers();
  entries_.resize(index);
  return 1;
}

void CMeasureMap::RemoveAll() {
  lockCount_ = 0;
  for (auto& e : entries_) e.m.DetachTrackers();
  std::vector<Entry>().swap(entries_);
  mapEnd_ = 0;
}

void CMeasureMap::ResetPlayMarks() {
  for (auto& e : entries_) {
    e.m.passCounter = 0;
    // kNoJump contains the kJumpTaken bit, so clearing it there would turn "no jump" into target
    // 0x7FFF.
    if (e.m.jumpTarget != CMeasureEvent::kNoJump) e.m.jumpTarget &= ~CMeasureEvent::kJumpTaken;
  }
}

int CMeasureMap::FindFirstMarked(uint8_t mask) const {
  for (int i = 0; i < GetCount(); ++i)
    if (entries_[i].m.marks & mask) return i;
  return -1;
}
