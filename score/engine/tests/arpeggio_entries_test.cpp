#include "score/engine/arpeggio_entries.h"

#include <memory>

#include "engine_fixture.h"
#include "score/model/record_fields.h"

namespace {

class ArpeggioEntries : public EngineFixture {
 protected:
  // Row 0's staff gets a chord column at x 200 with an arpeggio (first and last staff, id) and a
  // member stem; the column's offset.
  int ColumnWithArpeggio(int staff, int first, int last, int id) {
    EXPECT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, staff, 0, false));
    const int column = Append(kKindVrte, column::kSize, {196, 0, 204, 40});
    Rec(column)[column::kStemCount] = 1;
    const int arp = Append(kKindArpg, arpeggio::kSize, {170, 0, 186, 40});
    Rec(arp)[arpeggio::kFirstStaff] = static_cast<uint8_t>(first);
    Rec(arp)[arpeggio::kLastStaff] = static_cast<uint8_t>(last);
    Put16(Rec(arp), arpeggio::kId, id);
    const int stem = Append(kKindStem, stem::kSize, {200, -10, 201, 50});
    Rec(stem)[stem::kFlags] = 2 << 4;
    Rec(stem)[stem::kArpeggio] |= stem::kInArpeggio;
    return column;
  }
  const uint8_t* ArpeggioOf(int staff, int column) {
    EXPECT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, staff, 0, false));
    return Rec(column + column::kSize);
  }
};

TEST_F(ArpeggioEntries, CrossStaffArpeggiosAreFoundAndSplit) {
  const struct {
    const char* name;
    int lastStaff;     // of the upper copy
    bool lowerCopy;    // the copy in staff 1 exists
    int crossStaff;    // ScoreChordHasCrossStaffArpeggio on staff 0's column
    int split;         // ScoreSplitArpeggio with row 0's slot on that column
  } cases[] = {
      {"two staves", 1, true, 1, 1},
      {"copy missing", 1, false, 1, 0},
      {"one staff", 0, false, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    ASSERT_NO_FATAL_FAILURE(BuildPage(1, 2));
    CScoreEngine engine(store, header);
    const int upper = ColumnWithArpeggio(0, 0, c.lastStaff, 40);
    const int lower = c.lowerCopy ? ColumnWithArpeggio(1, 0, 1, 40) : -1;
    ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 0, 0, false));
    EXPECT_EQ(ScoreChordHasCrossStaffArpeggio(header, 0, upper), c.crossStaff);
    EXPECT_EQ(ScoreChordHasCrossStaffArpeggio(header, 0, upper + column::kSize), 0) << "not a chord column";
    CursorSlot(header, 0)->chord = static_cast<int16_t>(upper);
    EXPECT_EQ(ScoreSplitArpeggio(header, 0), c.split);
    if (c.split) {
      // Each copy now lies on its own staff with an identifier of its own.
      const uint8_t* top = ArpeggioOf(0, upper);
      EXPECT_EQ(top[arpeggio::kFirstStaff], 0);
      EXPECT_EQ(top[arpeggio::kLastStaff], 0);
      const int topId = GetU16(top, arpeggio::kId);
      const uint8_t* bottom = ArpeggioOf(1, lower);
      EXPECT_EQ(bottom[arpeggio::kFirstStaff], 1);
      EXPECT_EQ(bottom[arpeggio::kLastStaff], 1);
      EXPECT_NE(GetU16(bottom, arpeggio::kId), topId);
      EXPECT_NE(topId, 40);
      ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 0, 0, false));
      EXPECT_EQ(ScoreChordHasCrossStaffArpeggio(header, 0, upper), 0);
    }
  }
}

TEST_F(ArpeggioEntries, NoEngineOrBadRowGivesZero) {
  ASSERT_NO_FATAL_FAILURE(BuildPage(1, 2));
  const int upper = ColumnWithArpeggio(0, 0, 1, 40);
  EXPECT_EQ(ScoreChordHasCrossStaffArpeggio(header, 0, upper), 0) << "no engine on the header";
  CScoreEngine engine(store, header);
  EXPECT_EQ(ScoreChordHasCrossStaffArpeggio(header, 4, upper), 0);
  EXPECT_EQ(ScoreSplitArpeggio(header, -1), 0);
}

}  // namespace
