/*
 * Wraps the C heap so that each allocating call first asks ShouldFail, whose counters live in the
 * thread's current reading; a call made to fail does not touch the heap.
 */
#include "ocr/ocr_memory.h"

#include <cstdlib>

#include "ocr/reading_context.h"

namespace ocr {
namespace {

bool ShouldFail() {
  ReadingContext& r = Reading();
  if (r.failingAllocations == 0) return false;
  // With count 2 and after 3, three calls pass, two fail and later ones pass again.
  if (r.allocationsBeforeFailing > 0) {
    --r.allocationsBeforeFailing;
    return false;
  }
  --r.failingAllocations;
  return true;
}

}  // namespace

void* OcrMalloc(size_t size) { return ShouldFail() ? nullptr : std::malloc(size ? size : 1); }

void* OcrCalloc(size_t count, size_t size) {
  if (ShouldFail()) return nullptr;
  return std::calloc(count ? count : 1, size ? size : 1);
}

// Size 0 becomes 1, since realloc to 0 may free the block and return nullptr.
void* OcrRealloc(void* block, size_t size) { return ShouldFail() ? nullptr : std::realloc(block, size ? size : 1); }

void OcrFree(void* block) { std::free(block); }

void OcrFailNextAllocations(unsigned count, unsigned after) {
  Reading().failingAllocations = count;
  Reading().allocationsBeforeFailing = after;
}

}  // namespace ocr
