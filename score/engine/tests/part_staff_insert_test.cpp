// Staves of a part appended, inserted and copied in from another score; text styles remapped.
#include "score/engine/part_staff_insert.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "score/engine/tests/engine_fixture.h"
#include "score/model/record_kind_cursors.h"
#include "score/model/staff_definitions.h"

namespace {

// The part starts with two staves and is shown in two systems, and row 0's cursor is left inside
// it. The accessors read partBlock again on each call instead of keeping a pointer, so they need
// that cursor to be in the part.
class PartStaffInsertTest : public EditingFixture {
 protected:
  void SetUp() override {
    EditingFixture::SetUp();
    SetUpKindsAndFormat();
    // A fatal failure inside AddPart only returns from AddPart; this wrapper also ends SetUp, so
    // no test body runs on a half-built score.
    ASSERT_NO_FATAL_FAILURE(AddPart(2, 1, 2, 0));
    ASSERT_TRUE(CursorEnterPart(header, 0, 0));
  }
  uint8_t* Part() { return header->rows[0].partBlock; }
  uint8_t* Table() { return Part() + part_block::kStaffTable; }
  int Groups(int i) { return GetU16(staff_table::Entry(Table(), i), staff_table::kGroups); }
};

TEST_F(PartStaffInsertTest, AppendUpToThirtySixStaves) {
  // The masks below repeat the same bits in three nibbles: 0x4 goes with the last staff of a
  // group, 0x2 with its first.
  Put16(staff_table::Entry(Table(), 0), staff_table::kGroups, 0x7);
  Put16(staff_table::Entry(Table(), 1), staff_table::kGroups, 0x5);
  Put16(staff_table::Entry(Table(), 0), staff_table::kDistance, 80);
  EXPECT_EQ(PartStaffTableAppendStaff(nullptr, -1, Part(), 9, header->instruments, 0), 2);
  // The group now ends at the new staff; the old last staff takes the distance above it.
  EXPECT_EQ(Groups(1) & 0x444, 0);
  // 0x5 has no 0x2 bit, so the mask changes nothing here and the new staff is expected to hold
  // 0x5.
  EXPECT_EQ(Groups(2), 0x5 & ~0x222);
  EXPECT_EQ(Get16(staff_table::Entry(Table(), 1), staff_table::kDistance), 80);
  EXPECT_EQ(staff_table::Entry(Table(), 2)[staff_table::kPosition], 9);
  while (staff_table::Count(Table()) < 36) ASSERT_GE(PartStaffTableAppendStaff(nullptr, -1, Part(), 0, nullptr, 0), 0);
  // With 36 staves the table is full, and both append and insert report that with -1.
  EXPECT_EQ(PartStaffTableAppendStaff(nullptr, -1, Part(), 0, nullptr, 0), -1);
  EXPECT_EQ(PartStaffTableInsertStaff(nullptr, -1, Part(), 1, 0, nullptr, 1, 0), -1);
}

TEST_F(PartStaffInsertTest, InsertedMiddleStaffKeepsTheBrace) {
  Put16(staff_table::Entry(Table(), 0), staff_table::kGroups, 0x3);
  Put16(staff_table::Entry(Table(), 1), staff_table::kGroups, 0x5);
  Put16(PartStaffDefinition(Part(), 1), 0, -1);  // named on its own
  SetStaffNameFromString(header, 0, 1, "Lower");
  EXPECT_EQ(PartStaffTableInsertStaff(nullptr, -1, Part(), 1, 4, header->instruments, 1, 0), 1);
  ASSERT_EQ(staff_table::Count(Table()), 3);
  EXPECT_EQ(Groups(0), 0x3);
  // 0x666 is 0x222 | 0x444: the new staff neither starts nor ends a group, so the brace runs on
  // from staff 0 to staff 2.
  EXPECT_EQ(Groups(1) & 0x666, 0);
  EXPECT_EQ(Groups(2), 0x5);
  EXPECT_EQ(GetInstrumentName(Part(), 1, header->instruments), "Lower");
  // Ids are renumbered to match the positions, so the old staff 1 now has id 2.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(staff_table::Entry(Table(), i)[staff_table::kId], i);
}

TEST_F(PartStaffInsertTest, StaffCopiedFromAnotherScoreWithItsMusic) {
  ScoreStore* otherStore = ScoreStoreCreate();
  ScoreHeader* other = ScoreStoreInit(otherStore);
  std::memcpy(other->staffKinds, header->staffKinds, sizeof other->staffKinds);
  std::memcpy(other->pageFormat, header->pageFormat, sizeof other->pageFormat);
  ASSERT_TRUE(ScoreInsertPart(otherStore, other, kNextIndex, "Other", "O"));
  uint8_t* table = other->rows[0].partBlock + part_block::kStaffTable;
  // The staves are written straight into the part's table before the system exists, so that
  // SystemBuildStaves finds two and staff 1 can be entered.
  Put16(table, staff_table::kCount, 2);
  for (int i = 0; i < 2; ++i) staff_table::Entry(table, i)[staff_table::kId] = static_cast<uint8_t>(i);
  ASSERT_TRUE(ScoreInsertPage(otherStore, other, kNextIndex));
  ShortRect rect{};
  rect.Assign(0, 0, 1800, 180);
  ASSERT_TRUE(ScoreInsertSystem(otherStore, other, kNextIndex, &rect));
  ASSERT_TRUE(SystemBuildStaves(other));
  ASSERT_TRUE(CursorEnterStaff(other, 0, 1));
  // AppendChord takes no score and works on the fixture's header, so the pointers are swapped
  // around the two calls to write into the other score.
  std::swap(header, other);
  const int stem0 = AppendChord(300, 4, 3, 0x10, 0) - 36;
  AppendChord(400, 4, 5, 0x10, 2);
  std::swap(header, other);
  (void)stem0;
  CursorReset(other, 0);
  ASSERT_TRUE(CursorEnterPart(other, 0, 0));
  ASSERT_TRUE(CursorEnterPart(header, 0, 0));
  // The 1 in the first word drops voice 0, which is the first chord's; the second chord, in voice
  // 2, stays.
  const uint32_t removal[4] = {1, 0, 0, 0};
  const int order[4] = {-1};
  EXPECT_EQ(PartInsertStaffFrom(header, 0, 0, 1, other, 1, removal, order), 1);
  EXPECT_EQ(staff_table::Count(Table()), 3);
  // The other part has one system: the first gets the staff, the second keeps its staves under
  // their new numbers.
  const std::vector<std::vector<int>> ids = {{0, 1, 2}, {0, 2}};
  for (int s = 0; s < 2; ++s) {
    ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, s, 0, 0, false));
    const uint8_t* systemTable = header->rows[0].systemBlock + system_block::kStaffTable;
    std::vector<int> shown;
    for (int i = 0; i < CursorGetStaffCount(header, 0); ++i)
      shown.push_back(systemTable[staff_table::kEntries + 12 * i + staff_table::kId]);
    EXPECT_EQ(shown, ids[static_cast<size_t>(s)]);
  }
  // The first system got the music without voice 0's stem; the second an empty staff.
  ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 1, 0, false));
  int stems = 0;
  ForEachRecord(CursorStream(header, 0), 0, [&](int, uint8_t* rec) {
    if (TagIs(rec, "stem")) {
      ++stems;
      EXPECT_EQ(rec[stem::kVoice] & 0x3F, 2);
    }
    return true;
  });
  EXPECT_EQ(stems, 1);
  // The fixture knows nothing of this second store, so the test destroys it itself.
  ScoreStoreDestroy(otherStore);
}

TEST_F(PartStaffInsertTest, TextStylesFollowTheMap) {
  StartEngine();
  engine->TextStyles().SetSize(8);
  ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 1, 1, 0, false));
  CTextCursor text(engine.get(), 0, -1);
  RECT r{300, 100, 400, 120};
  const ShortRect* staff = CursorGetStaffRect(header, 0);
  // The staff's own top replaces the values given above, so the text lands on this staff wherever
  // the layout put it.
  r.top = staff->top;
  r.bottom = staff->top + 20;
  const int offset = text.Insert(r, "dolce");
  ASSERT_GE(offset, 0);
  CTextCursor(engine.get(), 0, offset).SetStyleIndex(2);
  // Indexed by old style, giving the new one: 2 becomes 6 and the others keep their numbers.
  // SetSize(8) above makes 6 a valid index.
  const int map[4] = {0, 1, 6, 3};
  EXPECT_EQ(PartRemapTextStyles(engine.get(), 0, 0, map, 4), 1);
  ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 1, 1, 0, false));
  EXPECT_EQ(CTextCursor(engine.get(), 0, offset).GetStyleIndex(false), 6);
}

}  // namespace
