/*
 * Checks the upkeep of barlines and measures in a built system: close barlines are merged, extents
 * and positions are made to agree between staves, and empty measures receive a whole rest. Tests
 * place barlines through row 0 and read them back from the staff streams through row 1; rests are
 * seen as points handed to a chord hook or as raw records. Building restarts the score first, so a
 * test may build again with another number of staves.
 */
#include <vector>

#include "score/model/barline_cleanup.h"
#include "score/model/barlines.h"
#include "score/model/record_search.h"
#include "score/model/signs.h"
#include "column_fixture.h"
#include "score_fixture.h"

namespace {

class BarlineCleanupTest : public ScoreFixture {
 protected:
  void SetUp() override {
    ScoreFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(Build(2));
  }
  void Build(int staves) {
    Restart();
    ASSERT_NO_FATAL_FAILURE(BuildScore(1, 1, 1, staves));
    ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 0, 0, false));
    Put16(CursorGetPageFormat(header, 0), page_format::kLeftMargin, 10);
  }
  // Goes back to staff 0 first, so the insertion does not depend on where the last call left row
  // 0.
  void Bar(int x) {
    CursorEnterStaff(header, 0, 0);
    ASSERT_GE(SystemInsertBarline(header, ShortPoint{static_cast<int16_t>(x), 20}, kBarSingle), 0);
  }
  // The barlines of a staff as (x, top, bottom).
  std::vector<std::vector<int>> Bars(int staff) {
    std::vector<std::vector<int>> out;
    // EXPECT is used since ASSERT cannot stand in a function that returns a value.
    EXPECT_TRUE(CursorSeekStaff(header, 1, 0, 0, 0, staff, 0, false));
    for (uint8_t* r = CursorRewindStaff(header, 1); r; r = CursorNextItem(header, 1))
      if (RecordGetKind(r) == kKindBarl) out.push_back({RecordGetX(r), record::Extent(r)->top, record::Extent(r)->bottom});
    return out;
  }
};

TEST_F(BarlineCleanupTest, CloseBarlinesAreMerged) {
  const int w = ScoreRecognitionUnit(header);
  // The limit of twice the unit is exclusive. With a unit of 4, barlines 7 apart merge into one
  // and barlines 8 apart both stay.
  const struct {
    int distance;
    size_t kept;
  } cases[] = {{2 * w - 1, 1}, {2 * w, 2}, {1, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.distance);
    ASSERT_NO_FATAL_FAILURE(Build(2));
    ASSERT_NO_FATAL_FAILURE(Bar(400));
    ASSERT_NO_FATAL_FAILURE(Bar(400 + c.distance));
    // The result is 1 whether or not a barline was dropped, so the count in the staves decides.
    ASSERT_EQ(ScoreMergeCloseBarlines(header, kDepthSystem, 1), 1);
    for (int st = 0; st < 2; ++st) {
      const auto bars = Bars(st);
      ASSERT_EQ(bars.size(), c.kept) << st;
      EXPECT_EQ(bars[0][0], 400) << "the earlier one stays";
    }
  }
}

TEST_F(BarlineCleanupTest, ReachIsSetAgainOrColumnsInsertedAgain) {
  ASSERT_NO_FATAL_FAILURE(Build(3));
  for (int st = 0; st < 3; ++st) {
    ASSERT_TRUE(CursorEnterStaff(header, 0, st));
    ASSERT_GE(StaffInsertClef(header, ShortPoint{20, static_cast<int16_t>(100 * st + 20)}, kClefTreble), 0);
  }
  ASSERT_NO_FATAL_FAILURE(Bar(400));
  // Staves 1 and 2 are not connected.
  staff_table::Entry(CursorGetActiveStaffTable(header, 0), 1)[staff_table::kGroups] = 0x04;
  staff_table::Entry(CursorGetActiveStaffTable(header, 0), 2)[staff_table::kGroups] = 0x02;
  // Tops and bottoms are relative to the barline's own staff. Staves are 40 high and 100 apart, so
  // a connected gap is 60: staff 0 reaches down to 40 + 60 = 100, staff 1 reaches up to -60, and
  // staff 2 keeps its own 0 to 40.
  ASSERT_EQ(SystemCleanBarlines(header, 1), 0);
  EXPECT_EQ(Bars(0), (std::vector<std::vector<int>>{{400, -20, 100}}));
  EXPECT_EQ(Bars(1), (std::vector<std::vector<int>>{{400, -60, 40}}));
  EXPECT_EQ(Bars(2), (std::vector<std::vector<int>>{{400, 0, 40}}));

  // Staff 2's barline drifted; inserting again puts it at staff 0's x and keeps the endings.
  ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 2, 0, false));
  uint8_t* bar = StaffFindItemAtPoint(header, 0, ShortPoint{400, 20}, kKindBarl);
  ASSERT_NE(bar, nullptr);
  record::Extent(bar)->Move(6, 0);
  ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 0, 0, false));
  bar = StaffFindItemAtPoint(header, 0, ShortPoint{400, 20}, kKindBarl);
  // Set on staff 0 alone, so finding both bytes on the other staves shows that they were taken
  // from staff 0's barline.
  bar[24] = 0x21;
  bar[25] = 1;
  ASSERT_EQ(SystemCleanBarlines(header, 0), 0);
  for (int st = 0; st < 3; ++st) {
    ASSERT_EQ(Bars(st).size(), 1u) << st;
    EXPECT_EQ(Bars(st)[0][0], 400) << st;
    ASSERT_TRUE(CursorSeekStaff(header, 1, 0, 0, 0, st, 0, false));
    const uint8_t* b = StaffFindItemAtPoint(header, 1, ShortPoint{400, 20}, kKindBarl);
    ASSERT_NE(b, nullptr) << st;
    EXPECT_EQ(b[24], 0x21) << st;
    EXPECT_EQ(b[25], 1) << st;
  }
}

