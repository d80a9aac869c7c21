/*
 * Moves a score back and forth between kept versions and discards versions from either end of the
 * ring. ringOldest names the slot just before the first kept one, while ringCurrent and ringNewest
 * name kept slots, and the index arithmetic wraps. A switch has to save the current content before
 * it reads the other version, because both write to the same stream blocks. The file names live in
 * a map beside the stores, not in them, so a store's entry must be released before the store goes.
 */
#include "score/model/score_header_ring.h"

#include <QFile>
#include <algorithm>
#include <array>
#include <unordered_map>

#include "score/model/block_cursor.h"
#include "score/model/live_scores.h"
#include "score/model/score_snapshot_file.h"
#include "score/model/score_store.h"
#include "score/model/shared_streams.h"
#include "score/model/undo_journal.h"

namespace {

constexpr int kSlots = kHeaderRingSlots;

// Keyed by address: an entry left behind would hand its file names to a later store at the same
// address.
std::unordered_map<const ScoreStore*, std::array<QString, kSlots>> g_slotFiles;

// Looking up a name creates the store's entry if there is none, so even a query after
// StoreReleaseSlotFiles brings it back.
QString& SlotFile(const ScoreStore* s, int slot) { return g_slotFiles[s][static_cast<size_t>(slot % kSlots)]; }

int Next(int i) { return (i + 1) % kSlots; }
// Adding kSlots - 1 avoids a negative remainder: with 8 slots, Prev(0) is 7.
int Prev(int i) { return (i + kSlots - 1) % kSlots; }

void DeleteSlotFile(const ScoreStore* s, int slot) {
  QString& name = SlotFile(s, slot);
  if (!name.isEmpty()) QFile::remove(name);
  name.clear();
}

void FreeSlot(ScoreStore* s, int slot) {
  // StoreFreeSnapshotSlot takes no slot argument; it reads the one to free from releaseIndex.
  s->releaseIndex = static_cast<int16_t>(slot);
  StoreFreeSnapshotSlot(s);
}

// Rows 0 and 1 enter row 0's part, page and system and staff 0, or the first staff of the score.
void ReseatRows(ScoreHeader* h) {
  const BlockCursor& c = h->rows[0];
  CursorPosition at{};
  // Indexes are copied out before the loop, since `c` refers to row 0 and changes when that row
  // moves. A -1 becomes 0.
  at.part = std::max<int16_t>(c.part, 0);
  at.page = std::max<int16_t>(c.page, 0);
  at.system = std::max<int16_t>(c.system, 0);
  for (int row = 0; row < 2; ++row) {
    if (CursorEnterSavedRow(h, row, at)) continue;
    CursorEnterSavedRow(h, row, CursorPosition{});
  }
}

bool SwitchTo(ScoreStore* s, int slot) {
  ScoreHeader* to = s->headers[slot];
  const QString file = SlotFile(s, slot);
  // The target is checked first, so a missing or damaged file stops the switch before any stream
  // has changed.
  if (!to || !CheckScoreSnapshot(to, file) || !StoreWriteSlotFile(s, s->ringCurrent)) return false;
  // The score object moves to the version switched to afterwards: that version's text styles are its.
  CScore* owner = FindLiveScore(to);
  if (!owner) owner = FindLiveScore(s->headers[s->ringCurrent]);
  if (!ReadScoreSnapshot(to, file, owner)) {
    // Failed half-way (a block could not grow): the current header gets its content back.
    ReadScoreSnapshot(s->headers[s->ringCurrent], SlotFile(s, s->ringCurrent));
    return false;
  }
  s->ringCurrent = static_cast<int16_t>(slot);
  ReseatRows(to);
  return true;
}

}  // namespace

