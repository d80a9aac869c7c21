#include "platform/memory.h"

#include <mutex>
#include <unordered_map>
#include <vector>

namespace {

struct Block {
  std::vector<uint8_t> bytes;
  unsigned locks = 0;
};

struct Heap {
  std::mutex mutex;
  std::unordered_map<HMEM, Block> blocks;
  HMEM next = 1;
  unsigned failNext = 0;

  bool ShouldFail() {
    if (failNext == 0) return false;
    --failNext;
    return true;
  }
};

Heap& TheHeap() {
  static Heap heap;
  return heap;
}

// Storage for empty blocks so that locking them still gives a non-null pointer.
uint8_t g_emptyByte = 0;

}  // namespace

HMEM MemAlloc(unsigned /*flags*/, size_t size) {
  Heap& heap = TheHeap();
  std::lock_guard lock(heap.mutex);
  if (heap.ShouldFail() || heap.next == 0) return 0;
  Block block;
  try {
    block.bytes.assign(size, 0);  // always zeroed: uninitialised bytes make faults irreproducible
  } catch (const std::bad_alloc&) {
    return 0;
  }
  HMEM h = heap.next++;
  heap.blocks.emplace(h, std::move(block));
  return h;
}

HMEM MemReAlloc(HMEM h, size_t size, unsigned /*flags*/) {
  Heap& heap = TheHeap();
  std::lock_guard lock(heap.mutex);
  auto it = heap.blocks.find(h);
  if (it == heap.blocks.end() || heap.ShouldFail()) return 0;
  try {
    it->second.bytes.resize(size, 0);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return h;
}

HMEM MemFree(HMEM h) {
  Heap& heap = TheHeap();
  std::lock_guard lock(heap.mutex);
  return heap.blocks.erase(h) ? 0 : h;
}

void* MemLock(HMEM h) {
  Heap& heap = TheHeap();
  std::lock_guard lock(heap.mutex);
  auto it = heap.blocks.find(h);
  if (it == heap.blocks.end()) return nullptr;
  ++it->second.locks;
  return it->second.bytes.empty() ? &g_emptyByte : it->second.bytes.data();
}

bool MemUnlock(HMEM h) {
  Heap& heap = TheHeap();
  std::lock_guard lock(heap.mutex);
  auto it = heap.blocks.find(h);
  if (it == heap.blocks.end() || it->second.locks == 0) return false;
  return --it->second.locks > 0;
}

size_t MemSize(HMEM h) {
  Heap& heap = TheHeap();
  std::lock_guard lock(heap.mutex);
  auto it = heap.blocks.find(h);
  return it == heap.blocks.end() ? 0 : it->second.bytes.size();
}

unsigned MemLockCount(HMEM h) {
  Heap& heap = TheHeap();
  std::lock_guard lock(heap.mutex);
  auto it = heap.blocks.find(h);
  return it == heap.blocks.end() ? 0 : it->second.locks;
}

bool MemIsValid(HMEM h) {
  Heap& heap = TheHeap();
  std::lock_guard lock(heap.mutex);
  return heap.blocks.count(h) != 0;
}

size_t MemLiveBlocks() {
  Heap& heap = TheHeap();
  std::lock_guard lock(heap.mutex);
  return heap.blocks.size();
}

void MemFailNextAllocations(unsigned count) {
  Heap& heap = TheHeap();
  std::lock_guard lock(heap.mutex);
  heap.failNext = count;
}
