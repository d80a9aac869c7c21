/*
 * Keeps ordered arrays of shape pointers in which a slot counts as one reference on its shape.
 * Inserting raises the count and removing, replacing or freeing lowers it, and the shape is freed
 * when the count reaches 0. Lists can therefore share shapes or hold deep copies, and a change to
 * a shared shape is seen through every list that holds it. The union box is computed on request,
 * while the union image is built once and kept.
 */
#include "ocr/shape_list.h"

#include <algorithm>
#include <cstring>

#include "ocr/library_report.h"
#include "ocr/ocr_memory.h"

namespace ocr {
namespace {

int GrowShapeList(ShapeList* list) {
  auto* items = static_cast<ShapeRecord**>(
      OcrRealloc(list->items, static_cast<size_t>(list->capacity + 128) * sizeof(ShapeRecord*)));
  if (!items) {
    ReportLibraryMessage("AddShape", 1, "Plus de memoire");
    return -1;
  }
  list->items = items;
  list->capacity += 128;
  return 0;
}

// The shape may be gone after this call, so the caller must not use it again unless it holds
// another reference.
void Release(ShapeRecord* shape) {
  if (--shape->refCount <= 0) FreeShape(shape);
}

// A list with room for n items; nullptr when memory is short.
ShapeList* NewListWithRoom(int32_t n) {
  ShapeList* list = NewShapeList();
  if (!list) return nullptr;
  list->items = static_cast<ShapeRecord**>(OcrMalloc(static_cast<size_t>(n) * sizeof(ShapeRecord*)));
  if (!list->items) {
    OcrFree(list);
    return nullptr;
  }
  list->capacity = n;
  return list;
}

}  // namespace

ShapeList* NewShapeList() {
  auto* list = static_cast<ShapeList*>(OcrMalloc(sizeof(ShapeList)));
  if (list) *list = ShapeList{};
  return list;
}

int AddShape(ShapeList* list, ShapeRecord* shape) {
  return InsertShape(list, list->count, shape);
}

// n must lie in 0..count. Growth comes first, so a failure changes neither the order nor the
// reference count.
int InsertShape(ShapeList* list, int32_t n, ShapeRecord* shape) {
  if (list->count >= list->capacity && GrowShapeList(list) != 0) return -1;
  // With 5 items and n = 2, items 2 to 4 move to 3 to 5; the ranges overlap, hence memmove.
  if (n < list->count)
    std::memmove(list->items + n + 1, list->items + n, (list->count - n) * sizeof(ShapeRecord*));
  list->items[n] = shape;
  ++list->count;
  ++shape->refCount;
  return 0;
}

// The reference is dropped while the slot still holds the pointer, before the shift overwrites it.
// With 5 items and n = 1 the count becomes 4 and three pointers move down.
void RemoveShapeAt(ShapeList* list, int32_t n) {
  Release(list->items[n]);
  --list->count;
  if (n < list->count)
    std::memmove(list->items + n, list->items + n + 1, (list->count - n) * sizeof(ShapeRecord*));
}

void ReplaceShapeAt(ShapeList* list, int32_t n, ShapeRecord* shape) {
  ++shape->refCount;  // first, in case the shape replaces itself
  Release(list->items[n]);
  list->items[n] = shape;
}

int MoveShapeTo(ShapeList* to, ShapeList* from, int32_t n) {
  // Adding before removing takes a count of 1 to 2 and back to 1; the other order would free the
  // shape on the way.
  if (AddShape(to, from->items[n]) != 0) return -1;
  RemoveShapeAt(from, n);
  return 0;
}

ShapeList* ShareShapeList(const ShapeList* list) {
  // The two extra slots mean that even an empty list gets an array, and that two shapes can be
  // appended without growing.
  ShapeList* copy = NewListWithRoom(list->count + 2);
  if (!copy) return nullptr;
  for (int32_t i = 0; i < list->count; ++i) {
    copy->items[i] = list->items[i];
    ++list->items[i]->refCount;
  }
  copy->count = list->count;
  return copy;
}

ShapeList* CloneShapeList(const ShapeList* list) {
  ShapeList* copy = NewListWithRoom(list->count + 2);
  if (!copy) return nullptr;
  for (int32_t i = 0; i < list->count; ++i) {
    ShapeRecord* shape = CopyShape(list->items[i]);
    if (!shape) {
      FreeShapeList(copy);
      return nullptr;
    }
    // CopyShape returns a count of 0, and this list is the first holder. Raising the list's count
    // one shape at a time lets FreeShapeList release exactly the copies made so far when a later
    // one fails.
    shape->refCount = 1;
    copy->items[copy->count++] = shape;
  }
  return copy;
}

void FreeShapeList(ShapeList* list) {
  if (!list) return;
  for (int32_t i = 0; i < list->count; ++i) Release(list->items[i]);
  OcrFree(list->items);
  DeleteImage(list->image);
  OcrFree(list);
}

// Points and box move together, so a cached shape image stays valid: its pixels are relative to
// the box corner. A shape shared with another list moves there too.
void TranslateShapes(ShapeList* list, int32_t dx, int32_t dy) {
  for (int32_t i = 0; i < list->count; ++i) {
    ShapeRecord* s = list->items[i];
    for (int32_t p = 0; p < s->count; ++p) {
      s->points[p].x += dx;
      s->points[p].y += dy;
    }
    s->minX += dx;
    s->maxX += dx;
    s->minY += dy;
    s->maxY += dy;
  }
}

void TranslateShapesYX(ShapeList* list, int32_t dy, int32_t dx) { TranslateShapes(list, dx, dy); }

ShapeBox ListBox(const ShapeList* list) {
  if (list->count == 0) return {0, 0, 0, 0};
  // Starts from the first shape, since a start at 0 would pull the origin into the box.
  ShapeBox box{list->items[0]->minX, list->items[0]->minY, list->items[0]->maxX, list->items[0]->maxY};
  for (int32_t i = 1; i < list->count; ++i) {
    const ShapeRecord* s = list->items[i];
    box.minX = std::min(box.minX, s->minX);
    box.minY = std::min(box.minY, s->minY);
    box.maxX = std::max(box.maxX, s->maxX);
    box.maxY = std::max(box.maxY, s->maxY);
  }
  return box;
}

const ImageRecord* GetListImage(ShapeList* list) {
  if (!list->image && list->count > 0) {
    const ShapeBox box = ListBox(list);
    list->image = BuildPointsImage(list->items, list->count, box.minX, box.minY, box.maxX, box.maxY);
  }
  return list->image;
}

int CompareByMinX(const void* a, const void* b) {
  const ShapeRecord* sa = *static_cast<ShapeRecord* const*>(a);
  const ShapeRecord* sb = *static_cast<ShapeRecord* const*>(b);
  // Subtracting the two values could overflow; comparing them cannot. Shapes with equal minX
  // compare as 0, and qsort leaves their order open.
  return (sa->minX > sb->minX) - (sa->minX < sb->minX);
}

}  // namespace ocr
