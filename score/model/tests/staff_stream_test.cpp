/*
 * Checks the byte block that stores one staff: a 44-byte header, the records from sbeg to send,
 * free bytes, and a text area at the very end. The tests open and close gaps in it, grow it up to
 * its 16-bit limits, step through it by record or by item, and search it by x and by point.
 * Helpers write straight into the block through record offsets, so each layout depends on the
 * lengths of the records before it. After edits, a shared check confirms that the header fields
 * still add up to the block size. The last tests run the same searches with and without a search
 * hint and require equal answers and equal cursor state.
 */
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "score/model/chord_group.h"
#include "score/model/record_search.h"
#include "score/model/staff_search_hint.h"
#include "score/model/staff_stream.h"
#include "score_fixture.h"

namespace {

class StaffStreamTest : public ScoreFixture {
 protected:
  void SetUp() override {
    ScoreFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(BuildSingleStaff());
  }

  // The four parts must fill the block exactly; for a new stream that is 44 + 36 + 940 + 4 = 1024.
  // The size in the header must also match the real allocation, and send, 18 bytes long, must be
  // the last record.
  void ExpectInvariant() {
    const uint8_t* s = S();
    EXPECT_EQ(44 + StreamRecordsEnd(s) + GetU16(s, stream::kFree) + GetU16(s, stream::kTextLength),
              GetU16(s, stream::kBlockSize));
    EXPECT_EQ(GetU16(s, stream::kBlockSize), MemSize(header->rows[0].staffHandle));
    EXPECT_EQ(RecordGetKind(s + 44), kKindSbeg);
    EXPECT_EQ(RecordGetKind(s + 44 + StreamSendOffset(s)), kKindSend);
    EXPECT_EQ(StreamSendOffset(s) + 18, StreamRecordsEnd(s));
  }

  // sbeg, clef (x 50), a chord column at x 100 with one stem, one note and a tie, barl (x 200), send.
  void BuildMeasure() {
    // Each offset is the previous one plus that record's length: 18, 36, 60, 96, 114, 156, 188.
    // The records therefore have to be put in this order, and other tests use these offsets as
    // plain numbers. Byte 16 of the clef is the value StaffGetLeadingClef later returns.
    PutRecord(18, kKindClef, 50)[16] = 3;
    PutRecord(36, kKindVrte, 100)[16] = 1;
    PutRecord(60, kKindStem, 100)[18] = 0x10;
    PutRecord(96, kKindNote, 0);
    PutRecord(114, kKindTieb, 100);
    PutRecord(156, kKindBarl, 200);
    ASSERT_EQ(StreamSendOffset(S()), 188);
  }

