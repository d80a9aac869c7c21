/*
 * Checks how measures, systems, notes and rests are found on a small page of two systems. The
 * fixture appends records to the staff that row 0 stands on, moves to the second system for the
 * remaining ones, and returns to the first staff. The tests run locators from chosen starts and
 * compare numbers and offsets; the system and measure searches must leave the row where it was,
 * which ExpectRowOn verifies.
 */
#include <gtest/gtest.h>

#include "score/engine/glyph_metrics.h"
#include "score/engine/measure_locator.h"
#include "score/engine/note_address.h"
#include "score/engine/staff_context.h"
#include "score/engine/staff_scanner.h"
#include "score/engine/system_locator.h"
#include "score/engine/tests/engine_fixture.h"

// Two systems of two staves (identifiers 1 and 2). Staff 1 of system 0: barline 1, a chord with
// one note, barline 2, a quarter rest, barline 3. System 1 opens without a barline: a rest of four
// measures, barline 7, a chord, barline 8.
class StaffLocators : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(BuildPage(2, 2));
    Barline(1, 10);
    Rec(column = Append(kKindVrte, 24))[16] = 1;
    noteStem = Stem(100, -10, 140, 50, 0x18);
    note = Note(132);
    Barline(2, 200);
    Rec(Append(kKindVrte, 24))[16] = 1;
    rest = Stem(300, 10, 320, 20, 0);
    Rec(rest)[16] = 4;
    Barline(3, 1590);
    // Append adds to the staff the row is on, so this move has to come between the records of the
    // two systems.
    ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 1, 0, 0, false));
    Rec(Append(kKindVrte, 24))[16] = 1;
    // 0x84, where the quarter rest has 4, makes this a four-measure rest: it covers measures 3 to
    // 6, so the next barline is 7.
    Rec(Stem(300, 10, 340, 20, 0))[16] = 0x84;
    Barline(7, 800);
    Rec(Append(kKindVrte, 24))[16] = 1;
    Stem(900, -10, 940, 50, 0x18);
    Note(130);
    Barline(8, 1590);
    ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 0, 0, false));
  }

  int Barline(int measure, int x) {
    const int at = Append(kKindBarl, 26, {x, 0, x, 40});
    Put16(Rec(at), 18, x);
    Put16(Rec(at), 20, measure);
    return at;
  }
  // A stem with its extent and byte 18 (note count in the high nibble, direction bits).
  int Stem(int left, int top, int right, int bottom, int flags) {
    const int at = Append(kKindStem, 36, {left, top, right, bottom});
    Rec(at)[16] = 4;
    Rec(at)[18] = static_cast<uint8_t>(flags);
    return at;
  }
  int Note(int step) {
    const int at = Append(kKindNote, 18);
    Rec(at)[9] = static_cast<uint8_t>(step);
    Rec(at)[10] = 0x40;  // head left of an up stem
    return at;
  }
  void ExpectRowOn(int system, int staff) {
    EXPECT_EQ(CursorGetSystemIndex(header, 0), system);
    EXPECT_EQ(CursorGetStaffIndex(header, 0), staff);
  }

  int column = -1, noteStem = -1, note = -1, rest = -1;
};

TEST_F(StaffLocators, SystemLocatorReadsBarlinesAndFindsMeasures) {
  CScoreEngine engine(store, header);
  // Staff 1 is given no barlines, yet the locator answers with those of the system's first staff,
  // and the row still stands here after the searches.
  ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 1, 0, false));
  CSystemLocator at(&engine, 0);
  EXPECT_EQ(at.measure, 1);
  EXPECT_EQ(at.RefreshLast(-1, -1, -1), 3);
  EXPECT_EQ(at.Refresh(-1, -1, 1), 7) << "first barline of the second system";
  EXPECT_EQ(at.GoToPart(0), 8);
  EXPECT_EQ(at.system, 1);
  EXPECT_EQ(at.GoToPage(0, 0), 8) << "a one-page part: its last system";

  // The search takes the first barline numbered at least the wanted measure, from the given system
  // on: 4 has no barline of its own and lands on 7, and 9 lies past the last one, giving -1.
  const struct {
    int measure, fromSystem, found, system;
  } cases[] = {{0, 0, 1, 0}, {2, 0, 2, 0}, {3, 0, 3, 0}, {4, 0, 7, 1}, {2, 1, 7, 1}, {8, 0, 8, 1}, {9, 0, -1, -1}};
  for (const auto& c : cases) {
    CSystemLocator find(&engine, 0);
    EXPECT_EQ(find.FindMeasure(c.measure, 0, 0, c.fromSystem), c.found) << "measure " << c.measure;
    if (c.found >= 0) {
      EXPECT_EQ(find.system, c.system) << "measure " << c.measure;
    }
  }
  ExpectRowOn(0, 1);

  EXPECT_EQ(at.FindLastSystemWithStaff(2, 0), 8);
  EXPECT_EQ(at.system, 1);
  EXPECT_EQ(at.FindLastSystemWithStaff(9, 0), 0) << "no staff with that identifier";
}

