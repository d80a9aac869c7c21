// The ring of 8 score headers: each kept slot is a version of the score that a commit of a working
// copy made current (journal kind 16). Only the current header's stream blocks hold its own staff
// content (the versions share their blocks, see shared_streams.h); the content of every other kept
// header lives in its slot file, written whenever the header stops being current and read back,
// after the whole file has been checked, when it becomes current again.
#pragma once

#include <QString>

#include "platform/memory.h"

struct ScoreStore;
struct ScoreHeader;

// A new zero-filled header of the store, locked, with its rows reset; null after the allocation
// message.
ScoreHeader* StoreNewHeader(ScoreStore* store, HMEM* handle);
// Number of ring slots holding a header.
int StoreHeaderCount(const ScoreStore* store);
// The slot file of a ring slot; empty when none has been written.
QString StoreSlotFile(const ScoreStore* store, int slot);
// Writes the header of a ring slot to its slot file (a new file when it has none).
bool StoreWriteSlotFile(ScoreStore* store, int slot);
// Frees the header at the store's release index with its blocks and deletes its slot file.
void StoreFreeSnapshotSlot(ScoreStore* store);

// Makes the slot before (after) the current one current: the slot file is checked, the current
// header's content written to its own file and then the file read; the ring current index moves
// only when all of it succeeded. Rows 0 and 1 re-enter row 0's part, page and system at staff 0.
bool StoreSwitchToPreviousSlot(ScoreStore* store);
bool StoreSwitchToNextSlot(ScoreStore* store);

// Number of kept headers, from the slot after ring oldest to ring newest.
int StoreKeptSlotCount(const ScoreStore* store);
// Discarding from either end of the ring; the current header is never freed.
void StoreDropOldestSlots(ScoreStore* store, int count);
void StoreDropNewestSlot(ScoreStore* store);
// Frees every kept header but the current one and deletes all slot files.
void StoreClearSlots(ScoreStore* store);
// Forgets the store's slot files (after StoreClearSlots, before the store goes).
void StoreReleaseSlotFiles(const ScoreStore* store);
