/*
 * Checks the cursor classes that walk, seek, mark, move and delete chord groups, then beam
 * renumbering, stem layout and the hit-test entry points. Column and Bar append records before the
 * closing record of a single staff, and the tests compute expected offsets from the record
 * lengths: 24 for a column, 36 for a stem, 18 for a note. Inserting a record shifts everything
 * behind it, so attachments go in from the last stem back or the later offsets are corrected. The
 * layout tests also install a fake service with fixed symbol sizes, which makes the expected
 * rectangles computable by hand.
 */
#include <cstring>
#include <string>

#include "score/model/beam_joining.h"
#include "score/model/chord_entry_points.h"
#include "score/model/chord_columns.h"
#include "score/model/chord_edit_services.h"
#include "score/model/record_cursor_kinds.h"
#include "score/model/record_kinds.h"
#include "score/model/score.h"
#include "score/model/spans.h"
#include "score/model/tests/chord_edit_fake.h"
#include "score/model/tests/score_fixture.h"

namespace {

// A staff of chord columns built record by record: each column gets `stems` stems of `notes`
// notes; items are separated by 100 units from x = 200.
class ChordCursorTest : public ScoreFixture {
 protected:
  void SetUp() override {
    ScoreFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(BuildSingleStaff());
  }
  // Returns the offset of the new column. The group takes 24 + stems * (36 + 18 * notes) bytes, so
  // 78 for one stem with one note, and the steps of each stem run down from 130. A negative x
  // means the next free place; either way next_ ends 100 past the x used.
  int Column(int stems, int notes = 1, int x = -1) {
    if (x < 0) x = next_;
    next_ = x + 100;
    int at = StreamSendOffset(S());
    const int column = at;
    PutRecord(at, kKindVrte, x)[16] = static_cast<uint8_t>(stems);
    at += 24;
    for (int i = 0; i < stems; ++i) {
      uint8_t* stem = PutRecord(at, kKindStem, x);
      stem[18] = static_cast<uint8_t>(notes << 4 | kStemUp);
      at += 36;
      for (int n = 0; n < notes; ++n, at += 18) PutRecord(at, kKindNote, x)[9] = static_cast<uint8_t>(130 - n);
    }
    return column;
  }
  int Bar() {
    const int at = StreamSendOffset(S());
    PutRecord(at, kKindBarl, next_);
    next_ += 100;
    return at;
  }
  uint8_t* Rec(int offset) { return StreamRecordAt(S(), offset); }

