/*
 * Checks single shapes: how points are appended and the box follows, and how shapes are mixed,
 * copied, drawn, split, compared and merged. Most tests build a shape from a few points and
 * compare its point order and box with literals worked out by hand. Allocation failures are armed
 * just before the call under test, because any earlier allocation could use them up. A failed call
 * must leave nothing half done, and the same shape can then be used again.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "image_fixture.h"
#include "ocr/blobify.h"
#include "ocr/ocr_memory.h"
#include "ocr/shape.h"
#include "report_capture.h"

using namespace ocr;

namespace {

// The order is left, top, right, bottom, with both ends inclusive; the expected literals follow
// it.
std::vector<int32_t> Box(const ShapeRecord* s) { return {s->minX, s->minY, s->maxX, s->maxY}; }

std::vector<std::pair<int32_t, int32_t>> Points(const ShapeRecord* s) {
  std::vector<std::pair<int32_t, int32_t>> out;
  for (int32_t i = 0; i < s->count; ++i) out.push_back({s->points[i].x, s->points[i].y});
  return out;
}

ShapeRecord* ShapeOf(std::initializer_list<std::pair<int32_t, int32_t>> points) {
  ShapeRecord* s = NewShape();
  for (auto [x, y] : points) AddPoint(s, x, y);
  return s;
}

}  // namespace

TEST(Shape, AddPointSetsThenExtendsTheBox) {
  ShapeRecord* s = NewShape();
  ASSERT_EQ(AddPoint(s, 7, 9), 0);
  EXPECT_EQ(Box(s), (std::vector<int32_t>{7, 9, 7, 9})) << "the first point sets the whole box";
  EXPECT_EQ(s->capacity, 128);
  AddPoint(s, 3, 12);
  AddPoint(s, 10, 2);
  EXPECT_EQ(Box(s), (std::vector<int32_t>{3, 2, 10, 12}));
  // Three points are in already, so 126 more make 129, one past the first capacity of 128.
  for (int i = 3; i < 129; ++i) ASSERT_EQ(AddPoint(s, 5, 5), 0);
  EXPECT_EQ(s->capacity, 256) << "doubles when full";

  ReportCapture reports;
  ShapeRecord* full = NewShape();
  // Armed after NewShape, so the allocation that fails is the one AddPoint makes for its points.
  OcrFailNextAllocations(1);
  EXPECT_EQ(AddPoint(full, 1, 1), -1);
  EXPECT_EQ(full->count, 0);
  EXPECT_THAT(reports.messages(), ::testing::ElementsAre("AddPoint: Plus de memoire"));
  FreeShape(full);
  FreeShape(s);
}

TEST(Shape, RasterAppendNeverLowersTheTop) {
  // The new shape already holds the point (5, 4). BAddPoint takes x before the shape and y after
  // it.
  ShapeRecord* s = BAllocShapestruct(5, 4);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->capacity, 16);
  EXPECT_EQ(s->refCount, 0);
  BAddPoint(3, s, 4);
  BAddPoint(8, s, 6);
  BAddPoint(4, s, 2);  // never happens in raster order; the top stays
  EXPECT_EQ(Box(s), (std::vector<int32_t>{3, 4, 8, 6}));
  // Four points are in, and these 13 make 17, one more than the capacity of 16.
  for (int i = 4; i < 17; ++i) BAddPoint(5, s, 6);
  EXPECT_EQ(s->capacity, 16 + 100) << "grows by at least 100 points";
  FreeShape(s);
}

TEST(Shape, MixAddAndCopy) {
  ShapeRecord* a = ShapeOf({{1, 1}, {2, 1}});
  ShapeRecord* b = ShapeOf({{9, 0}, {8, 5}});
  ShapeRecord* sum = AddShapes(a, b);
  ASSERT_NE(sum, nullptr);
  EXPECT_EQ(Points(sum), (std::vector<std::pair<int32_t, int32_t>>{{1, 1}, {2, 1}, {9, 0}, {8, 5}}));
  EXPECT_EQ(Box(sum), (std::vector<int32_t>{1, 0, 9, 5}));
  // The sum is allocated for exactly the 2 + 2 points it receives.
  EXPECT_EQ(sum->capacity, 4);

  // The first argument is the source and the second receives its points, so a becomes equal to the
  // sum built above.
  ASSERT_EQ(MixShapes(b, a), 0);
  EXPECT_EQ(Points(a), Points(sum));
  EXPECT_EQ(Box(a), Box(sum));
  EXPECT_EQ(b->count, 2) << "the source is left as it was";

  ASSERT_EQ(SetAttachedSize(a, 3), 0);
  std::memcpy(a->attached, "abc", 3);
  // Creates the cached image, so that the copy has one to duplicate.
  ASSERT_NE(GetShapeImg(a), nullptr);
  // A count other than 0 shows that the copy starts its own count instead of taking over this one.
  a->refCount = 2;
  ShapeRecord* copy = CopyShape(a);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(Points(copy), Points(a));
  EXPECT_EQ(Box(copy), Box(a));
  EXPECT_EQ(copy->refCount, 0);
  ASSERT_EQ(copy->attachedSize, 3);
  EXPECT_NE(copy->attached, a->attached);
  EXPECT_EQ(std::memcmp(copy->attached, "abc", 3), 0);
  ASSERT_NE(copy->image, nullptr);
  EXPECT_NE(copy->image, a->image);
  EXPECT_EQ(std::memcmp(copy->image->bits, a->image->bits, a->image->stride * a->image->height), 0);

  // Every allocation of the copy failing in turn leaves no partial copy behind.
  for (unsigned after = 0; after < 5; ++after) {
    // The second argument is the number of allocations that succeed first, so 0 to 4 fail the
    // first to the fifth.
    OcrFailNextAllocations(1, after);
    EXPECT_EQ(CopyShape(a), nullptr) << after;
    // Disarms a failure that was not used, which would otherwise hit a later allocation.
    OcrFailNextAllocations(0);
  }
  for (ShapeRecord* s : {a, b, sum, copy}) FreeShape(s);
}

TEST(Shape, ImageHoldsThePointsAndIsCached) {
  ShapeRecord* s = ShapeOf({{10, 20}, {12, 21}, {19, 20}});
  ReportCapture reports;
  OcrFailNextAllocations(1);
  EXPECT_EQ(GetShapeImg(s), nullptr);
  EXPECT_THAT(reports.messages(), ::testing::ElementsAre("GetShapeImg: Erreur creation image"));
  const ImageRecord* image = GetShapeImg(s);
  ASSERT_NE(image, nullptr) << "a failure is not cached";
  EXPECT_EQ(GetShapeImg(s), image);
  // Both ends count: x 10 to 19 gives 10 columns, y 20 to 21 gives 2 rows.
  EXPECT_EQ(image->width, 10);
  EXPECT_EQ(image->height, 2);
  int32_t black = 0;
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 10; ++x) black += GetBilevelPixel(image, x, y);
  EXPECT_EQ(black, 3);
  EXPECT_TRUE(GetBilevelPixel(image, 0, 0));
  // The point (12, 21) less the box corner (10, 20).
  EXPECT_TRUE(GetBilevelPixel(image, 2, 1));
  EXPECT_TRUE(GetBilevelPixel(image, 9, 0));
  FreeShape(s);
}

TEST(Shape, SplitsAtColumnAndRow) {
  ShapeRecord* s = ShapeOf({{0, 0}, {3, 1}, {4, 2}, {1, 3}});
  ShapeRecord *left, *right, *upper, *lower;
  // The split column itself goes to the left part, so x 3 stays left and x 4 goes right. Points
  // keep their order, and the source is left intact for the row split below.
  ASSERT_EQ(SplitShapeAtColumn(s, 3, &left, &right), 0);
  EXPECT_EQ(Points(left), (std::vector<std::pair<int32_t, int32_t>>{{0, 0}, {3, 1}, {1, 3}}));
  EXPECT_EQ(Box(left), (std::vector<int32_t>{0, 0, 3, 3}));
  EXPECT_EQ(Points(right), (std::vector<std::pair<int32_t, int32_t>>{{4, 2}}));
  ASSERT_EQ(SplitShapeAtRow(s, 1, &upper, &lower), 0);
  EXPECT_EQ(Box(upper), (std::vector<int32_t>{0, 0, 3, 1}));
  EXPECT_EQ(Box(lower), (std::vector<int32_t>{1, 2, 4, 3}));
  for (ShapeRecord* p : {s, left, right, upper, lower}) FreeShape(p);
}

TEST(Shape, Overlaps) {
  const struct {
    const char* name;
    int32_t a0, a1, b0, b1;
    // Shared columns divided by the width of the narrower shape. For 0..9 and 9..12 that is 1 of
    // 4; for 0..5 and 3..8 it is 3 of 6.
    double overlap;
  } cases[] = {
      {"touching in one column", 0, 9, 9, 12, 1.0 / 4},
      {"one column apart", 0, 9, 10, 12, 0},
      {"far apart", 0, 3, 20, 30, 0},
      {"contained", 0, 20, 5, 8, 1},
      {"half of the narrower", 0, 5, 3, 8, 3.0 / 6},
  };
  for (const auto& c : cases) {
    // Points on the diagonal give the same range in x and y, so one table serves both directions.
    ShapeRecord* a = ShapeOf({{c.a0, c.a0}, {c.a1, c.a1}});
    ShapeRecord* b = ShapeOf({{c.b0, c.b0}, {c.b1, c.b1}});
    EXPECT_DOUBLE_EQ(HorizontalOverlap(a, b), c.overlap) << c.name;
    EXPECT_DOUBLE_EQ(HorizontalOverlap(b, a), c.overlap) << c.name;
    EXPECT_DOUBLE_EQ(VerticalOverlap(a, b), c.overlap) << c.name;
    FreeShape(a);
    FreeShape(b);
  }
}

TEST(Shape, MergeRelabelsTheAbsorbedPoints) {
  const int32_t width = 4;
  uint16_t* labels = AllocTab(width * 2);
  ASSERT_NE(labels, nullptr);
  ShapeRecord* shapes[2] = {BAllocShapestruct(0, 0), BAllocShapestruct(3, 0)};
  BAddPoint(3, shapes[1], 1);
  labels[0] = 0;
  // The table is indexed by y * width + x, so entry 7 is column 3 of row 1.
  labels[3] = labels[7] = 1;
  ASSERT_EQ(MergeShapeLabels(shapes, 0, 1, labels, width), 0);
  // The absorbed shape's slot is cleared, so only the surviving shape is left to free.
  EXPECT_EQ(shapes[1], nullptr);
  EXPECT_EQ(labels[3], 0);
  EXPECT_EQ(labels[7], 0);
  EXPECT_EQ(labels[1], kNoLabel);
  EXPECT_EQ(shapes[0]->count, 3);
  EXPECT_EQ(Box(shapes[0]), (std::vector<int32_t>{0, 0, 3, 1}));
  FreeShape(shapes[0]);
  OcrFree(labels);
}
