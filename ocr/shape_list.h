// Ordered lists of shared shapes: the characters of a zone, a line, a word or one hypothesis.
// A list holds one reference on each of its shapes; dropping the last reference frees the shape.
// Native record; sizes differ from the 32-bit figures.
#pragma once

#include <cstdint>

#include "ocr/image_record.h"
#include "ocr/shape.h"

namespace ocr {

struct ShapeList {
  int32_t count = 0;
  int32_t capacity = 0;
  ShapeRecord** items = nullptr;
  ImageRecord* image = nullptr;  // union image, built on demand and cached
};

struct ShapeBox {
  int32_t minX, minY, maxX, maxY;
};

ShapeList* NewShapeList();
inline ShapeRecord* GetListItem(const ShapeList* list, int32_t n) { return list->items[n]; }
inline int32_t GetListCount(const ShapeList* list) { return list->count; }
// Appends (growing by 128 slots when full) and adds a reference. 0, or -1 with the list unchanged.
int AddShape(ShapeList* list, ShapeRecord* shape);
// Inserts before position n.
int InsertShape(ShapeList* list, int32_t n, ShapeRecord* shape);
void RemoveShapeAt(ShapeList* list, int32_t n);
void ReplaceShapeAt(ShapeList* list, int32_t n, ShapeRecord* shape);
// Appends item n of `from` to `to` and removes it from `from`. 0, or -1 when `to` cannot grow.
int MoveShapeTo(ShapeList* to, ShapeList* from, int32_t n);
// A new list holding the same shapes (one more reference each); nullptr when memory is short.
ShapeList* ShareShapeList(const ShapeList* list);
// A new list of deep copies; nullptr when memory is short.
ShapeList* CloneShapeList(const ShapeList* list);
void FreeShapeList(ShapeList* list);
void TranslateShapes(ShapeList* list, int32_t dx, int32_t dy);
void TranslateShapesYX(ShapeList* list, int32_t dy, int32_t dx);
// Union of the shapes' boxes; all 0 for an empty list.
ShapeBox ListBox(const ShapeList* list);
// The cached union image; nullptr for an empty list or on failure.
const ImageRecord* GetListImage(ShapeList* list);
// qsort order of two shape pointers by min x.
int CompareByMinX(const void* a, const void* b);

}  // namespace ocr
