/*
 * Checks the functions that add, find and remove slurs, trills, beams and tuplets on a score with
 * one staff. The tests lay out columns at known offsets, call the function with a rectangle or
 * point, and then read the record bytes back. A slur or trill is reported as one number, with the
 * start offset in the low 16 bits and the end offset in the high 16, or as -1 when nothing was
 * inserted or found. Beams and tuplets are records placed directly behind a stem, so they push the
 * notes and later columns along.
 */
#include "score/model/chord_columns.h"
#include "score/model/spans.h"
#include "score_fixture.h"

namespace {

class SpansTest : public ScoreFixture {
 protected:
  void SetUp() override {
    ScoreFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(BuildSingleStaff());
  }
  // Columns of one stem with one note at x 100, 200, ...; each group is 78 bytes from offset 18.
  void AddColumns(int n, int voices = 1) {
    for (int i = 0; i < n; ++i) {
      // A group is a column of 24 bytes, a stem of 36 and a note of 18. The second one therefore
      // starts at 18 + 78 = 96, with x 200.
      const int at = 18 + 78 * i, x = 100 + 100 * i;
      uint8_t* column = PutRecord(at, kKindVrte, x);
      column[16] = 1;
      uint8_t* stem = PutRecord(at + 24, kKindStem, x);
      stem[18] = 0x10 | kStemUp;
      stem[19] = static_cast<uint8_t>(i % voices);
      PutRecord(at + 60, kKindNote, 0)[9] = 132;
    }
  }
  int Column(int i) { return 18 + 78 * i; }
  int StemOf(int i) { return Column(i) + 24; }
  uint8_t* R(int offset) { return S() + 44 + offset; }
  void Select(int i) {
    // Selection is bit 0 of byte 5, and it is set on the column and its stem alike.
    R(Column(i))[5] |= 1;
    R(StemOf(i))[5] |= 1;
  }
};

TEST_F(SpansTest, SlursFollowTheSelectedColumns) {
  AddColumns(3, 2);
  Select(0);
  EXPECT_EQ(SpanMarkInsert(header, RECT{90, 0, 310, 40}, kKindSlur, 0, false, true, false), -1)
      << "one selected column";
  Select(1);
  Select(2);
  const int32_t pair = SpanMarkInsert(header, RECT{90, 0, 310, 40}, kKindSlur, 0, false, true, false);
  ASSERT_NE(pair, -1);
  const uint8_t* start = R(pair & 0xFFFF);
  const uint8_t* end = R((pair >> 16) & 0xFFFF);
  EXPECT_EQ(RecordGetKind(start), kKindSlur);
  EXPECT_EQ(RecordGetKind(end), kKindSlurEnd);
  EXPECT_EQ(Get16(start, 20), -1) << "two voices";
  // The slur follows the outer selected columns and not the rectangle: 100 - 4 = 96 on the left
  // and 300 + 4 = 304 on the right.
  EXPECT_EQ(record::Extent(start)->left, 96);
  EXPECT_EQ(record::Extent(start)->right, 304);
  EXPECT_EQ(GetU16(start, 16), GetU16(end, 16));

  // The pair is found from either end, with records between them.
  CursorSeekRecord(header, 0, (pair >> 16) & 0xFFFF);
  EXPECT_EQ(SpanMarkFindPair(header), pair);
  EXPECT_EQ(SpanMarkFind(header, RECT{200, 10, 200, 10}, kKindSlur), pair);
  EXPECT_EQ(SpanMarkRemove(header, RECT{200, 10, 200, 10}, kKindSlur), pair);
  EXPECT_EQ(SpanMarkFind(header, RECT{200, 10, 200, 10}, kKindSlur), -1);
}

TEST_F(SpansTest, TrillsEndBeforeTheClosingBarline) {
  AddColumns(1);
  // One group fills offsets 18 to 95, so the barline goes in directly behind it.
  PutRecord(96, kKindBarl, 500);
  const int32_t pair = SpanMarkInsert(header, RECT{100, 0, 1999, 10}, kKindTril, 1, false, false, false);
  ASSERT_NE(pair, -1);
  const int end = (pair >> 16) & 0xFFFF;
  // The trill's end record is 22 bytes long and the barline 32, so these steps walk from the end
  // over the barline to "send".
  EXPECT_EQ(RecordGetKind(R(end + 22)), kKindBarl) << "the end stands before the closing barline";
  EXPECT_EQ(RecordGetKind(R(end + 22 + 32)), kKindSend);
  EXPECT_EQ(SpanMarkInsert(header, RECT{100, 0, 300, 10}, kKindTril, 1, false, false, false), -1)
      << "a trill already touches the rectangle";
}

TEST_F(SpansTest, AFailedEndRemovesTheStartAgain) {
  AddColumns(1);
  const int end = StreamRecordsEnd(S());
  // The right edge of 3000 lets the end fail after the start has gone in; the unchanged end of the
  // records shows that the start was taken out again.
  EXPECT_EQ(SpanMarkInsert(header, RECT{150, 0, 3000, 10}, kKindTril, 1, false, false, false), -1);
  EXPECT_EQ(StreamRecordsEnd(S()), end);
}

TEST_F(SpansTest, AttachmentsAndRowFixUps) {
  AddColumns(2);
  ASSERT_TRUE(CursorSeekStaff(header, 2, 0, 0, 0, 0, 0, false));
  // A second cursor waits on the next column. The 24-byte beam must carry it from 96 to 120, and
  // removing the beam must bring it back.
  ASSERT_EQ(CursorSeekRecord(header, 2, Column(1)), Column(1));
  const int beam = StemInsertAttachment(header, 0, S(), StemOf(0), kKindBeam, 9, 2, 0, 5);
  ASSERT_EQ(beam, StemOf(0) + 36);
  EXPECT_TRUE(R(StemOf(0))[18] & kStemBeamed);
  EXPECT_EQ(R(beam)[19] & 0x0F, 2);
  EXPECT_EQ(CursorGetRecordOffset(header, 2), Column(1) + 24) << "other rows follow the insertion";
  EXPECT_EQ(AttachmentGetIdentifier(S(), beam, kKindBeam), 9);
  EXPECT_EQ(StemRemoveAttachment(header, 0, S(), StemOf(0), StemOf(0) + 18, kKindBeam), 0) << "not an attachment";
  EXPECT_EQ(StemRemoveAttachment(header, 0, S(), StemOf(0), beam, kKindBeam), 1);
  EXPECT_FALSE(R(StemOf(0))[18] & kStemBeamed);
  EXPECT_EQ(CursorGetRecordOffset(header, 2), Column(1));

  // 255 free bytes: the stream grows first.
  uint8_t* s = S();
  const int size = GetU16(s, stream::kBlockSize);
  // Header, records, text and free space must add up to the block size, so the text length is
  // raised to leave exactly 255 bytes free.
  Put16(s, stream::kTextLength, size - 44 - StreamRecordsEnd(s) - 255);
  Put16(s, stream::kFree, 255);
  ASSERT_GE(StemInsertAttachment(header, 0, S(), StemOf(0), kKindTupl, 3, 2, 0, 0), 0);
  EXPECT_EQ(GetU16(S(), stream::kBlockSize), size + 1024);
  EXPECT_EQ(R(StemOf(0))[18] & kStemBeamed, 0) << "a tuplet leaves the stem's flags";
}

TEST_F(SpansTest, TupletsNestButDoNotCross) {
  AddColumns(4);
  const int first = StaffApplyTupletInRect(header, RECT{90, 0, 310, 40}, 3, 2);
  ASSERT_EQ(first, StemOf(0) + 36);
  EXPECT_EQ(R(first)[18], 3);
  EXPECT_EQ(R(first)[24], 3);
  int pairs[8][2];
  const int id = GetU16(R(first), 16);
  EXPECT_EQ(StreamCollectTupletStems(S(), 0, kKindTupl, id, pairs, 8), 3);

  // This rectangle covers the columns at 300 and 400, of which only the first belongs to the
  // triplet. The next one covers 100 and 200, both inside it, and is accepted.
  EXPECT_EQ(StaffApplyTupletInRect(header, RECT{290, 0, 410, 40}, 2, 3), -1) << "cuts across the triplet";
  const int nested = StaffApplyTupletInRect(header, RECT{90, 0, 210, 40}, 2, 3);
  ASSERT_GE(nested, 0);
  EXPECT_EQ(RecordGetKind(R(nested + 30)), kKindTupl) << "the new attachment goes before the older one";

  // The point lies within both tuplets, and the inner one is the one removed.
  EXPECT_EQ(StaffRemoveTupletAtPoint(header, POINT{150, 20}), StemOf(0));
  EXPECT_EQ(StreamCollectTupletStems(S(), 0, kKindTupl, id, pairs, 8), 3) << "the outer triplet stays";
}

}  // namespace
