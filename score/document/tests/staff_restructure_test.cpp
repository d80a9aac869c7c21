// Measure-by-measure staff copies and the merge checks.
#include "score/document/staff_restructure.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/ui/modal.h"
#include "score/engine/tests/engine_fixture.h"

namespace {

class StaffRestructureTest : public EditingFixture {
 protected:
  void SetUp() override {
    EditingFixture::SetUp();
    // Two systems of two staves. The macro is needed because a failed ASSERT inside a helper
    // leaves only that helper, not its caller.
    ASSERT_NO_FATAL_FAILURE(BuildPage(2, 2));
    StartEngine();
    ClearModalLog();
  }
  // Barlines at the given staff x on (system, staff).
  void Barlines(int system, int staff, std::initializer_list<int> xs) {
    // Moves cursor 0, so a test must seek again before it reads or copies through that cursor.
    ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, system, staff, 0, false));
    for (int x : xs) Append(kKindBarl, 32, {x, 0, x + 2, 40});
  }
  std::vector<int> Lefts(const char* tag) {
    std::vector<int> out;
    ForEachRecord(CursorStream(header, 0), 0, [&](int, uint8_t* rec) {
      if (TagIs(rec, tag)) out.push_back(Get16(rec, record::kLeft));
      return true;
    });
    return out;
  }
};

TEST_F(StaffRestructureTest, RescaleMapsSpannersAndPoints) {
  uint8_t slur[42] = {'s', 'l', 'u', 'r'};
  slur[record::kLength] = 42;
  Put16(slur, record::kLeft, 20);
  Put16(slur, record::kRight, 60);
  for (size_t at : {22u, 26u, 30u, 34u}) Put16(slur, at, 30);
  // The arguments are source start and width, then target start and width: 20 becomes 10 + (20 -
  // 10) * 200 / 100 = 30, and 60 becomes 110.
  restructure::RescaleRecordX(slur, 10, 100, 10, 200);
  EXPECT_EQ(Get16(slur, record::kLeft), 30);
  EXPECT_EQ(Get16(slur, record::kRight), 110);
  EXPECT_EQ(Get16(slur, 30), 50);
  uint8_t stem[36] = {'s', 't', 'e', 'm'};
  Put16(stem, record::kLeft, 60);
  Put16(stem, record::kRight, 71);
  // Left maps from 60 to 110, but right follows at the old width of 11, giving 121; mapped on its
  // own it would be 132.
  restructure::RescaleRecordX(stem, 10, 100, 10, 200);
  EXPECT_EQ(Get16(stem, record::kLeft), 110);
  EXPECT_EQ(Get16(stem, record::kRight), 121);  // keeps its width
}

TEST_F(StaffRestructureTest, MeasureTwiceAsWideDoublesTheDistances) {
  // Source: a measure 0..400 with four notes; target: a measure 0..800.
  ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 0, 0, false));
  // The right edge of this barline, at 0, is where the measure starts.
  Append(kKindBarl, 32, {-2, 0, 0, 40});
  for (int x : {100, 150, 200, 250}) AppendChord(x, 4, 3, 0x10);
  const int slur = Append(kKindSlur, 42, {100, -20, 250, -10});
  for (size_t at : {22u, 26u, 30u, 34u}) Put16(Rec(slur), at, 150);
  Append(kKindBarl, 32, {400, 0, 402, 40});
  ASSERT_NO_FATAL_FAILURE(Barlines(0, 1, {-2, 800}));
  ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 1, 0, false));
  // Cursor 0 stands on the target and cursor 3 on the source; both must be placed before the copy,
  // which is told only their numbers.
  ASSERT_TRUE(CursorSeekStaff(header, 3, 0, 0, 0, 0, 0, false));
  restructure::CopyStaffByMeasures(*engine, 0, 3);
  ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 1, 0, false));
  const std::vector<int> stems = Lefts("stem");
  ASSERT_EQ(stems.size(), 4u);
  EXPECT_EQ(stems[0], 200);
  for (size_t i = 1; i < stems.size(); ++i) EXPECT_EQ(stems[i] - stems[i - 1], 100);
  std::vector<int> points;
  ForEachRecord(CursorStream(header, 0), 0, [&](int, uint8_t* rec) {
    // Distances double: the slur spans 150 in the source and 300 in the copy, and the x at byte
    // 22, 50 from the left edge, ends up 100 from it.
    if (TagIs(rec, "slur")) points = {Get16(rec, record::kLeft), Get16(rec, record::kRight), Get16(rec, 22)};
    return true;
  });
  ASSERT_EQ(points.size(), 3u);
  EXPECT_EQ(points[1] - points[0], 300);
  EXPECT_EQ(points[2] - points[0], 100);
}