  int next_ = 200;
};

TEST_F(ChordCursorTest, StemWalksVisitEachStemOnceWithoutMovingTheCursor) {
  CScore s(store, header);
  const int empty = Column(0);
  const int two = Column(2, 1);
  CChordCursor none(&s, 0, empty);
  EXPECT_EQ(none.NextStem(0), -1);
  EXPECT_EQ(none.FirstStem(), nullptr);

  CChordCursor c(&s, 0, two);
  EXPECT_EQ(c.NextStem(0), two + 24);
  // 0 starts the walk over and 0x7FFF asks for the next stem. One stem group is 36 + 18 = 54 long,
  // which puts the second stem at 24 + 54 = 78.
  EXPECT_EQ(c.NextStem(0x7FFF), two + 24 + 54);
  EXPECT_EQ(c.NextStem(0x7FFF), -1);
  // The walk keeps its own place; the cursor has to stay on the column, since the group calls work
  // from there.
  EXPECT_EQ(c.offset(), two);
  EXPECT_EQ(c.FirstStem(), Rec(two + 24));
  EXPECT_EQ(c.NextGroupStem(), Rec(two + 78));
  EXPECT_EQ(c.GetWalkStemOffset(), two + 78);
  EXPECT_EQ(c.NextGroupStem(), nullptr);

  CStemCursor stem(&s, 0, two + 24);
  EXPECT_EQ(stem.NextNote(0), Rec(two + 60));
  EXPECT_EQ(stem.RestartNotes(), nullptr);
}

TEST_F(ChordCursorTest, SeekChordColumnStepsBackOneColumn) {
  CScore s(store, header);
  const int first = Column(1), second = Column(1), third = Column(1);
  const int bar = Bar();
  // From a column the seek goes to the one before, from inside a group only to that group's own
  // column, and the first column is its own answer. The seek moves the cursor, so each case needs
  // a fresh one; FindOwningChord below leaves it in place.
  const struct {
    const char* name;
    int from, expected;
  } cases[] = {
      {"third column", third, second},
      {"first column", first, first},
      {"after the last column", bar, third},
      {"inside the second group", second + 24, second},
  };
  for (const auto& c : cases) {
    CRecordCursor cursor(&s, 0, c.from);
    EXPECT_EQ(cursor.SeekChordColumn(), c.expected) << c.name;
    EXPECT_EQ(cursor.offset(), c.expected) << c.name;
  }
  CRecordCursor owner(&s, 0, second + 24 + 36);
  EXPECT_EQ(owner.FindOwningChord(), second);
  EXPECT_EQ(owner.offset(), second + 24 + 36);
}

TEST_F(ChordCursorTest, SeekChordColumnOnAStreamWithoutColumns) {
  CScore s(store, header);
  const int bar = Bar();
  CRecordCursor cursor(&s, 0, bar);
  EXPECT_EQ(cursor.SeekChordColumn(), -1);
}

TEST_F(ChordCursorTest, MarkingMovingAndDeletingAGroup) {
  CScore s(store, header);
  const int column = Column(2, 2);
  const int after = Column(1);
  CChordCursor c(&s, 0, column);
  EXPECT_EQ(c.MarkStems(1), 0);
  for (int at : {column + 24, column + 60, column + 78, column + 96, column + 132, column + 150})
    EXPECT_EQ(Rec(at)[record::kFlags] & record::kHidden, record::kHidden) << at;
  EXPECT_EQ(c.MarkStems(0), 1);
  c.SelectStems();
  // Equality with kSelected alone also shows that MarkStems(0) cleared the hidden bit.
  EXPECT_EQ(Rec(column + 96)[record::kFlags], record::kSelected);

  c.MoveGroup(7);
  // A record put at x 200 spans 196 to 204, so moving by 7 gives 203 to 211, for the column and
  // its stems alike.
  EXPECT_EQ(record::Extent(Rec(column))->left, 203);
  EXPECT_EQ(record::Extent(Rec(column + 96))->left, 203);
  RECT r;
  EXPECT_EQ(c.GetGroupRect(&r), 1);
  EXPECT_EQ(r.left, 203);
  EXPECT_EQ(r.right, 211);

  // The limits are the facing edges of the neighbours: 211 is the right edge of the moved group
  // and 296 the left edge of the column at 300. A side without a neighbour keeps the value passed
  // in.
  int limits[2] = {0, 5000};
  CChordCursor(&s, 0, after).GetMoveLimits(limits);
  EXPECT_EQ(limits[0], 211);
  EXPECT_EQ(limits[1], 5000);
  int own[2] = {0, 5000};
  c.GetMoveLimits(own);
  EXPECT_EQ(own[0], 0);
  EXPECT_EQ(own[1], 296);

  const int length = StreamRecordsEnd(S());
  EXPECT_EQ(c.DeleteGroup(), 1);
  // 24 + 2 * 72 = 168 bytes go, and the next column slides to the freed offset. Its stem count of
  // 1 tells it from the deleted column, which had 2.
  EXPECT_EQ(StreamRecordsEnd(S()), length - (24 + 2 * (36 + 36)));
  EXPECT_EQ(std::memcmp(Rec(column), "vrte", 4), 0);
  EXPECT_EQ(Rec(column)[16], 1);
}

TEST_F(ChordCursorTest, DetachedColumnOwnsAZeroedRecord) {
  CChordCursor c;
  ASSERT_TRUE(c.CreateDetached());
  const uint8_t* rec = c.GetRecord();
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(std::memcmp(rec, "vrte", 4), 0);
  // Byte 4 is the record's length; everything after it starts at zero.
  EXPECT_EQ(rec[4], 24);
  for (int i = 5; i < 24; ++i) EXPECT_EQ(rec[i], 0) << i;
  EXPECT_EQ(c.DeleteGroup(), 1);
  EXPECT_EQ(c.GetRecord(), nullptr);
}

TEST_F(ChordCursorTest, FindInChordResolvesAContinuationToItsStart) {
  CScore s(store, header);
  const int a = Column(1), b = Column(1);
  // The later stem comes first, while its offset still holds; the beam then put into the first
  // chord moves it by 24. Both records carry id 5, which is what links a continuation to its
  // start.
  StemInsertAttachment(header, 0, S(), b + 24, kKindBeamCont, 5, 2, 1, 0);
  StemInsertAttachment(header, 0, S(), a + 24, kKindBeam, 5, 2, 0, 5);
  const int bStem = b + 24 + 24;  // the beam went in before b
  CRecordCursor onB(&s, 0, bStem);
  // With true the record in the chord itself is returned, here the continuation; with false the
  // search goes on to the beam's start, 24 + 36 = 60 past the first column.
  EXPECT_EQ(onB.FindInChord("beam", true, true), bStem + 36);
  EXPECT_EQ(onB.FindInChord("beam", false, true), a + 60);
  CRecordCursor onA(&s, 0, a + 24);
  EXPECT_EQ(onA.FindInChord("tupl", false, true), -1);
}

TEST_F(ChordCursorTest, RenumberBeamNumbersItsContinuationsAndMarksBarlineBreaks) {
  const int a = Column(1), b = Column(1);
  Bar();
  const int c = Column(1);
  // From the last stem back, so that earlier offsets stay put.
  StemInsertAttachment(header, 0, S(), c + 24, kKindBeamCont, 9, 0, 0, 0);
  StemInsertAttachment(header, 0, S(), b + 24, kKindBeamCont, 9, 0, 0, 0);
  StemInsertAttachment(header, 0, S(), a + 24, kKindBeam, 9, 3, 0, 5);
  // The beam record is 24 long and the continuation 12. The last column stands behind both and
  // moves by 36, the middle one only by 24.
  const int shift = 24 + 12;
  const int beam = a + 60, contB = b + 24 + 36 + 24, contC = c + 24 + 36 + shift;
  Rec(a + 24)[20] = 0x01;
  Rec(b + 24 + 24)[20] = 0x10;
  ASSERT_EQ(StaffRenumberBeam(header, 0, beam), 1);
  // Byte 10 of a continuation takes the group's stem count and byte 11 its place, counted from the
  // stem after the start.
  EXPECT_EQ(Rec(contB)[10], 3);
  EXPECT_EQ(Rec(contB)[11], 1);
  EXPECT_EQ(Rec(contC)[10], 3);
  EXPECT_EQ(Rec(contC)[11], 2);
  // The low digit faces the next stem and the high digit the previous one, so 0x10 becomes 0x11
  // for a stem with beam neighbours on both sides.
  EXPECT_EQ(Rec(b + 24 + 24)[20], 0x11) << "a middle stem's beam value is completed";
  EXPECT_EQ(Rec(b + 24 + 24)[31], 0x0F) << "the stem before the barline";
  EXPECT_EQ(Rec(c + 24 + shift)[31], 0xF0) << "the stem after it";
  EXPECT_EQ(record::Extent(Rec(beam))->right, record::Extent(Rec(c + 24 + shift))->right);
  // Renumbering works from the start record; the offset of a continuation gives 0.
  EXPECT_EQ(StaffRenumberBeam(header, 0, contB), 0);
}

}  // namespace

