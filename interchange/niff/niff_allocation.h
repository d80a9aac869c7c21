// Allocation of the objects of a chunk tree, with a hook that lets tests make allocations fail.
#pragma once

#include <memory>
#include <utility>

#include "platform/small_blocks.h"

// Throws std::bad_alloc when the test hook says this allocation fails.
void NiffCheckAllocation();

// Makes the allocations of chunk-tree objects fail: after `skip` more allocations succeed, the next
// `count` fail. NiffFailAllocations(0, 0) switches the hook off.
void NiffFailAllocations(unsigned skip, unsigned count = 1);

// Creates a tree object; throws std::bad_alloc when memory (or the hook) refuses.
template <typename T, typename... Args>
std::unique_ptr<T> NiffMake(Args&&... args) {
  NiffCheckAllocation();
  return std::make_unique<T>(std::forward<Args>(args)...);
}