  // Makes the text area `length` bytes long (filled with a pattern), leaving `freeBytes` free.
  void SetTextArea(int length) {
    uint8_t* s = S();
    const int size = GetU16(s, stream::kBlockSize);
    Put16(s, stream::kTextLength, length);
    // The free count takes up whatever is left, so the invariant holds at once. On a new stream a
    // length of 689 leaves 1024 - 44 - 36 - 689 = 255 free bytes.
    Put16(s, stream::kFree, size - 44 - StreamRecordsEnd(s) - length);
    for (int i = 0; i < length; ++i) s[size - length + i] = static_cast<uint8_t>('a' + i % 26);
  }
  // Checks two things: the text pattern still ends at the block's last byte, and the free bytes in
  // front of it are zero, so an edit may leave no remains of moved records there.
  void ExpectTextAreaAtEnd(int length) {
    const uint8_t* s = S();
    const int size = GetU16(s, stream::kBlockSize);
    for (int i = 0; i < length; ++i) ASSERT_EQ(s[size - length + i], 'a' + i % 26) << "text byte " << i;
    const int freeStart = 44 + StreamRecordsEnd(s);
    for (int i = freeStart; i < size - length; ++i) ASSERT_EQ(s[i], 0) << "free byte " << i;
  }
};

TEST(RecordKinds, EveryTagGivesItsKindAndOthersNone) {
  for (int k = 0; k < kRecordKindCount; ++k) {
    // Eight bytes are enough because RecordInitHeader writes just the tag and the length.
    uint8_t rec[8] = {};
    RecordInitHeader(rec, k);
    EXPECT_EQ(RecordGetKind(rec), k) << RecordKindTable[k].tag[0] << RecordKindTable[k].tag[1];
  }
  // A tag must match in all four characters and in case: "vrt~" and "sbe " each differ from a real
  // tag in the last one, and a note's tag is "not~", not "note".
  const char* const others[] = {"STEM", "note", "vrt~", "\0\0\0\0", "sbe ", "xyzw"};
  for (const char* other : others) EXPECT_EQ(RecordGetKind(reinterpret_cast<const uint8_t*>(other)), -1) << other;
  EXPECT_EQ(RecordGetKind(nullptr), -1);
}

TEST_F(StaffStreamTest, NewStreamHoldsTheFirstAndLastRecord) {
  const uint8_t* s = S();
  EXPECT_EQ(Get16(s, stream::kSendOffset), 18);
  EXPECT_EQ(Get16(s, stream::kRecordsEnd), 36);
  EXPECT_EQ(Get16(s, stream::kTextLength), 4);
  EXPECT_EQ(Get16(s, stream::kFree), 940);
  EXPECT_EQ(GetU16(s, stream::kBlockSize), 1024);
  const ShortRect* first = record::Extent(s + 44);
  const ShortRect* last = record::Extent(s + 44 + 18);
  EXPECT_EQ(first->left, -99);  // min(-2u - 1, 1 - margin) with u = 4, margin 100
  EXPECT_EQ(first->right, -98);
  EXPECT_EQ(first->bottom, 40);
  EXPECT_EQ(last->left, 1999);
  EXPECT_EQ(last->right, 2000);
  // A new staff's current offset is 36, the end of the records and thus past send, so a test has
  // to seek or rewind before it relies on the current record.
  EXPECT_EQ(CursorGetRecordOffset(header, 0), 36);
  ExpectInvariant();
}

// A gap of 20 would fit into 255 free bytes, but the block grows once fewer than 256 are free. One
// growth adds 1024 bytes and gives 1279 free, enough for 600 but not for 1500, which needs a
// second. Removals that would cut into sbeg or send, or that remove nothing, are refused.
TEST_F(StaffStreamTest, GapsAndRemovalsKeepTheHeaderInvariant) {
  const struct {
    const char* name;
    int textLength;  // text area before the operation
    int offset;      // current record offset
    int bytes;       // > 0 opens a gap, < 0 removes
    bool ok;
    int blockSize;  // after the operation
  } cases[] = {
      {"small gap", 4, 18, 20, true, 1024},
      {"gap with 255 free grows once", 689, 18, 20, true, 2048},
      {"gap larger than 256", 689, 18, 600, true, 2048},
      {"gap larger than one growth", 689, 18, 1500, true, 3072},
      {"removal inside sbeg", 4, 0, -4, false, 1024},
      {"removal into send", 4, 18, -2, false, 1024},
      {"zero removal", 4, 18, 0, false, 1024},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    ASSERT_NO_FATAL_FAILURE(BuildSingleStaff());
    SetTextArea(c.textLength);
    // Set directly in the slot, since the cases choose the offset freely, including that of sbeg.
    CursorSlot(header, 0)->current = static_cast<int16_t>(c.offset);
    const int endBefore = StreamRecordsEnd(S());
    // The sign picks the operation; zero goes to the removal, which must refuse it.
    const uint8_t* result = c.bytes > 0 ? StreamOpenGap(header, 0, c.bytes) : StreamRemoveBytes(header, 0, -c.bytes);
    EXPECT_EQ(result != nullptr, c.ok);
    EXPECT_EQ(GetU16(S(), stream::kBlockSize), c.blockSize);
    if (c.ok) {
      EXPECT_EQ(StreamRecordsEnd(S()), endBefore + c.bytes);
      // The result must be computed from S() after the call, because growth can give the block a
      // new address.
      EXPECT_EQ(result, S() + 44 + c.offset);
      for (int i = 0; i < c.bytes; ++i) ASSERT_EQ(result[i], 0);
    }
    ExpectInvariant();
    ASSERT_NO_FATAL_FAILURE(ExpectTextAreaAtEnd(c.textLength));
  }
}

TEST_F(StaffStreamTest, RemovingRecordsReturnsTheirBytes) {
  ASSERT_NO_FATAL_FAILURE(BuildMeasure());
  ASSERT_EQ(CursorSeekRecord(header, 0, 156), 156);
  // 32 is the barline's length, so the record that followed it, send, now begins at 156 and is
  // returned.
  const uint8_t* next = StreamRemoveBytes(header, 0, 32);
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(RecordGetKind(next), kKindSend);
  EXPECT_EQ(StreamSendOffset(S()), 156);
  ExpectInvariant();
}

TEST_F(StaffStreamTest, GrowingKeepsTheHandleAndEveryRowOnTheStaff) {
  ASSERT_NO_FATAL_FAILURE(BuildMeasure());
  const HMEM handle = header->rows[0].staffHandle;
  ASSERT_TRUE(CursorSeekStaff(header, 2, 0, 0, 0, 0, 0, false));
  ASSERT_EQ(CursorSeekRecord(header, 2, 156), 156);
  // The records end at 206, so a text area of 612 leaves 1024 - 44 - 206 - 612 = 162 free bytes
  // and the next gap forces a growth.
  SetTextArea(800 - 188);  // leaves fewer than 256 bytes free
  ASSERT_EQ(CursorSeekRecord(header, 0, 36), 36);
  ASSERT_NE(StreamOpenGap(header, 0, 20), nullptr);
  EXPECT_EQ(header->rows[0].staffHandle, handle);
  EXPECT_EQ(GetHandle(header->rows[0].systemBlock, system_block::kStaves), handle);
  EXPECT_EQ(header->rows[2].staffHandle, handle);
  // The gap at 36 pushes the barline on to 176, yet row 2 still says 156: growth renews a row's
  // block address, not its offset.
  EXPECT_EQ(CursorGetRecordOffset(header, 2), 156) << "other rows keep their offsets";
  EXPECT_EQ(CursorGetCurrentRecord(header, 2), header->rows[2].staffBlock + 44 + 156);
  EXPECT_EQ(CursorGetCurrentRecord(header, 0), S() + 44 + 36);
  // One lock for each of the two rows that stand on this staff.
  EXPECT_EQ(MemLockCount(handle), 2u);
  ExpectInvariant();
  ASSERT_NO_FATAL_FAILURE(ExpectTextAreaAtEnd(800 - 188));
}

TEST_F(StaffStreamTest, GrowthStopsAtTheSixteenBitLimits) {
  // The largest block the 16-bit size field holds.
  for (int size = 1024; size < stream::kMaxBlockSize; size += 1024) ASSERT_GT(StreamGrow(header, 0), 0);
  EXPECT_EQ(GetU16(S(), stream::kBlockSize), stream::kMaxBlockSize);
  EXPECT_EQ(StreamGrow(header, 0), 0);
  // Leaves exactly 100 free bytes in a block that can grow no further, so a gap of 120 has nowhere
  // to go.
  SetTextArea(stream::kMaxBlockSize - 44 - 36 - 100);
  CursorSlot(header, 0)->current = 18;
  EXPECT_EQ(StreamOpenGap(header, 0, 120), nullptr);
  ExpectInvariant();

  // Record offsets are signed 16-bit: the records may not pass 32767 bytes.
  SetTextArea(4);
  // The records already take 36 bytes, so this gap would end them at 32768, one past the limit;
  // the next call ends them at 32767 and is accepted.
  EXPECT_EQ(StreamOpenGap(header, 0, 32767 - 36 + 1), nullptr);
  EXPECT_NE(StreamOpenGap(header, 0, 32767 - 36), nullptr);
  ExpectInvariant();
  EXPECT_TRUE(messages.shown.isEmpty()) << "a refused growth is not an allocation failure";
}

TEST_F(StaffStreamTest, FailedGrowthReportsAndLeavesTheStreamAlone) {
  ASSERT_NO_FATAL_FAILURE(BuildMeasure());
  SetTextArea(800 - 188);
  ASSERT_EQ(CursorSeekRecord(header, 0, 36), 36);
  // With 162 bytes free, the insertion of 18 bytes has to grow the block first, and that
  // allocation is the one made to fail.
  MemFailNextAllocations(1);
  EXPECT_EQ(CursorInsertRecord(header, 0, 18, kKindDyns), nullptr);
  // Clears the failure count so that it cannot hit a later allocation.
  MemFailNextAllocations(0);
  EXPECT_EQ(messages.shown.size(), 1);
  EXPECT_EQ(GetU16(S(), stream::kBlockSize), 1024);
  EXPECT_EQ(CursorGetRecordOffset(header, 0), 36) << "the row is back on its staff";
  ExpectInvariant();
}

TEST_F(StaffStreamTest, SteppingByRecordAndByItem) {
  ASSERT_NO_FATAL_FAILURE(BuildMeasure());
  std::string records, items;
  for (uint8_t* r = CursorRewindStaff(header, 0); r; r = CursorNextRecord(header, 0)) records += std::string(reinterpret_cast<char*>(r), 4) + " ";
  for (uint8_t* r = CursorRewindStaff(header, 0); r; r = CursorNextItem(header, 0)) items += std::string(reinterpret_cast<char*>(r), 4) + " ";
  EXPECT_EQ(records, "sbeg clef vrte stem not~ tieb barl send ");
  // Stepping by item passes over the stem, note and tie, which belong to the column before them.
  EXPECT_EQ(items, "sbeg clef vrte barl send ");
  // The group is 24 + 36 + 18 + 42 = 120 bytes long and ends where the barline starts.
  EXPECT_EQ(ChordGroupLength(S() + 44 + 36, 188 - 36), 120);
  EXPECT_EQ(CursorNextRecord(header, 0), nullptr) << "on send";

  CursorRewindStaff(header, 0);
  const int offsets[] = {18, 36, 156, 188, -1};
  for (int expected : offsets) EXPECT_EQ(CursorNextItemOffset(header, 0), expected);
  EXPECT_EQ(CursorSetChordPosition(header, 0, 36, 60, 96), 36);
  EXPECT_EQ(CursorGetChordOffset(header, 0), 36);
  EXPECT_EQ(CursorGetStemOffset(header, 0), 60);
  EXPECT_EQ(CursorGetNoteOffset(header, 0), 96);
  // Offset 96 holds a note, so the position is refused with 0 and the stem offset is cleared to -1
  // instead of keeping the earlier 60.
  EXPECT_EQ(CursorSetChordPosition(header, 0, 36, 96, 96), 0) << "no stem at the stem offset";
  EXPECT_EQ(CursorGetStemOffset(header, 0), -1);
  EXPECT_EQ(StemFindChordColumn(header, 0, 60), 36);
  EXPECT_EQ(StemFindChordColumn(header, 0, 96), -1);
  // Offset 40 lies 4 bytes past the column and 20 before the stem; offset 150 lies 6 bytes before
  // the barline and 36 past the tie.
  EXPECT_EQ(StreamNearestRecordOffset(header, 0, 40), 36);
  EXPECT_EQ(StreamNearestRecordOffset(header, 0, 150), 156);
}

TEST_F(StaffStreamTest, DamagedLengthsEndWalksInsteadOfLooping) {
  ASSERT_NO_FATAL_FAILURE(BuildMeasure());
  // A step of zero bytes would stay on the clef for ever, so the walks must take such a length as
  // their end.
  S()[44 + 18 + record::kLength] = 0;  // the clef
  ASSERT_EQ(CursorSeekRecord(header, 0, 18), 18);
  EXPECT_EQ(CursorNextRecord(header, 0), nullptr);
  EXPECT_EQ(CursorNextItem(header, 0), nullptr);
  int offset = 18;
  EXPECT_EQ(StreamStepRecord(S(), &offset), nullptr);
  // The offset is moved to send as well, so a loop that tests the offset instead of the returned
  // pointer also comes to a stop.
  EXPECT_EQ(offset, StreamSendOffset(S()));
  S()[44 + 60 + record::kLength] = 3;  // a stem too short to step over
  // Whatever the damaged stem says, the group may not reach beyond the 188 - 36 = 152 bytes it was
  // given.
  EXPECT_LE(ChordGroupLength(S() + 44 + 36, 152), 152);
  EXPECT_EQ(CursorSeekX(header, 0, 150), nullptr);
}

TEST_F(StaffStreamTest, FindingByX) {
  ASSERT_NO_FATAL_FAILURE(BuildMeasure());
  const struct {
    int x;
    const char* tag;  // nullptr: not found
  } cases[] = {{-200, nullptr}, {40, "clef"}, {90, "vrte"}, {100, "vrte"}, {150, "barl"}, {205, "send"},
               {2003, "send"}, {2004, nullptr}};
  for (const auto& c : cases) {
    const uint8_t* rec = CursorFindRecordAtX(header, 0, c.x);
    // The two searches have to agree in every case, including the ones that find nothing.
    const uint8_t* seek = CursorSeekX(header, 0, c.x);
    if (!c.tag) {
      EXPECT_EQ(rec, nullptr) << c.x;
      EXPECT_EQ(seek, nullptr) << c.x;
      continue;
    }
    ASSERT_NE(rec, nullptr) << c.x;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(rec), 4), c.tag) << c.x;
    EXPECT_EQ(seek, rec) << c.x;
  }
  EXPECT_EQ(RecordGetKind(CursorFindChordAtX(header, 0, 102)), kKindVrte);
  EXPECT_EQ(CursorGetRecordOffset(header, 0), 36);
  EXPECT_EQ(CursorFindChordAtX(header, 0, 3000), nullptr);
  EXPECT_EQ(CursorFindChordAtOffsetX(header, 0, ShortPoint{100, 0}), 36);
  EXPECT_EQ(CursorFindChordAtOffsetX(header, 0, ShortPoint{150, 0}), 0);
  EXPECT_EQ(StreamGetRecordX(header, 0, 96), -1) << "a note has no x of its own";
}

