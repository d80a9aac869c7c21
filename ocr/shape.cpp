/*
 * Builds, grows, merges, splits, copies and frees the point records that stand for connected black
 * pixels. A record starts from one point or empty, and the append functions extend its inclusive
 * box as points arrive. Merging and splitting copy points between records and leave the reference
 * counts to the shape lists. An image is drawn from the points at the first request and then stays
 * with the record until it is freed. Failures come back as null or -1.
 */
#include "ocr/shape.h"

#include <algorithm>
#include <cstring>

#include "ocr/library_report.h"
#include "ocr/ocr_memory.h"

namespace ocr {

ShapeRecord* BAllocShapestruct(int32_t x, int32_t y) {
  auto* shape = static_cast<ShapeRecord*>(OcrMalloc(sizeof(ShapeRecord)));
  // Raw allocation does not run the field initialisers, so this assignment is what makes the
  // pointers null and the counts 0.
  if (shape) {
    *shape = ShapeRecord{};
    shape->points = static_cast<ShapePoint*>(OcrMalloc(16 * sizeof(ShapePoint)));
  }
  if (!shape || !shape->points) {
    ReportLibraryError("BAllocShapestruct", "Out of Memory");
    OcrFree(shape);
    return nullptr;
  }
  shape->capacity = 16;
  shape->count = 1;
  shape->points[0] = {x, y};
  shape->minX = shape->maxX = x;
  shape->minY = shape->maxY = y;
  return shape;
}

ShapeRecord* NewShape() {
  auto* shape = static_cast<ShapeRecord*>(OcrMalloc(sizeof(ShapeRecord)));
  if (shape) *shape = ShapeRecord{};
  return shape;
}

int GrowShapePoints(ShapeRecord* shape, int32_t n) {
  auto* points = static_cast<ShapePoint*>(OcrRealloc(shape->points, static_cast<size_t>(n) * sizeof(ShapePoint)));
  if (!points) return -1;
  shape->points = points;
  shape->capacity = n;
  return 0;
}

int BAddPoint(int32_t x, ShapeRecord* shape, int32_t y) {
  // Grows by the current count but by at least 100: a shape that starts with room for 16 goes to
  // 116, then to 232.
  if (shape->count >= shape->capacity &&
      GrowShapePoints(shape, shape->capacity + std::max(shape->count, 100)) != 0) {
    ReportLibraryError("BAddPoint", "Out of memory");
    return -1;
  }
  shape->points[shape->count++] = {x, y};
  // The else is enough because the shape already holds a point, so minX <= maxX and x cannot pass
  // both limits at once.
  if (x < shape->minX)
    shape->minX = x;
  else if (x > shape->maxX)
    shape->maxX = x;
  // minY stays that of the first point, which is right as long as rows arrive in increasing order.
  if (y > shape->maxY) shape->maxY = y;
  return 0;
}

int AddPoint(ShapeRecord* shape, int32_t x, int32_t y) {
  // An empty shape gets 128 slots and later growth doubles the count. A failure returns before the
  // box or the count has changed.
  if (shape->count >= shape->capacity &&
      GrowShapePoints(shape, shape->count ? 2 * shape->count : 128) != 0) {
    ReportLibraryMessage("AddPoint", 1, "Plus de memoire");
    return -1;
  }
  // The zero box of a new shape is no real extent: extending it with a first point (40, 25) would
  // give 0..40 by 0..25.
  if (shape->count == 0) {
    shape->minX = shape->maxX = x;
    shape->minY = shape->maxY = y;
  } else {
    shape->minX = std::min(shape->minX, x);
    shape->maxX = std::max(shape->maxX, x);
    shape->minY = std::min(shape->minY, y);
    shape->maxY = std::max(shape->maxY, y);
  }
  shape->points[shape->count++] = {x, y};
  return 0;
}

namespace {

// out may be a or b, as in MixShapes, because each side of the box is computed from that same side
// alone.
void UnionBox(const ShapeRecord* a, const ShapeRecord* b, ShapeRecord* out) {
  out->minX = std::min(a->minX, b->minX);
  out->minY = std::min(a->minY, b->minY);
  out->maxX = std::max(a->maxX, b->maxX);
  out->maxY = std::max(a->maxY, b->maxY);
}

}  // namespace

int MixShapes(const ShapeRecord* from, ShapeRecord* into) {
  const int32_t total = from->count + into->count;
  // Grows to the exact total, without spare room. Points found in both shapes are kept twice.
  if (into->capacity < total && GrowShapePoints(into, total) != 0) {
    ReportLibraryMessage("MixShapes", 1, "Plus de memoire !");
    return -1;
  }
  UnionBox(from, into, into);
  // An empty shape may have a null point array, which memcpy must not be given even for 0 bytes.
  if (from->count) std::memcpy(into->points + into->count, from->points, from->count * sizeof(ShapePoint));
  into->count = total;
  return 0;
}

ShapeRecord* AddShapes(const ShapeRecord* a, const ShapeRecord* b) {
  ShapeRecord* shape = NewShape();
  const int32_t total = a->count + b->count;
  // The new shape has no array yet, so this grow is its first allocation. FreeShape accepts null,
  // which lets both failures share one exit.
  if (!shape || GrowShapePoints(shape, total) != 0) {
    ReportLibraryMessage("AddShapes", 1, "Plus de memoire !");
    FreeShape(shape);
    return nullptr;
  }
  if (a->count) std::memcpy(shape->points, a->points, a->count * sizeof(ShapePoint));
  if (b->count) std::memcpy(shape->points + a->count, b->points, b->count * sizeof(ShapePoint));
  shape->count = total;
  UnionBox(a, b, shape);
  return shape;
}

ShapeRecord* CopyShape(const ShapeRecord* shape) {
  ShapeRecord* copy = NewShape();
  if (!copy) return nullptr;
  copy->minX = shape->minX;
  copy->minY = shape->minY;
  copy->maxX = shape->maxX;
  copy->maxY = shape->maxY;
  // An empty source leaves the copy with a null array. Otherwise the copy's capacity is trimmed to
  // the points in use.
  if (shape->count) {
    if (GrowShapePoints(copy, shape->count) != 0) {
      FreeShape(copy);
      return nullptr;
    }
    std::memcpy(copy->points, shape->points, shape->count * sizeof(ShapePoint));
    copy->count = shape->count;
  }
  if (shape->attached) {
    if (SetAttachedSize(copy, shape->attachedSize) != 0) {
      FreeShape(copy);
      return nullptr;
    }
    std::memcpy(copy->attached, shape->attached, shape->attachedSize);
  }
  // The copy needs an image of its own, since FreeShape deletes the image along with the record.
  if (shape->image) {
    copy->image = CloneImage(shape->image);
    if (!copy->image) {
      FreeShape(copy);
      return nullptr;
    }
  }
  return copy;
}

// Does not look at refCount; the caller must know that no list still holds the shape.
void FreeShape(ShapeRecord* shape) {
  if (!shape) return;
  OcrFree(shape->points);
  DeleteImage(shape->image);
  OcrFree(shape->attached);
  OcrFree(shape);
}

int SetAttachedSize(ShapeRecord* shape, int32_t n) {
  auto* block = static_cast<uint8_t*>(OcrRealloc(shape->attached, static_cast<size_t>(n)));
  if (!block) return -1;
  shape->attached = block;
  shape->attachedSize = n;
  return 0;
}

ImageRecord* BuildPointsImage(const ShapeRecord* const* shapes, int32_t count, int32_t minX, int32_t minY,
                              int32_t maxX, int32_t maxY) {
  auto* image = static_cast<ImageRecord*>(OcrMalloc(sizeof(ImageRecord)));
  if (!image) return nullptr;
  // CreateImage takes the height before the width. The + 1 is there because the box is inclusive:
  // columns 3 to 7 make 5 pixels.
  if (CreateImage(image, maxY - minY + 1, maxX - minX + 1, kImageBilevel) != 0) {
    OcrFree(image);
    return nullptr;
  }
  // The box corner becomes pixel (0, 0). Points are not clipped here, so the box must enclose
  // them.
  for (int32_t i = 0; i < count; ++i)
    for (int32_t p = 0; p < shapes[i]->count; ++p)
      SetBilevelPixel(image, shapes[i]->points[p].x - minX, shapes[i]->points[p].y - minY);
  return image;
}

const ImageRecord* GetShapeImg(ShapeRecord* shape) {
  // The shape keeps ownership of the image, which shows the points present when it was built.
  // After a failure the pointer is still null and the next call tries again.
  if (!shape->image) {
    shape->image = BuildPointsImage(&shape, 1, shape->minX, shape->minY, shape->maxX, shape->maxY);
    if (!shape->image) ReportLibraryMessage("GetShapeImg", 1, "Erreur creation image");
  }
  return shape->image;
}

namespace {

// Splits the points by a predicate into two new shapes built with AddPoint.
template <typename First>
int SplitShape(const ShapeRecord* shape, First first, ShapeRecord** a, ShapeRecord** b) {
  *a = NewShape();
  *b = NewShape();
  // If either half could not be made, the loop is skipped and the cleanup below frees the other.
  bool ok = *a && *b;
  for (int32_t i = 0; ok && i < shape->count; ++i) {
    const ShapePoint p = shape->points[i];
    ok = AddPoint(first(p) ? *a : *b, p.x, p.y) == 0;
  }
  // Success does not promise two filled halves: when the points all fall on one side, the other is
  // a valid shape with count 0.
  if (ok) return 0;
  FreeShape(*a);
  FreeShape(*b);
  *a = *b = nullptr;
  return -1;
}

// Ranges are inclusive: 0..9 and 5..24 share 5 values and the shorter has 10, giving 0.5.
// Neighbours such as 0..4 and 5..9 share none and give 0, while a range inside the other gives 1.
double Overlap(int32_t lo1, int32_t hi1, int32_t lo2, int32_t hi2) {
  const int32_t common = std::min(hi1, hi2) - std::max(lo1, lo2) + 1;
  if (common <= 0) return 0;
  return static_cast<double>(common) / std::min(hi1 - lo1 + 1, hi2 - lo2 + 1);
}

}  // namespace

int SplitShapeAtColumn(const ShapeRecord* shape, int32_t column, ShapeRecord** left, ShapeRecord** right) {
  return SplitShape(shape, [column](ShapePoint p) { return p.x <= column; }, left, right);
}

int SplitShapeAtRow(const ShapeRecord* shape, int32_t row, ShapeRecord** upper, ShapeRecord** lower) {
  return SplitShape(shape, [row](ShapePoint p) { return p.y <= row; }, upper, lower);
}

double HorizontalOverlap(const ShapeRecord* a, const ShapeRecord* b) {
  return Overlap(a->minX, a->maxX, b->minX, b->maxX);
}

double VerticalOverlap(const ShapeRecord* a, const ShapeRecord* b) {
  return Overlap(a->minY, a->maxY, b->minY, b->maxY);
}

}  // namespace ocr
