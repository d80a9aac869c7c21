/*
 * Checks the stream-level chord functions against records built by hand, and then the duration and
 * record id helpers. The fixture makes one staff; StartColumn, AddStem and AddNote then write a
 * column group record by record, with `at` carrying the next offset from call to call. StartColumn
 * has to come first, because AddStem counts its stem in the column record. Many of the functions
 * take their place from the chord, stem and note offsets in cursor slot 0, so a test sets these
 * itself or lets an earlier call do it.
 */
#include <vector>

#include "score/model/chord_columns.h"
#include "score_fixture.h"

namespace {

class ChordColumnsTest : public ScoreFixture {
 protected:
  void SetUp() override {
    ScoreFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(BuildSingleStaff());  // staff height 40: line space 10, bottom line y 40, top line y 0
  }

  // A column at x 100 (offset 18) and the next offset to write at.
  int column = 18;
  // 42 is the column's offset 18 plus the 24 bytes of a vrte record. AddStem and AddNote advance
  // it, so a test that rebuilds the staff must set it back.
  int at = 42;

  // Byte 18 holds the flags in its low bits and the note count in its high four, so 8 notes give
  // 0x80 | flags. The count is only declared here; the caller must add that many notes with
  // AddNote.
  uint8_t* AddStem(uint8_t flags, int top, int bottom, int notes = 0, int dots = 0) {
    uint8_t* stem = PutRecord(at, kKindStem, 100);
    stem[18] = static_cast<uint8_t>(flags | (notes << 4));
    stem[17] = static_cast<uint8_t>(dots);
    stem[16] = 4;
    record::Extent(stem)->top = static_cast<int16_t>(top);
    record::Extent(stem)->bottom = static_cast<int16_t>(bottom);
    at += 36;
    // The column keeps its stem count in byte 16, and records start at byte 44 of the stream.
    S()[44 + column + 16] += 1;
    return stem;
  }
  // Returns the offset of the note itself. `at` moves on by 18 plus 42 for each tie; the first tie
  // record is a start, later ones are ends.
  int AddNote(int step, int ties = 0) {
    const int offset = at;
    uint8_t* note = PutRecord(at, kKindNote, 0);
    note[9] = static_cast<uint8_t>(step);
    at += 18;
    for (int i = 0; i < ties; ++i) {
      PutRecord(at, i == 0 ? kKindTieb : kKindTieEnd, 100);
      at += 42;
    }
    return offset;
  }
  void StartColumn() {
    ASSERT_NE(PutRecord(column, kKindVrte, 100), nullptr);
    CursorSlot(header, 0)->chord = static_cast<int16_t>(column);
  }
  // The pointer names a place in the stream, not a record: inserting a record before it shifts
  // other data under it.
  uint8_t* R(int offset) { return S() + 44 + offset; }
};

TEST_F(ChordColumnsTest, ColumnWithoutStems) {
  ASSERT_NO_FATAL_FAILURE(StartColumn());
  EXPECT_EQ(ChordGroupLength(R(column), 100), 24);
  EXPECT_EQ(CursorNextStem(header, 0, 0), -1);
  EXPECT_EQ(ChordSeekStemInsertPosition(header, 0, ShortPoint{100, 20}, kStemUp, 1), column + 24);
  EXPECT_EQ(ChordSeekStemAppendPosition(header, 0), column + 24);
}

TEST_F(ChordColumnsTest, GroupLengthOfEightNotesWithTwoTiesEach) {
  ASSERT_NO_FATAL_FAILURE(StartColumn());
  AddStem(kStemUp, 0, 40, 8);
  PutRecord(at, kKindBeam, 100);
  at += 24;
  for (int i = 0; i < 8; ++i) AddNote(136 - i, 2);
  // 36 + 24 + 8 * 102 = 876 for the stem with its beam, notes and ties; the column record brings
  // the whole group to 900.
  EXPECT_EQ(StemGroupLength(R(42), 2000), 36 + 24 + 8 * (18 + 84));
  EXPECT_EQ(ChordGroupLength(R(column), 2000), 24 + 36 + 24 + 8 * (18 + 84));
  EXPECT_EQ(NoteGroupLength(R(42), 2000), 0) << "not a note";
  CursorSlot(header, 0)->stem = 42;
  EXPECT_EQ(StemFindBeamRecord(header, 0), 42 + 36);
}

TEST_F(ChordColumnsTest, SteppingThroughStemsAndNotes) {
  ASSERT_NO_FATAL_FAILURE(StartColumn());
  AddStem(kStemUp, 0, 40, 2);
  const int n1 = AddNote(133, 1);
  const int n2 = AddNote(130);
  const int stem2 = at;
  AddStem(kStemDown, 40, 80, 0);
  EXPECT_EQ(CursorNextStem(header, 0, 0), 42);
  EXPECT_EQ(CursorNextNote(header, 0, 0), n1);
  // The first note is at 78 and its tie fills 96 to 138, so the step has to pass over the tie to
  // reach the second note.
  EXPECT_EQ(CursorNextNote(header, 0, kNextIndex), n2);
  EXPECT_EQ(CursorNextNote(header, 0, kNextIndex), -1);
  EXPECT_EQ(CursorNextStem(header, 0, kNextIndex), stem2);
  EXPECT_EQ(CursorGetStemOffset(header, 0), stem2);
  EXPECT_EQ(CursorNextNote(header, 0, 0), -1) << "a rest has no notes";
  EXPECT_EQ(CursorSlot(header, 0)->note, 0);
  EXPECT_EQ(CursorNextStem(header, 0, kNextIndex), -1);
}

TEST_F(ChordColumnsTest, StepsOfPoints) {
  // The bottom line is step 128 and a step is half a line space, 5 units: y 20 gives 128 + (40 -
  // 20) / 5 = 132.
  const struct {
    int y, step;
  } cases[] = {{40, 128}, {0, 136}, {45, 127}, {35, 129}, {20, 132}, {-5, 137}};
  for (const auto& c : cases) EXPECT_EQ(StaffPositionAtPoint(header, 0, ShortPoint{0, static_cast<int16_t>(c.y)}), c.step) << c.y;
}

TEST_F(ChordColumnsTest, FindingStemsAtPoints) {
  ASSERT_NO_FATAL_FAILURE(StartColumn());
  const int first = at;
  AddStem(kStemUp, 0, 40, 0);
  const int second = at;
  AddStem(kStemDown, 10, 60, 0);
  EXPECT_EQ(StaffFindStemAtPoint(header, 0, ShortPoint{100, 20}), second) << "the later stem in the stream wins";
  EXPECT_EQ(CursorGetChordOffset(header, 0), column);
  EXPECT_EQ(StaffFindStemAtPoint(header, 0, ShortPoint{300, 20}), -1);

  // Up stem above, down stem below: the regions meet half-way between them.
  CursorSlot(header, 0)->chord = static_cast<int16_t>(column);
  record::Extent(R(second))->top = 60;
  record::Extent(R(second))->bottom = 100;
  // The first stem covers 0 to 40 and the second now 60 to 100, so the border is at (40 + 60) / 2
  // = 50. Outward the reach is 60 units: 159 still hits, 100 + 60 = 160 does not.
  const struct {
    int y, stem;
  } cases[] = {{-59, first}, {45, first}, {55, second}, {159, second}, {160, -1}, {-61, -1}};
  for (const auto& c : cases)
    EXPECT_EQ(ChordFindStemAtPoint(header, 0, ShortPoint{100, static_cast<int16_t>(c.y)}, 0), c.stem) << c.y;
  EXPECT_EQ(ChordFindStemAtPoint(header, 0, ShortPoint{100, 20}, 5), -1) << "duration code differs";
}

TEST_F(ChordColumnsTest, StemInsertPositions) {
  ASSERT_NO_FATAL_FAILURE(StartColumn());
  AddStem(kStemUp, 0, 40, 1);
  AddNote(134);
  const int down = at;
  AddStem(kStemDown, 40, 80, 1);
  AddNote(128);
  const int end = at;
  // In steps, y 30 is 130, y 10 is 134, y 60 is 124 and y 25 is 131. The up stem holds 134 and the
  // down stem 128, so 131 as a down stem goes before the existing down stem and 124 after it.
  const struct {
    const char* name;
    int y, flags, note, result;
  } cases[] = {
      {"up note below the up stem's notes", 30, kStemUp, 1, down},
      {"up note repeating a pitch", 10, kStemUp, 1, -1},
      {"down note at the bottom", 60, kStemDown, 1, end},
      {"down note above the down stem's notes", 25, kStemDown, 1, down},
      {"flagged note without direction", 20, kStemFlagsDrawn, 1, -1},
      {"rest in an up stem", 20, kStemUp, 0, down},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ChordSeekStemInsertPosition(header, 0, ShortPoint{100, static_cast<int16_t>(c.y)}, c.flags, c.note), c.result)
        << c.name;
}

TEST_F(ChordColumnsTest, NotePositionsKeepStepsFromHighestDown) {
  ASSERT_NO_FATAL_FAILURE(StartColumn());
  AddStem(kStemUp, 0, 40, 2);
  const int high = AddNote(134, 1);
  const int low = AddNote(130);
  CursorSlot(header, 0)->stem = 42;
  // A result of 0 means the step is taken. Any other result is the offset to insert at, which is
  // past the last note for the lowest step.
  EXPECT_EQ(StemSeekNotePosition(header, 0, 134), 0);
  EXPECT_EQ(StemSeekNotePosition(header, 0, 136), high);
  EXPECT_EQ(StemSeekNotePosition(header, 0, 132), low);
  EXPECT_EQ(StemSeekNotePosition(header, 0, 128), at);
  R(high)[10] = kNoteOnStaffAbove;  // counts 64 higher
  EXPECT_EQ(StemSeekNotePosition(header, 0, 198), 0);
}

TEST_F(ChordColumnsTest, NoteHeadSidesAndDots) {
  // With 128 on the bottom line, even steps are lines and odd ones spaces. Byte 10 holds the
  // head's side in its top two bits and the dot's place in its low four. Heads one step apart
  // would overlap, so they get different sides.
  const struct {
    const char* name;
    uint8_t flags;
    int dots, upper, lower;
    int upperSide, lowerSide, upperDot, lowerDot;
  } cases[] = {
      {"down stem, a step apart", kStemDown, 0, 133, 132, 128, 64, 0, 0},
      {"up stem, a step apart", kStemUp, 0, 133, 132, 128, 64, 0, 0},
      {"dotted, upper on a line", kStemUp, 1, 134, 133, 128, 64, 6, 6},
      {"dotted, upper in a space", kStemUp, 1, 133, 132, 128, 64, 6, 2},
      {"far apart", kStemUp, 0, 136, 130, 64, 64, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    ASSERT_NO_FATAL_FAILURE(BuildSingleStaff());
    at = 42;
    ASSERT_NO_FATAL_FAILURE(StartColumn());
    AddStem(c.flags, 0, 40, 2, c.dots);
    const int upper = AddNote(c.upper);
    const int lower = AddNote(c.lower);
    CursorSlot(header, 0)->stem = 42;
    ASSERT_EQ(StemArrangeNoteHeads(header, 0), 1);
    EXPECT_EQ(R(upper)[10] & 0xC0, c.upperSide);
    EXPECT_EQ(R(lower)[10] & 0xC0, c.lowerSide);
    EXPECT_EQ(R(upper)[10] & 0x0F, c.upperDot);
    EXPECT_EQ(R(lower)[10] & 0x0F, c.lowerDot);
  }
}

TEST_F(ChordColumnsTest, VoiceCounters) {
  ASSERT_NO_FATAL_FAILURE(StartColumn());
  uint8_t* stem = AddStem(kStemUp, 0, 40);
  StemAssignVoice(S(), stem, 1);
  EXPECT_EQ(GetU16(S(), stream::kStemCounts + 2), 1);
  // The low digit of 0x42 picks the counter, two bytes per voice, while stem byte 19 keeps the
  // whole value.
  StemReassignVoice(S(), stem, 0x42);
  EXPECT_EQ(GetU16(S(), stream::kStemCounts + 2), 0);
  EXPECT_EQ(GetU16(S(), stream::kStemCounts + 4), 1);
  EXPECT_EQ(stem[19], 0x42);
  Put16(S(), stream::kStemCounts + 4, 0);
  StemReassignVoice(S(), stem, 3);
  EXPECT_EQ(GetU16(S(), stream::kStemCounts + 4), 0) << "a counter at 0 stays at 0";
  EXPECT_EQ(GetU16(S(), stream::kStemCounts + 6), 1);
}

TEST(Durations, TicksWithDotsAndClampedCodes) {
  // The low byte is the code and the high byte the dots, each adding half of the part before:
  // 0x0204 gives 0x4000 + 0x2000 + 0x1000 = 0x7000. Code 0 counts as 4 and 12 as 9. Fifteen dots
  // on 0x200 end at 0x3FF, because the halves run out at zero.
  const struct {
    uint16_t word;
    int32_t ticks;
  } cases[] = {{1, 0x20000}, {2, 0x10000}, {3, 0x8000}, {4, 0x4000}, {0, 0x4000}, {9, 0x200},
               {0x0104, 0x6000}, {0x0204, 0x7000}, {0x0103, 0xC000}, {12, 0x200}, {0x0F09, 0x3FF}};
  for (const auto& c : cases) EXPECT_EQ(DurationTicks(c.word), c.ticks) << std::hex << c.word;
}

TEST(Durations, TakeRecordIdReturnsTheCurrentValueAndAdvances) {
  SetRecordIdCounter(0);
  EXPECT_EQ(TakeRecordId(), 1) << "never 0";
  EXPECT_EQ(TakeRecordId(), 2);
  // After 1 and 2 this gives 4, not 3: it advances before it returns, where TakeRecordId returns
  // first.
  EXPECT_EQ(NewRecordId(), 4);
}

}  // namespace
