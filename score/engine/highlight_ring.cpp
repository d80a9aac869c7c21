/*
 * Keeps the sounding marks in a 64-entry ring addressed by two counters, and one lyric cell for
 * each part and staff slot. AddOrRemove changes the ring and then lets UpdateCell clear the lyric
 * cell of the same staff. A mark pushed out of either store is parked in a single holding slot, so
 * the caller must take it before the next one overwrites it.
 */
#include "score/engine/highlight_ring.h"

#include <algorithm>

#include "score/engine/score_engine.h"

void HighlightRing::Init() {
  Reset();
  entries_.fill(HighlightKey{0, 0, 0, 0});
}

void HighlightRing::Reset() {
  end_ = begin_ = 0;
  cells_.fill(HighlightCell{});
  evicted_ = HighlightCell{};
  dropped_ = HighlightKey{};
}

size_t HighlightRing::CellIndex(int part, int slot) {
  part = std::clamp(part, 0, kParts - 1);
  slot = std::clamp(slot, 0, kSlots - 1);
  // After clamping, part 1 and slot 2 give cell 38; a value out of range shares an edge cell
  // instead of indexing outside the array.
  return static_cast<size_t>(part * kSlots + slot);
}

int HighlightRing::AddOrRemove(const HighlightKey& key, bool add) {
  int changed = 0;
  if (add) {
    // Only the newest entry is compared, so a key that stands further back is added again and
    // takes a removal of its own.
    if (!(begin_ < end_ && Same(At(end_ - 1), key))) {
      // A full ring gives up its oldest entry, whose slot the new one takes; the mark of the
      // entry given up waits for the caller to erase it.
      if (end_ - begin_ >= kEntries && At(begin_).item != 0) dropped_ = At(begin_);
      At(end_) = key;
      ++end_;
      // With begin_ 0 and end_ 64, the 65th entry goes to counter 64, which masks to slot 0, and
      // begin_ moves on to 1.
      if (begin_ + kEntries < end_) ++begin_;
      changed = 1;
    }
  } else if (begin_ < end_) {
    if (Same(At(begin_), key)) {
      At(begin_).item = 0;
      while (begin_ < end_ && At(begin_).item == 0) ++begin_;
      changed = 1;
    } else {
      for (int32_t i = begin_ + 1; i < end_; ++i) {
        if (Same(At(i), key)) {
          // An entry in the middle stays behind as a hole. Trimming the holes at the tail keeps
          // the entry at end_ - 1 a live one, which the comparison on adding relies on.
          At(i).item = 0;
          changed = 1;
          break;
        }
      }
      while (end_ > begin_ && At(end_ - 1).item == 0) --end_;
    }
  }
  UpdateCell(key, add);
  return changed;
}

void HighlightRing::UpdateCell(const HighlightKey& key, bool add) {
  const HighlightCell& cell = cells_[CellIndexOf(key)];
  if (cell.column < 0) return;
  // Addresses compare as whole numbers, so within a part a later page outranks any column; the
  // column decides only on the same staff.
  const bool later = key.staffAddress > cell.staffAddress ||
                     (key.staffAddress == cell.staffAddress && key.column > cell.column);
  const bool released = !add && key.staffAddress == cell.staffAddress && key.column == cell.column;
  if (later || released) EvictCell(static_cast<int>(key.staffAddress >> 24), key.staffSlot);
}

int HighlightRing::SetCell(const HighlightKey& key, int16_t value) {
  HighlightCell& cell = cells_[CellIndexOf(key)];
  // The old mark has to be copied to the evicted slot before the fields below overwrite it.
  if (cell.column != -1 && cell.column != key.column) EvictCell(static_cast<int>(key.staffAddress >> 24), key.staffSlot);
  cell.staffAddress = key.staffAddress;
  cell.value = value;
  cell.column = key.column;
  return 1;
}

int HighlightRing::Contains(const HighlightKey& key) const {
  for (int32_t i = begin_; i < end_; ++i)
    if (Same(Slot(i), key)) return 1;
  return 0;
}

int HighlightRing::GetCellValue(const HighlightKey& key) const {
  const HighlightCell& cell = cells_[CellIndexOf(key)];
  return cell.column == key.column ? cell.value : -1;
}

void HighlightRing::RemovePage(int page) {
  int32_t kept = begin_;
  for (int32_t i = begin_; i < end_; ++i) {
    const HighlightKey entry = At(i);
    if (static_cast<int>((entry.staffAddress >> 16) & 0xFF) == page) continue;
    // kept never runs ahead of i, so compacting in place overwrites no entry that is still to be
    // read.
    At(kept++) = entry;
  }
  end_ = kept;
}

int HighlightRing::Next(HighlightKey* key) {
  while (begin_ < end_) {
    const HighlightKey entry = At(begin_++);
    if (entry.item == 0) continue;
    if (key) *key = entry;
    return 1;
  }
  return 0;
}

int HighlightRing::TakeEvictedCell(HighlightCell* cell) {
  const int held = evicted_.value >= 0 ? 1 : 0;
  if (cell) {
    *cell = evicted_;
    evicted_ = HighlightCell{};
  }
  return held;
}

void HighlightRing::EvictCell(int part, int slot) {
  HighlightCell& cell = cells_[CellIndex(part, slot)];
  evicted_ = cell;
  cell = HighlightCell{};
}

int HighlightRing::TakeDroppedEntry(HighlightKey* key) {
  if (dropped_.item == 0) return 0;
  if (key) *key = dropped_;
  dropped_ = HighlightKey{};
  return 1;
}

HighlightKey MakeHighlightKey(CScoreEngine& engine, int row, int column, int item) {
  const int id = engine.GetStaffId(row, engine.GetStaffIndex(row));
  return HighlightKey{static_cast<int16_t>(column), static_cast<int16_t>(item), engine.GetStaffAddress(row),
                      static_cast<int16_t>(std::clamp(id, 0, HighlightRing::kSlots - 1))};
}
