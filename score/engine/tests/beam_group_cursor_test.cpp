#include <gtest/gtest.h>

#include "score/engine/beam_group_cursor.h"
#include "score/engine/tests/engine_fixture.h"

// A beamed stem of two notes on one staff of a two-staff system, its notes drawn on the
// neighbouring staves as the case says; staves stand 150 apart.
class BeamGroupCrossStaff : public EngineFixture {};

TEST_F(BeamGroupCrossStaff, OffsetsReachTheNeighbourStaff) {
  const struct {
    int staff;
    uint8_t bits[2];
    int up, down, own;
  } cases[] = {
      {0, {0x00, 0x10}, 0, 150, 1},
      {0, {0x20, 0x00}, 0, 0, 1},  // no staff above the first
      {1, {0x20, 0x20}, -150, 0, 0},
      {1, {0x10, 0x00}, 0, 0, 1},  // no staff below the last
      {1, {0x20, 0x10}, -150, 0, 0},
  };
  for (const auto& c : cases) {
    Restart();
    ASSERT_NO_FATAL_FAILURE(BuildPage(1, 2));
    ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, c.staff, 0, false));
    Rec(Append(kKindVrte, 24))[16] = 1;
    const int stem = Append(kKindStem, 36);
    Rec(stem)[18] = 0x22;
    const int beam = Append(kKindBeam, 24);
    Put16(Rec(beam), 16, 5);
    Rec(beam)[18] = 1;
    for (uint8_t bits : c.bits) {
      uint8_t* n = Rec(Append(kKindNote, 18));
      n[9] = 132;
      n[10] = bits;
    }
    const int scratchStaff = CursorGetStaffIndex(header, 3);
    CScoreEngine engine(store, header);
    CBeamGroupCursor walk;
    ASSERT_EQ(walk.Start(&engine, 0, 0, -1), 5);
    ASSERT_EQ(walk.NextStem("vrte"), stem);
    EXPECT_EQ(walk.GetUpStaffOffset(), c.up) << "staff " << c.staff << " bits " << int(c.bits[0]);
    EXPECT_EQ(walk.GetDownStaffOffset(), c.down) << "staff " << c.staff << " bits " << int(c.bits[0]);
    EXPECT_EQ(walk.HasOwnStaffNote(), c.own) << "staff " << c.staff << " bits " << int(c.bits[0]);
    EXPECT_EQ(CursorGetStaffIndex(header, 3), scratchStaff) << "the scratch row is put back";
  }
}
