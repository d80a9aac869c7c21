#include <gtest/gtest.h>

#include "score/engine/cross_staff_lines.h"

TEST(CrossStaffLines, LinesLeadToTheNeighbouringStems) {
  const RECT note{100, 200, 110, 208};
  const RECT before{60, 120, 62, 160};  // stems on the staff above
  const RECT after{150, 130, 152, 170};
  // Shown on the staff below: lines rise from above the note to the stems' bottoms.
  auto lines = CrossStaffLines(note, &before, &after, -1, 3, 2);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], (LineSegment{{97, 197}, {65, 163}}));
  EXPECT_EQ(lines[1], (LineSegment{{97, 196}, {65, 162}})) << "second copy shifted by the direction";
  EXPECT_EQ(lines[2], (LineSegment{{113, 197}, {147, 173}}));

  // A neighbour that lies on the wrong side gets no line.
  const RECT below{150, 260, 152, 300};
  lines = CrossStaffLines(note, nullptr, &below, -1, 3, 1);
  EXPECT_TRUE(lines.empty());
  lines = CrossStaffLines(note, nullptr, &below, 1, 3, 1);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], (LineSegment{{113, 211}, {147, 257}}));
}
