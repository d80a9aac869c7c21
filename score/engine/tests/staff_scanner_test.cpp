/*
 * Builds small scores out of raw staff records and checks what a page, key, clef and barline
 * cursor and a beam group cursor read back from them. Records go into the stream in the order they
 * are appended, and the tests keep byte offsets, since the queries take and return offsets. The
 * engine is created once the records are in place, and a cursor gets that engine through Init or
 * Start before it is queried.
 */
#include <gtest/gtest.h>

#include "score/engine/beam_group_cursor.h"
#include "score/engine/staff_scanner.h"
#include "score/engine/tests/engine_fixture.h"

class StaffScanner : public EngineFixture {
 protected:
  int Barline(int measure) {
    const int at = Append(kKindBarl, 26);
    Put16(Rec(at), 20, measure);
    return at;
  }
  // Byte 20 tells flats from sharps and byte 21 holds the count. The cursor joins the two into one
  // signed number, so three flats read back as -3 and two sharps as 2.
  int Key(int count, bool flats) {
    const int at = Append(kKindKysg, 24);
    Rec(at)[20] = flats ? 1 : 16;
    Rec(at)[21] = static_cast<uint8_t>(count);
    return at;
  }
};

TEST_F(StaffScanner, PageToPartPageCountsPartByPart) {
  SetUpKindsAndFormat();
  for (int pages : {3, 2}) {
    ASSERT_TRUE(ScoreInsertPart(store, header, kNextIndex, "", ""));
    for (int i = 0; i < pages; ++i) ASSERT_TRUE(ScoreInsertPage(store, header, kNextIndex));
  }
  CScoreEngine engine(store, header);
  CScoreCursor cursor;
  EXPECT_EQ(cursor.Init(&engine, 1), -1);
  // The part index sits in the high 16 bits and the page within that part in the low ones. With
  // parts of 3 and 2 pages, page 4 is page 1 of part 1, and page 5 lies past the end.
  const struct {
    int page, expected;
  } cases[] = {{0, 0}, {2, 2}, {3, 1 << 16}, {4, (1 << 16) | 1}, {5, -1}};
  for (const auto& c : cases) EXPECT_EQ(cursor.PageToPartPage(c.page), c.expected) << "page " << c.page;
  EXPECT_EQ(cursor.CountAllPages(), 5);
}

TEST_F(StaffScanner, KeysClefsAndTimeInForce) {
  ASSERT_NO_FATAL_FAILURE(BuildPage(2, 1));
  const int firstKey = Key(2, false);
  Barline(1);
  const int second = Barline(2);
  Key(3, true);
  const int clef = Append(kKindClef, 20);
  // Read back as clef 2, so the top bit is not part of the clef's value.
  Rec(clef)[16] = 0x82;
  const int time = Append(kKindTmsg, 20);
  Put16(Rec(time), 18, 0x0403);
  Barline(3);
  ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 1, 0, 0, false));
  Barline(4);
  Key(1, false);
  Barline(5);
  // Row 0 goes back to the first system before Init, because the offsets queried below belong to
  // that system's stream.
  ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 0, 0, false));

  CScoreEngine engine(store, header);
  CScoreCursor cursor;
  cursor.Init(&engine, 0);
  EXPECT_EQ(cursor.GetKeyBefore(firstKey), 0) << "no key before the first";
  EXPECT_EQ(cursor.GetClefBefore(firstKey), 1);
  // With no time signature in front, the answer is 1024, or 0x0400, in the same packed form as the
  // 0x0403 stored above.
  EXPECT_EQ(cursor.GetTimeSignatureValue(firstKey), 1024);
  EXPECT_EQ(cursor.GetKeyBefore(clef), -3);
  EXPECT_EQ(cursor.GetClefBefore(time), 2);
  EXPECT_EQ(cursor.GetTimeSignatureValue(time + 1), 0x0403);
  EXPECT_EQ(cursor.FindBarlineByMeasure(2), second);
  EXPECT_EQ(cursor.FindNextTag(0, "barl"), cursor.FindBarlineByMeasure(1));
  EXPECT_EQ(cursor.measure, 1);

  // A barline opens the measure it numbers, and a key placed before the next barline counts for
  // that measure: the three flats after barline 2 answer for measure 2. Measure 4 is found in the
  // second system, and a number past the end gets the last key.
  const struct {
    int measure, key;
  } cases[] = {{0, 2}, {1, 2}, {2, -3}, {3, -3}, {4, 1}, {9, 1}};
  for (const auto& c : cases) EXPECT_EQ(cursor.GetKeyAtMeasure(c.measure, 1), c.key) << "measure " << c.measure;
  EXPECT_EQ(cursor.GetClefAtMeasure(3, 1), 2);
  EXPECT_EQ(cursor.GetFirstKey(1), 2);
  EXPECT_EQ(cursor.GetKeyAtMeasure(1, 7), 0) << "no staff with that identifier";
  EXPECT_EQ(CursorGetSystemIndex(header, 0), 0) << "the row is left where it was";
  EXPECT_EQ(CursorGetDepth(header, 0), kDepthStaff);
  EXPECT_EQ(cursor.CountPartStaves(-1), 2);
}

TEST_F(StaffScanner, BeamGroupWalksItsStemsInOrder) {
  ASSERT_NO_FATAL_FAILURE(BuildPage(1, 1));
  std::vector<int> stems;
  for (int i = 0; i < 3; ++i) {
    Rec(Append(kKindVrte, 24))[16] = 1;
    const int stem = Append(kKindStem, 36);
    Rec(stem)[18] = 0x22;  // beamed, two notes
    stems.push_back(stem);
    if (i == 0) {
      const int beam = Append(kKindBeam, 24);
      Put16(Rec(beam), 16, 9);
      Rec(beam)[18] = 3;
    } else {
      // Later stems carry a continuation instead of a beam record; the shared id 9 ties them to
      // the group.
      const int cont = Append(kKindBeamCont, 12);
      Put16(Rec(cont), 8, 9);
      Rec(cont)[10] = 3;
      Rec(cont)[11] = static_cast<uint8_t>(i);
    }
    Rec(Append(kKindNote, 18))[9] = static_cast<uint8_t>(130 + i);
    Rec(Append(kKindNote, 18))[9] = static_cast<uint8_t>(134 + i);
  }
  CScoreEngine engine(store, header);
  CBeamGroupCursor walk;
  ASSERT_EQ(walk.Start(&engine, 0, stems[0], -1), 9);
  EXPECT_EQ(walk.NextStem("vrte"), stems[0]);
  EXPECT_EQ(walk.firstPosition, 130);
  EXPECT_EQ(walk.lastPosition, 134);
  // The walk answers with the continued stem's offset, not with that of the continuation record.
  EXPECT_EQ(walk.NextContinuation(), stems[1]);
  EXPECT_EQ(walk.NextContinuation(), stems[2]);
  EXPECT_EQ(walk.lastPosition, 136);
  EXPECT_EQ(walk.NextContinuation(), -1);
  EXPECT_EQ(walk.stemOffset, stems[2]) << "the last stem stays current";
  EXPECT_EQ(walk.HasOwnStaffNote(), 1);
}
