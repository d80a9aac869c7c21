/*
 * Counts down two process-wide counters so that chosen allocations throw.
 */
#include "interchange/niff/niff_allocation.h"

#include <new>

namespace {
unsigned g_skip = 0;
unsigned g_fail = 0;
}  // namespace

void NiffCheckAllocation() {
  // With skip 2 and count 1, the third call throws.
  if (g_fail == 0) return;
  if (g_skip > 0) {
    --g_skip;
    return;
  }
  --g_fail;
  throw std::bad_alloc();
}

void NiffFailAllocations(unsigned skip, unsigned count) {
  g_skip = skip;
  g_fail = count;
}