TEST_F(StaffStreamTest, InsertionByPositionKeepsTheOrderOfX) {
  ASSERT_NO_FATAL_FAILURE(BuildMeasure());
  uint8_t* dyn = CursorInsertRecordAtX(header, 0, 150, 18, kKindDyns);
  ASSERT_NE(dyn, nullptr);
  EXPECT_EQ(CursorGetRecordOffset(header, 0), 156) << "before the barline";
  const ShortRect* e = record::Extent(dyn);
  // The extent reaches 4 pixels to each side of x, and the x offset of 4 leads from the left edge
  // back to 150.
  EXPECT_EQ(e->left, 146);
  EXPECT_EQ(e->right, 154);
  EXPECT_EQ(e->bottom, 40);
  EXPECT_EQ(Get16(dyn, record::kXOffset), 4);
  // At an equal x the new record goes in front, so the column moves back and pedl takes offset 36.
  ASSERT_NE(CursorInsertRecordAtX(header, 0, 100, 18, kKindPedl), nullptr);
  EXPECT_EQ(CursorGetRecordOffset(header, 0), 36) << "before the column at the same x";
  uint8_t* cont = CursorInsertRecordAtX(header, 0, 300, 16, kKindTupCont);
  ASSERT_NE(cont, nullptr);
  EXPECT_EQ(std::memcmp(cont, "tup~", 4), 0);
  for (int i = 6; i < 16; ++i) EXPECT_EQ(cont[i], 0) << "continuation records get only tag and length";
  EXPECT_EQ(CursorInsertRecordAtX(header, 0, -500, 18, kKindDyns), nullptr);

  std::string items;
  for (uint8_t* r = CursorRewindStaff(header, 0); r; r = CursorNextItem(header, 0)) items += std::string(reinterpret_cast<char*>(r), 4) + " ";
  EXPECT_EQ(items, "sbeg clef pedl vrte dyns barl tup~ send ");
  ExpectInvariant();
}

