/*
 * Creates, resets and frees a score store and its ring of headers, and hands out zeroed blocks for
 * each level of the tree. ScoreStoreCreate gives a store without a header, so ScoreStoreInit must
 * follow before there is a current one. Init and destroy share one release path, which frees every
 * header slot with its tree. Allocation failures are reported to the user where they occur and
 * come back as null or 0.
 */
#include "score/model/score_store.h"

#include <cstring>
#include <unordered_set>

#include "platform/resources.h"
#include "score/model/block_cursor.h"
#include "score/model/model_services.h"
#include "score/model/staff_definitions.h"
#include "score/model/undo_journal.h"

namespace {

constexpr unsigned kAllocFailedText = 24578;
constexpr unsigned kAllocFailedCaption = 24579;

HMEM AllocBlock(size_t size) {
  const HMEM h = MemAlloc(MEM_MOVEABLE | MEM_ZEROINIT, size);
  if (!h) ReportScoreAllocationFailure();
  return h;
}

// Frees a block's children (handle array at `offset`, `count` entries) and the block; each
// handle once, since snapshot headers may share blocks.
void FreeTree(HMEM h, int level, std::unordered_set<HMEM>& freed) {
  // The insertion doubles as the visited test: a handle met a second time, in this header or
  // another, returns here and is not freed twice.
  if (!h || !freed.insert(h).second) return;
  static constexpr size_t kCount[] = {part_block::kPageCount, page_block::kSystemCount, system_block::kStaffCount};
  static constexpr size_t kHandles[] = {part_block::kPages, page_block::kSystems, system_block::kStaves};
  static constexpr size_t kMax[] = {part_block::kMaxPages, page_block::kMaxSystems, system_block::kMaxStaves};
  // Levels 0, 1 and 2 are part, page and system; level 3 is a staff stream, which has no children
  // to follow.
  if (level < 3) {
    // The guard's scope closes before MemFree below, so the block is no longer locked by it when
    // it is freed.
    if (MemLockGuard block{h}) {
      const size_t n = std::min<size_t>(GetU16(block.data(), kCount[level]), kMax[level]);
      for (size_t i = 0; i < n; ++i) FreeTree(GetHandle(block.data(), kHandles[level] + 4 * i), level + 1, freed);
    }
  }
  MemFree(h);
}

}  // namespace

void ReportScoreAllocationFailure() {
  const QString text = LoadResString(kAllocFailedText).left(63);
  const QString caption = LoadResString(kAllocFailedCaption).left(31);
  ScoreMessages().ShowMessage(text, caption, ScoreMessageService::kOk);
}

int ScoreRecognitionUnit(const ScoreHeader* header) {
  // A null header, zero or a negative unit gives 4, so a zeroed new header needs no setup for this
  // field.
  return header && header->recognitionUnit > 0 ? header->recognitionUnit : 4;
}

void ScoreSetRecognitionUnit(ScoreHeader* header, int unit) {
  if (header) header->recognitionUnit = static_cast<int16_t>(unit);
}

ScoreStore* ScoreStoreCreate() {
  const HMEM h = AllocBlock(sizeof(ScoreStore));
  if (!h) return nullptr;
  auto* store = static_cast<ScoreStore*>(MemLock(h));
  if (!store) {
    MemFree(h);
    ReportScoreAllocationFailure();
    return nullptr;
  }
  // The store keeps its own handle because ScoreStoreDestroy receives only the pointer and needs
  // the handle to free the block.
  store->self = h;
  store->undoEnabled = 0;
  store->recordingMode = 0;
  return store;
}

// Frees the journal and every header of the store with its tree; the store itself stays.
static void ReleaseStoreContents(ScoreStore* store) {
  // The journal goes first, while the headers and their blocks are still in place.
  UndoReleaseStore(store);
  // One set serves all slots, since two headers can hold the same part, page or staff handle.
  std::unordered_set<HMEM> freed;
  // The bound is inclusive: slots 0 to 7 are the ring and slot 8 is the spare header.
  for (int slot = 0; slot <= kHeaderRingSlots; ++slot) {
    ScoreHeader* header = store->headers[slot];
    if (!header) continue;
    // Rows hold raw pointers into the blocks, so they leave the tree before it is freed.
    for (int row = 0; row < kScoreRows; ++row) CursorLeavePart(header, row);
    for (int i = 0; i < header->partCount && i < kMaxParts; ++i) FreeTree(header->parts[i], 0, freed);
    if (header->tempoDataHandle) MemFree(header->tempoDataHandle);
    MemFree(store->headerHandles[slot]);
    store->headerHandles[slot] = 0;
    store->headers[slot] = nullptr;
  }
  if (store->copyBlock) MemFree(store->copyBlock);
  store->copyBlock = 0;
}

