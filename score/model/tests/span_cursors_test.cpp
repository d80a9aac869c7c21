/*
 * Exercises the cursors that tie the records of one span together, from pedals and line marks to
 * slurs and beams, on a single staff. A typical case inserts a span through a cursor, finds its
 * records by tag, binds a second cursor there and reads the raw bytes, so both the cursor's
 * answers and the stored layout are pinned. An insertion shifts the records behind it, so an
 * offset holds only while changes happen further on. Comparing copies of the whole block shows
 * whether a refused or reversed call left a trace.
 */
#include "score/model/span_cursors.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "score/model/record_cursor_kinds.h"
#include "score/model/record_fields.h"
#include "score_fixture.h"

namespace {

class SpanCursorTest : public SingleStaffScoreFixture {
 protected:
  void SetUp() override {
    SingleStaffScoreFixture::SetUp();
    // The staff gets a corner away from 0,0, so that mixing up page and staff coordinates shows:
    // staff x 100 is page x 200. The base set-up has to run first, as it provides the stream.
    const_cast<ShortRect*>(StreamRect(S()))->Assign(100, 300, 1900, 340);
  }
  // The tags of the staff's records in stream order (first and "send" left out).
  std::string Tags() {
    std::string tags;
    uint8_t* s = S();
    // The stream header takes 44 bytes and byte 4 of a record is its length, so s[44 + 4] is the
    // length of the first record and with it the offset of the second.
    for (int at = s[44 + 4]; at < StreamSendOffset(s); at += StreamRecordAt(s, at)[4]) {
      tags += std::string(reinterpret_cast<const char*>(StreamRecordAt(s, at)), 4) + " ";
    }
    return tags;
  }
  // Takes the header and the free space along with the records, so equal copies mean that nothing
  // in the block differs.
  std::vector<uint8_t> Bytes() { return std::vector<uint8_t>(S(), S() + GetU16(S(), stream::kBlockSize)); }
  // Page rectangle of staff coordinates.
  RECT Page(int left, int top, int right, int bottom) {
    const ShortRect* r = StreamRect(S());
    return RECT{left + r->left, top + r->top, right + r->left, bottom + r->top};
  }
  int Find(const char* tag, int from = 0) {
    uint8_t* s = S();
    // The bound includes the "send" record, because tests look it up to insert in front of it. A
    // length of 0 ends the search, since the loop could not advance past it.
    for (int at = from; at <= StreamSendOffset(s) && StreamRecordAt(s, at)[4]; at += StreamRecordAt(s, at)[4])
      if (std::memcmp(StreamRecordAt(s, at), tag, 4) == 0) return at;
    return -1;
  }
  uint8_t* Rec(int at) { return StreamRecordAt(S(), at); }
};

TEST_F(SpanCursorTest, LineMarkFoundFromEitherEndAndEmptyOnOtherTags) {
  CLineSpanCursor made(score.get(), 0);
  const RECT r = Page(100, 0, 300, 20);
  ASSERT_GE(made.InsertAtRect("cres", 1, 2, &r), 0);
  const int start = Find("cres"), end = Find("cre^");
  ASSERT_GE(start, 0);
  ASSERT_GT(end, start);

  // Bound to the end record, the cursor has to reach back to the start: part 0 is the start
  // whichever end was given.
  CSpanCursor fromEnd(score.get(), 0, end, "cre^");
  ASSERT_EQ(fromEnd.GetCount(), 2);
  EXPECT_EQ(fromEnd.GetPartOffset(0), start);
  EXPECT_EQ(fromEnd.GetPartOffset(1), end);
  // With a null buffer GetBytes only reports the size. The 46 bytes are a start of 26, whose last
  // field is at 24, and an end of 20, whose last field is at 18.
  EXPECT_EQ(fromEnd.GetBytes(nullptr), 46);
  std::vector<uint8_t> stored(46);
  fromEnd.GetBytes(stored.data());
  EXPECT_EQ(fromEnd.GetStoredSize(stored.data()), 46);
  EXPECT_EQ(fromEnd.GetStoredSize(nullptr), 26);

  // On another tag (or on the end with a start tag) the cursor stays empty.
  for (const char* tag : {"pedd", "cres", "acc^"}) {
    // "pedd" is tried on the start record, "cres" and "acc^" on the end record, so in each case
    // the tag differs from the one stored at the offset.
    CSpanCursor other(score.get(), 0, tag[3] == '^' || std::string(tag) == "cres" ? end : start, tag);
    SCOPED_TRACE(tag);
    EXPECT_EQ(other.GetCount(), 0);
    EXPECT_EQ(other.GetStartRecord(), nullptr);
    EXPECT_EQ(other.GetStartCursor(), nullptr);
    EXPECT_EQ(other.GetPartRecord(1), nullptr);
    EXPECT_EQ(other.GetPartOffset(0), -1);
    EXPECT_EQ(other.GetPartLength(0), 0);
    EXPECT_EQ(other.SetMarkFlag(1), -1);
    EXPECT_EQ(other.FindAtPoint(POINT{0, 0}, "cres"), -1);
  }
}

TEST_F(SpanCursorTest, NumberingGivesNewStartsTheMarkAndKeepsNumberedOnes) {
  score->SetRecordIdMark(40);
  const struct {
    int id, expectedId, expectedMark;
  } cases[] = {{0, 40, 41}, {7, 7, 40}};
  // Id 0 counts as not numbered: the span takes 40 from the mark, which moves on to 41. Id 7 is
  // kept and the mark stays at 40.
  for (const auto& c : cases) {
    score->SetRecordIdMark(40);
    CLineSpanCursor made(score.get(), 0);
    const RECT r = Page(100, 0, 300, 20);
    ASSERT_GE(made.InsertAtRect("ritt", 16, -1, &r), 0);
    uint8_t* start = made.GetStartRecord();
    Put16(start, 16, c.id);
    // A wrong part index, to show that numbering rewrites it to 1. The end record holds the id at
    // byte 10 and the index at byte 12.
    Put16(made.GetPartRecord(1), 12, 9);
    // Set again after the insertion, so that the check sees only what NumberParts takes from the
    // mark.
    score->SetRecordIdMark(40);
    EXPECT_EQ(made.NumberParts(), 2);
    EXPECT_EQ(GetU16(start, 16), c.expectedId);
    EXPECT_EQ(score->GetRecordIdMark(), c.expectedMark);
    EXPECT_EQ(GetU16(made.GetPartRecord(1), 10), c.expectedId);
    EXPECT_EQ(GetU16(made.GetPartRecord(1), 12), 1);
    made.RemoveAll();
  }
}

TEST_F(SpanCursorTest, PedalInsertionNeedsMoreThanFourUnitsAndChangePointsStaySorted) {
  const auto before = Bytes();
  CPedalSpanCursor narrow(score.get(), 0);
  // A width of 104 - 100 = 4 is refused and one of 5 is accepted below, which fixes the limit from
  // both sides.
  EXPECT_EQ(narrow.InsertAtRect(Page(100, 0, 104, 20), 16), -1);
  EXPECT_EQ(Bytes(), before);

  CPedalSpanCursor pedal(score.get(), 0);
  ASSERT_GE(pedal.InsertAtRect(Page(100, 0, 105, 20), 16), 0);
  EXPECT_EQ(Tags().find("pedd ped^"), Tags().rfind("pedd")) << Tags();
  ASSERT_NE(pedal.GetPartRecord(1), nullptr);
  // Parts after the start store their distance from it, here 105 - 100 = 5, and not a position of
  // their own.
  EXPECT_EQ(GetU16(pedal.GetPartRecord(1), 8), 5);
  EXPECT_EQ(pedal.GetPartRecord(1)[14], 16);
  pedal.RemoveAll();
  EXPECT_EQ(Tags(), "");

  // A wide pedal, change points right then left of the first.
  CPedalSpanCursor wide(score.get(), 0);
  ASSERT_GE(wide.InsertAtRect(Page(100, 0, 400, 20), 16), 0);
  // The points lie 200 and then 50 to the right of the start. Insertion has to sort them by
  // distance, with the end at 300 staying last, and raise the count at byte 18 of the start from 2
  // to 4.
  ASSERT_GE(wide.InsertFromPoint(POINT{Page(300, 10, 300, 10).left, Page(300, 10, 300, 10).top}), 0);
  ASSERT_GE(wide.InsertFromPoint(POINT{Page(150, 10, 150, 10).left, Page(150, 10, 150, 10).top}), 0);
  CPedalSpanCursor again(score.get(), 0, Find("pedd"));
  ASSERT_EQ(again.GetCount(), 4);
  std::vector<int> distances;
  for (int i = 1; i < again.GetCount(); ++i) distances.push_back(GetU16(again.GetPartRecord(i), 8));
  EXPECT_EQ(distances, (std::vector<int>{50, 200, 300}));
  EXPECT_EQ(GetU16(again.GetStartRecord(), 18), 4);

  // A pedal of the other style takes no change points.
  again.GetStartRecord()[20] = 32;
  CPedalSpanCursor other(score.get(), 0, Find("pedd"));
  EXPECT_EQ(other.InsertFromPoint(POINT{Page(200, 10, 200, 10).left, Page(200, 10, 200, 10).top}), -1);
}

TEST_F(SpanCursorTest, LineMarkDefaultsByTagAndKind) {
  const LineMarkDefaults& d = TheLineMarkDefaults();
  // "acct" and "ritt" store voice -1 although voice 2 is asked for, while "cres" and "all8" keep
  // the voice given. "all8" has no default value and stores 0.
  const struct {
    const char* tag;
    int kind, voice;
    int startValue, startVoice, endValue, endVoice;
  } cases[] = {
      {"cres", 1, 2, d.crescendoStart, 2, d.crescendoEnd, 2},
      {"cres", 2, 3, d.decrescendoStart, 3, d.decrescendoEnd, 3},
      {"acct", 4, 2, d.accelerandoStart, -1, d.accelerandoEnd, -1},
      {"acct", 8, 2, d.decelerandoStart, -1, d.decelerandoEnd, -1},
      {"ritt", 16, 2, d.ritardandoStart, -1, d.ritardandoEnd, -1},
      {"all8", 0x1000, 1, 0, 1, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.tag) + " " + std::to_string(c.kind));
    CLineSpanCursor line(score.get(), 0);
    // Left and right are swapped on purpose; the distance of 200 checked at the end record shows
    // that they were put in order.
    const RECT r = Page(300, 0, 100, 20);  // normalised
    ASSERT_GE(line.InsertAtRect(c.tag, c.kind, c.voice, &r), 0);
    const uint8_t* start = line.GetStartRecord();
    const uint8_t* end = line.GetPartRecord(1);
    ASSERT_TRUE(start && end);
    EXPECT_EQ(GetU16(start, 20), c.kind);
    EXPECT_EQ(GetU16(start, 22), c.startValue);
    EXPECT_EQ(Get16(start, 24), c.startVoice);
    EXPECT_EQ(GetU16(end, 8), 200);
    EXPECT_EQ(GetU16(end, 14), c.kind);
    EXPECT_EQ(GetU16(end, 16), c.endValue);
    EXPECT_EQ(Get16(end, 18), c.endVoice);
    EXPECT_EQ(line.RemoveAll(), 1);
  }
}

