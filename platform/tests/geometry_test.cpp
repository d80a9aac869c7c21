/*
 * Checks the 32-bit RECT helpers and their 16-bit ShortRect counterparts on small literal
 * rectangles. Right and bottom edges lie outside a rectangle when points are tested, but count as
 * inside when one rectangle contains another. The ShortRect functions return 0 or 1 and write
 * their result through the first pointer, so several tests reuse one output and depend on what the
 * call before left in it.
 */
#include <gtest/gtest.h>

#include "platform/geometry.h"

namespace {

ShortRect R(int l, int t, int r, int b) {
  ShortRect x;
  x.Assign(l, t, r, b);
  return x;
}

TEST(Geometry, RectangleOperations) {
  RECT out;
  EXPECT_TRUE(IntersectRect(&out, {0, 0, 10, 10}, {5, 5, 20, 20}));
  EXPECT_EQ(out, (RECT{5, 5, 10, 10}));
  // The two share only the line x = 10, which has no area, so the result is empty.
  EXPECT_FALSE(IntersectRect(&out, {0, 0, 10, 10}, {10, 0, 20, 10}));
  EXPECT_TRUE(IsRectEmpty(out));
  EXPECT_TRUE(UnionRect(&out, {}, {1, 2, 3, 4}));
  EXPECT_EQ(out, (RECT{1, 2, 3, 4}));
  EXPECT_TRUE(UnionRect(&out, {0, 0, 1, 1}, {5, 5, 6, 6}));
  EXPECT_EQ(out, (RECT{0, 0, 6, 6}));
  EXPECT_TRUE(PtInRect({0, 0, 2, 2}, {1, 1}));
  EXPECT_FALSE(PtInRect({0, 0, 2, 2}, {2, 1}));
  RECT r{0, 0, 4, 4};
  // The move gives {1, -1, 5, 3}; growing by 1 sideways and 2 up and down then gives {0, -3, 6,
  // 5}.
  OffsetRect(&r, 1, -1);
  InflateRect(&r, 1, 2);
  EXPECT_EQ(r, (RECT{0, -3, 6, 5}));
  EXPECT_EQ(FromQRect(ToQRect(r)), r);
}

TEST(ShortRect, PointAndPairTests) {
  const ShortRect box = R(0, 0, 10, 10);
  EXPECT_EQ(ShortRectContainsPoint(&box, {0, 0}), 1);
  EXPECT_EQ(ShortRectContainsPoint(&box, {10, 5}), 0);
  EXPECT_EQ(ShortRectContainsPoint(&box, {5, 10}), 0);
  const struct {
    ShortRect b;
    int overlap, touch;
  } cases[] = {{R(5, 100, 20, 120), 1, 0}, {R(10, 0, 20, 10), 0, 1}, {R(11, 0, 20, 10), 0, 0}, {R(-5, -5, 0, 0), 0, 1},
               {R(3, 3, 3, 3), 0, 1}};
  // The first case shares just the horizontal span 5 to 10 with the box, its top being 100, and
  // still expects an overlap of 1. The empty rectangle at 3,3 touches without overlapping.
  for (const auto& c : cases) {
    EXPECT_EQ(ShortRectsOverlap(&box, &c.b), c.overlap) << c.b.left << "," << c.b.top;
    EXPECT_EQ(ShortRectsTouch(&box, &c.b), c.touch) << c.b.left << "," << c.b.top;
  }
  // 0x18000 keeps its low 16 bits, 0x8000, which is -32768 as signed and so below 0.
  EXPECT_EQ(InRange16(0x18000, 0, 10), 0) << "compared as signed 16-bit";
  EXPECT_EQ(RangesOverlap16(0, 10, 9, 20), 1);
  EXPECT_EQ(RangesOverlap16(0, 10, 10, 20), 0);
}

TEST(ShortRect, UnionIntersectAndInclude) {
  ShortRect u;
  // Has to come before the first Include, so that the first rectangle is taken as it is and not
  // joined with old contents.
  u.ResetForUnion();
  u.Include(R(3, 4, 5, 6));
  EXPECT_EQ(u, R(3, 4, 5, 6));
  u.IncludeRect(RECT{-1, 2, 70000, 3});
  EXPECT_EQ(u.left, -1);
  // 70000 - 65536 = 4464 is what remains in 16 bits.
  EXPECT_EQ(u.right, static_cast<int16_t>(70000)) << "stored truncated";

  const ShortRect a = R(0, 0, 10, 10), b = R(20, 20, 30, 30), c = R(5, 5, 15, 15), empty = R(5, 5, 5, 9);
  ShortRect out = R(1, 1, 1, 1);
  EXPECT_EQ(ShortRectIntersect(&out, &a, &b), 0);
  EXPECT_EQ(ShortRectIntersect(&out, &a, &c), 1);
  EXPECT_EQ(out, R(5, 5, 10, 10));
  // An empty operand makes this union fail and leaves the output alone, whereas UnionRect returns
  // the other rectangle.
  EXPECT_EQ(ShortRectUnion(&out, &a, &empty), 0);
  EXPECT_EQ(out, R(5, 5, 10, 10)) << "unchanged";
  EXPECT_EQ(ShortRectUnion(&out, &a, &b), 1);
  EXPECT_EQ(out, R(0, 0, 30, 30));

  ShortRect n = R(10, 8, 2, 1);
  n.Normalize();
  EXPECT_EQ(n, R(2, 1, 10, 8));
  ShortRect inner = R(0, 0, 4, 2);
  // Moves the inner rectangle without resizing it: left is (10 - 4) / 2 = 3 and top is (10 - 2) /
  // 2 = 4. One wider than the outer is refused.
  EXPECT_EQ(ShortRectCenterIn(&a, &inner), 1);
  EXPECT_EQ(inner, R(3, 4, 7, 6));
  ShortRect wide = R(0, 0, 40, 2);
  EXPECT_EQ(ShortRectCenterIn(&a, &wide), 0);
}

TEST(Geometry, ContainmentIncludesTheEdges) {
  const struct {
    RECT inner;
    bool inside;
  } cases[] = {{{2, 2, 8, 8}, true}, {{0, 0, 10, 10}, true}, {{-1, 2, 8, 8}, false}, {{2, 2, 11, 8}, false},
               {{2, 9, 8, 12}, false}};
  const RECT outer{0, 0, 10, 10};
  ShortRect shortOuter;
  shortOuter.FromRect(outer);
  for (const auto& c : cases) {
    ShortRect inner;
    inner.FromRect(c.inner);
    EXPECT_EQ(RectContains(outer, c.inner), c.inside) << c.inner.left << "," << c.inner.top;
    EXPECT_EQ(ShortRectContains(&shortOuter, &inner) != 0, c.inside) << c.inner.left << "," << c.inner.top;
    EXPECT_EQ(ToRect(inner), c.inner);
  }
}

}  // namespace