namespace {

class StemLayoutTest : public ChordCursorTest {
 protected:
  void SetUp() override {
    ChordCursorTest::SetUp();
    metrics.metrics = true;
  }
  FakeChordEditing metrics;
  // The initializer installs the fake while the fixture is being constructed, so it is in place
  // before SetUp builds the staff.
  ChordEditService* const metricsSet_ = storeChordEditing = &metrics;
};

TEST_F(StemLayoutTest, StemLineAndFlagsFollowTheHeads) {
  // On the right, 100 + 12 for the head + 1 for the line is 113; flags add 8, and without a line
  // it is 112. On top, 15 - 31 = -16 for the quarter, 15 - 13 = 2 for the grace stem, and 10
  // higher than the quarter for the 64th.
  const struct {
    const char* name;
    bool grace;
    int code, flags, flagSymbol;
    ShortRect expected;
  } cases[] = {
      // Head at step 132: top 20 - 5, bottom 25; 90 % of 40 less half a head is 31.
      {"quarter", false, 4, kStemUp, -1, {100, -16, 113, 25}},
      {"grace quarter", true, 4, kStemUp, -1, {100, 2, 113, 25}},
      {"64th with flags", false, 8, kStemUp | kStemFlagsDrawn, 17, {100, -26, 121, 25}},
      {"whole note has no line", false, 2, kStemUp, -1, {100, 15, 112, 25}},
  };
  CScore s(store, header);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Empties the staff for the next case: deleting as many bytes as the record at 18 is long
    // removes one record, until the closing record itself stands at 18.
    CursorRewindStaff(header, 0);
    while (StreamSendOffset(S()) > 18) CRecordCursor(&s, 0, 18).DeleteRecord(Rec(18)[4]);
    int at = StreamSendOffset(S());
    PutRecord(at, c.grace ? kKindGrcn : kKindVrte, 106)[16] = 1;
    uint8_t* stem = PutRecord(at + 24, kKindStem, 106);
    stem[16] = static_cast<uint8_t>(c.code);
    stem[18] = static_cast<uint8_t>(0x10 | c.flags);
    uint8_t* note = PutRecord(at + 60, kKindNote, 0);
    note[9] = 132;
    note[10] = kNoteHeadLeft;
    metrics.flag = c.flagSymbol;
    CStemCursor cursor(&s, 0, at + 24);
    ASSERT_EQ(cursor.LayoutStem(100, 1, -1, 0), at + 24);
    const ShortRect* e = record::Extent(Rec(at + 24));
    EXPECT_EQ(e->left, c.expected.left);
    EXPECT_EQ(e->top, c.expected.top);
    EXPECT_EQ(e->right, c.expected.right);
    EXPECT_EQ(e->bottom, c.expected.bottom);
    EXPECT_EQ(Get16(Rec(at + 24), record::kXOffset), 0);
  }
}

