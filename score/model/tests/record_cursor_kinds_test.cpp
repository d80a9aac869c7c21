/*
 * Places records at fixed offsets in a single staff's stream and checks how the cursors for stems,
 * notes, chord columns and marks find, copy and change them. Each offset is the previous one plus
 * that record's length, so the layouts can be followed by adding up. Marks that continue elsewhere
 * are tied to their later records by an identifier, and the cursor is expected to stay on its own
 * record while it searches for them.
 */
#include <cstring>
#include <memory>

#include "score/model/record_cursor_kinds.h"
#include "score/model/score.h"
#include "score_fixture.h"

namespace {

class RecordKindCursorTest : public SingleStaffScoreFixture {
 protected:
  // Record offsets start behind the 44-byte stream header.
  uint8_t* R(int offset) { return S() + 44 + offset; }
};

// The column takes 18 to 42, the stem 42 to 78 and the note 78 to 96. A cursor at an offset
// settles on the nearest record of its kind at or before it, so a stem cursor at 78 goes back to
// 42.
TEST_F(RecordKindCursorTest, StemAndNoteCursorsLandOnTheRecordBefore) {
  PutRecord(18, kKindVrte, 100);
  PutRecord(42, kKindStem, 100);
  PutRecord(78, kKindNote, 0);
  EXPECT_EQ(CStemCursor(score.get(), 0, 78).offset(), 42);
  EXPECT_EQ(CStemCursor(score.get(), 0, 18).offset(), -1) << "before the first stem";
  EXPECT_EQ(CNoteCursor(score.get(), 0, 78).offset(), 78);
  EXPECT_EQ(CNoteCursor(score.get(), 0, 96).offset(), 78);

  PutRecord(18, kKindGrcn, 90);
  CRecordCursor grace(score.get(), 0, 18);
  EXPECT_FALSE(grace.IsKind(kKindVrte));
  EXPECT_TRUE(grace.IsKind(kKindGrcn));
  // A cursor without a record is of no kind.
  EXPECT_FALSE(CRecordCursor().IsKind(kKindVrte));

  R(42 + 24)[28] = 192;
  EXPECT_EQ(CRecordCursor(score.get(), 0, 42 + 24).GetGlissandoKind(), 2);
}

TEST_F(RecordKindCursorTest, ChordColumnsStoreTheirLyric) {
  PutRecord(18, kKindVrte, 100);
  CChordCursor chord(score.get(), 0, 18);
  uint8_t block[64] = {};
  EXPECT_EQ(chord.GetBytes(block), 25) << "no lyric: a single NUL";
  EXPECT_EQ(chord.GetStoredSize(block), 25);
  // Without an argument the size is that of the record alone. Given a stored block it also counts
  // the text behind the 24 bytes, here just the NUL.
  EXPECT_EQ(chord.GetStoredSize(), 24);

  // A text-area entry "la" with style 3 (identifier 4: the head in the block's last four bytes).
  uint8_t* s = S();
  const int size = GetU16(s, stream::kBlockSize);
  // The entry takes 7 bytes, 3 for "la" with its NUL and 4 for the head, and the string lies
  // directly below the head. The text length and the free space must both account for these 7
  // bytes.
  Put16(s, size - 4, 2 + 5);
  Put16(s, size - 2, 3);
  std::memcpy(s + size - 4 - 3, "la", 3);
  Put16(s, stream::kTextLength, 4 + 7);
  Put16(s, stream::kFree, GetU16(s, stream::kFree) - 7);
  // The column refers to its lyric by the identifier in bytes 22 and 23; from here on its stored
  // form is 24 + 2 + 1 = 27 bytes.
  Put16(R(18), 22, 4);
  int style = -1;
  EXPECT_STREQ(StreamTextAt(s, 4, &style), "la");
  EXPECT_EQ(style, 3);
  EXPECT_EQ(StreamTextAt(s, 40, nullptr), nullptr) << "outside the text area";
  EXPECT_EQ(chord.GetBytes(block), 27);
  EXPECT_STREQ(reinterpret_cast<char*>(block + 24), "la");
  EXPECT_EQ(chord.GetStoredSize(block), 27);

  CChordCursor copy(chord);
  EXPECT_EQ(copy.offset(), 18);
  EXPECT_EQ(std::unique_ptr<CRecordCursor>(chord.Create())->GetLength(), 24);
}

TEST_F(RecordKindCursorTest, MarkCursorsAndTheirCopies) {
  CMarkCursor plain("dyns");
  EXPECT_STREQ(plain.GetTag(), "dyns");
  EXPECT_EQ(std::unique_ptr<CRecordCursor>(plain.Create())->GetTag(), nullptr) << "never inserts through a plain mark";
  CTaggedMarkCursor pedal("pedl");
  EXPECT_STREQ(std::unique_ptr<CRecordCursor>(pedal.Create())->GetTag(), "pedl");

  // InsertCopy puts a copy of a detached mark at its own extent.
  CTaggedMarkCursor source("pedl");
  ASSERT_EQ(source.CreateDetached("pedl", 18), 1);
  source.SetExtent(RECT{196, 0, 204, 40}, 4);
  source.GetRecord()[16] = 1;
  CTaggedMarkCursor target("pedl", score.get(), 0, -1);
  // -2 is not a result expected here, so the check below shows that the call wrote the offset.
  int offset = -2;
  EXPECT_EQ(target.InsertCopy(source.GetRecord(), &offset), 18);
  EXPECT_EQ(offset, 18);
  EXPECT_EQ(R(18)[16], 1);
  EXPECT_EQ(record::Extent(R(18))->left, 196);
  EXPECT_EQ(target.InsertCopy(nullptr, &offset), -1);
  // Tag and length are in order for a clef, so the refusal comes from the kind alone.
  uint8_t clef[18] = {'c', 'l', 'e', 'f', 18};
  EXPECT_EQ(target.InsertCopy(clef, &offset), -1) << "another kind";
}

TEST_F(RecordKindCursorTest, ContinuationsAndTupletValues) {
  uint8_t* cres = PutRecord(18, kKindCres, 100);
  Put16(cres, 16, 7);
  CTaggedMarkCursor start("cres", score.get(), 0, 18);
  // With no end in the stream the search gives -1, and the cursor must not be left where the scan
  // stopped.
  EXPECT_EQ(start.FindContinuation(), -1);
  EXPECT_EQ(start.offset(), 18);
  // The start keeps its identifier at byte 16, its end at byte 10. The nearer end carries 9 and is
  // passed over for the one with 7.
  Put16(PutRecord(44, kKindCresEnd, 0), 10, 9);  // another crescendo's end
  Put16(PutRecord(64, kKindCresEnd, 0), 10, 7);
  EXPECT_EQ(start.FindContinuation(), 64);
  EXPECT_EQ(start.offset(), 18);

  uint8_t* tupl = PutRecord(84, kKindTupl, 150);
  // The tuplet has its identifier at byte 16 and its continuations at byte 8. The one with 6 lies
  // between two with 5, so the scan must skip it without stopping.
  Put16(tupl, 16, 5);
  Put16(PutRecord(114, kKindTupCont, 0), 8, 5);
  Put16(PutRecord(130, kKindTupCont, 0), 8, 6);
  Put16(PutRecord(146, kKindTupCont, 0), 8, 5);
  CTaggedMarkCursor tuplet("tupl", score.get(), 0, 84);
  ASSERT_EQ(tuplet.SetTupletValues(3, 2), 1);
  EXPECT_EQ(R(84)[24], 3);
  EXPECT_EQ(R(114)[12], 3);
  EXPECT_EQ(R(130)[12], 0) << "another tuplet";
  EXPECT_EQ(R(146)[13], 2) << "the scan runs to the end";
  EXPECT_EQ(tuplet.offset(), 84);
}

}  // namespace
