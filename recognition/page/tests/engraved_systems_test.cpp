// Engraved pages (data/*.ly) made into score pages: systems, staves, staff kinds, braces and
// brackets, and the barline records of every staff with their types, as engraved.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/tiff_page.h"
#include "recognition/page/tests/engraved_score_page.h"
#include "recognition/page/barline_assembly.h"
#include "recognition/page/page_setup.h"
#include "recognition/page/score_systems.h"
#include "score/model/block_cursor.h"
#include "score/model/record_fields.h"
#include "score/model/staff_stream.h"

namespace {

struct EngravedSystem {
  std::vector<int> kinds;  // staff kind of every staff
  std::vector<int> marks;  // bracket and brace bits of the connection flags, per staff
  std::vector<int> types;  // barline records of every staff, left to right
};

struct EngravedPage {
  const char* name;
  int staffKinds;
  std::vector<EngravedSystem> systems;
};

// Barline records of the types of row 3's staff.
std::vector<int> StaffTypes(ScoreHeader* h) {
  std::vector<int> types;
  uint8_t* s = CursorStream(h, 3);
  int at = 0;
  for (uint8_t* r = StreamRecordAt(s, 0); r; r = StreamStepRecord(s, &at))
    if (RecordGetKind(r) == kKindBarl) types.push_back(r[barline::kType]);
  return types;
}

TEST(EngravedSystems, ScorePagesAsEngraved) {
  const std::vector<int> single5(5, 129), single9(9, 129);
  const std::vector<int> end5 = {129, 129, 129, 129, 132}, end9 = {129, 129, 129, 129, 129, 129, 129, 129, 132};
  const std::vector<int> brace = {0x300, 0x500};
  const EngravedPage pages[] = {
      // | || .|: :|. :|.|: | |.  on one staff without a start line
      {"bar_types", 1, {{{0}, {0}, {129, 131, 136, 137, 140, 129, 132}}}},
      {"piano", 1, {{{0, 0}, brace, single5}, {{0, 0}, brace, single5}, {{0, 0}, brace, end5}}},
      {"piano_stems", 1, {{{0, 0}, brace, single9}, {{0, 0}, brace, single9}, {{0, 0}, brace, end9}}},
      {"choir", 1, {{{0, 0, 0, 0}, {0x30, 0x10, 0x10, 0x50}, single5}, {{0, 0, 0, 0}, {0x30, 0x10, 0x10, 0x50}, end5}}},
      {"group_lone", 1, {{{0, 0, 0, 0}, {0x30, 0x10, 0x50, 0}, end9}}},
      // a smaller cue staff above a piano system: two staff kinds
      {"cue_piano", 2, {{{0, 1, 1}, {0, 0x300, 0x500}, single5}, {{0, 1, 1}, {0, 0x300, 0x500}, {129, 129, 131, 129, 132}}}},
  };
  for (const EngravedPage& e : pages) {
    SCOPED_TRACE(e.name);
    EngravedScorePage score;
    ASSERT_TRUE(score.Load(std::string(ORVANTA_TEST_DATA) + "/" + e.name + ".tif"));
    ScoreHeader* h = score.h;
    EXPECT_EQ(GetU16(h->staffKinds, 0), e.staffKinds);
    EXPECT_EQ(CursorGetSystemCount(h, 0), static_cast<int>(e.systems.size()));
    for (int sys = 0; sys < static_cast<int>(e.systems.size()) && CursorEnterSystem(h, 3, sys); ++sys) {
      const EngravedSystem& expected = e.systems[sys];
      const uint8_t* table = CursorGetStaffTable(h, 3);
      ASSERT_EQ(staff_table::Count(table), static_cast<int>(expected.kinds.size())) << "system " << sys;
      for (int st = 0; st < staff_table::Count(table) && CursorEnterStaff(h, 3, st); ++st) {
        SCOPED_TRACE("system " + std::to_string(sys) + ", staff " + std::to_string(st));
        const uint8_t* entry = staff_table::Entry(const_cast<uint8_t*>(table), st);
        EXPECT_EQ(entry[staff_table::kKind], expected.kinds[st]);
        EXPECT_EQ(GetU16(entry, staff_table::kGroups) & 0x770, expected.marks[st]);
        EXPECT_EQ(StaffTypes(h), expected.types);
      }
    }
  }
}

}  // namespace