TEST_F(StemLayoutTest, HalfRestHangsFromTheSecondLineInsideTheStaffOnly) {
  CScore s(store, header);
  // The column starts empty and the stem is put in by hand, so that it has neither notes nor a
  // direction; the stem count then has to be set to match.
  const int column = Column(0, 0, 100);
  Rec(column)[16] = 1;
  uint8_t* rest = PutRecord(column + 24, kKindStem, 100);
  rest[16] = 2;
  // y 30 is inside the staff, which spans 0 to 40, so the rest snaps to y 10, one line space below
  // the top line. -10 lies above the staff and is kept.
  for (const auto& [y, expected] : {std::pair{30, 10}, std::pair{-10, -10}}) {
    record::Extent(rest)->Assign(0, y, 10, y + 5);
    ASSERT_EQ(CStemCursor(&s, 0, column + 24).LayoutStem(90, 1, column, 0), column + 24);
    EXPECT_EQ(record::Extent(rest)->top, expected) << y;
    EXPECT_EQ(record::Extent(rest)->left, 90);
  }
}

TEST_F(StemLayoutTest, EntryPointsFindNotesAndLyrics) {
  const int column = Column(1, 1, 400);
  const ShortRect* staff = StreamRect(S());
  // The up stem's head stands left of its stem line, as it is drawn: 400 - 412 at step 130.
  Rec(column + 60)[10] = 0;
  Rec(column + 60)[9] = 130;
  record::Extent(Rec(column))->Assign(396, -20, 430, 60);
  // The search takes page points, so the staff's origin is added. Step 130 is at y 40 - 2 * 5 =
  // 30, and 406 is the middle of the head.
  const int16_t head[2] = {static_cast<int16_t>(staff->left + 406), static_cast<int16_t>(staff->top + 30)};
  const int16_t empty[2] = {static_cast<int16_t>(staff->left + 800), static_cast<int16_t>(staff->top + 30)};
  EXPECT_EQ(ScoreFindNoteAtPoint(header, 0, head), column + 60);
  EXPECT_EQ(CursorSlot(header, 0)->note, column + 60);
  // Only the low 16 bits are compared, so a miss is recognised whether it comes back as a 16-bit
  // or a 32-bit -1.
  EXPECT_EQ(ScoreFindNoteAtPoint(header, 0, empty) & 0xFFFF, 0xFFFF);
  CScore s(store, header);
  // The cursor stands on no record, so the step has to come from the staff and the point.
  EXPECT_EQ(CStemCursor(&s, 0, -1).GetNoteStepAtPoint(head[0], head[1]), 130);
  EXPECT_EQ(ScoreGetLyricText(header, 0, column), nullptr);
  EXPECT_EQ(ScoreGetLyricText(header, 0, column + 24), nullptr) << "not a column";
}

}  // namespace
