/*
 * Checks text and tempo mark records in a staff stream together with the text area that holds
 * their strings. A record keeps an identifier in its bytes at 16, and the area turns that into a
 * string and a style index. Identifiers shift when entries are removed or moved, so the tests look
 * at both sides: StreamTextArea works on the entries alone, CTextCursor on a record and its entry.
 * Several tests compare the bytes of the whole stream before and after, which shows that a refused
 * or undone operation leaves nothing behind.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "score/model/record_fields.h"
#include "score/model/record_kind_cursors.h"
#include "score/model/record_kinds.h"
#include "score/model/text_area.h"
#include "score_fixture.h"

namespace {

class TextRecordTest : public SingleStaffScoreFixture {
 protected:
  void SetUp() override {
    SingleStaffScoreFixture::SetUp();
    // The stream rectangle gets a known place that is not at the origin, so code that mixes up
    // page and staff coordinates gives wrong numbers.
    const_cast<ShortRect*>(StreamRect(S()))->Assign(100, 300, 1900, 340);
  }
  // Turns a rectangle relative to the staff into page coordinates, which Insert takes: x 200
  // becomes 300 and y 0 becomes 300.
  RECT Page(int left, int top, int right, int bottom) {
    const ShortRect* r = StreamRect(S());
    return RECT{left + r->left, top + r->top, right + r->left, bottom + r->top};
  }
  // Copies as many bytes as the stream's own size field names, so a change of size shows up as a
  // difference too.
  std::vector<uint8_t> Bytes() { return std::vector<uint8_t>(S(), S() + GetU16(S(), stream::kBlockSize)); }
  uint8_t* Rec(int at) { return StreamRecordAt(S(), at); }
};

TEST_F(TextRecordTest, IdentifiersFollowTheEntriesAndRemovalLowersLaterOnes) {
  StreamTextArea area(score.get(), 0);
  EXPECT_EQ(area.FirstEntryId(), 0);
  CTextCursor first(score.get(), 0, -1);
  const int a = first.Insert(Page(200, 0, 260, 20), "Dolce");
  ASSERT_GE(a, 0);
  // The first identifier is 4. An entry takes the string, its terminator and 4 more bytes, so
  // "Dolce" needs 5 + 1 + 4 = 10 and the next identifier is 14.
  EXPECT_EQ(GetU16(Rec(a), 16), 4);
  CTextCursor second(score.get(), 0, -1);
  const int b = second.Insert(Page(400, 0, 460, 20), "rit");
  ASSERT_GE(b, 0);
  EXPECT_EQ(GetU16(Rec(b), 16), 14);
  EXPECT_STREQ(second.GetString(), "rit");

  // The walk over the entries.
  std::vector<std::string> walked;
  // NextEntry moves id on and sets it to 0 after the last entry, which ends the loop; an empty
  // area starts at 0 and is not walked at all.
  for (int id = area.FirstEntryId(); id;) {
    const uint8_t* entry = area.NextEntry(&id);
    ASSERT_NE(entry, nullptr);
    // The entry pointer stands behind its string. For "Dolce" the size field is 10, so the string
    // starts 10 - 4 = 6 bytes before it.
    walked.push_back(reinterpret_cast<const char*>(entry - (GetU16(entry, 0) - 4)));
  }
  EXPECT_EQ(walked, (std::vector<std::string>{"Dolce", "rit"}));

  // Removing the first lowers the second's identifier, in its record too.
  const auto c = CTextCursor(score.get(), 0, a).GetTextEntry();
  ASSERT_NE(c, nullptr);
  // The result is the number of bytes freed. The text records themselves stay in place, so the
  // offset b is still good, while the identifier stored there drops from 14 to 4.
  EXPECT_EQ(area.RemoveEntry(4), 10);
  EXPECT_EQ(GetU16(Rec(b), 16), 4);
  EXPECT_STREQ(CTextCursor(score.get(), 0, b).GetString(), "rit");
}

TEST_F(TextRecordTest, ReplaceKeepsOrMovesTheEntryAndItsStyle) {
  StreamTextArea area(score.get(), 0);
  ASSERT_GE(score->TextStyles().GetSize(), 3);
  const int first = area.AddString("Dolce");
  const int second = area.AddString("rit");
  ASSERT_EQ(area.SetStyleIndex(first, 2), 2);
  EXPECT_EQ(area.ReplaceString(first, "Lento"), first) << "same length: in place";
  EXPECT_STREQ(area.GetString(first), "Lento");
  // A longer string does not fit in place, so the entry goes and comes back behind the others.
  // "rit" falls to 4 and takes 3 + 1 + 4 = 8 bytes, which gives 12 for the new entry. Callers must
  // keep the returned identifier, as the old one now names "rit".
  const int moved = area.ReplaceString(first, "Lento assai");
  EXPECT_EQ(moved, 4 + 8);
  EXPECT_STREQ(area.GetString(moved), "Lento assai");
  EXPECT_EQ(area.GetStyleIndex(moved, true), 2);
  EXPECT_STREQ(area.GetString(4), "rit") << "the other entry came down";
  (void)second;
  EXPECT_EQ(area.ReplaceString(0, "x"), 0);
  // A null string removes the entry and returns 0. That took out "rit" with its 8 bytes, so the
  // next check finds "Lento assai" moved down from 12 to 4.
  EXPECT_EQ(area.ReplaceString(4, nullptr), 0);
  EXPECT_EQ(area.GetString(4 + 8 - 8), std::string("Lento assai"));
}

TEST_F(TextRecordTest, FullStreamKeepsTheOldTextOnReplace) {
  StreamTextArea area(score.get(), 0);
  const int id = area.AddString("Dolce");
  ASSERT_EQ(id, 4);
  // Fill the stream to its largest size.
  std::string big(200, 'x');
  // Each string takes 200 + 5 = 205 bytes, and the loop ends when one more is refused.
  while (area.AddString(big.c_str())) {
  }
  const auto before = Bytes();
  // Less than 205 bytes are free now, and giving up "Dolce" would add 10. The 405 bytes needed
  // here cannot fit even so, and the old text must survive the attempt.
  const std::string longer(400, 'y');
  EXPECT_EQ(area.ReplaceString(id, longer.c_str()), 0);
  EXPECT_STREQ(area.GetString(id), "Dolce");
  EXPECT_EQ(Bytes(), before);
}

TEST_F(TextRecordTest, BadIdentifiersAndStyleIndexesAreRefused) {
  StreamTextArea area(score.get(), 0);
  const int id = area.AddString("Dolce");
  const int styles = score->TextStyles().GetSize();
  const struct {
    int id;
    bool valid;
  } ids[] = {{id, true}, {0, false}, {3, false}, {5, false}, {id + 10, false}, {0x7FFF, false}, {-4, false}};
  for (const auto& c : ids) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(area.GetString(c.id) != nullptr, c.valid);
    EXPECT_EQ(area.GetEntry(c.id) != nullptr, c.valid);
    EXPECT_EQ(area.GetStyle(c.id) != nullptr, c.valid);
    if (!c.valid) {
      // The snapshot is taken for each bad identifier, so a write that was refused in the result
      // but still made would be caught.
      const auto before = Bytes();
      EXPECT_EQ(area.RemoveEntry(c.id), 0);
      EXPECT_EQ(area.SetStyleIndex(c.id, 1), 0);
      EXPECT_EQ(Bytes(), before);
    }
  }
  EXPECT_EQ(area.SetStyleIndex(id, styles), 0) << "an index equal to the count";
  // SetStyleIndex returns 0 for a refusal, which is also a valid index, so the stored value is
  // read back as well.
  EXPECT_EQ(area.GetStyleIndex(id, true), 0);
  EXPECT_EQ(area.SetStyleIndex(id, styles - 1), styles - 1);

  // A text record naming a bad identifier reads no string and deletes cleanly.
  CTextCursor text(score.get(), 0, -1);
  // A null string gives a record without text. An identifier that names no entry is then written
  // into it by hand.
  const int at = text.Insert(Page(300, 0, 360, 20), nullptr);
  ASSERT_GE(at, 0);
  Put16(Rec(at), 16, 9999);
  EXPECT_EQ(text.GetString(), nullptr);
  EXPECT_EQ(text.GetTextEntry(), nullptr);
  EXPECT_EQ(text.GetStyle(), nullptr);
  EXPECT_EQ(text.SetStyleIndex(7), 7) << "no string: the argument";
  EXPECT_EQ(text.Delete(), 1);
  EXPECT_STREQ(area.GetString(id), "Dolce");
}

TEST_F(TextRecordTest, TextLeftOfTheStaffKeepsItsPlace) {
  CTextCursor text(score.get(), 0, -1);
  const int at = text.Insert(Page(-100, 0, -40, 20), "Intro");
  ASSERT_GE(at, 0);
  const ShortRect* e = record::Extent(Rec(at));
  EXPECT_EQ(e->left, -100);
  // The record's x cannot be negative here: it stays at 1 and the offset of 101 carries the rest,
  // as 1 - 101 = -100.
  EXPECT_EQ(Get16(Rec(at), record::kXOffset), 101);
  EXPECT_EQ(RecordGetX(Rec(at)), 1);
  // -40000 is below -32768, the least value a 16-bit coordinate holds, so the insertion is
  // refused.
  EXPECT_EQ(CTextCursor(score.get(), 0, -1).Insert(Page(-40000, 0, 0, 20), "far"), -1);
}

// A new text goes after a chord column's whole group when its x is beyond the column's, however
// far right the group's records reach; the cursor stays on it.
TEST_F(TextRecordTest, NewTextTakesItsPlaceAfterTheColumnGroup) {
  // Each record is put in at the end marker, which moves it back, so the offset is read again
  // before the next one. The beam's x of 600 lies beyond the text's 300: a search by x alone would
  // put the text between stem and beam.
  int at = StreamSendOffset(S());
  PutRecord(at, kKindVrte, 100);
  at = StreamSendOffset(S());
  PutRecord(at, kKindStem, 100);
  at = StreamSendOffset(S());
  PutRecord(at, kKindBeam, 600);
  CTextCursor text(score.get(), 0, -1);
  const int placed = text.Insert(Page(300, 0, 360, 20), "poco");
  ASSERT_GE(placed, 0);
  std::vector<std::string> tags;
  for (int r = 0; r < StreamRecordsEnd(S()); r += Rec(r)[record::kLength])
    tags.emplace_back(reinterpret_cast<const char*>(Rec(r)), 4);
  EXPECT_EQ(tags, (std::vector<std::string>{"sbeg", "vrte", "stem", "beam", "text", "send"}));
  EXPECT_EQ(std::memcmp(Rec(placed), "text", 4), 0);
  EXPECT_STREQ(text.GetString(), "poco");
}

TEST_F(TextRecordTest, InsertionAndDeletionRestoreTheStream) {
  const auto before = Bytes();
  CTextCursor text(score.get(), 0, -1);
  const int at = text.Insert(Page(300, 0, 360, 20), "Andante");
  ASSERT_GE(at, 0);
  // The longer string makes the entry move, but as it is the only one it gets identifier 4 again.
  EXPECT_EQ(text.SetString("Allegro moderato"), 4);
  EXPECT_EQ(text.SetStyleIndex(1), 1);
  EXPECT_EQ(text.GetStyleIndex(true), 1);
  EXPECT_EQ(text.GetStyle(), &score->TextStyles()[1]);
  const RECT r = Page(330, 10, 330, 10);
  // The point lies inside the extent of 300 to 360 by 0 to 20. A new cursor without a record has
  // to find the text by this point, and the deletion must take the string along for the bytes to
  // match.
  EXPECT_EQ(CTextCursor(score.get(), 0, -1).DeleteAtPoint(POINT{r.left, r.top}), 1);
  EXPECT_EQ(Bytes(), before);
  EXPECT_EQ(CTextCursor(score.get(), 0, -1).DeleteAtPoint(POINT{r.left, r.top}), 0);
}

TEST_F(TextRecordTest, CopiedTextTakesTheStoredStringAndStyle) {
  CTextCursor text(score.get(), 0, -1);
  const int at = text.Insert(Page(300, 0, 360, 20), "old");
  ASSERT_GE(at, 0);
  uint8_t stored[40] = {};
  std::memcpy(stored, "text", 4);
  stored[4] = 20;
  // The style index follows the 20 bytes of the record, and the string follows that. CopyFrom
  // returns 20 + 2 + 6 = 28, the whole length with the terminator.
  record::Extent(stored)->Assign(500, 0, 560, 20);
  Put16(stored, 16, 99);
  Put16(stored, 20, 2);
  std::memcpy(stored + 22, "Dolce", 6);
  CRecordCursor from;
  from.AttachCopy(stored);
  EXPECT_EQ(text.CopyFrom(from), 28);
  EXPECT_STREQ(text.GetString(), "Dolce");
  EXPECT_EQ(text.GetStyleIndex(true), 2);
  EXPECT_NE(GetU16(Rec(at), 16), 99) << "never the source's identifier";
}

TEST_F(TextRecordTest, TempoMarkInsertAndUndoBytes) {
  const auto before = Bytes();
  CTempoMarkCursor mark(score.get(), 0, -1);
  const int at = mark.Insert(Page(300, -40, 340, -10), 0x0104, 60);
  ASSERT_GE(at, 0);
  // The value given is 60 with 0x0104, and the quarter tempo comes out as 90, one and a half times
  // as much.
  EXPECT_EQ(mark.GetQuarterTempo(), 90);
  EXPECT_EQ(mark.Remove(), 1);
  EXPECT_EQ(Bytes(), before);
}

}  // namespace
