/*
 * Checks the limits on adding a stem to a column and a note to a stem. SetUp lays one column with
 * a stem right behind it, and the tests then overwrite only the count bytes and part settings,
 * with no further records added, so the answers follow from those bytes.
 */
#include "score/model/stem_capacity.h"

#include "score/model/record_kinds.h"
#include "score/model/tests/score_fixture.h"

namespace {

class StemCapacityTest : public ScoreFixture {
 protected:
  void SetUp() override {
    ScoreFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(BuildSingleStaff());
    column = StreamSendOffset(S());
    ASSERT_NE(PutRecord(column, kKindVrte, 200), nullptr);
    stem = column + RecordKindTable[kKindVrte].length;
    ASSERT_NE(PutRecord(stem, kKindStem, 200), nullptr);
  }
  int column = 0, stem = 0;
};

TEST_F(StemCapacityTest, ColumnTakesAFourthStemButNotAFifth) {
  // In the 0x83 row the limit reads as 0x83 & 0x7F = 3, which three stems already fill; taken as
  // 131 it would leave room.
  const struct {
    int stems, partFlags, voiceLimit, expected;
  } cases[] = {
      {0, 0, 0, 0},  // an empty column counts as full
      {1, 0, 0, 1}, {3, 0, 0, 1}, {4, 0, 0, 0}, {15, 0, 0, 0},
      {2, 8, 3, 1}, {3, 8, 3, 0},  // the part's voice limit
      {3, 8, 0x83, 0},             // only its low 7 bits count
      {3, 7, 2, 1},                // the limit applies only to parts flagged 8
  };
  for (const auto& c : cases) {
    uint8_t* part = header->rows[0].partBlock;
    part[part_block::kFlags] = static_cast<uint8_t>(c.partFlags);
    part[part_block::kVoiceLimit] = static_cast<uint8_t>(c.voiceLimit);
    StreamRecordAt(S(), column)[16] = static_cast<uint8_t>(c.stems);
    EXPECT_EQ(ChordCanTakeStem(header, 0, column), c.expected)
        << c.stems << " stems, part flags " << c.partFlags << ", limit " << c.voiceLimit;
  }
  EXPECT_EQ(ChordCanTakeStem(header, 0, stem), 0) << "not a column";
}

TEST_F(StemCapacityTest, StemTakesAnEighthNoteButNotANinth) {
  for (int notes = 0; notes <= 8; ++notes) {
    // The note count sits in the high four bits: eight notes give 0x88, and the constant low bits
    // must not disturb the count.
    StreamRecordAt(S(), stem)[18] = static_cast<uint8_t>(notes << 4 | 0x08);
    EXPECT_EQ(StemCanTakeNote(header, 0, stem), notes < 8 ? 1 : 0) << notes << " notes";
  }
  EXPECT_EQ(StemCanTakeNote(header, 0, column), 0) << "not a stem";
}

}  // namespace