TEST_F(SpanCursorTest, MoveToRectKeepsValuesAndLeavesOtherCountsAlone) {
  CLineSpanCursor line(score.get(), 0);
  const RECT r = Page(100, 0, 300, 20);
  ASSERT_GE(line.InsertAtRect("cres", 1, 2, &r), 0);
  const int id = GetU16(line.GetStartRecord(), 16);
  // The result is the number of parts. The new distance is 620 - 500 = 120, while the id and the
  // default values must come through the move.
  EXPECT_EQ(line.MoveToRect("cres", Page(500, 0, 620, 20)), 2);
  CLineSpanCursor moved("cres", score.get(), 0, Find("cres"));
  ASSERT_EQ(moved.GetCount(), 2);
  EXPECT_EQ(GetU16(moved.GetStartRecord(), 16), id);
  EXPECT_EQ(record::Extent(moved.GetStartRecord())->left, 500);
  EXPECT_EQ(GetU16(moved.GetPartRecord(1), 8), 120);
  EXPECT_EQ(GetU16(moved.GetPartRecord(1), 16), TheLineMarkDefaults().crescendoEnd);

  // A three-part span is returned unchanged.
  Put16(moved.GetStartRecord(), 18, 3);
  CLineSpanCursor three("cres", score.get(), 0, Find("cres"));
  ASSERT_EQ(three.GetCount(), 3);
  const auto before = Bytes();
  EXPECT_EQ(three.MoveToRect("cres", Page(700, 0, 800, 20)), 3);
  EXPECT_EQ(Bytes(), before);
}

