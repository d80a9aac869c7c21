// Heap blocks of the text recognition library (shapes, point arrays, item arrays, image records),
// with a test hook that makes the next allocations fail so that the out-of-memory paths can be
// exercised.
#pragma once

#include <cstddef>

namespace ocr {

void* OcrMalloc(size_t size);
void* OcrCalloc(size_t count, size_t size);
// As realloc: nullptr on failure with the old block left as it was.
void* OcrRealloc(void* block, size_t size);
void OcrFree(void* block);

// In the current reading: after `after` more allocations succeed, the next `count` calls of OcrMalloc, OcrCalloc and
// OcrRealloc fail.
void OcrFailNextAllocations(unsigned count, unsigned after = 0);

}  // namespace ocr
