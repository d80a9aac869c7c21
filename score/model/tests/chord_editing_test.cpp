/*
 * Checks the editing calls that take a page point: inserting, changing, moving and erasing notes,
 * stems, rests, beams, articulations and slurs. Each test builds a staff, edits it through points
 * made from a staff x and a note step, and reads the result as raw record bytes, a list of record
 * tags or stem counters. A fake service stands in for layout and tie linking; it records the calls
 * and leaves the records where they are, apart from its stem direction call. Edits insert and
 * remove records, so offsets behind the edited place, and pointers to them, have to be worked out
 * again.
 */
#include "score/model/chord_editing.h"

#include <cstring>
#include <vector>

#include "platform/testing/scoped_service.h"
#include "score/model/chord_columns.h"
#include "score/model/chord_edit_services.h"
#include "score/model/measure_rests.h"
#include "score/model/record_kinds.h"
#include "score/model/score.h"
#include "score/model/staff_eraser.h"
#include "score/model/stem_marks.h"
#include "score/model/tests/chord_edit_fake.h"
#include "score/model/tests/score_fixture.h"
#include "score/model/undo_journal.h"

namespace {

using Bytes = std::vector<uint8_t>;

// `staff` is a copy of the current staff's rectangle, so At and Head give usable points only after
// Single, or after a test has filled it in itself.
class ChordEditingTest : public ScoreFixture {
 protected:
  // A single staff (height 40, line space 10); page points of a staff x and a note step.
  void Single() {
    ASSERT_NO_FATAL_FAILURE(BuildSingleStaff());
    staff = *StreamRect(S());
  }
  // A step is 5 units, counted up from the bottom line at 128: step 130 lies at top + 40 - 10 =
  // top + 30. Smaller steps land below the staff, 112 at top + 120.
  ShortPoint At(int x, int step) const {
    return ShortPoint{static_cast<int16_t>(staff.left + x), static_cast<int16_t>(staff.top + 40 - (step - 128) * 5)};
  }
  // A copy, so that comparing two of them shows whether an edit changed, added or moved any
  // record. The stem counters are not part of it and are checked separately.
  Bytes Records() { return Bytes(S() + stream::kRecords, S() + stream::kRecords + StreamRecordsEnd(S())); }
  uint8_t* Rec(int offset) { return StreamRecordAt(S(), offset); }
  // Tags of the records of row 0's staff between "sbeg" and "send".
  std::string Tags() {
    // Each tag is a record's first four bytes followed by a space. The opening and closing records
    // are left out, so an empty staff gives an empty string.
    std::string out;
    int at = 0;
    for (uint8_t* rec = Rec(0); rec; rec = StreamStepRecord(S(), &at)) {
      const int kind = RecordGetKind(rec);
      if (kind == kKindSend) break;
      if (kind == kKindSbeg) continue;
      out += std::string(reinterpret_cast<char*>(rec), 4) + " ";
    }
    return out;
  }
  // A head of an up stem inserted at x lies left of its stem line.
  ShortPoint Head(int x, int step) const { return At(x - 3, step); }
  // Returns the column's offset, or a negative value when the insertion is refused. With `note` 0
  // the stem becomes a rest.
  int Chord(int x, int step, int duration = 4, int flags = kStemUp, int note = 1) {
    return StaffInsertChordAtPoint(header, At(x, step), duration, 0, flags, note, 0, 0, 0);
  }

