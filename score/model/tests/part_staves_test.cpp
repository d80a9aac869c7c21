/*
 * Checks operations that reorder, copy and remove the staves of a part, or reorder their voices. A
 * staff is spread over its definition, its voice records, its entry in the staff table and one
 * stream per system, and these must stay in step. The fixture therefore gives each staff
 * recognisable values, runs one operation, and looks for the values at their new positions. The
 * cursor has to be on the part or on a staff before its block or stream is read, which is why the
 * tests enter the part again around the reordering calls. The last test needs only a bare table.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "score/model/part_staves.h"
#include "score/model/record_fields.h"
#include "score/model/record_kinds.h"
#include "score/model/staff_definitions.h"
#include "score/model/tests/score_fixture.h"

namespace {

class PartStaves : public ScoreFixture {
 protected:
  // One part of `staves` staves (identifiers 0..n-1), two pages of two systems; staff i's definition
  // is named "S<i>", its voice 0 has volume 10 + i, its table entry kind i and distance 50 + i.
  void Build(int staves) {
    SetUpKindsAndFormat();
    ASSERT_NO_FATAL_FAILURE(AddPart(staves, 2, 2, 0));
    // Part() reads the block from the cursor's row, so the part has to be entered before the first
    // use.
    ASSERT_TRUE(CursorEnterPart(header, 0, 0));
    uint8_t* part = Part();
    for (int i = 0; i < staves; ++i) {
      const std::string name = "S" + std::to_string(i);
      // The size includes the NUL, so Name can read the definition back as a C string.
      std::memcpy(PartStaffDefinition(part, i) + staff_definition::kName, name.c_str(), name.size() + 1);
      PartVoiceRecord(part, i, 0)[voice_record::kVolume] = static_cast<uint8_t>(10 + i);
      uint8_t* e = staff_table::Entry(part + part_block::kStaffTable, i);
      e[staff_table::kKind] = static_cast<uint8_t>(i);
      Put16(e, staff_table::kDistance, 50 + i);
    }
  }
  uint8_t* Part() { return CursorRow(header, 0)->partBlock; }
  std::string Name(int staff) {
    return reinterpret_cast<const char*>(PartStaffDefinition(Part(), staff) + staff_definition::kName);
  }
  int Volume(int staff, int voice = 0) { return PartVoiceRecord(Part(), staff, voice)[voice_record::kVolume]; }
  uint8_t* Entry(int staff) { return staff_table::Entry(Part() + part_block::kStaffTable, staff); }
  // Reports failure as a plain bool, so TagOf can turn it into a test failure and still return a
  // value; Staff makes the same failure fatal.
  bool OnStaff(int page, int system, int staff) { return CursorSeekStaff(header, 0, 0, page, system, staff, 0, false); }
  void Staff(int page, int system, int staff) { ASSERT_TRUE(OnStaff(page, system, staff)); }
  // Marks a stream by its kept value so that it can be told apart after a move.
  void Tag(int page, int system, int staff, int value) {
    ASSERT_NO_FATAL_FAILURE(Staff(page, system, staff));
    Put16(CursorStream(header, 0), stream::kKeptValue, value);
  }
  int TagOf(int page, int system, int staff) {
    if (!OnStaff(page, system, staff)) {
      ADD_FAILURE() << "no staff " << page << " " << system << " " << staff;
      return -1;
    }
    return Get16(CursorStream(header, 0), stream::kKeptValue);
  }
};

TEST_F(PartStaves, ReorderingTwoStavesMovesDefinitionsVoicesAndStreams) {
  ASSERT_NO_FATAL_FAILURE(Build(2));
  // Each tag spells its origin: page 1, system 0, staff 1 is 101. After the swap 101 is expected
  // on staff 0 and 100 on staff 1.
  for (int g = 0; g < 2; ++g)
    for (int y = 0; y < 2; ++y)
      for (int i = 0; i < 2; ++i) ASSERT_NO_FATAL_FAILURE(Tag(g, y, i, 100 * g + 10 * y + i));
  ASSERT_TRUE(CursorEnterPart(header, 0, 0));
  // The list names every staff once by its current position and ends with -1.
  const int order[] = {1, 0, -1};
  ASSERT_EQ(PartReorderStaves(header, 0, 0, order), 1);
  ASSERT_TRUE(CursorEnterPart(header, 0, 0));
  EXPECT_EQ(Name(0), "S1");
  EXPECT_EQ(Name(1), "S0");
  EXPECT_EQ(Volume(0), 11);
  EXPECT_EQ(Entry(0)[staff_table::kKind], 1);
  EXPECT_EQ(Entry(0)[staff_table::kId], 0);  // positions keep their identifiers
  EXPECT_EQ(Entry(1)[staff_table::kId], 1);
  EXPECT_EQ(Get16(Entry(1), staff_table::kDistance), 51);  // the distance below the last staff stays
  EXPECT_EQ(Get16(Entry(0), staff_table::kDistance), 50);
  for (int g = 0; g < 2; ++g)
    for (int y = 0; y < 2; ++y) {
      EXPECT_EQ(TagOf(g, y, 0), 100 * g + 10 * y + 1);
      EXPECT_EQ(TagOf(g, y, 1), 100 * g + 10 * y);
    }
  // Not a permutation: refused.
  ASSERT_TRUE(CursorEnterPart(header, 0, 0));
  const int twice[] = {1, 1, -1};
  EXPECT_EQ(PartReorderStaves(header, 0, 0, twice), 0);
  const int shortOrder[] = {1, -1};
  EXPECT_EQ(PartReorderStaves(header, 0, 0, shortOrder), 0);
  // An order refers to the present arrangement, so the identity succeeds and leaves the earlier
  // swap in place, with "S1" still first.
  const int identity[] = {0, 1, -1};
  EXPECT_EQ(PartReorderStaves(header, 0, 0, identity), 1);
  EXPECT_EQ(Name(0), "S1");
}

TEST_F(PartStaves, CopyAndRemoveKeepTheThreePlacesInStep) {
  ASSERT_NO_FATAL_FAILURE(Build(3));
  // With three staves the last index is 2, so 3 is refused. Removing 0 then leaves "S1" and "S2",
  // with volumes 11 and 12.
  EXPECT_EQ(StaffDefinitionsRemoveAt(Part(), 3), -1);
  ASSERT_EQ(StaffDefinitionsRemoveAt(Part(), 0), 0);
  EXPECT_EQ(staff_table::Count(Part() + part_block::kStaffTable), 2);
  EXPECT_EQ(Name(0), "S1");
  EXPECT_EQ(Name(1), "S2");
  EXPECT_EQ(Volume(1), 12);
  // Copy staff 1 of the part itself in at 0: the others move up with new identifiers.
  ASSERT_EQ(PartStaffTableCopyStaff(Part(), 0, Part(), 1), 2);
  EXPECT_EQ(Name(0), "S2");
  EXPECT_EQ(Name(1), "S1");
  EXPECT_EQ(Entry(2)[staff_table::kId], 2);
  EXPECT_EQ(Volume(2), 12);
  // Up to 36, then refused with nothing changed.
  while (staff_table::Count(Part() + part_block::kStaffTable) < 36) ASSERT_GE(PartStaffTableCopyStaff(Part(), 0, Part(), 0), 0);
  // The snapshot spans the whole part block, so a refused copy that had already shifted a
  // definition or voice record would show.
  std::vector<uint8_t> before(Part(), Part() + part_block::kSize);
  EXPECT_EQ(PartStaffTableCopyStaff(Part(), 0, Part(), 0), -1);
  EXPECT_EQ(std::vector<uint8_t>(Part(), Part() + part_block::kSize), before);
}

TEST_F(PartStaves, ReorderingVoicesMovesStemsInEverySystem) {
  ASSERT_NO_FATAL_FAILURE(Build(2));
  // Voice 0 of this staff has volume 11 from Build, so 77 marks voice 1.
  PartVoiceRecord(Part(), 1, 1)[voice_record::kVolume] = 77;
  for (int g = 0; g < 2; ++g)
    for (int y = 0; y < 2; ++y) {
      ASSERT_NO_FATAL_FAILURE(Staff(g, y, 1));
      const int s = Append(kKindStem, 36);
      Rec(s)[stem::kVoice] = 1;
      // Stem counts are 16-bit values, one for each voice, so voice 1 is two bytes in. The
      // appended stem has to be counted here by hand.
      Put16(CursorStream(header, 0), stream::kStemCounts + 2, 1);
    }
  int map[36][4];
  // -1 leaves a voice alone. Only the first two voices of staff 1 trade places, and staff 0 is not
  // touched.
  for (auto& m : map) m[0] = m[1] = m[2] = m[3] = -1;
  map[1][0] = 1;
  map[1][1] = 0;
  ASSERT_TRUE(CursorEnterPart(header, 0, 0));
  ASSERT_EQ(PartReorderVoices(header, 0, 0, map), 1);
  ASSERT_TRUE(CursorEnterPart(header, 0, 0));
  EXPECT_EQ(Volume(1, 0), 77);
  for (int g = 0; g < 2; ++g)
    for (int y = 0; y < 2; ++y) {
      ASSERT_NO_FATAL_FAILURE(Staff(g, y, 1));
      uint8_t* s = CursorStream(header, 0);
      int at = 0;
      StreamStepRecord(s, &at);  // past "sbeg"
      // The stem is now in voice 0, and 0x40 is set in the same byte. Its count has moved to the
      // first slot too.
      EXPECT_EQ(StreamRecordAt(s, at)[stem::kVoice], 0x40) << g << " " << y;
      EXPECT_EQ(GetU16(s, stream::kStemCounts), 1);
    }
  // Two entries for voice 2 on one staff are not a permutation, so the call is refused.
  map[0][0] = 2;
  map[0][1] = 2;
  EXPECT_EQ(PartReorderVoices(header, 0, 0, map), 0);
}

// Bit 0x1 marks a member, 0x2 the start and 0x4 the end of a group, so 0x3 opens it, 0x5 closes it
// and 0x7 is a group of one. In the second case the new staff takes 0x3 from its neighbour, which
// drops to 0x1.
TEST(PartStavesGrouping, AnInsertedStaffTakesOverTheGroupEnds) {
  const struct {
    std::vector<int> groups;  // grouping flags of the table after the insertion
    int index;
    std::vector<int> expected;
  } cases[] = {
      {{0x7}, 0, {0x7}},                   // the only staff
      {{0x0, 0x3}, 0, {0x3, 0x1}},         // before the first of a group: it starts the group
      {{0x3, 0x5, 0x0}, 2, {0x3, 0x1, 0x5}},  // after the last: it ends the group
      {{0x3, 0x0, 0x5}, 1, {0x3, 0x1, 0x5}},  // in the middle: a plain member
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> table(staff_table::kSize, 0);
    const int count = static_cast<int>(c.groups.size());
    Put16(table.data(), staff_table::kCount, count);
    for (int i = 0; i < count; ++i) {
      Put16(staff_table::Entry(table.data(), i), staff_table::kGroups, c.groups[static_cast<size_t>(i)]);
      Put16(staff_table::Entry(table.data(), i), staff_table::kDistance, 60 + i);
    }
    StaffTableFixGroupingAfterInsert(table.data(), c.index);
    for (int i = 0; i < count; ++i)
      EXPECT_EQ(Get16(staff_table::Entry(table.data(), i), staff_table::kGroups), c.expected[static_cast<size_t>(i)])
          << c.index << " " << i;
    // A staff added at the end makes the former last one an inner staff, which takes the distance
    // of the staff above it. With index 2, entry 1 goes from 61 to 60. This needs two staves
    // before the new one.
    if (c.index == count - 1 && c.index > 1) {
      EXPECT_EQ(Get16(staff_table::Entry(table.data(), c.index - 1), staff_table::kDistance), 60 + c.index - 2);
    }
  }
}

}  // namespace