TEST_F(BarlineCleanupTest, MergingNeedsRowDeepEnough) {
  CursorReset(header, 0);
  // At score depth the two calls refuse with different values: -1 here, 0 for merging.
  EXPECT_EQ(SystemCleanBarlines(header, 1), -1);
  EXPECT_EQ(ScoreMergeCloseBarlines(header, kDepthPart, 1), 0);
}

std::vector<ShortPoint> g_restPoints;

// Chord insertion standing in for the chord editing: a chord column at the point's x.
int InsertColumn(ScoreHeader* header, ShortPoint page, int code, int, int, int, int, int order, int) {
  g_restPoints.push_back(page);
  EXPECT_EQ(code, 2) << "a whole rest";
  EXPECT_EQ(order & 0x80, 0x80);
  uint8_t* s = CursorStream(header, 0);
  // The point is in page coordinates while columns take an x within the stream. A real column has
  // to go in, or the second fill would find the measures still empty.
  if (!InsertColumnWithStem(header, page.x - StreamRect(s)->left)) return -1;
  return CursorGetRecordOffset(header, 0);
}

TEST_F(BarlineCleanupTest, EmptyMeasuresGetWholeRests) {
  ASSERT_NO_FATAL_FAILURE(Build(1));
  ASSERT_GE(StaffInsertClef(header, ShortPoint{20, 20}, kClefTreble), 0);
  ASSERT_GE(StaffInsertKeySignature(header, 40, 16, 1), 0);  // placed at 31..39
  ASSERT_NO_FATAL_FAILURE(Bar(400));                         // empty after the opening signs
  ASSERT_NO_FATAL_FAILURE(Bar(800));                         // empty again
  ASSERT_TRUE(InsertColumnWithStem(header, 900));
  ASSERT_NO_FATAL_FAILURE(Bar(1000));  // holds the chord
  ASSERT_NO_FATAL_FAILURE(Bar(1200));  // empty
  ASSERT_NO_FATAL_FAILURE(Bar(1230));  // narrower than the staff height
  g_restPoints.clear();
  const ChordInsertFunction previous = SetChordInsertFunction(InsertColumn);
  EXPECT_EQ(FillEmptyMeasuresWithRests(header, 1), 0);
  // Barlines reach 4 to either side of their x. The first gap runs from 39 to 396, giving 39 + 178
  // - 44 = 173; the others give 551 and 1076. The last gap, 1204 to 1226, is 22 wide against a
  // staff height of 40 and gets no rest.
  std::vector<int> xs;
  for (ShortPoint p : g_restPoints) {
    xs.push_back(p.x);
    EXPECT_EQ(p.y, 20) << "the staff's middle";
  }
  // The middle of the gap less an eighth of it.
  EXPECT_EQ(xs, (std::vector<int>{39 + 357 / 2 - 357 / 8, 404 + 392 / 2 - 392 / 8, 1004 + 192 / 2 - 192 / 8}));
  g_restPoints.clear();
  EXPECT_EQ(FillEmptyMeasuresWithRests(header, 1), 0);
  EXPECT_TRUE(g_restPoints.empty()) << "filled measures are no longer empty";
  // The checks since the swap are all non-fatal, so the earlier hook is put back even when one
  // fails.
  SetChordInsertFunction(previous);
  EXPECT_EQ(CursorGetStaffIndex(header, 0), 0) << "row 0 returns";
  CursorReset(header, 0);
  EXPECT_EQ(FillEmptyMeasuresWithRests(header, 1), -1);
}

}  // namespace

// The rests themselves, inserted by the chord editing: one whole-rest stem in each empty measure.
TEST_F(BarlineCleanupTest, ChordEditingInsertsTheRests) {
  ASSERT_NO_FATAL_FAILURE(Build(1));
  ASSERT_GE(StaffInsertClef(header, ShortPoint{20, 20}, kClefTreble), 0);
  ASSERT_GE(StaffInsertKeySignature(header, 40, 16, 1), 0);
  ASSERT_NO_FATAL_FAILURE(Bar(400));
  ASSERT_NO_FATAL_FAILURE(Bar(800));
  ASSERT_TRUE(InsertColumnWithStem(header, 900));
  ASSERT_NO_FATAL_FAILURE(Bar(1000));
  auto restXs = [&] {
    std::vector<int> xs;
    uint8_t* s = CursorStream(header, 0);
    for (int off = 0; off <= StreamSendOffset(s);) {
      const uint8_t* rec = StreamRecordAt(s, off);
      if (RecordGetKind(rec) == kKindStem && rec[16] == 2 && (rec[18] & 0xF0) == 0) xs.push_back(off);
      // A zero length would keep the walk on the same record for ever.
      if (rec[record::kLength] == 0) break;
      off += rec[record::kLength];
    }
    return xs;
  };
  // The chord at 900 must not match the filter, or the counts below would include it.
  ASSERT_TRUE(restXs().empty());
  ASSERT_EQ(FillEmptyMeasuresWithRests(header, 1), 0);
  EXPECT_EQ(restXs().size(), 2u) << "the two empty measures";
  EXPECT_EQ(FillEmptyMeasuresWithRests(header, 1), 0);
  EXPECT_EQ(restXs().size(), 2u) << "filled measures are no longer empty";
}