  FakeChordEditing fake;
  // Members are initialised in order of declaration, so `fake` exists by the time it is installed
  // here, before the test body runs.
  ChordEditService* const fakeSet_ = storeChordEditing = &fake;
  ShortRect staff{};
};

TEST_F(ChordEditingTest, InsertedNoteAndAddedNotesKeepTheirFields) {
  ASSERT_NO_FATAL_FAILURE(Single());
  // This answer of the service ends up as the 1 in byte 15 of the new note.
  fake.newNoteMark = true;
  const int column = Chord(400, 130);
  ASSERT_GT(column, 0);
  EXPECT_EQ(Tags(), "vrte stem not~ ");
  const uint8_t* col = Rec(column);
  const uint8_t* stem = Rec(column + 24);
  const uint8_t* note = Rec(column + 60);
  EXPECT_EQ(col[16], 1);
  EXPECT_EQ(stem[16], 4);
  EXPECT_EQ(stem[18], 0x10 | kStemUp);
  EXPECT_EQ(stem[record::kFlags] & record::kChanged, record::kChanged);
  EXPECT_EQ(record::Extent(stem)->left, 396);
  EXPECT_EQ(record::Extent(stem)->right, 404);
  EXPECT_EQ(note[9], 130);
  EXPECT_EQ(note[13], 85);
  EXPECT_EQ(note[14], 85);
  EXPECT_EQ(note[15], 1);
  EXPECT_EQ(GetU16(S(), stream::kStemCounts), 1);

  // Notes join the stem from the highest step down; a taken step is refused.
  EXPECT_EQ(ChordAddNoteAtPoint(header, At(400, 134), 0), column);
  EXPECT_EQ(ChordAddNoteAtPoint(header, At(400, 132), 0), column);
  EXPECT_EQ(ChordAddNoteAtPoint(header, At(400, 132), 0), -1);
  // The stem has code 4, so a search for 5 finds nothing to join. The calls above pass 0, which
  // accepts any code.
  EXPECT_EQ(ChordAddNoteAtPoint(header, At(400, 131), 5), -1) << "another duration";
  EXPECT_EQ(Rec(column + 24)[18] >> 4, 3);
  // The notes came in as 130, 134, 132 and stand as 134, 132, 130, each 18 bytes long.
  EXPECT_EQ(Rec(column + 60)[9], 134);
  EXPECT_EQ(Rec(column + 78)[9], 132);
  EXPECT_EQ(Rec(column + 96)[9], 130);
}

TEST_F(ChordEditingTest, NinthNoteAndFifthStemAreRefusedWithoutChange) {
  ASSERT_NO_FATAL_FAILURE(Single());
  const int column = Chord(400, 128);
  // The seven steps 130 to 142 join 128 and fill the stem with 8 notes.
  for (int step = 130; step < 130 + 2 * 7; step += 2) ASSERT_EQ(ChordAddNoteAtPoint(header, At(400, step), 0), column);
  ASSERT_EQ(Rec(column + 24)[18] >> 4, 8);
  Bytes before = Records();
  // Step 129 is still free, so the refusal can only come from the note count.
  EXPECT_EQ(ChordAddNoteAtPoint(header, At(400, 129), 0), -1);
  EXPECT_EQ(Records(), before);

  // Three more stems by pitch order; the fifth is refused with -2.
  for (int step : {124, 120, 116})
    ASSERT_EQ(StaffInsertChordAtPoint(header, At(400, step), 4, 0, kStemDown, 1, 0, kOrderByPitch, 0), column);
  ASSERT_EQ(Rec(column)[16], 4);
  before = Records();
  // A full column has a result of its own, so a caller can tell it from the -1 of other refusals.
  EXPECT_EQ(StaffInsertChordAtPoint(header, At(400, 112), 4, 0, kStemDown, 1, 0, kOrderByPitch, 0), kColumnFull);
  EXPECT_EQ(Records(), before);
  // The refused stem must not be counted either.
  EXPECT_EQ(GetU16(S(), stream::kStemCounts), 4);
}

TEST_F(ChordEditingTest, VoiceLimitOfRecognitionRefusesAndIsRemembered) {
  ASSERT_NO_FATAL_FAILURE(Single());
  const int column = Chord(400, 130);
  uint8_t* part = header->rows[0].partBlock;
  // With these flags and a limit of 1, the stem already present stands and a second one is
  // refused. The limit byte then reads 0x81: the top bit records the refusal and the low bits
  // still hold the limit.
  part[part_block::kFlags] = 8;
  part[part_block::kVoiceLimit] = 1;
  EXPECT_EQ(StaffInsertChordAtPoint(header, At(400, 120), 4, 0, kStemDown, 1, 0, kOrderByPitch, 0), -1);
  EXPECT_EQ(part[part_block::kVoiceLimit], 0x81);
  EXPECT_EQ(Rec(column)[16], 1);
}

TEST_F(ChordEditingTest, RemovalChecksTheChordFlagAndTakesTheWholeGroupLast) {
  ASSERT_NO_FATAL_FAILURE(Single());
  const Bytes empty = Records();
  const int rest = Chord(300, 132, 4, 0, 0);
  const int chord = Chord(600, 130);
  ASSERT_GT(rest, 0);
  ASSERT_GT(chord, rest);
  EXPECT_EQ(Tags(), "vrte stem vrte stem not~ ");
  // The sixth argument says whether a chord or a rest is meant. Point and code match in both
  // calls, so only this argument makes them fail.
  EXPECT_EQ(StaffRemoveChordAtPoint(header, At(300, 132), 4, 0, 0, 1, 0, 0, 0), -1) << "a rest with the chord flag";
  EXPECT_EQ(StaffRemoveChordAtPoint(header, At(600, 130), 4, 0, 0, 0, 0, 0, 0), -1) << "a chord without it";
  EXPECT_EQ(StaffRemoveChordAtPoint(header, At(300, 132), 4, 0, 0, 0, 0, 0, 0), rest);
  EXPECT_EQ(Tags(), "vrte stem not~ ");

  const int column = rest;  // the chord moved into the rest's place
  ASSERT_EQ(ChordAddNoteAtPoint(header, At(600, 134), 0), column);
  EXPECT_EQ(StaffRemoveNoteAtPoint(header, Head(600, 134)), column);
  EXPECT_EQ(Tags(), "vrte stem not~ ");
  // Taking one of two notes left the stem in place; taking the last one removes note, stem and
  // column together, which brings back the records of the empty staff.
  EXPECT_EQ(StaffRemoveNoteAtPoint(header, Head(600, 130)), column);
  EXPECT_EQ(Records(), empty);
  EXPECT_EQ(GetU16(S(), stream::kStemCounts), 0);
}

TEST_F(ChordEditingTest, MovingTheOnlyNoteKeepsItsTiesAndMovingOneOfSeveralDropsThem) {
  ASSERT_NO_FATAL_FAILURE(Single());
  // Two chords whose note at step 130 carries a tie.
  auto tied = [&](int x, int id) {
    const int column = Chord(x, 130);
    uint8_t* tie = NoteInsertRecordAfter(header, column + 60, 42, kKindTieb);
    EXPECT_NE(tie, nullptr);
    Put16(tie, 16, id);
    // The mark in byte 11 and the tie record belong together, so an edit that drops the tie has to
    // clear this byte as well.
    Rec(column + 60)[11] = 0x80;
    return column;
  };
  const int several = tied(300, 77);
  ASSERT_EQ(ChordAddNoteAtPoint(header, At(300, 126), 0), several);
  const int single = tied(600, 78);
  EXPECT_EQ(Tags(), "vrte stem not~ tieb not~ vrte stem not~ tieb ");

  EXPECT_EQ(StaffMoveNoteAtPoint(header, Head(600, 130), At(600, 131)), single + 0);
  EXPECT_EQ(StaffMoveNoteAtPoint(header, Head(600, 131), At(600, 131)), -1) << "same pitch";
  // The note leaves its place above 126 and goes in again below it, because the notes of a stem
  // run from the highest step down. Its tie record is dropped on the way.
  EXPECT_EQ(StaffMoveNoteAtPoint(header, Head(300, 130), At(300, 124)), several);
  EXPECT_EQ(Tags(), "vrte stem not~ not~ vrte stem not~ tieb ");
  EXPECT_EQ(Rec(several + 60)[9], 126);
  EXPECT_EQ(Rec(several + 78)[9], 124);
  EXPECT_EQ(Rec(several + 78)[11], 0);
  // The first group is now 24 + 36 + 2 * 18 = 96 bytes long, 42 less than with the tie, so the
  // second column has moved and `single` no longer points at it.
  const int moved = several + 24 + 36 + 2 * 18;
  EXPECT_EQ(Rec(moved + 60)[9], 131);
  EXPECT_EQ(Rec(moved + 60)[11], 0x80);
  // One relink for each move that succeeded, in the order of the moves; the refused move to the
  // same pitch adds none.
  EXPECT_EQ(fake.relinked, (std::vector<int>{78, 77}));
}

TEST_F(ChordEditingTest, MeasureRestsStandInEveryStaffAndBlockTheirMeasure) {
  ASSERT_NO_FATAL_FAILURE(BuildScore(1, 1, 1, 3));
  // Row 0 shows one staff at a time, so each staff has to be sought before its rectangle is
  // written. Staff i covers y 60 * i to 60 * i + 40.
  for (int i = 2; i >= 0; --i) {
    ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, i, 0, false));
    reinterpret_cast<ShortRect*>(S() + stream::kRect)->Assign(100, 60 * i, 1800, 60 * i + 40);
  }
  ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 1, 0, false));
  staff = *StreamRect(S());
  const int column = StaffInsertChordAtPoint(header, At(600, 130), 0x81, 0, 0, 0, 0, 0, 0);
  ASSERT_GT(column, 0);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    // Row 3 is used for looking, so that row 0 is left alone and the index check after the loop
    // shows where the insertion left it.
    ASSERT_TRUE(CursorSeekStaff(header, 3, 0, 0, 0, i, 0, false));
    uint8_t* s = header->rows[3].staffBlock;
    EXPECT_EQ(std::memcmp(StreamRecordAt(s, column), "vrte", 4), 0);
    EXPECT_EQ(StreamRecordAt(s, column + 24)[16], 0x81);
    EXPECT_EQ(GetU16(s, stream::kStemCounts), 1);
  }
  // The insertion wrote to three staves, yet row 0 has to be back on the staff the call was made
  // for.
  EXPECT_EQ(CursorGetStaffIndex(header, 0), 1);
  // The staff holds no barline, so x 200 and the rest put in at 600 share one measure.
  EXPECT_EQ(Chord(200, 130), -1) << "in the measure rest's measure";
  EXPECT_EQ(StaffCheckMeasureRestAt(header, At(200, 130)), -1);

  // The rest's position is read back, because it need not be the x that was asked for.
  const int restX = record::Extent(Rec(column))->left;
  EXPECT_EQ(SystemSetMeasureRestAtPoint(header, At(restX + 5, 130), 0x82, 0), column);
  ASSERT_TRUE(CursorSeekStaff(header, 3, 0, 0, 0, 2, 0, false));
  EXPECT_EQ(StreamRecordAt(header->rows[3].staffBlock, column + 24)[16], 0x82);
  // The call is made on the middle staff with the rest's new code, and it has to clear the other
  // two staves as well.
  EXPECT_EQ(StaffRemoveChordAtPoint(header, At(restX, 130), 0x82, 0, 0, 0, 0, 0, 0), 0);
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(CursorSeekStaff(header, 3, 0, 0, 0, i, 0, false));
    // 36 bytes are the opening and closing records alone, 18 each.
    EXPECT_EQ(StreamRecordsEnd(header->rows[3].staffBlock), 36) << i;
    EXPECT_EQ(GetU16(header->rows[3].staffBlock, stream::kStemCounts), 0) << i;
  }
  // A measure holding a chord takes no measure rest.
  ASSERT_GT(Chord(300, 130), 0);
  EXPECT_EQ(SystemInsertMeasureRest(header, At(600, 130), 0x81, 0), -1);
}

