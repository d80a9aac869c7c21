// The part-name column's width and the left indents it gives the systems of a part.
#include "score/engine/structure_support.h"

#include <gtest/gtest.h>

#include "score/engine/tests/engine_fixture.h"
#include "score/model/chord_editing.h"
#include "score/model/score_blocks.h"
#include "score/model/staff_definitions.h"

namespace {

class NameIndentTest : public EditingFixture {
 protected:
  void SetUp() override {
    EditingFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(BuildPage(3, 2));
    StartEngine();
    // A narrow page margin: the short names need an indent of their own.
    Put16(CursorGetPageFormat(header, 0), page_format::kLeftMargin, 5);
    for (int staff : {0, 1}) {
      ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, staff, 0, false));
      Put16(PartStaffDefinition(CursorRow(header, 0)->partBlock, staff), staff_definition::kInstrument, -1);
      ASSERT_TRUE(StaffSetOwnNames(header, 0, staff, staff == 0 ? "Violoncello primo" : "Contrabasso", "Vc."));
    }
    // A note at staff x 800 of every system's first staff.
    for (int system = 0; system < 3; ++system) {
      ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, system, 0, 0, false));
      ASSERT_GE(StaffInsertChordAtPoint(header, ShortPoint{1000, static_cast<int16_t>(320 + 400 * system)}, 4, 0, 8,
                                        1, 0, 0, 0), 0);
    }
  }
  // (table indent, staff left, the first column's staff x) of a system's first staff.
  std::vector<int> Layout(int system) {
    EXPECT_TRUE(CursorSeekStaff(header, 1, 0, 0, system, 0, 0, false));
    std::vector<int> out{Get16(CursorGetActiveStaffTable(header, 1), staff_table::kLeftIndent),
                         CursorGetStaffRect(header, 1)->left, -1};
    ForEachRecord(CursorStream(header, 1), 0, [&](int, uint8_t* rec) {
      if (!TagIs(rec, "vrte")) return true;
      out[2] = record::Extent(rec)->left;
      return false;
    });
    return out;
  }
  int Width(int system) {
    EXPECT_TRUE(CursorSeekStaff(header, 0, 0, 0, system, 0, 0, false));
    return GetNameColumnWidth(*engine, 0, nullptr);
  }
};

TEST_F(NameIndentTest, FullNamesIndentTheFirstSystemShortNamesTheOthers) {
  const int full = Width(0), brief = Width(1);
  EXPECT_GT(full, brief);
  EXPECT_GT(brief, 0);
  const std::vector<int> untouched = Layout(0);
  ASSERT_EQ(untouched[0], 0);
  ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 2, 1, 0, false));
  ASSERT_EQ(ApplyFirstSystemNameIndent(*engine), 1);
  EXPECT_EQ(CursorGetSystemIndex(header, 0), 0);
  EXPECT_EQ(CursorGetStaffIndex(header, 0), 0);
  const std::vector<int> first = Layout(0);
  EXPECT_EQ(first[0], full);
  EXPECT_EQ(first[1], 200 + full);
  // The staff is narrower by the indent: its notes move left in proportion.
  EXPECT_LT(first[2], untouched[2]);
  EXPECT_EQ(Layout(1), untouched);

  ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 2, 1, 0, false));
  ASSERT_EQ(ApplySystemNameIndents(*engine), 1);
  EXPECT_EQ(CursorGetSystemIndex(header, 0), 2);
  EXPECT_EQ(CursorGetStaffIndex(header, 0), 1);
  EXPECT_EQ(Layout(0), first);
  for (int system : {1, 2}) {
    SCOPED_TRACE(system);
    EXPECT_EQ(Layout(system)[0], brief);
    EXPECT_EQ(Layout(system)[1], 200 + brief);
  }
}

TEST_F(NameIndentTest, AHiddenHeadingTakesTheIndentAway) {
  ASSERT_EQ(ApplyFirstSystemNameIndent(*engine), 1);
  ASSERT_GT(Layout(0)[0], 0);
  CursorRow(header, 0)->partBlock[part_block::kFlags] |= 0x08;
  EXPECT_EQ(Width(0), 0);
  EXPECT_EQ(Width(1), 0);
  ASSERT_EQ(ApplyFirstSystemNameIndent(*engine), 1);
  EXPECT_EQ(Layout(0)[0], 0);
  EXPECT_EQ(Layout(0)[1], 200);
}

}  // namespace
