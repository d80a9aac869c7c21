/*
 * Checks lyric texts attached to chord columns and the search for the other column of a
 * cross-staff arpeggio. Lyrics live in a text area inside the staff stream, shared with other text
 * records. An owner keeps the offset of its entry as an identifier, so removing an entry has to
 * renumber the owners behind it. The tests put raw records before the stream's send record, place
 * cursors at the returned offsets, then compare both the cursor results and the stored bytes. An
 * offset has a meaning only while row 0 is on the staff it came from, which matters once there are
 * two staves.
 */
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "score/model/chord_entry_points.h"
#include "score/model/record_cursor_kinds.h"
#include "score/model/record_kind_cursors.h"
#include "score/model/score.h"
#include "score/model/text_area.h"
#include "score/model/tests/score_fixture.h"

namespace {

class ChordLyricsTest : public SingleStaffScoreFixture {
 protected:
  // A column with one stem at the end of row 0's staff.
  int Column(int x) {
    // The records go in where the send record stands and push it back, so adding a column does not
    // shift the offset of an earlier one.
    const int at = StreamSendOffset(S());
    PutRecord(at, kKindVrte, x)[16] = 1;
    PutRecord(at + 24, kKindStem, x);
    return at;
  }
  // A copy of the whole block: two snapshots are equal only if a refused call left every byte as
  // it was.
  std::vector<uint8_t> Bytes() { return {S(), S() + GetU16(S(), stream::kBlockSize)}; }
  int Id(int column) { return Get16(StreamRecordAt(S(), column), 22); }

};

TEST_F(ChordLyricsTest, AddReplaceAndRemoveKeepOtherOwnersOnTheirTexts) {
  const int a = Column(200), b = Column(300);
  const int textAt = StreamSendOffset(S());
  PutRecord(textAt, kKindText, 400);
  CChordCursor first(score.get(), 0, a), second(score.get(), 0, b);
  StreamTextArea area(score.get(), 0);

  // An entry takes four bytes besides the text and its closing zero: "la" needs 7, "dum" 8 and
  // "note" 9. The first entry starts at 4, hence the identifiers 4, 11 and 19.
  EXPECT_EQ(first.SetLyricText("la"), 4);
  EXPECT_EQ(second.SetLyricText("dum"), 4 + 7);
  const int textId = area.AddString("note");
  ASSERT_EQ(textId, 4 + 7 + 8);
  Put16(StreamRecordAt(S(), textAt), 16, textId);
  EXPECT_EQ(first.SetLyricStyleIndex(2), 2);

  EXPECT_EQ(first.SetLyricText("li"), 4) << "same length: rewritten in place";
  // A longer text: the old entry goes, the others move down by its 7 bytes, the new one is last.
  const int moved = first.SetLyricText("longer");
  // With "la" gone, "dum" is at 4 and "note" at 4 + 8 = 12; the new entry follows at 12 + 9 = 21.
  EXPECT_EQ(moved, 4 + 8 + 9);
  EXPECT_EQ(Id(a), moved);
  EXPECT_EQ(Id(b), 4);
  EXPECT_EQ(GetU16(StreamRecordAt(S(), textAt), 16), 12);
  EXPECT_STREQ(first.GetLyricText(), "longer");
  EXPECT_EQ(first.GetLyricStyleIndex(), 2) << "the style stays with the text";
  EXPECT_STREQ(second.GetLyricText(), "dum");
  EXPECT_STREQ(CTextCursor(score.get(), 0, textAt).GetString(), "note");

  const int areaBefore = GetU16(S(), stream::kTextLength), freeBefore = GetU16(S(), stream::kFree);
  // Null removes the text. Its 8 bytes go back to the free space and the entries behind it move
  // down, which takes the first chord's identifier from 21 to 13.
  EXPECT_EQ(second.SetLyricText(nullptr), 0);
  EXPECT_EQ(Id(b), 0);
  EXPECT_EQ(second.GetLyricText(), nullptr);
  EXPECT_EQ(GetU16(S(), stream::kTextLength), areaBefore - 8);
  EXPECT_EQ(GetU16(S(), stream::kFree), freeBefore + 8);
  EXPECT_STREQ(first.GetLyricText(), "longer");
  EXPECT_STREQ(CTextCursor(score.get(), 0, textAt).GetString(), "note");
  EXPECT_EQ(Id(a), moved - 8);

  // Offset a + 24 is the stem behind the column record, and the detached cursor has no place in
  // the stream. Neither can own a lyric, so both calls give 0.
  CChordCursor onStem(score.get(), 0, a + 24), detached;
  ASSERT_TRUE(detached.CreateDetached());
  EXPECT_EQ(onStem.SetLyricText("x"), 0);
  EXPECT_EQ(detached.SetLyricText("x"), 0);
}

TEST_F(ChordLyricsTest, StreamGrowsForALongTextAndARefusalChangesNothing) {
  const int a = Column(200), b = Column(300);
  CChordCursor first(score.get(), 0, a), second(score.get(), 0, b);
  const int size = GetU16(S(), stream::kBlockSize);
  // A text as long as the free space no longer fits once the entry's own bytes are added, so the
  // block has to grow.
  const std::string longText(static_cast<size_t>(GetU16(S(), stream::kFree)), 'a');
  ASSERT_EQ(first.SetLyricText(longText.c_str()), 4);
  EXPECT_GT(GetU16(S(), stream::kBlockSize), size);
  EXPECT_EQ(first.GetLyricText(), longText);

  const std::string tooLong(static_cast<size_t>(GetU16(S(), stream::kFree)) + 10, 'b');
  const std::vector<uint8_t> before = Bytes();
  // The stream must grow for this text, so a failed allocation forces the refusal; the snapshot
  // shows that nothing is left half done.
  MemFailNextAllocations(1);
  EXPECT_EQ(second.SetLyricText(tooLong.c_str()), 0) << "no text yet";
  EXPECT_EQ(Bytes(), before);
  // Even with the old entry's bytes this one does not fit.
  const std::string tooLongForReplace = tooLong + longText;
  // Dropping the old entry would release just what longText and its overhead took, which leaves
  // the need ten bytes above the free space. The old text must outlive the refusal.
  MemFailNextAllocations(1);
  EXPECT_EQ(first.SetLyricText(tooLongForReplace.c_str()), 0) << "a longer replacement";
  EXPECT_EQ(Bytes(), before);
  EXPECT_EQ(first.GetLyricText(), longText);
  MemFailNextAllocations(0);
}

TEST_F(ChordLyricsTest, StyleIndexIsCheckedAgainstTheScoreStyles) {
  CChordCursor column(score.get(), 0, Column(200));
  const int count = score->TextStyles().GetSize();
  EXPECT_EQ(column.SetLyricStyleIndex(count), count) << "no text: the argument comes back";
  EXPECT_EQ(column.GetLyricStyle(), nullptr);
  ASSERT_EQ(column.SetLyricText("la"), 4);
  // The cases run in order on one text. A refused index returns 0 and keeps the value stored
  // before, so count and -1 still read back count - 1.
  const struct {
    int index, result, stored;
  } cases[] = {{count - 1, count - 1, count - 1}, {count, 0, count - 1}, {-1, 0, count - 1}, {1, 1, 1}};
  for (const auto& c : cases) {
    EXPECT_EQ(column.SetLyricStyleIndex(c.index), c.result) << c.index;
    EXPECT_EQ(column.GetLyricStyleIndex(), c.stored) << c.index;
    EXPECT_EQ(column.GetLyricStyle(), &score->TextStyles()[c.stored]) << c.index;
  }
  TextAreaSetStyle(S(), 4, count);  // as a damaged or foreign stream may hold it
  // The getters have to check the stored index themselves and cannot rely on the setter: out of
  // range, it reads as 0 with a null style.
  EXPECT_EQ(column.GetLyricStyleIndex(), 0);
  EXPECT_EQ(column.GetLyricStyle(), nullptr);
}

TEST_F(ChordLyricsTest, CopyLyricTextTakesThePlainCharacters) {
  const int a = Column(200);
  CChordCursor column(score.get(), 0, a);
  // Control bytes are left out of the copy: two at the start of the 0x04 cases, one for 0x02. A
  // pair in the middle is dropped too, which joins "la" and "dum".
  const struct {
    const char* lyric;
    const char* plain;  // nullptr: no copy
  } cases[] = {{"\x04\x0dla", "la"}, {"\x04\x0ela\x04\x1d" "dum", "ladum"}, {"\x02" "to", "to"},
               {"\x04\x0d", nullptr}, {nullptr, nullptr}};
  for (const auto& c : cases) {
    column.SetLyricText(c.lyric);
    // The non-null start value shows that out is written even when there is nothing to copy.
    char* out = reinterpret_cast<char*>(1);
    char* copy = ScoreCopyLyricText(header, 0, a, &out);
    EXPECT_EQ(out, copy);
    if (c.plain) {
      EXPECT_STREQ(copy, c.plain);
    } else {
      EXPECT_EQ(copy, nullptr) << (c.lyric ? c.lyric + 2 : "none");
    }
    // The caller owns the copy; free accepts the null of the cases without one.
    std::free(copy);
  }
}

class ArpeggioPartnerTest : public ScoreFixture {
 protected:
  // A column at x on staff `staff` of row 0 with an arpeggio spanning staves first-last.
  int ColumnWithArpeggio(int staff, int x, int first, int last, int id) {
    // Leaves row 0 on this staff, so S() below and cursors built on row 0 afterwards refer to it.
    EXPECT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, staff, 0, false));
    const int at = StreamSendOffset(S());
    PutRecord(at, kKindVrte, x)[16] = 1;
    uint8_t* arpeggio = PutRecord(at + 24, kKindArpg, x - 20);
    Put16(arpeggio, record::kId, id);
    arpeggio[18] = static_cast<uint8_t>(first);
    arpeggio[19] = static_cast<uint8_t>(last);
    PutRecord(at + 48, kKindStem, x);
    return at;
  }
};