TEST_F(ChordEditingTest, RepeatLastMeasureSignRefusesChords) {
  ASSERT_NO_FATAL_FAILURE(Single());
  uint8_t* repeat = PutRecord(StreamSendOffset(S()), kKindRepe, 500);
  // The sign and the chord share a measure. Value 10 blocks it and 3 does not, so the decision
  // rests on byte 16 and not on the record's kind.
  repeat[16] = 10;
  EXPECT_EQ(Chord(400, 130), -1);
  repeat[16] = 3;
  EXPECT_GT(Chord(400, 130), 0);
}

TEST_F(ChordEditingTest, GraceNoteGoesIntoAGraceColumnBeforeTheChord) {
  ASSERT_NO_FATAL_FAILURE(Single());
  ASSERT_GT(Chord(400, 130), 0);
  // The point lies 30 units left of the chord, and the note gets a grcn column of its own instead
  // of joining the vrte column.
  const int grace = StaffInsertGraceNote(header, At(370, 132), 5, 0, kStemUp, 1, 0);
  ASSERT_GT(grace, 0);
  EXPECT_EQ(Tags(), "grcn stem not~ vrte stem not~ ");
  EXPECT_EQ(Rec(grace + 60)[9], 132);
  // A second grace stem at the same place joins the grace column.
  EXPECT_EQ(StaffInsertGraceNote(header, At(370, 124), 5, 0, kStemDown, 1, 0), grace);
  EXPECT_EQ(Rec(grace)[16], 2);
}

