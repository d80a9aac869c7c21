#include "platform/memory.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>

namespace {

// The bytes of a block are allocated to their exact size, never with spare capacity, so that the
// address sanitizer reports a read or write one byte past the block, also after a resize.
struct FreeBytes {
  void operator()(uint8_t* p) const { std::free(p); }
};
using Bytes = std::unique_ptr<uint8_t, FreeBytes>;

struct Block {
  Bytes bytes;
  size_t size = 0;
  unsigned locks = 0;
};

// Zero-filled storage of exactly `size` bytes (null for 0); throws std::bad_alloc.
Bytes ExactBytes(size_t size) {
  if (size == 0) return nullptr;
  auto* p = static_cast<uint8_t*>(std::calloc(size, 1));
  if (!p) throw std::bad_alloc();
  return Bytes(p);
}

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
    block.bytes = ExactBytes(size);  // always zeroed: uninitialised bytes make faults irreproducible
    block.size = size;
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
  Block& block = it->second;
  if (size == block.size) return h;
  if (size == 0 || !block.bytes) {
    try {
      block.bytes = ExactBytes(size);
    } catch (const std::bad_alloc&) {
      return 0;
    }
  } else {
    // realloc moves a large block by remapping its pages, not by copying them; a failure keeps it.
    auto* p = static_cast<uint8_t*>(std::realloc(block.bytes.get(), size));
    if (!p) return 0;
    (void)block.bytes.release();
    block.bytes.reset(p);
    if (size > block.size) std::memset(p + block.size, 0, size - block.size);
  }
  block.size = size;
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
  return it->second.size == 0 ? &g_emptyByte : it->second.bytes.get();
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
  return it == heap.blocks.end() ? 0 : it->second.size;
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