TEST_F(StaffStreamTest, PointSearchAndStepsBack) {
  ASSERT_NO_FATAL_FAILURE(BuildMeasure());
  record::Extent(S() + 44 + 60)->Assign(300, 0, 310, 40);  // the stem lies apart from its column
  // An item search does not look inside a chord group, so the stem moved to x 300 is missed here,
  // while the record search below finds it.
  EXPECT_EQ(StaffFindItemAtPoint(header, 0, ShortPoint{305, 5}, kRecordKindCount), nullptr);
  EXPECT_EQ(RecordGetKind(StaffFindItemAtPoint(header, 0, ShortPoint{100, 5}, kKindVrte)), kKindVrte);
  EXPECT_EQ(StaffFindItemAtPoint(header, 0, ShortPoint{100, 5}, kKindBarl), nullptr);
  EXPECT_EQ(RecordGetKind(StaffFindRecordAtPoint(header, 0, ShortPoint{305, 5})), kKindStem);
  EXPECT_EQ(RecordGetKind(StaffFindRecordOfKindAt(header, kKindBarl, ShortPoint{200, 5})), kKindBarl);
  EXPECT_EQ(StaffFindRecordOfKindAt(header, kKindClef, ShortPoint{200, 5}), nullptr);

  ASSERT_EQ(CursorSeekRecord(header, 0, 156), 156);
  EXPECT_EQ(RecordGetKind(CursorPreviousRecord(header, 0)), kKindTieb);
  // Stepping back moved the row to the tie, so the barline is sought again before the item steps
  // are tried.
  ASSERT_EQ(CursorSeekRecord(header, 0, 156), 156);
  EXPECT_EQ(RecordGetKind(CursorPreviousItem(header, 0)), kKindVrte);
  EXPECT_EQ(RecordGetKind(CursorPreviousItem(header, 0)), kKindClef);
  CursorRewindStaff(header, 0);
  EXPECT_EQ(CursorPreviousItem(header, 0), nullptr);

  ASSERT_EQ(CursorSeekRecord(header, 0, 36), 36);
  EXPECT_EQ(RecordGetKind(CursorNextItemBeforeX(header, 0, 300)), kKindBarl);
}

