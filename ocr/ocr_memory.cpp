#include "ocr/ocr_memory.h"

#include <cstdlib>

namespace ocr {
namespace {

unsigned g_failures = 0;
unsigned g_before = 0;

bool ShouldFail() {
  if (g_failures == 0) return false;
  if (g_before > 0) {
    --g_before;
    return false;
  }
  --g_failures;
  return true;
}

}  // namespace

void* OcrMalloc(size_t size) { return ShouldFail() ? nullptr : std::malloc(size ? size : 1); }

void* OcrCalloc(size_t count, size_t size) {
  if (ShouldFail()) return nullptr;
  return std::calloc(count ? count : 1, size ? size : 1);
}

void* OcrRealloc(void* block, size_t size) { return ShouldFail() ? nullptr : std::realloc(block, size ? size : 1); }

void OcrFree(void* block) { std::free(block); }

void OcrFailNextAllocations(unsigned count, unsigned after) {
  g_failures = count;
  g_before = after;
}

}  // namespace ocr
