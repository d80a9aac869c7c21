// Shapes: connected sets of black pixels with their bounding box, point list, cached image and the
// classification result attached to them. A shape is shared by the shape lists that hold it and is
// freed when the last one drops it (reference count). Native record; sizes differ from the 32-bit
// figures.
#pragma once

#include <cstdint>

#include "ocr/image_record.h"

namespace ocr {

struct ShapePoint {
  int32_t x;
  int32_t y;
};

struct ShapeRecord {
  int32_t minX = 0;  // box, inclusive
  int32_t minY = 0;
  int32_t maxX = 0;
  int32_t maxY = 0;
  int32_t count = 0;     // points in use
  int32_t capacity = 0;  // points allocated
  ShapePoint* points = nullptr;
  ImageRecord* image = nullptr;  // built by GetShapeImg, cached
  int32_t refCount = 0;          // shape lists holding the shape
  uint8_t* attached = nullptr;   // classification result
  int32_t attachedSize = 0;
};

inline int32_t ShapeWidth(const ShapeRecord* s) { return s->maxX - s->minX + 1; }
inline int32_t ShapeHeight(const ShapeRecord* s) { return s->maxY - s->minY + 1; }

// A shape of the single point (x, y) with room for 16 points; nullptr when the record cannot be made.
ShapeRecord* BAllocShapestruct(int32_t x, int32_t y);
// A shape with no points; nullptr when memory is short.
ShapeRecord* NewShape();
// Raster-order append of the labelling pass (points arrive top to bottom). 0, or -1.
int BAddPoint(int32_t x, ShapeRecord* shape, int32_t y);
// General append: the first point sets the box, later ones extend it. 0, or -1.
int AddPoint(ShapeRecord* shape, int32_t x, int32_t y);
// Reallocates the point array to n points. 0, or -1.
int GrowShapePoints(ShapeRecord* shape, int32_t n);
// Appends the points of `from` to `into` and takes the union box; `from` stays. 0, or -1.
int MixShapes(const ShapeRecord* from, ShapeRecord* into);
// A new shape of a's points followed by b's; nullptr on failure.
ShapeRecord* AddShapes(const ShapeRecord* a, const ShapeRecord* b);
// A deep copy (points, box, attached data, shape image) with reference count 0; nullptr on failure.
ShapeRecord* CopyShape(const ShapeRecord* shape);
void FreeShape(ShapeRecord* shape);
// Reallocates the attached block to n bytes. 0, or -1.
int SetAttachedSize(ShapeRecord* shape, int32_t n);
// The cached bilevel image of the shape's box; nullptr on failure (nothing cached then).
const ImageRecord* GetShapeImg(ShapeRecord* shape);
// Points with x <= column go left, the others right. 0, or -1.
int SplitShapeAtColumn(const ShapeRecord* shape, int32_t column, ShapeRecord** left, ShapeRecord** right);
// Points with y <= row go up, the others down. 0, or -1.
int SplitShapeAtRow(const ShapeRecord* shape, int32_t row, ShapeRecord** upper, ShapeRecord** lower);
// Overlap of the x (y) ranges as a share of the narrower (lower) shape; 0 without overlap.
double HorizontalOverlap(const ShapeRecord* a, const ShapeRecord* b);
double VerticalOverlap(const ShapeRecord* a, const ShapeRecord* b);

// A bilevel image of the box (minX, minY, maxX, maxY) with the points of every shape set; nullptr
// when memory is short. Used for shape and shape-list images.
ImageRecord* BuildPointsImage(const ShapeRecord* const* shapes, int32_t count, int32_t minX, int32_t minY,
                              int32_t maxX, int32_t maxY);

}  // namespace ocr