TEST_F(StaffLocators, MeasureLocatorSpansMultiMeasureRests) {
  CScoreEngine engine(store, header);
  // Measures left are first + count - measure: for 4 in the span of 3 to 6 that is 3 + 4 - 4 = 3.
  const struct {
    int measure, fromSystem, found, first, count, left;
  } cases[] = {
      {1, 0, 1, 1, 1, 1},  {2, 0, 2, 2, 1, 1},
      {4, 0, 4, 3, 4, 3},   // opened by barline 3 at the end of the first system
      {4, 1, 4, 3, 4, 3},   // no opening barline: 7 less the rest's four measures
      {6, 0, 6, 3, 4, 1},  {7, 0, 7, 7, 1, 1},
      {9, 0, -1, 8, 1, 0},  // barline 8 opens a span with nothing in it
  };
  for (const auto& c : cases) {
    // A fresh locator per row, so one search leaves nothing behind for the next.
    CMeasureLocator span(&engine, 0);
    EXPECT_EQ(span.Locate(c.measure, 0, 0, c.fromSystem, 1), c.found) << "measure " << c.measure;
    if (c.found < 0) continue;
    EXPECT_EQ(span.first, c.first) << "measure " << c.measure;
    EXPECT_EQ(span.count, c.count) << "measure " << c.measure;
    EXPECT_EQ(span.GetMeasuresLeft(), c.left) << "measure " << c.measure;
  }
  CMeasureLocator span(&engine, 0);
  EXPECT_EQ(span.Locate(1, 0, 0, 0, 9), -1) << "no staff with that identifier";
  ExpectRowOn(0, 0);
}

TEST_F(StaffLocators, NoteAddressWalksNotesAndRestsAndComesBackFromItsPoint) {
  CScoreEngine engine(store, header);
  CNoteAddress address(&engine, 0, 0);
  EXPECT_EQ(address.noteOffset, note);
  EXPECT_EQ(address.position, 132);
  EXPECT_EQ(address.chordOffset, column);
  EXPECT_EQ(address.measure, 1);
  CStaffContext ctx;
  ASSERT_TRUE(ctx.Setup(header, 0, nullptr));
  EXPECT_EQ(address.y, 300 + ctx.GetStepY(132, 0));

  // The point goes back in as page coordinates: y is 300 + 20 = 320, inside the stem's 290 to 350,
  // while 60 lower is 380.
  CNoteAddress back;
  ASSERT_EQ(back.FromPoint(&engine, 0, address.x, address.y), 1);
  EXPECT_EQ(back.noteOffset, note);
  EXPECT_EQ(back.stemOffset, address.stemOffset);
  EXPECT_EQ(back.FromPoint(&engine, 0, address.x, address.y + 60), 0) << "below the stem";
  EXPECT_EQ(back.noteOffset, -1);

  ASSERT_EQ(address.Next(), 1);
  EXPECT_EQ(address.stemOffset, rest);
  EXPECT_EQ(address.noteOffset, -1);
  EXPECT_EQ(address.measure, 2);
  EXPECT_EQ(address.x, 200 + 310) << "a rest's point is its extent's centre";
  EXPECT_EQ(address.y, 300 + 15);
  address.Reset();
  EXPECT_EQ(address.stemOffset, -1);
  EXPECT_EQ(address.measure, 2) << "reset keeps the measure";
  EXPECT_EQ(address.SeekFrom(rest), 1);
  // Next stays on its staff: the second system has a rest and a chord, but the walk ends here with
  // stemOffset and x at -1.
  EXPECT_EQ(address.Next(), 0) << "nothing after the rest on this staff";
  EXPECT_EQ(address.stemOffset, -1);
  EXPECT_EQ(address.x, -1);
}

TEST_F(StaffLocators, FindStemAtPointTakesEdgesInclusive) {
  CScoreEngine engine(store, header);
  CScoreCursor cursor;
  cursor.Init(&engine, 0);
  // -2 stands for the chord's stem, whose offset is known only at run time. Its extent in page
  // units is x 300 to 340 and y 290 to 350.
  const struct {
    int x, y, expected;
  } cases[] = {{320, 300, -2}, {300, 290, -2}, {340, 350, -2}, {341, 320, -1}, {320, 351, -1}, {250, 320, -1}};
  for (const auto& c : cases)
    EXPECT_EQ(cursor.FindStemAtPoint(c.x, c.y), c.expected == -2 ? noteStem : -1) << c.x << "," << c.y;
}