TEST_F(ChordEditingTest, BeamContinuationJoinsTheBeamBefore) {
  ASSERT_NO_FATAL_FAILURE(Single());
  // 0x01 leads on to a following stem, so a beam record is created. It stands directly behind the
  // stem at +60, and the note comes after it.
  const int first = StaffInsertChordAtPoint(header, At(300, 130), 5, 0, kStemUp | kStemBeamed, 1, 0x01, 0, 1);
  ASSERT_GT(first, 0);
  EXPECT_EQ(Tags(), "vrte stem beam not~ ");
  // 0x10 leads back to the stem before, so this stem gets a bea~ record that joins the existing
  // beam instead of starting a new one.
  const int second = StaffInsertChordAtPoint(header, At(500, 131), 5, 0, kStemUp | kStemBeamed, 1, 0x10, 0, 1);
  ASSERT_GT(second, first);
  EXPECT_EQ(Tags(), "vrte stem beam not~ vrte stem bea~ not~ ");
  const uint8_t* beam = Rec(first + 60);
  const uint8_t* cont = Rec(second + 60);
  // The link is the id, at byte 16 in the start and byte 8 in the continuation. The start counts 2
  // stems in byte 18; the continuation repeats that in byte 10 and has its own place, 1, in byte
  // 11.
  EXPECT_EQ(GetU16(cont, 8), GetU16(beam, 16));
  EXPECT_EQ(beam[18], 2);
  EXPECT_EQ(cont[10], 2);
  EXPECT_EQ(cont[11], 1);
}

