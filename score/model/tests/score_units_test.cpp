/*
 * Checks the length, paper and key signature arithmetic of a score and two helpers that resize
 * memory blocks, mostly from tables of input and expected result. Unknown units, paper sizes,
 * clefs and accidental counts give 0 and no error.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "score/model/score_units.h"

namespace {

TEST(ScoreUnits, ConvertLength) {
  // Unit 0 is pixels, 1 inches and 2 metres. The resolution is pixels per unit of the other side:
  // 300 x 1 inch = 300, and 0.5 m x 4000 = 2000. Equal units return the length unchanged even when
  // unknown, as 7 to 7 shows.
  const struct {
    double length;
    int from, to, resolution;
    double result;
  } cases[] = {{300, 0, 1, 300, 1.0},       {1, 1, 0, 300, 300.0}, {1, 1, 2, 0, 0.0254},
               {2, 2, 1, 0, 78.74015748031496}, {0.5, 2, 0, 4000, 2000.0}, {5, 7, 7, 0, 5.0},
               {5, 7, 1, 0, 0.0},           {5, 0, 5, 10, 0.0},    {600, 0, 2, 300, 2.0}};
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(ConvertLength(c.length, c.from, c.to, c.resolution), c.result)
        << c.length << " from " << c.from << " to " << c.to;
}

TEST(ScoreUnits, PaperSizes) {
  EXPECT_EQ(GetPaperHeightPixels(2, 300), 3514);
  EXPECT_EQ(GetPaperWidthPixels(1, 300), 2550);
  EXPECT_DOUBLE_EQ(GetPaperHeightInches(3), 14.0);
  EXPECT_DOUBLE_EQ(GetPaperWidthInches(0), 0.0);
  EXPECT_EQ(GetPaperWidthPixels(5, 300), 0);
}

TEST(ScoreUnits, KeySignatureSteps) {
  // Clefs 1 to 10 and counts from -7 to 7 have a step, except a count of 0.
  const struct {
    int clef, accidental, step;
  } cases[] = {{1, 1, 136}, {1, -1, 132}, {11, 1, 0}, {1, 8, 0}, {0, 1, 0}, {1, 0, 0},
               {8, 7, 130}, {3, -5, 134}, {4, 3, 136}, {5, -7, 130}, {10, 2, 133}};
  for (const auto& c : cases)
    EXPECT_EQ(GetKeySignatureStep(c.clef, c.accidental), c.step) << c.clef << ", " << c.accidental;
}

TEST(ScoreUnits, MoveBlockTailKeepsTheTailWhole) {
  const struct {
    size_t oldSize, newSize, tail;
    // With 16, 20 and 10 the tail moves from offset 6 to 10 and overlaps itself, so a plain
    // forward copy would spoil it. A size that does not grow moves nothing.
    int result;
  } cases[] = {{16, 24, 4, 1}, {16, 20, 10, 1}, {16, 16, 4, 0}, {16, 8, 4, 0}};
  for (const auto& c : cases) {
    const HMEM h = MemAlloc(MEM_MOVEABLE | MEM_ZEROINIT, c.oldSize);
    {
      MemLockGuard g(h);
      // Filling from 1 keeps zero out of the data, so a zero later proves that the gap was
      // cleared.
      for (size_t i = 0; i < c.oldSize; ++i) g.data()[i] = static_cast<uint8_t>(i + 1);
    }
    if (c.newSize > c.oldSize) MemReAlloc(h, c.newSize, MEM_ZEROINIT);
    EXPECT_EQ(MoveBlockTail(h, c.oldSize, c.newSize, c.tail), c.result);
    if (c.result) {
      MemLockGuard g(h);
      for (size_t i = 0; i < c.tail; ++i)
        EXPECT_EQ(g.data()[c.newSize - c.tail + i], c.oldSize - c.tail + i + 1) << "tail byte " << i;
      for (size_t i = c.oldSize - c.tail; i < c.newSize - c.tail; ++i) EXPECT_EQ(g.data()[i], 0) << i;
    }
    MemFree(h);
  }
}

TEST(ScoreUnits, ResizeGlobalCopy) {
  const HMEM h = MemAlloc(MEM_MOVEABLE | MEM_ZEROINIT, 8);
  // An equal size returns the same handle, another size a second block; both then need freeing.
  EXPECT_EQ(ResizeGlobalCopy(h, 8, MEM_MOVEABLE), h);
  const HMEM copy = ResizeGlobalCopy(h, 16, MEM_MOVEABLE);
  ASSERT_NE(copy, 0u);
  EXPECT_NE(copy, h);
  EXPECT_EQ(MemSize(copy), 16u);
  MemFailNextAllocations(1);
  EXPECT_EQ(ResizeGlobalCopy(h, 32, MEM_MOVEABLE), 0u);
  MemFailNextAllocations(0);
  // The failed call must not leave the source locked.
  EXPECT_EQ(MemLockCount(h), 0u);
  MemFree(copy);
  MemFree(h);
}

}  // namespace