TEST_F(StaffStreamTest, MeasuresAndLeadingClef) {
  ASSERT_NO_FATAL_FAILURE(BuildMeasure());
  EXPECT_EQ(StaffGetLeadingClef(header, 0), 3);
  // An offset in the middle of a record is allowed: the result is the last barline starting at or
  // before it, or sbeg when there is none.
  int offset = 150;
  EXPECT_EQ(RecordGetKind(StreamFindMeasureStart(S(), &offset)), kKindSbeg);
  EXPECT_EQ(offset, 0);
  offset = 180;
  EXPECT_EQ(RecordGetKind(StreamFindMeasureStart(S(), &offset)), kKindBarl);
  EXPECT_EQ(offset, 156);
  EXPECT_EQ(StaffFindMeasureBarlines(header, 0, 150), (156u << 16) | 0u);
  // The measure's end is packed into the upper 16 bits and its start into the lower. No barline
  // follows the last measure, so its end is 188 + 18 = 206, the end of the records.
  EXPECT_EQ(StaffFindMeasureBarlines(header, 0, 250), (206u << 16) | 156u);
  offset = 18;
  EXPECT_EQ(RecordGetKind(StreamNextTimeAnchor(S(), &offset)), kKindBarl);
  // The column's time is stored at byte 18; playback time adds the 100 passed in, while a clef
  // carries no time and gives -1.
  PutLE32(S() + 44 + 36, 18, 0x4000);
  EXPECT_EQ(RecordPlaybackTime(header, S() + 44 + 36, 0, 0, 100), 0x4000 + 100);
  EXPECT_EQ(RecordPlaybackTime(header, S() + 44 + 18, 0, 0, 100), -1);
}

