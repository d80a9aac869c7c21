/*
 * Checks a graph of points kept sorted by x: value lookup, adding and replacing points, removing
 * or filling a range, and copying between graphs with different x ranges. Each test builds on the
 * same three points. Their modified mark is cleared at the start, so what it shows afterwards is
 * the work of the call under test.
 */
#include <gtest/gtest.h>

#include "playback/graph_data.h"

namespace {

// The points go in as 10, 30, 20 but are kept in x order, so index 1 is x 20 with flags 2.
CGrCtGraphData GraphThreePoints() {
  CGrCtGraphData g;
  g.SetPoint(10, 100, 0);
  g.SetPoint(30, 140, 0);
  g.SetPoint(20, 120, 2);
  g.modified = 0;
  return g;
}

TEST(GraphDataTest, ValueAtPointsAndDefault) {
  const CGrCtGraphData g = GraphThreePoints();
  struct Case {
    double x;
    int hint, expected;
  } cases[] = {{5, -1, 77}, {10, -1, 100}, {19.9, -1, 100}, {20, -1, 120}, {1000, -1, 140}, {5, 2, 140}, {5, 7, 77}};
  // A value holds until the next point, so 19.9 still gives 100. Before the first point, hint 2
  // picks the value at that index, 140, while -1 and 7 name no point and leave the default 77.
  for (const Case& c : cases) EXPECT_EQ(g.ValueAt(c.x, 77, c.hint), c.expected) << c.x << " hint " << c.hint;
  EXPECT_EQ(CGrCtGraphData().ValueAt(3, 55), 55);
  EXPECT_TRUE(g.IsDerived(1));
  EXPECT_FALSE(g.IsDerived(0));
  EXPECT_FALSE(g.IsDerived(3));
  EXPECT_EQ(g.GetPoint(9).value, 0);
}

TEST(GraphDataTest, SetPointReplacesWithinToleranceWithoutMarking) {
  CGrCtGraphData g = GraphThreePoints();
  EXPECT_EQ(g.SetPoint(20 + 1.0 / 512, 90, 1), 1);
  EXPECT_EQ(g.GetCount(), 3);
  EXPECT_EQ(g.GetPoint(1).value, 90);
  EXPECT_EQ(g.GetPoint(1).flags, 1);
  EXPECT_EQ(g.modified, 0);
  EXPECT_EQ(g.SetPoint(20 + 1.0 / 128, 95, 0), 2);  // outside the tolerance: a new point after it
  EXPECT_EQ(g.GetCount(), 4);
  EXPECT_EQ(g.modified, 1);
  EXPECT_EQ(g.SetPoint(0, 1, 0), 0);
}

TEST(GraphDataTest, RemoveRangeAndLinearRange) {
  CGrCtGraphData empty;
  EXPECT_EQ(empty.RemoveRange(0, 100), 0);
  EXPECT_EQ(empty.modified, 0);
  CGrCtGraphData g = GraphThreePoints();
  EXPECT_EQ(g.RemoveRange(15, 30), 2);
  EXPECT_EQ(g.GetCount(), 1);
  EXPECT_EQ(g.modified, 1);

  CGrCtGraphData r = GraphThreePoints();
  r.SetRangeLinear(10, 30, 100, 200);
  EXPECT_EQ(r.GetPoint(0).value, 100);
  EXPECT_EQ(r.GetPoint(1).value, 150);
  EXPECT_EQ(r.GetPoint(2).value, 200);
  // A single x stands for the interval of one tolerance around it.
  CGrCtGraphData s = GraphThreePoints();
  s.SetRangeLinear(20, 20, 60, 60);
  EXPECT_EQ(s.GetPoint(1).value, 60);
  EXPECT_EQ(s.GetPoint(0).value, 100);
  EXPECT_EQ(s.modified, 1);
}

TEST(GraphDataTest, CopyRescaledMapsOntoOwnRange) {
  CGrCtGraphData source = GraphThreePoints();
  source.SetRanges(10, 30, 30, 200);
  source.modified = 1;
  CGrCtGraphData target;
  target.SetRanges(0, 200, 0, 0);
  // Each x keeps its relative place: 20 is halfway through 10..30 and lands on 100 in 0..200.
  target.CopyRescaled(source);
  ASSERT_EQ(target.GetCount(), 3);
  EXPECT_EQ(target.XAt(0), 0);
  EXPECT_EQ(target.XAt(1), 100);
  EXPECT_EQ(target.XAt(2), 200);
  EXPECT_EQ(target.xMax, 200);
  EXPECT_EQ(target.valueMax, 200);
  EXPECT_EQ(target.modified, 1);
  CGrCtGraphData same;
  same.Assign(source);
  EXPECT_EQ(same.XAt(1), 20);
  EXPECT_EQ(same.xMin, 10);
}

}  // namespace