TEST_F(ArpeggioPartnerTest, CrossStaffArpeggioFindsTheOtherColumn) {
  ASSERT_NO_FATAL_FAILURE(BuildScore(1, 1, 1, 2));
  CScore score(store, header);
  ColumnWithArpeggio(1, 200, 0, 1, 5);  // an unrelated column first on the lower staff
  // Identifiers 5 and 9 come first on the lower staff with the same span, so a search by staves
  // alone would stop at the wrong column.
  const int lowerDecoy = ColumnWithArpeggio(1, 300, 0, 1, 9);
  const int lower = ColumnWithArpeggio(1, 400, 0, 1, 7);
  const int upper = ColumnWithArpeggio(0, 400, 0, 1, 7);
  const int single = ColumnWithArpeggio(0, 600, 0, 0, 8);
  ASSERT_GT(lower, lowerDecoy);

  // The last two columns went on staff 0, so row 0 is already where this cursor needs it.
  CChordCursor fromUpper(&score, 0, upper), partner;
  ASSERT_TRUE(fromUpper.AttachArpeggioPartner(&partner));
  EXPECT_EQ(partner.offset(), lower);
  EXPECT_EQ(score.GetStaffIndex(partner.row()), 1);

  ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 1, 0, false));
  CChordCursor fromLower(&score, 0, lower), back;
  ASSERT_TRUE(fromLower.AttachArpeggioPartner(&back));
  EXPECT_EQ(back.offset(), upper);
  EXPECT_EQ(score.GetStaffIndex(back.row()), 0);

  ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 0, 0, false));
  CChordCursor oneStaff(&score, 0, single), onArpeggio(&score, 0, upper + 24), none;
  EXPECT_FALSE(oneStaff.AttachArpeggioPartner(&none));
  EXPECT_FALSE(onArpeggio.AttachArpeggioPartner(&none));
  // Position and span still agree with the lower column, so the failure shows that the identifier
  // decides.
  Put16(StreamRecordAt(S(), upper + 24), record::kId, 99);  // no copy with this identifier
  EXPECT_FALSE(fromUpper.AttachArpeggioPartner(&none));
}

}  // namespace