TEST_F(ChordEditingTest, ChangingAStemSetsItsValueAndAFlipKeepsTheFlippedState) {
  ASSERT_NO_FATAL_FAILURE(Single());
  const int column = StaffInsertChordAtPoint(header, At(300, 130), 5, 0, kStemUp | kStemBeamed, 1, 0x01, 0, 1);
  ASSERT_GT(column, 0);
  record::Extent(Rec(column + 24))->Assign(296, 0, 304, 40);  // as the chord layout would leave it
  // A plain change: value and dots, beam kept.
  EXPECT_EQ(StaffChangeStemAtPoint(header, Head(300, 130), 6, 1, kStemUp | kStemBeamed, 1, 0x02, 0), column);
  uint8_t* stem = Rec(column + 24);
  EXPECT_EQ(stem[16], 6);
  EXPECT_EQ(stem[17], 1);
  EXPECT_EQ(stem[20], 0x02);
  EXPECT_EQ(Tags(), "vrte stem beam not~ ");

  // A flip with the right button: the engine's beam layout may not undo it.
  fake.buttons = ChordEditService::kRightButton;
  // Set by hand so that the check below shows the change clearing it.
  stem[29] = 0x08;
  EXPECT_EQ(StaffChangeStemAtPoint(header, Head(300, 130), 6, 1, kStemUp | kStemBeamed, 1, 0x02, 0), column);
  EXPECT_EQ(fake.directions, std::vector<int>{-1});
  EXPECT_EQ(stem[18] & (kStemUp | kStemDown), kStemDown);
  // The fake moves the stem to voice 2 during the call. Byte 19 at 0 and both counters at their
  // old values show that the edit puts the voice back afterwards; without that, later edits would
  // count the stem under the wrong voice.
  EXPECT_EQ(stem[19], 0);
  EXPECT_EQ(stem[29] & 0x08, 0) << "a beam group of one stem";
  EXPECT_EQ(GetU16(S(), stream::kStemCounts), 1);
  EXPECT_EQ(GetU16(S(), stream::kStemCounts + 4), 0);

  // Unbeaming removes the beam record.
  fake.buttons = 0;
  // Flags without kStemBeamed take out the beam record and clear the beam value in byte 20. The
  // stem now points down, so the point is given at its own x and not through Head.
  EXPECT_EQ(StaffChangeStemAtPoint(header, At(300, 130), 4, 0, kStemDown, 1, 0, 0), column);
  EXPECT_EQ(Tags(), "vrte stem not~ ");
  EXPECT_EQ(Rec(column + 24)[20], 0);
  EXPECT_EQ(StaffChangeStemAtPoint(header, At(300, 130), 4, 0, kStemDown, 0, 0, 0), -1) << "not a rest";
}