// A kind is an index into the table, so the tags and the lengths are both listed in kind order. A
// kind added in the middle shifts those behind it, and both lists must then change at the same
// place.
TEST(RecordKinds, TableTagsLengthsAndLookup) {
  const std::string tags =
      "arpg barl beam bea~ clef grcn kysg not~ sbeg send stem stdr tmsg tupl tup~ vrte dyns temp repe tieb tie- tril "
      "tri- slur slu- dyna dyn- all8 all^ rept rep- text guch pedl pedd ped^ fing temk bowg brth sfzd sfz^ ritt rit^ "
      "acct acc^ cres cre^ ";
  const int lengths[kRecordKindCount] = {24, 32, 24, 12, 18, 24, 24, 18, 18, 18, 36, 16, 20, 30, 16, 24,
                                         18, 22, 18, 42, 42, 22, 22, 42, 42, 22, 22, 26, 20, 20, 20, 20,
                                         72, 18, 22, 16, 18, 20, 18, 18, 26, 20, 26, 20, 26, 20, 26, 20};
  std::string seen;
  for (int k = 0; k < kRecordKindCount; ++k) {
    // Sized for the longest record, which has 72 bytes.
    uint8_t rec[72] = {};
    RecordInitHeader(rec, k);
    seen += std::string(reinterpret_cast<char*>(rec), 4) + " ";
    EXPECT_EQ(rec[4], lengths[k]) << k;
    EXPECT_EQ(RecordGetKind(rec), k);
  }
  EXPECT_EQ(seen, tags);
  const uint8_t unknown[16] = {'x', 'y', 'z', 'w'};
  EXPECT_EQ(RecordGetKind(unknown), -1);
  EXPECT_EQ(RecordGetKind(nullptr), -1);
  EXPECT_EQ(std::memcmp(GetBeamTag()->tag, "beam", 4), 0);
}

TEST(RecordIds, WrapToOneAndNeverIssueZero) {
  SetRecordIdCounter(65534);
  // The counter steps from 65535 to 1, so 0 is passed over.
  EXPECT_EQ(NewRecordId(), 65535);
  EXPECT_EQ(NewRecordId(), 1);
  EXPECT_EQ(NewRecordId(), 2);
}