TEST_F(SpanCursorTest, StoredSpansInsertedAgainAndRemovalRestoresTheStream) {
  const auto empty = Bytes();
  CPedalSpanCursor pedal(score.get(), 0);
  ASSERT_GE(pedal.InsertAtRect(Page(100, 0, 400, 20), 16), 0);
  ASSERT_GE(pedal.InsertFromPoint(POINT{Page(250, 10, 250, 10).left, Page(250, 10, 250, 10).top}), 0);
  CPedalSpanCursor all(score.get(), 0, Find("pedd"));
  std::vector<uint8_t> stored(static_cast<size_t>(all.GetBytes(nullptr)));
  all.GetBytes(stored.data());
  // A start of 22 bytes and two further parts of 16, the change point and the end, make 54.
  EXPECT_EQ(all.GetStoredSize(stored.data()), 22 + 2 * 16);
  EXPECT_EQ(all.RemoveAll(), 1);
  EXPECT_EQ(Bytes(), empty);

  CPedalSpanCursor pasted(score.get(), 0);
  // The stored parts carry distances and not positions, so 150 and 300 must read back unchanged
  // after the insertion.
  EXPECT_EQ(pasted.InsertFromStored(stored.data()), 22 + 16);
  CPedalSpanCursor back(score.get(), 0, Find("pedd"));
  ASSERT_EQ(back.GetCount(), 3);
  EXPECT_EQ(GetU16(back.GetPartRecord(1), 8), 150);
  EXPECT_EQ(GetU16(back.GetPartRecord(2), 8), 300);
  // The point is 100 to the right of the start, before the change point at 150. A hit there
  // removes the whole pedal and not just the nearest part.
  EXPECT_TRUE(back.RemoveAtPoint(POINT{Page(200, 10, 200, 10).left, Page(200, 10, 200, 10).top}));
  EXPECT_EQ(Bytes(), empty);
  EXPECT_EQ(CPedalSpanCursor(score.get(), 0).InsertFromStored(nullptr), 0);
}