TEST_F(ChordEditingTest, ArticulationsWriteTheirFields) {
  // The side of the stem's middle is part of what is stored: tenuto gives 32 above and 48 below.
  // `docAt` is the byte that takes the service's value, 100 + kind from the fake; 0 means the case
  // checks none.
  const struct {
    const char* name;
    int kind, value, dy;  // dy below the stem's middle when positive
    size_t at;
    uint8_t added;
    size_t docAt;
  } cases[] = {
      {"tenuto above", kTenuto, 0, -3, 21, 32, 33},   {"tenuto below", kTenuto, 0, 3, 21, 48, 33},
      {"staccato", kStaccato, 0, -3, 21, 128, 32},    {"accent", kAccent, 0, 3, 21, 12, 35},
      {"soft accent", kSoftAccent, 0, -3, 21, 2, 35}, {"mordent", kMordent, 0, 3, 22, 192, 0},
      {"tremolo", kTremolo, 3, 0, 26, 3, 0},          {"fermata", kFermata, 0, -3, 25, 2, 34},
      {"turn with a value", kTurn, 1, -3, 24, 192, 0}, {"down bow", kDownBow, 0, 0, 25, 128, 0},
  };
  ASSERT_NO_FATAL_FAILURE(Single());
  const int column = Chord(400, 132);
  uint8_t* stem = Rec(column + 24);
  const int middle = (record::Extent(stem)->top + record::Extent(stem)->bottom) / 2;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Bytes 21 to 35 cover every field the cases check, so each case starts from zero and the
    // removal has to lead back to it.
    std::memset(stem + 21, 0, 15);
    const ShortPoint p{static_cast<int16_t>(staff.left + 400), static_cast<int16_t>(staff.top + middle + c.dy)};
    ASSERT_EQ(StaffAddArticulationAtPoint(header, p, c.kind, c.value), 1);
    EXPECT_EQ(stem[c.at], c.added);
    if (c.docAt) {
      // The soft accent asks the service for the plain accent's value.
      EXPECT_EQ(stem[c.docAt], 100 + (c.kind == kSoftAccent ? kAccent : c.kind));
    }
    ASSERT_EQ(StaffRemoveArticulationAtPoint(header, p, c.kind, c.value), 1);
    EXPECT_EQ(stem[c.at], 0);
  }
  // Setting makes the mark the only one, without a document value.
  const ShortPoint above{static_cast<int16_t>(staff.left + 400), static_cast<int16_t>(staff.top + middle - 3)};
  std::memset(stem + 21, 0, 15);
  // The low bits hold a tremolo of 3. Setting another mark clears them but has to keep the top two
  // bits, so 0xC3 becomes 0xC0.
  stem[26] = 0xC3;
  ASSERT_EQ(StaffAddArticulationAtPoint(header, above, kAccent, 0), 1);
  ASSERT_EQ(StaffSetArticulationAtPoint(header, above, kMordent, 0), 1);
  EXPECT_EQ(stem[21], 0);
  // 128 is the mordent above the stem's middle; the table has 192 for the one below.
  EXPECT_EQ(stem[22], 128);
  EXPECT_EQ(stem[26], 0xC0);
  // Dots: one more with value 1, the value added otherwise, none past 5.
  stem[17] = 0;
  ASSERT_EQ(StaffAddArticulationAtPoint(header, above, kDotMark, 1), 1);
  ASSERT_EQ(StaffAddArticulationAtPoint(header, above, kDotMark, 2), 1);
  EXPECT_EQ(stem[17], 2);
  // A count already past the limit stays as it is, and the call still returns 1, so the result
  // does not tell whether a dot was added.
  stem[17] = 6;
  ASSERT_EQ(StaffAddArticulationAtPoint(header, above, kDotMark, 1), 1);
  EXPECT_EQ(stem[17], 6);
}

