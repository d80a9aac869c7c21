// Labelling of a bilevel or grey image into its 8-connected components of black pixels.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ocr/image_record.h"
#include "ocr/shape.h"
#include "ocr/shape_list.h"

namespace ocr {

constexpr uint16_t kNoLabel = 0xFFFF;
constexpr int32_t kMaxShapes = 20000;

// n labels, all kNoLabel; nullptr (reported) when memory is short. Free with OcrFree.
uint16_t* AllocTab(size_t n);
// Relabels the absorbed shape's points with `keep`, appends its points to the kept shape and frees
// it (its table slot becomes null). 0, or -1 when the points cannot be appended.
int MergeShapeLabels(ShapeRecord** shapes, uint16_t keep, uint16_t absorb, uint16_t* labels, int32_t width);
// The shapes of a bilevel image in raster order of their first pixel, each with reference count 1.
// At most min(20000, (max(w,2) * max(h,2) + 3) / 4) shapes; past that the pass stops early and returns
// what it found. nullptr for a null image or on failure.
ShapeList* BlobifyBINARY(const ImageRecord* image);
// The same for a bilevel image or a grey one (thresholded at 127 first); nullptr for other types.
ShapeList* Blobify(const ImageRecord* image);

}  // namespace ocr