TEST_F(SpanCursorTest, SelectionHiddenBitAndMarkPairs) {
  CLineSpanCursor line(score.get(), 0);
  const RECT r = Page(100, 0, 300, 20);
  ASSERT_GE(line.InsertAtRect("all8", 0x1000, -1, &r), 0);
  EXPECT_EQ(line.SetSelected(1), 2);
  EXPECT_EQ(line.GetStartRecord()[5] & 1, 1);
  EXPECT_EQ(line.GetPartRecord(1)[5] & 1, 1);
  EXPECT_EQ(line.SetMarkFlag(1), 0);
  // The result is the state before the call: 0 when the flag was first set, 1 now that it is
  // cleared. The flag is bit 1 of byte 5, next to the selection in bit 0.
  EXPECT_EQ(line.SetMarkFlag(0), 1);
  EXPECT_EQ(line.GetPartRecord(1)[5] & 2, 0);

  // A slur start finds its end by identifier.
  uint8_t* slur = PutRecord(Find("send"), kKindSlur, 500);
  Put16(slur, 16, 77);
  // This offset stays valid when the end is added, because the end goes in before "send" and so
  // behind the slur.
  const int slurAt = Find("slur");
  uint8_t* end = PutRecord(Find("send"), kKindSlurEnd, 600);
  Put16(end, 16, 77);
  CMarkPairCursor pair(score.get(), 0, slurAt, "slur");
  EXPECT_EQ(pair.second.offset(), Find("slu-"));
  EXPECT_EQ(pair.SetMarkFlag(1), 0);
  EXPECT_EQ(Rec(Find("slu-"))[5] & 2, 2);
  Put16(Rec(Find("slu-")), 16, 78);
  CMarkPairCursor alone(score.get(), 0, slurAt, "slur");
  EXPECT_EQ(alone.FindEnd(), 1);
}