ScoreHeader* ScoreStoreInit(ScoreStore* store) {
  if (!store) return nullptr;
  ReleaseStoreContents(store);
  store->releaseIndex = 0;
  // With all ring indexes at 0 and every slot empty, a failed allocation below leaves a store
  // whose current header is null.
  store->ringOldest = store->ringCurrent = store->ringNewest = 0;
  const HMEM h = ScoreHeaderAlloc();
  if (!h) return nullptr;
  ScoreHeader* header = ScoreHeaderLock(h);
  if (!header) {
    MemFree(h);
    return nullptr;
  }
  header->store = store;
  // Journal entry 1 starts as a commit and the header goes into ring slot 1, matching the current
  // and newest indexes set here.
  store->journalCurrent = store->journalNewest = 1;
  store->journalKinds[1] = kJournalCommit;
  store->releaseIndex = 0;
  store->ringOldest = 0;
  store->ringCurrent = store->ringNewest = 1;
  store->headerHandles[1] = h;
  store->headers[1] = header;
  store->fileOldest = 0;
  store->fileCurrent = store->fileNewest = 1;
  store->cursorCurrent = store->cursorNewest = 1;
  store->copyCurrent = store->copyNewest = 1;
  store->copyBlock = 0;
  store->copyRowPart = -1;
  for (int row = 0; row < kScoreRows; ++row) {
    CursorReset(header, row);
    BlockCursor& c = header->rows[row];
    // 0 is a valid index, so -1 marks a row that stands nowhere.
    c.part = c.page = c.system = c.staff = -1;
  }
  header->tempoDataLength = 0;
  header->tempoDataHandle = 0;
  header->tempoData = nullptr;
  ScoreResetVoiceRecords(header);
  ScoreResetChannels(header);
  return header;
}

void ScoreStoreDestroy(ScoreStore* store) {
  if (!store) return;
  // The partner hears of the end while the store and its headers can still be read.
  if (store->partner) store->partner->StoreDestroyed(store);
  ReleaseStoreContents(store);
  MemFree(store->self);
}

HMEM ScoreHeaderAlloc() { return AllocBlock(sizeof(ScoreHeader)); }
HMEM ScorePartAlloc() { return AllocBlock(part_block::kSize); }
HMEM PageAlloc() { return AllocBlock(page_block::kSize); }
HMEM SystemAlloc() { return AllocBlock(system_block::kSize); }
HMEM StaffStreamAlloc() { return AllocBlock(stream::kInitialSize); }

ScoreHeader* ScoreHeaderLock(HMEM h) {
  auto* header = static_cast<ScoreHeader*>(MemLock(h));
  if (!header) ReportScoreAllocationFailure();
  return header;
}

ScoreHeader* StoreGetCurrentHeader(const ScoreStore* store) {
  // The mask keeps the index within the eight ring slots; 8 would wrap to 0 and not reach the
  // spare.
  return store ? store->headers[store->ringCurrent & 7] : nullptr;
}
ScoreHeader* StoreGetPreviousHeader(const ScoreStore* store) {
  // Adding 7 modulo 8 steps back one slot: current 1 gives 0, current 0 gives 7. Right after
  // ScoreStoreInit the result is null, as slot 0 is empty.
  return store ? store->headers[(store->ringCurrent + 7) % kHeaderRingSlots] : nullptr;
}
ScoreHeader* StoreGetSpareHeader(const ScoreStore* store) {
  return store ? store->headers[kHeaderRingSlots] : nullptr;
}

uint8_t* ScoreGetStaffKindTable(ScoreHeader* header) { return header ? header->staffKinds : nullptr; }
uint8_t* ScoreGetInstrumentTable(ScoreHeader* header) { return header ? header->instruments : nullptr; }


int StaffKindHeight(const uint8_t* kinds, int k) {
  // The table begins with a 16-bit count, followed by 6-byte entries whose height sits 2 bytes in:
  // kind 2 is read at 4 + 12 = 16. Capping the count at 16 keeps reads inside the 98 bytes.
  if (!kinds || k < 0 || k >= std::min<int>(GetU16(kinds, 0), 16)) return 0;
  return Get16(kinds, 4 + 6 * static_cast<size_t>(k));
}
