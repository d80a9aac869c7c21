#include "platform/small_blocks.h"

#include <array>
#include <cstdlib>
#include <mutex>
#include <new>

#include <sys/mman.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#else
#define ASAN_POISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#endif

namespace {

constexpr size_t kGrain = 16;
constexpr size_t kClasses = kSmallBlockLargest / kGrain;
// Under the address sanitizer every block is followed by a poisoned gap, so a write past its end is
// reported even when the next block is in use (the heap's own blocks have such gaps).
#if defined(__SANITIZE_ADDRESS__)
constexpr size_t kRedzone = 16;
#else
constexpr size_t kRedzone = 0;
#endif
// Slabs are 2 MB, aligned, and offered to the system as huge pages: memory touched for the first
// time costs a page fault per page, and on these machines a fault costs far more than the copying.
constexpr size_t kSlabBytes = 2 * 1024 * 1024;

// One thread's slabs and free lists. A block freed on another thread joins that thread's lists;
// slabs are never given back, so a block stays valid wherever it ends up.
struct Pool {
  struct FreeBlock {
    FreeBlock* next;
  };
  std::array<FreeBlock*, kClasses> free{};
  char* next = nullptr;
  char* end = nullptr;
  std::vector<void*> slabs;
};

// Every pool stays reachable to the end of the process (threads may end before their blocks do).
std::mutex g_poolsLock;
std::vector<Pool*>& Pools() {
  static auto* pools = new std::vector<Pool*>;
  return *pools;
}

Pool& ThreadPool() {
  thread_local Pool* pool = [] {
    auto* made = new Pool;
    std::lock_guard<std::mutex> hold(g_poolsLock);
    Pools().push_back(made);
    return made;
  }();
  return *pool;
}

size_t ClassOf(size_t size) { return (size + kGrain - 1) / kGrain - 1; }
}  // namespace

void* SmallBlockAllocate(size_t size) {
  if (size == 0) size = 1;
  if (size > kSmallBlockLargest) return ::operator new(size);
  Pool& pool = ThreadPool();
  const size_t c = ClassOf(size);
  if (Pool::FreeBlock* block = pool.free[c]) {
    ASAN_UNPOISON_MEMORY_REGION(block, sizeof(Pool::FreeBlock));
    pool.free[c] = block->next;
    ASAN_UNPOISON_MEMORY_REGION(block, size);
    return block;
  }
  const size_t bytes = (c + 1) * kGrain + kRedzone;
  if (static_cast<size_t>(pool.end - pool.next) < bytes) {
    if (pool.slabs.size() == pool.slabs.capacity()) pool.slabs.reserve(2 * pool.slabs.size() + 16);
    void* slab = std::aligned_alloc(kSlabBytes, kSlabBytes);
    if (!slab) throw std::bad_alloc();
    madvise(slab, kSlabBytes, MADV_HUGEPAGE);  // a refusal leaves ordinary pages
    pool.slabs.push_back(slab);
    pool.next = static_cast<char*>(slab);
    pool.end = pool.next + kSlabBytes;
    ASAN_POISON_MEMORY_REGION(slab, kSlabBytes);
  }
  void* block = pool.next;
  pool.next += bytes;
  ASAN_UNPOISON_MEMORY_REGION(block, size);
  return block;
}

void SmallBlockFree(void* block, size_t size) noexcept {
  if (!block) return;
  if (size == 0) size = 1;
  if (size > kSmallBlockLargest) {
    ::operator delete(block);
    return;
  }
  Pool& pool = ThreadPool();
  const size_t c = ClassOf(size);
  // A freed block is poisoned but for its link, so a use after free is still caught.
  ASAN_POISON_MEMORY_REGION(block, (c + 1) * kGrain);
  ASAN_UNPOISON_MEMORY_REGION(block, sizeof(Pool::FreeBlock));
  auto* freed = static_cast<Pool::FreeBlock*>(block);
  freed->next = pool.free[c];
  pool.free[c] = freed;
  ASAN_POISON_MEMORY_REGION(block, sizeof(Pool::FreeBlock));
}