TEST_F(SpanCursorTest, MarkInsertionWritesTheSymbolValue) {
  CMarkCursor mark("fing", score.get(), 0, -1);
  const int at = mark.InsertAtRect(Page(200, 10, 200, 10), 3);
  ASSERT_GE(at, 0);
  EXPECT_EQ(std::memcmp(Rec(at), "fing", 4), 0);
  EXPECT_EQ(Rec(at)[4], 18);
  EXPECT_EQ(Rec(at)[16], 3);
  const ShortRect* e = record::Extent(Rec(at));
  EXPECT_LT(e->left, 200) << "an empty rectangle is inflated";
}

TEST_F(SpanCursorTest, BeamSpansFromStemsAndContinuations) {
  // Three columns of one stem; the beam after the first stem, a continuation after each other.
  std::vector<int> stems;
  // Builds the order column, stem, beam part three times over, at x 200, 300 and 400, by adding
  // each record just before "send".
  for (int i = 0; i < 3; ++i) {
    PutRecord(Find("send"), kKindVrte, 200 + 100 * i)[column::kStemCount] = 1;
    const int stem = Find("send");
    uint8_t* rec = PutRecord(stem, kKindStem, 200 + 100 * i);
    rec[stem::kFlags] = 0x10 | 0x08;  // one note, up
    record::Extent(rec)->Assign(0, 0, 0, 0);
    stems.push_back(stem);
    uint8_t* part = PutRecord(Find("send"), i == 0 ? kKindBeam : kKindBeamCont, 200);
    // All three parts share id 9, which a beam keeps at byte 16 and a continuation at byte 8. Byte
    // 18 of the beam is the number of parts.
    Put16(part, i == 0 ? 16 : 8, 9);
    if (i == 0) part[18] = 3;
  }
  const int beam = Find("beam");
  // A stem, a continuation and the beam itself must all lead to the same three parts, while a tag
  // of another kind leaves the cursor empty.
  const struct {
    int offset;
    const char* tag;
    int count;
  } cases[] = {{stems[0], "beam", 3}, {Find("bea~"), "beam", 3}, {beam, "beam", 3}, {beam, "tupl", 0},
               {stems[0], "tupl", 0}, {beam, "cres", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.offset) + c.tag);
    CBeamSpanCursor span(score.get(), 0, c.offset, c.tag);
    EXPECT_EQ(span.GetCount(), c.count);
    if (!c.count) continue;
    EXPECT_EQ(span.GetPartOffset(0), beam);
    // Find also tests the offset it starts from, so the 12 bytes of the first continuation are
    // added to reach the second.
    EXPECT_EQ(span.GetPartOffset(2), Find("bea~", Find("bea~") + 12));
  }
  CBeamSpanCursor span(score.get(), 0, beam, "beam");
  EXPECT_EQ(span.NumberParts(), 3);
  EXPECT_EQ(span.GetPartRecord(2)[11], 2);
  EXPECT_EQ(span.FlipStems(), 3);
  for (int stem : stems) EXPECT_EQ(Rec(stem)[stem::kFlags] & 0x0C, 0x04) << "flipped down";
}

}  // namespace