TEST_F(ChordEditingTest, NoteAttributesSetAndClearTheirByte) {
  ASSERT_NO_FATAL_FAILURE(Single());
  fake.metrics = true;  // the heads are found where they are drawn
  const int column = Chord(400, 130);
  const ShortPoint head{static_cast<int16_t>(staff.left + 396), At(400, 130).y};
  EXPECT_EQ(StaffSetNoteAttributeAtPoint(header, head, kNoteAccidental, 32), column + 60);
  EXPECT_EQ(Rec(column + 60)[12], 32);
  EXPECT_EQ(StaffClearNoteAttributeAtPoint(header, head, kNoteAccidental), column + 60);
  EXPECT_EQ(Rec(column + 60)[12], 0);
  // The point is the one that hit the head before, so the -1 comes from the attribute kind.
  EXPECT_EQ(StaffSetNoteAttributeAtPoint(header, head, 3, 1), -1);
}

// Adds nothing to its base; it gives the eraser tests a suite name of their own. Unnamed
// namespaces in one source file are the same namespace, so the later block can use it too.
class EraserTest : public ChordEditingTest {
 protected:
 private:
};

TEST_F(EraserTest, ErasingTheOnlyStemOfASlurTakesTheSlurAndUndoBringsBothBack) {
  ASSERT_NO_FATAL_FAILURE(Single());
  ASSERT_EQ(UndoStartHistory(store), 1);
  const int column = Chord(400, 130);
  ASSERT_GT(column, 0);
  // "slur" before the column, "slu-" after it.
  uint8_t* slur = PutRecord(column, kKindSlur, 390);
  Put16(slur, 16, 9);
  const int end = StreamSendOffset(S());
  // The 9 at byte 16 of both records is what pairs the slur's two ends.
  Put16(PutRecord(end, kKindSlurEnd, 420), 16, 9);
  ASSERT_EQ(Tags(), "slur vrte stem not~ slu- ");
  const Bytes before = Records();
  EXPECT_GE(StaffEraseAtPoint(header, At(400, 130)), 0);
  EXPECT_EQ(Tags(), "");
  // A single step has to restore the chord and both slur records, so the erasure must be recorded
  // as one edit.
  ASSERT_NE(UndoStep(store, nullptr), 0);
  // Row 0 is sought again after the undo, before Records reads the staff through it.
  ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 0, 0, false));
  EXPECT_EQ(Records(), before);
}

}  // namespace

namespace {

TEST_F(EraserTest, RecordsAreErasedByKindAndEmptySpaceIsLeftAlone) {
  ASSERT_NO_FATAL_FAILURE(Single());
  ASSERT_EQ(UndoStartHistory(store), 1);
  // Written straight into the stream and not through an edit, so it leaves nothing to undo and the
  // check for 0 below holds.
  uint8_t* dynamic = PutRecord(StreamSendOffset(S()), kKindDyns, 500);
  dynamic[16] = 3;
  const Bytes before = Records();
  EXPECT_EQ(StaffEraseAtPoint(header, At(900, 132)), -1);
  EXPECT_EQ(StoreCanUndo(store), 0) << "nothing erased, nothing recorded";
  EXPECT_GE(StaffEraseAtPoint(header, At(500, 132)), 0);
  EXPECT_EQ(Tags(), "");
  // Only the erasure was recorded, so one step leads back to the staff with the record still in
  // it.
  ASSERT_NE(UndoStep(store, nullptr), 0);
  ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 0, 0, false));
  EXPECT_EQ(Records(), before);
}

}  // namespace
