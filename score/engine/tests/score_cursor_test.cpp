/*
 * Two systems each get one barline carrying its own measure number, and rows 0 and 2 are parked on
 * different systems. A cursor built on a row must then find that row's barline and take the
 * measure from it.
 */
#include <gtest/gtest.h>

#include "score/engine/staff_scanner.h"
#include "score/engine/tests/engine_fixture.h"

namespace {

using ScoreCursor = EngineFixture;

// The Go To command's scan: built on a score and a row, it scans that row's staff.
TEST_F(ScoreCursor, ConstructedOnAScoreAndARowScansThatRowsStaff) {
  ASSERT_NO_FATAL_FAILURE(BuildPage(2, 1));
  const int first = Append(kKindBarl, 26);
  Put16(Rec(first), 20, 7);
  ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 1, 0, 0, false));
  const int second = Append(kKindBarl, 26);
  Put16(Rec(second), 20, 9);
  ASSERT_TRUE(CursorSeekStaff(header, 2, 0, 0, 0, 0, 0, false));

  CScoreEngine engine(store, header);
  CScoreCursor onRow2(&engine, 2);
  // Before a search, measure and chordOffset both hold -1.
  EXPECT_EQ(onRow2.measure, -1);
  EXPECT_EQ(onRow2.chordOffset, -1);
  EXPECT_EQ(onRow2.FindNextTag(0, "barl"), first);
  EXPECT_EQ(onRow2.measure, 7) << "row 2 stands on the first system";
  CScoreCursor onRow0(&engine, 0);
  EXPECT_EQ(onRow0.FindNextTag(0, "barl"), second);
  EXPECT_EQ(onRow0.measure, 9);
}

}  // namespace
