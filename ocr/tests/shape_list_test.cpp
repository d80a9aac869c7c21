/*
 * Checks how shape lists keep their order, share shapes by reference count, grow, and compute a
 * common box and image. The tests build their lists from one-point shapes, so the smallest x of a
 * shape identifies it and a single comparison of x values shows the whole order. A new shape has a
 * count of 0, and each list that takes it adds one. The tests therefore free lists rather than
 * shapes, and a shape goes when the last list holding it lets go.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "ocr/ocr_memory.h"
#include "ocr/shape_list.h"
#include "report_capture.h"

using namespace ocr;

namespace {

// The result belongs to no list yet, so its count is 0 until one takes it. With a single point,
// minX equals x, which Xs relies on.
ShapeRecord* Dot(int32_t x, int32_t y) {
  ShapeRecord* s = NewShape();
  AddPoint(s, x, y);
  return s;
}

std::vector<int32_t> Xs(const ShapeList* list) {
  std::vector<int32_t> xs;
  for (int32_t i = 0; i < list->count; ++i) xs.push_back(list->items[i]->minX);
  return xs;
}

// A list of dots at the given x positions (y 0), each held by the list alone.
ShapeList* Dots(std::initializer_list<int32_t> xs) {
  ShapeList* list = NewShapeList();
  for (int32_t x : xs) AddShape(list, Dot(x, 0));
  return list;
}

}  // namespace

TEST(ShapeList, InsertRemoveReplaceKeepOrderAndCounts) {
  ShapeList* list = Dots({1, 2, 3});
  ShapeRecord* extra = Dot(9, 0);
  ASSERT_EQ(InsertShape(list, 1, extra), 0);
  EXPECT_EQ(Xs(list), (std::vector<int32_t>{1, 9, 2, 3}));
  EXPECT_EQ(extra->refCount, 1);
  RemoveShapeAt(list, 0);
  EXPECT_EQ(Xs(list), (std::vector<int32_t>{9, 2, 3}));
  RemoveShapeAt(list, 2);
  EXPECT_EQ(Xs(list), (std::vector<int32_t>{9, 2}));
  ReplaceShapeAt(list, 1, list->items[1]);  // replacing a shape by itself keeps it alive
  EXPECT_EQ(list->items[1]->refCount, 1);
  ReplaceShapeAt(list, 0, Dot(4, 0));
  EXPECT_EQ(Xs(list), (std::vector<int32_t>{4, 2}));
  RemoveShapeAt(list, 0);
  // The first removal moved the remaining shape down to index 0, so the same index empties the
  // list.
  RemoveShapeAt(list, 0);
  EXPECT_EQ(list->count, 0);
  FreeShapeList(list);
}

TEST(ShapeList, SharedShapesLiveUntilTheLastListDropsThem) {
  ShapeList* word = Dots({5, 6});
  ShapeRecord* shared = word->items[0];
  ShapeList* hypothesis = ShareShapeList(word);
  ASSERT_NE(hypothesis, nullptr);
  EXPECT_EQ(hypothesis->capacity, 4);
  EXPECT_EQ(shared->refCount, 2);
  // Both lists held the shape at x 6. Replacing it in one drops its count from 2 to 1 and leaves
  // the other list's entry alone.
  ReplaceShapeAt(hypothesis, 1, Dot(7, 0));
  EXPECT_EQ(word->items[1]->refCount, 1);
  FreeShapeList(word);
  EXPECT_EQ(shared->refCount, 1) << "still held by the hypothesis";
  EXPECT_EQ(Xs(hypothesis), (std::vector<int32_t>{5, 7}));

  ShapeList* other = NewShapeList();
  ASSERT_EQ(MoveShapeTo(other, hypothesis, 0), 0);
  EXPECT_EQ(shared->refCount, 1) << "a move keeps the count";
  EXPECT_EQ(Xs(hypothesis), (std::vector<int32_t>{7}));
  EXPECT_EQ(Xs(other), (std::vector<int32_t>{5}));

  ShapeList* clone = CloneShapeList(other);
  ASSERT_NE(clone, nullptr);
  // Unlike sharing, cloning copies the shapes themselves, so the original's count does not rise.
  EXPECT_NE(clone->items[0], shared);
  EXPECT_EQ(clone->items[0]->refCount, 1);
  EXPECT_EQ(shared->refCount, 1);
  for (ShapeList* l : {hypothesis, other, clone}) FreeShapeList(l);
}

TEST(ShapeList, GrowsBy128AndFailsCleanly) {
  ShapeList* list = NewShapeList();
  // Fills the first block of 128 exactly, so that the next add has to allocate.
  for (int32_t i = 0; i < 128; ++i) AddShape(list, Dot(i, 0));
  EXPECT_EQ(list->capacity, 128);
  ReportCapture reports;
  // Made before the failure is armed; otherwise an allocation for this shape could use it up
  // instead of the list's growth.
  ShapeRecord* spare = Dot(500, 0);
  OcrFailNextAllocations(1);
  EXPECT_EQ(AddShape(list, spare), -1);
  EXPECT_EQ(list->count, 128);
  EXPECT_EQ(spare->refCount, 0);
  EXPECT_THAT(reports.messages(), ::testing::ElementsAre("AddShape: Plus de memoire"));
  ASSERT_EQ(AddShape(list, spare), 0);
  EXPECT_EQ(list->capacity, 256);
  EXPECT_EQ(list->items[128], spare);
  FreeShapeList(list);
}

TEST(ShapeList, BoxImageTranslateAndSort) {
  ShapeList* empty = NewShapeList();
  const ShapeBox none = ListBox(empty);
  // Parentheses make four zeros here, where braces would make the two values 4 and 0.
  EXPECT_EQ(std::vector<int32_t>({none.minX, none.minY, none.maxX, none.maxY}), std::vector<int32_t>(4, 0));
  EXPECT_EQ(GetListImage(empty), nullptr);
  FreeShapeList(empty);

  ShapeList* list = NewShapeList();
  AddShape(list, Dot(100, 50));
  AddShape(list, Dot(10, 8));
  AddShape(list, Dot(40, 60));
  const ShapeBox box = ListBox(list);
  EXPECT_EQ(std::vector<int32_t>({box.minX, box.minY, box.maxX, box.maxY}), (std::vector<int32_t>{10, 8, 100, 60}));
  const ImageRecord* image = GetListImage(list);
  ASSERT_NE(image, nullptr);
  // Box edges are inclusive: 100 - 10 + 1 = 91 columns and 60 - 8 + 1 = 53 rows.
  EXPECT_EQ(image->width, 91);
  EXPECT_EQ(image->height, 53);
  int32_t black = 0;
  for (int32_t y = 0; y < image->height; ++y)
    for (int32_t x = 0; x < image->width; ++x) black += GetBilevelPixel(image, x, y);
  EXPECT_EQ(black, 3) << "blank between the shapes";
  // Image pixels count from the box's corner, so the dot at (100, 50) lands at (100 - 10, 50 - 8).
  EXPECT_TRUE(GetBilevelPixel(image, 90, 42));

  TranslateShapes(list, 5, -8);
  EXPECT_EQ(list->items[1]->points[0].x, 15);
  EXPECT_EQ(list->items[1]->minY, 0);
  // This variant takes the y offset first, so 8 and -5 undo the move by (5, -8) above.
  TranslateShapesYX(list, 8, -5);
  EXPECT_EQ(list->items[1]->points[0].y, 8);
  EXPECT_EQ(list->items[1]->maxX, 10);

  std::qsort(list->items, list->count, sizeof(ShapeRecord*), CompareByMinX);
  EXPECT_EQ(Xs(list), (std::vector<int32_t>{10, 40, 100}));
  FreeShapeList(list);
}