TEST(TieStates, NoteAndStemCodes) {
  // Each half of the byte counts as tied when it holds 9 or A; an 8 alone counts as untied. Both
  // halves tied give 32, just the upper one 256, just the lower one -256, and neither 512.
  const struct {
    uint8_t tie;
    int state;
  } cases[] = {{0xAA, 32}, {0x0A, -256}, {0xA0, 256}, {0x00, 512}, {0x99, 32}, {0x90, 256}, {0x09, -256}, {0x80, 512}};
  for (const auto& c : cases) {
    uint8_t note[18] = {};
    RecordInitHeader(note, kKindNote);
    note[11] = c.tie;
    EXPECT_EQ(NoteTieState(note), c.state) << std::hex << int(c.tie);
  }
  // A stem with notes tied one way and the other is mixed; a single kind stays.
  uint8_t group[36 + 18 * 3] = {};
  RecordInitHeader(group, kKindStem);
  for (int i = 0; i < 3; ++i) RecordInitHeader(group + 36 + 18 * i, kKindNote);
  group[36 + 11] = 0xA0;
  group[36 + 18 + 11] = 0x00;
  group[36 + 36 + 11] = 0xA0;
  // The untied note in the middle does not change the result: 256, 512, 256 gives 256. With the
  // last note turned to -256, the same stem becomes mixed, 32.
  EXPECT_EQ(StemTieState(group, sizeof group), 256);
  group[36 + 36 + 11] = 0x0A;
  EXPECT_EQ(StemTieState(group, sizeof group), 32);
  EXPECT_EQ(StemTieState(group + 36, sizeof group - 36), 512) << "not a stem";
}

// What a search by x answers: the record's offset (-1 for none) and the slot it leaves.
struct SearchAnswer {
  int offset, previousItem, chord, stem, note, previousRecord, current;
  // Compares every member, so a hinted search that finds the right record but leaves the slot in
  // another state still counts as different.
  bool operator==(const SearchAnswer&) const = default;
};

class StaffSearchHintTest : public StaffStreamTest {
 protected:
  // A staff of chord columns (x 100, 150 … 700; the one at 400 reaches to 520) and barlines at
  // 275 and 575, laid in by x.
  void BuildColumns() {
    for (int x = 100; x <= 700; x += 50) {
      uint8_t* col = CursorInsertRecordAtX(header, 0, x, RecordKindTable[kKindVrte].length, kKindVrte);
      ASSERT_NE(col, nullptr) << x;
      // This column reaches across the starts of the columns at 450 and 500, so a search cannot
      // take for granted that items end in the order in which they begin.
      if (x == 400) record::Extent(col)->right = 520;
    }
    for (int x : {275, 575})
      ASSERT_NE(CursorInsertRecordAtX(header, 0, x, RecordKindTable[kKindBarl].length, kKindBarl), nullptr);
  }

  SearchAnswer Answer(const uint8_t* rec) {
    const StaffSlot* slot = CursorSlot(header, 0);
    const int offset = rec ? static_cast<int>(rec - StreamRecordAt(S(), 0)) : -1;
    return {offset, slot->previousItem, slot->chord, slot->stem, slot->note, slot->previousRecord, slot->current};
  }
  // The three searches at x, in the order a chord insertion makes them.
  void SearchAll(int x, std::vector<SearchAnswer>* out) {
    // Each answer is taken before the next search runs, because that search changes the same slot.
    out->push_back(Answer(CursorFindRecordAtX(header, 0, x)));
    out->push_back(Answer(CursorFindChordAtX(header, 0, x)));
    out->push_back(Answer(CursorSeekX(header, 0, x)));
  }
  // Runs `scenario` on a fresh staff of columns, with or without a hint; every answer goes to
  // `answers`, how many searches started at a remembered item to `uses`.
  void Run(bool hinted, const std::function<void(std::vector<SearchAnswer>*)>& scenario,
           std::vector<SearchAnswer>* answers, int* uses = nullptr) {
    Restart();
    ASSERT_NO_FATAL_FAILURE(BuildSingleStaff());
    ASSERT_NO_FATAL_FAILURE(BuildColumns());
    // The hint is built after the columns, so laying them in does not use it, and it lives until
    // Run returns, so the whole scenario runs under it. The searches are not handed the hint; it
    // is tied to the header and row given here.
    std::optional<StaffSearchHint> hint;
    if (hinted) hint.emplace(header, 0);
    ASSERT_NO_FATAL_FAILURE(scenario(answers));
    // The count has to be read here, before the hint is destroyed at the end of Run.
    if (uses) *uses = hint ? hint->uses : 0;
  }
  // The offset of the first record at or right of x, found by stepping the records (no search by
  // x, which would move the hint on its own).
  int RawOffsetAt(int x) {
    int at = 0;
    while (RecordGetKind(Rec(at)) != kKindSend && RecordGetX(Rec(at)) < x) at += Rec(at)[record::kLength];
    return at;
  }
  void RemoveColumnAt(int x) {
    const int at = RawOffsetAt(x);
    ASSERT_EQ(RecordGetKind(Rec(at)), kKindVrte) << x;
    // The slot is set by hand because seeking by x would move the hint and hide the effect of the
    // removal.
    CursorSlot(header, 0)->current = static_cast<int16_t>(at);
    ASSERT_NE(StreamRemoveBytes(header, 0, RecordKindTable[kKindVrte].length), nullptr) << x;
  }
  void InsertColumnAt(int x) { ASSERT_NE(PutRecord(RawOffsetAt(x), kKindVrte, x), nullptr) << x; }
};

