// Staff group checks, repairs and the Bracketing dialog's table edits, on hand-made staff tables
// written as one group word per staff.
#include "score/engine/staff_groups.h"

#include <gtest/gtest.h>

#include <vector>

#include "score/engine/tests/staff_group_tables.h"

namespace {

using Words = std::vector<int>;

// Spelled ::GroupsOf because inside this namespace the plain name finds this overload, which takes
// no pointer, and the call would not compile.
Words GroupsOf(std::vector<uint8_t>& t) { return ::GroupsOf(t.data()); }

}  // namespace

// Each hex digit is one kind of group: barlines lowest, then brackets, then braces. In a digit 1
// means in a group, 2 first and 4 last, so 3, 1, 5 is a group of three and 7 a group of one.
// Without repair the check stops at the first bad staff and returns its index; with repair it goes
// on and returns the last one. In {0x30, 0, 0x50, 0} staff 1 finds the bracket open, so staff 0
// becomes 0x70, and staff 2, now closing nothing, becomes 0x70 too.
TEST(StaffGroups, BracketAndBraceChecksWithAndWithoutRepair) {
  const struct {
    const char* name;
    Words in;
    int withoutFix;
    Words fixed;
    int withFix;
  } cases[] = {
      {"well formed", {0x330, 0x110, 0x550, 0x070}, -1, {0x330, 0x110, 0x550, 0x070}, -1},
      {"empty table", {}, -1, {}, -1},
      // Brackets over staves 1 and 3 of 4 (the dialog's Set Sel on a split selection): two groups of one.
      {"bracket split by an ungrouped staff", {0x30, 0, 0x50, 0}, 1, {0x70, 0, 0x70, 0}, 2},
      {"inner with nothing open gets first", {0x10, 0x50}, 0, {0x30, 0x50}, 0},
      {"first inside an open group closes the one before", {0x30, 0x30, 0x50}, 1, {0x70, 0x30, 0x50}, 1},
      // A brace over 0-3 with a bracket over 2-3: the brace splits where the bracket starts.
      {"bracket cuts the brace", {0x300, 0x100, 0x130, 0x550}, 2, {0x300, 0x500, 0x330, 0x550}, 2},
      {"a bracket's last staff closes its brace", {0x330, 0x150, 0x500}, 1, {0x330, 0x550, 0x700}, 2},
      // Removing a part's last bracketed staff leaves an inner staff at the end.
      {"group left open at the last staff", {0x30, 0x10, 0x10}, 2, {0x30, 0x10, 0x50}, 2},
      {"brace left open at the last staff", {0x300, 0x100}, 1, {0x300, 0x500}, 1},
      {"other bits stay", {0x8838, 0xF010}, 1, {0x8838, 0xF050}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> t = GroupTableOf(c.in);
    EXPECT_EQ(CheckBracketBraceGroups(t.data(), false), c.withoutFix);
    EXPECT_EQ(GroupsOf(t), c.in) << "a check without fix changes nothing";
    EXPECT_EQ(CheckBracketBraceGroups(t.data(), true), c.withFix);
    EXPECT_EQ(GroupsOf(t), c.fixed);
    EXPECT_EQ(CheckBracketBraceGroups(t.data(), false), -1) << "the repaired table is sound";
  }
}

// Closing the last staff is not reported: {3, 1, 1} becomes {3, 1, 5} with result -1. The check
// runs through to the end, so {1, 5, 1} reports 2, the later of its two bad staves.
TEST(StaffGroups, BarlineCheckAlwaysClosesTheLastStaff) {
  const struct {
    const char* name;
    Words in;
    bool fix;
    Words out;
    int result;
  } cases[] = {
      {"open at the end, no fix", {3, 1, 1}, false, {3, 1, 5}, -1},
      {"inner with nothing open", {1, 5, 0}, true, {3, 5, 0}, 0},
      {"inner with nothing open, no fix, no early stop", {1, 5, 1}, false, {1, 5, 5}, 2},
      {"barline groups leave the others alone", {0x773, 0x771}, true, {0x773, 0x775}, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> t = GroupTableOf(c.in);
    EXPECT_EQ(CheckBarlineGroups(t.data(), c.fix), c.result);
    EXPECT_EQ(GroupsOf(t), c.out);
  }
}

// Staff 2's barline digit 1 has nothing open before it, so it gets first and then, as the last
// staff, last: 7. Brackets 1, 1, 1 become 3, 1, 5 and braces 1, 1, 0 become 3, 5, 0.
TEST(StaffGroups, UpdateRepairsEveryKind) {
  std::vector<uint8_t> t = GroupTableOf({0x110, 0x110, 0x011});
  EXPECT_EQ(UpdateStaffGroupFlags(t.data()), 2);
  EXPECT_EQ(GroupsOf(t), (Words{0x330, 0x510, 0x057}));
  EXPECT_EQ(UpdateStaffGroupFlags(nullptr), -1);
}

// A selection is marked from its first to its last entry, and an unselected staff between them is
// left alone. Bit 8 of a digit survives, so 0x0888 with a last bracket reads 0x08D8.
TEST(StaffGroups, DialogEdits) {
  using namespace staff_group;
  std::vector<uint8_t> t = GroupTableOf({0x8000, 0, 0x0888, 0});
  SetStaffGroup(t.data(), ShiftOfKind(16), {0, 2});
  EXPECT_EQ(GroupsOf(t), (Words{0x8030, 0, 0x08D8, 0})) << "staff 2 unchanged, other bits kept";
  SetStaffGroup(t.data(), ShiftOfKind(256), {1});
  EXPECT_EQ(GroupsOf(t)[1], 0x700);
  SetStaffGroup(t.data(), ShiftOfKind(256), {});
  EXPECT_EQ(GroupsOf(t)[1], 0x700) << "nothing selected changes nothing";
  SetStaffGroup(t.data(), ShiftOfKind(1), {0, 1, 2, 3});
  EXPECT_EQ(GroupsOf(t), (Words{0x8033, 0x701, 0x08D9, 0x5}));
  ClearStaffGroupBits(t.data(), 0x070, {0, 2});
  ClearStaffGroupBits(t.data(), kAllGroupBits, {1});
  EXPECT_EQ(GroupsOf(t), (Words{0x8003, 0, 0x0889, 0x5}));

  std::vector<uint8_t> marks = GroupTableOf({0x246, 0x111, 0x402});
  // Digits 2, 4 and 6 lack the in bit, so 0x246 and 0x402 drop to 0.
  DropGroupMarksWithoutIn(marks.data());
  EXPECT_EQ(GroupsOf(marks), (Words{0, 0x111, 0}));
}

// In {0, 0, 7, 0} the two staves before the single group become 3, 5 and the one after it a group
// of its own, 7. Rebuilding from brackets starts a new barline group where bracket or brace
// membership changes or another group begins.
TEST(StaffGroups, BarlineFills) {
  const struct {
    const char* name;
    Words in;
    bool fromBrackets;
    Words out;
  } cases[] = {
      // Set Sel on staff 3 of 4 gives it 7; the fill puts the others into groups around it.
      {"fill around a single group", {0, 0, 7, 0}, false, {3, 5, 7, 7}},
      {"fill keeps marks without in", {2, 0, 1}, false, {2, 3, 5}},
      {"fill closes an open group before a first", {3, 1, 3, 5}, false, {3, 5, 3, 5}},
      {"runs of equal membership", {0x330, 0x110, 0x550, 0x000, 0x000}, true, {0x333, 0x111, 0x555, 0x003, 0x005}},
      {"a new bracket cuts a run", {0x070, 0x070, 0x300, 0x500}, true, {0x077, 0x077, 0x303, 0x505}},
      {"a brace inside a bracket", {0x330, 0x150, 0x070}, true, {0x333, 0x155, 0x077}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> t = GroupTableOf(c.in);
    if (c.fromBrackets) RebuildBarlineGroupsFromBrackets(t.data());
    else FillBarlineGroups(t.data());
    EXPECT_EQ(GroupsOf(t), c.out);
  }
}
