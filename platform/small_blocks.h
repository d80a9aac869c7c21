// A pool for many small objects made and freed together (a chunk tree, a view's trackers).
//
// Blocks of up to kSmallBlockLargest bytes come from slabs kept by the thread and go back to a free
// list of their size, so the next round reuses memory already touched instead of asking the heap
// (and paying the system's first-touch page faults) again. Larger blocks use the heap. Slabs are
// kept to the end of the process: a pool holds as much as its busiest moment needed.
#pragma once

#include <cstddef>
#include <vector>

inline constexpr size_t kSmallBlockLargest = 256;
// Throws std::bad_alloc when the memory is refused.
void* SmallBlockAllocate(size_t size);
void SmallBlockFree(void* block, size_t size) noexcept;

// A base that makes a class (and its derived classes, through a virtual destructor) take its
// objects' memory from the pool.
struct SmallBlockPooled {
  static void* operator new(size_t size) { return SmallBlockAllocate(size); }
  static void operator delete(void* block, size_t size) noexcept { SmallBlockFree(block, size); }
};

// The pool as an allocator, for small arrays.
template <typename T>
struct SmallBlockAllocator {
  using value_type = T;
  SmallBlockAllocator() = default;
  template <typename U>
  SmallBlockAllocator(const SmallBlockAllocator<U>&) noexcept {}
  T* allocate(size_t n) { return static_cast<T*>(SmallBlockAllocate(n * sizeof(T))); }
  void deallocate(T* block, size_t n) noexcept { SmallBlockFree(block, n * sizeof(T)); }
  template <typename U>
  bool operator==(const SmallBlockAllocator<U>&) const noexcept {
    return true;
  }
};

template <typename T>
using SmallBlockVector = std::vector<T, SmallBlockAllocator<T>>;
