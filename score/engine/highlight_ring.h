// The marks of a playing score: the stems and notes that sound and the lyric syllable sung on each
// staff. Score following adds and removes them; the note and lyric drawing ask about them. The
// ring draws nothing itself and never allocates.
#pragma once

#include <array>
#include <cstdint>

#pragma pack(push, 1)
// One played object: its chord column and stem (or note) record offsets in the staff stream, the
// packed staff address and the staff's slot in its system (0-35). item 0 marks a removed entry.
struct HighlightKey {
  int16_t column = -1;
  int16_t item = 0;
  uint32_t staffAddress = 0;
  int16_t staffSlot = 0;
};
// The lyric mark of one staff: column -1 and value -1 when empty.
struct HighlightCell {
  int16_t column = -1;
  uint32_t staffAddress = 0;
  int16_t value = -1;
};
#pragma pack(pop)
static_assert(sizeof(HighlightKey) == 10);
static_assert(sizeof(HighlightCell) == 8);

class HighlightRing {
 public:
  static constexpr int kEntries = 64, kParts = 32, kSlots = 36;

  HighlightRing() { Init(); }
  // Reset, and every entry zeroed.
  void Init();
  // Empty ring, every cell and the evicted cell empty; the entries stay as they are.
  void Reset();
  // A played note (add) or a released one; 1 when the ring changed. Then the key's staff cell is
  // evicted when a later note of that staff sounds or its own note is released.
  int AddOrRemove(const HighlightKey& key, bool add);
  // Marks a lyric syllable (value: the lyric line); a cell holding another column is evicted first.
  int SetCell(const HighlightKey& key, int16_t value);
  // 1 when a live entry has the key's item and staff address.
  int Contains(const HighlightKey& key) const;
  // The value of the key's staff cell when it holds the key's column, else -1.
  int GetCellValue(const HighlightKey& key) const;
  // Drops every live entry of the page (bits 16-23 of the address), keeping the others in order.
  void RemovePage(int page);
  // Takes the oldest live entry out; 0 when none is left.
  int Next(HighlightKey* key);
  // 1 when a cell waits in the evicted slot; with a target it is copied there and the slot cleared.
  int TakeEvictedCell(HighlightCell* cell);
  void EvictCell(int part, int slot);
  // The live entry a 65th one pushed out (its mark is still on the screen); 1 with one, the slot
  // then cleared.
  int TakeDroppedEntry(HighlightKey* key);

  int32_t Begin() const { return begin_; }
  int32_t End() const { return end_; }
  const HighlightKey& Slot(int32_t counter) const { return entries_[static_cast<size_t>(counter & (kEntries - 1))]; }
  const HighlightCell& Cell(int part, int slot) const { return cells_[CellIndex(part, slot)]; }

 private:
  static size_t CellIndex(int part, int slot);
  static size_t CellIndexOf(const HighlightKey& key) { return CellIndex(static_cast<int>(key.staffAddress >> 24), key.staffSlot); }
  static bool Same(const HighlightKey& a, const HighlightKey& b) {
    return a.item == b.item && a.staffAddress == b.staffAddress;
  }
  HighlightKey& At(int32_t counter) { return entries_[static_cast<size_t>(counter & (kEntries - 1))]; }
  void UpdateCell(const HighlightKey& key, bool add);

  int32_t end_ = 0;
  int32_t begin_ = 0;
  std::array<HighlightKey, kEntries> entries_{};
  HighlightCell evicted_{};
  std::array<HighlightCell, kParts * kSlots> cells_{};
  HighlightKey dropped_{};
};

class CScoreEngine;
// The key of an object on the staff where the row stands: its address and its staff identifier as
// the slot.
HighlightKey MakeHighlightKey(CScoreEngine& engine, int row, int column, int item);