ScoreHeader* StoreNewHeader(ScoreStore* store, HMEM* handle) {
  *handle = ScoreHeaderAlloc();
  if (!*handle) return nullptr;
  ScoreHeader* header = ScoreHeaderLock(*handle);
  if (!header) {
    MemFree(*handle);
    *handle = 0;
    return nullptr;
  }
  for (int row = 0; row < kScoreRows; ++row) {
    CursorReset(header, row);
    BlockCursor& c = header->rows[row];
    c.part = c.page = c.system = c.staff = -1;
  }
  header->store = store;
  return header;
}

int StoreHeaderCount(const ScoreStore* s) {
  int n = 0;
  for (int slot = 0; s && slot < kSlots; ++slot) n += s->headers[slot] != nullptr;
  return n;
}

QString StoreSlotFile(const ScoreStore* store, int slot) { return store ? SlotFile(store, slot) : QString(); }

bool StoreWriteSlotFile(ScoreStore* s, int slot) {
  ScoreHeader* h = s->headers[slot % kSlots];
  if (!h) return false;
  QString& name = SlotFile(s, slot);
  // The name stays in the map even when writing fails, and the next attempt uses the same file.
  if (name.isEmpty()) name = NewScoreSnapshotPath();
  return !name.isEmpty() && WriteScoreSnapshot(h, name);
}

void StoreFreeSnapshotSlot(ScoreStore* s) {
  if (!s) return;
  const int slot = s->releaseIndex % kSlots;
  DeleteSlotFile(s, slot);
  ScoreHeader* h = s->headers[slot];
  if (!h) return;
  StoreReleaseHeaderTree(s, h);
  s->headers[slot] = nullptr;  // before the block goes: the header no longer lists anything
  MemFree(s->headerHandles[slot]);
  s->headerHandles[slot] = 0;
}

bool StoreSwitchToPreviousSlot(ScoreStore* s) {
  // With ringOldest 2 the first kept slot is 3, so there is no step back from 3.
  if (!s || s->ringCurrent == Next(s->ringOldest)) return false;
  return SwitchTo(s, Prev(s->ringCurrent));
}

bool StoreSwitchToNextSlot(ScoreStore* s) {
  if (!s || s->ringCurrent == s->ringNewest) return false;
  return SwitchTo(s, Next(s->ringCurrent));
}

int StoreKeptSlotCount(const ScoreStore* s) {
  // Newest 1 and oldest 6 give (1 - 6 + 8) % 8 = 3, the slots 7, 0 and 1. A difference of 0 fits
  // both a full and an empty ring; a header in the newest slot decides for full.
  const int n = (s->ringNewest - s->ringOldest + kSlots) % kSlots;
  return n == 0 && s->headers[s->ringNewest] ? kSlots : n;
}

void StoreDropOldestSlots(ScoreStore* s, int count) {
  for (; count > 0; --count) {
    const int first = Next(s->ringOldest);
    // A count larger than what can be dropped is fine: the loop ends at the current slot or at an
    // empty one.
    if (first == s->ringCurrent || !s->headers[first]) return;
    FreeSlot(s, first);
    s->ringOldest = static_cast<int16_t>(first);
  }
}

void StoreDropNewestSlot(ScoreStore* s) {
  if (s->ringCurrent == s->ringNewest || !s->headers[s->ringNewest]) return;
  FreeSlot(s, s->ringNewest);
  s->ringNewest = static_cast<int16_t>(Prev(s->ringNewest));
}

void StoreClearSlots(ScoreStore* s) {
  if (!s) return;
  for (int slot = 0; slot < kSlots; ++slot) {
    if (slot != s->ringCurrent && s->headers[slot]) FreeSlot(s, slot);
    // The current slot loses its file too; its content is in the stream blocks, and the next
    // switch writes a new file.
    DeleteSlotFile(s, slot);
  }
  s->ringNewest = s->ringCurrent;
  // Leaves one kept slot: with current 0, oldest becomes 7 and StoreKeptSlotCount gives 1.
  s->ringOldest = static_cast<int16_t>(Prev(s->ringCurrent));
}

void StoreReleaseSlotFiles(const ScoreStore* store) { g_slotFiles.erase(store); }