TEST_F(StaffSearchHintTest, AscendingSearchesWithInsertionsAnswerAsTheFullWalk) {
  // As an import does: searches by rising x, a column put in after some of them, a few steps back.
  const auto scenario = [&](std::vector<SearchAnswer>* out) {
    for (int x = 0; x <= 760; x += 7) {
      SearchAll(x, out);
      if (x % 63 == 0 && x > 0) {
        // The new column lies ahead of the search position: at x 63 it goes in at 74, and the
        // search at 77 is the first to pass it.
        ASSERT_NO_FATAL_FAILURE(InsertColumnAt(x + 11));
      }
      // A step back asks for an x before the remembered item, 51 after 91 for example, where
      // starting from that item would miss records.
      if (x % 91 == 0 && x > 0) SearchAll(x - 40, out);
    }
  };
  int uses = 0;
  std::vector<SearchAnswer> plain, hinted;
  ASSERT_NO_FATAL_FAILURE(Run(false, scenario, &plain));
  ASSERT_NO_FATAL_FAILURE(Run(true, scenario, &hinted, &uses));
  ASSERT_EQ(plain.size(), hinted.size());
  for (size_t i = 0; i < plain.size(); ++i) EXPECT_TRUE(plain[i] == hinted[i]) << "search " << i;
  // The 109 rising steps and 8 steps back make 117 x 3 = 351 answers, so more than 175 searches
  // must have started from the hint.
  EXPECT_GT(uses, static_cast<int>(plain.size()) / 2) << "the hint served most searches";
}

TEST_F(StaffSearchHintTest, EditsBeforeTheRememberedItemForgetIt) {
  // Searches up to 660 remember items past 300; each edit keeps the records' end where it was (a
  // column out and one in), so only the edit itself can tell the hint that its offsets moved; the
  // first search after it goes as far as those before it.
  const struct {
    const char* name;
    int removeAt, insertAt;
    bool insertFirst;
  } cases[] = {
      {"removal before", 200, 690, false},
      {"insertion before", 650, 160, true},
      {"removal of the item itself", 600, 125, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto scenario = [&](std::vector<SearchAnswer>* out) {
      for (int x = 300; x <= 660; x += 30) SearchAll(x, out);
      const int end = StreamRecordsEnd(S());
      // Whichever edit lies before the remembered item and gives the case its name comes first;
      // the second one restores the records' length.
      if (c.insertFirst) {
        ASSERT_NO_FATAL_FAILURE(InsertColumnAt(c.insertAt));
      }
      ASSERT_NO_FATAL_FAILURE(RemoveColumnAt(c.removeAt));
      if (!c.insertFirst) {
        ASSERT_NO_FATAL_FAILURE(InsertColumnAt(c.insertAt));
      }
      // Guards the premise of the test: if the end had moved, the hint could notice the change by
      // that alone.
      ASSERT_EQ(StreamRecordsEnd(S()), end);
      // The first search stays close to the remembered item, where a stale offset would be used;
      // the later ones jump back to 210 and rise again through the shifted columns.
      for (int x : {645, 700, 210, 240, 330, 410, 480, 560, 620}) SearchAll(x, out);
    };
    int uses = 0;
    std::vector<SearchAnswer> plain, hinted;
    ASSERT_NO_FATAL_FAILURE(Run(false, scenario, &plain));
    ASSERT_NO_FATAL_FAILURE(Run(true, scenario, &hinted, &uses));
    // Without this check, a hint that never took part would pass the comparison too.
    EXPECT_GT(uses, 0);
    ASSERT_EQ(plain.size(), hinted.size());
    for (size_t i = 0; i < plain.size(); ++i) EXPECT_TRUE(plain[i] == hinted[i]) << "search " << i;
  }
}

}  // namespace