TEST_F(StaffRestructureTest, LongerSourceStopsAtTheTargetsLastBarline) {
  ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 0, 0, false));
  AppendChord(100, 4, 3, 0x10);
  Append(kKindBarl, 32, {400, 0, 402, 40});
  AppendChord(500, 4, 3, 0x10);
  Append(kKindBarl, 32, {800, 0, 802, 40});
  AppendChord(900, 4, 3, 0x10);
  // One barline gives the target two measures, the second open-ended. The source's chords at 100
  // and 500 have a place there, the one at 900 has not.
  ASSERT_NO_FATAL_FAILURE(Barlines(0, 1, {600}));
  ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 1, 0, false));
  ASSERT_TRUE(CursorSeekStaff(header, 3, 0, 0, 0, 0, 0, false));
  restructure::CopyStaffByMeasures(*engine, 0, 3);
  ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 1, 0, false));
  const std::vector<int> stems = Lefts("stem");
  EXPECT_EQ(stems.size(), 2u);  // measures 1 and 2; the target has no third
  // The target keeps its one barline; those of the source are not added.
  EXPECT_EQ(Lefts("barl").size(), 1u);
}

TEST_F(StaffRestructureTest, MergeChecksCountBarlines) {
  struct Case {
    std::vector<int> first, second;
    // Positions do not matter: barlines at 100, 200 and at 300, 600 may merge. Two systems without
    // barlines may not, although their counts are equal.
    int expected;
    bool message;
  };
  const std::vector<Case> cases = {
      {{100, 200, 300}, {100, 200, 300, 400}, 0, true},
      {{}, {}, 0, true},
      {{100, 200}, {300, 600}, 1, false},
  };
  for (const Case& c : cases) {
    // The engine is built on the store and header, so it goes before Restart and is made again
    // once the new page exists.
    engine.reset();
    Restart();
    ASSERT_NO_FATAL_FAILURE(BuildPage(2, 1));
    engine = std::make_unique<CScoreEngine>(store, header);
    ClearModalLog();
    ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 0, 0, false));
    for (int x : c.first) Append(kKindBarl, 32, {x, 0, x + 2, 40});
    ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 1, 0, 0, false));
    for (int x : c.second) Append(kKindBarl, 32, {x, 0, x + 2, 40});
    // Filling the second system left cursor 0 there; the check against the next system must start
    // from the first.
    ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 0, 0, false));
    EXPECT_EQ(restructure::CanMergeWithNextSystem(*engine, 0), c.expected);
    EXPECT_EQ(CursorGetSystemIndex(header, 0), 0);  // the rows are restored
    EXPECT_EQ(ModalLog().size(), c.message ? 1u : 0u);
    if (c.message) {
      EXPECT_TRUE(ModalLog().back().contains("Numbers of barlines in systems aren't equal"));
    }
    ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 1, 0, 0, false));
    EXPECT_EQ(restructure::CanMergeWithPreviousSystem(*engine, 0), c.expected);
  }
  // The last system has nothing to merge with, and says nothing.
  ClearModalLog();
  ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 1, 0, 0, false));
  // A mismatch also returns 0, so only the empty log tells the two cases apart.
  EXPECT_EQ(restructure::CanMergeWithNextSystem(*engine, 0), 0);
  EXPECT_TRUE(ModalLog().isEmpty());
}

}  // namespace
