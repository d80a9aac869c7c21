// Movable memory blocks addressed by 32-bit handles.
//
// A block is allocated with MemAlloc, addressed by its handle and reached through MemLock, which
// counts locks; MemUnlock takes one lock back. MemReAlloc changes the size and keeps the handle;
// the bytes may move, so pointers from an earlier lock are stale afterwards. Handles are never
// reused while the process runs, so a freed handle stays invalid.
#pragma once

#include <cstddef>
#include <cstdint>

using HMEM = uint32_t;  // 0 = no block

enum MemFlags : unsigned {
  MEM_MOVEABLE = 0x0002,
  MEM_ZEROINIT = 0x0040,
};

// Allocates a block of `size` bytes (0 allowed); zero-filled with MEM_ZEROINIT. 0 on failure.
HMEM MemAlloc(unsigned flags, size_t size);

// Resizes a block, keeping its handle and its bytes up to the smaller size; new bytes are zero with
// MEM_ZEROINIT. Returns the handle, or 0 on failure with the block left as it was.
HMEM MemReAlloc(HMEM h, size_t size, unsigned flags);

// Frees a block whatever its lock count. Returns 0 on success, the handle when it was invalid.
HMEM MemFree(HMEM h);

// Locks a block and returns its bytes (nullptr for an invalid handle; a valid empty block gives a
// non-null pointer that must not be read).
void* MemLock(HMEM h);

// Takes one lock back. Returns true while the block is still locked.
bool MemUnlock(HMEM h);

size_t MemSize(HMEM h);          // 0 for an invalid handle
unsigned MemLockCount(HMEM h);   // 0 for an invalid handle
bool MemIsValid(HMEM h);
size_t MemLiveBlocks();          // number of blocks currently allocated

// Test hook: the next `count` allocations and resizes fail.
void MemFailNextAllocations(unsigned count);

// Locks a block for the lifetime of the guard.
class MemLockGuard {
 public:
  explicit MemLockGuard(HMEM h) : h_(h), p_(static_cast<uint8_t*>(MemLock(h))) {}
  ~MemLockGuard() {
    if (p_) MemUnlock(h_);
  }
  MemLockGuard(const MemLockGuard&) = delete;
  MemLockGuard& operator=(const MemLockGuard&) = delete;

  uint8_t* data() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  template <typename T>
  T* as() const { return reinterpret_cast<T*>(p_); }

 private:
  HMEM h_;
  uint8_t* p_;
};
