/*
 * Exercises edits to stems inside a staff stream: beams started, joined, changed and removed, two
 * stems swapped, stems sorted by height, and voices assigned. The fixture appends records to the
 * stream of cursor 0 and the tests address them by offset, reading the bytes again after each
 * call. In the beam tests a call returns 24 for a "beam" record, 12 for a "bea~" continuation and
 * 0 when it does nothing.
 */
#include "score/model/stem_editing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "score/model/block_cursor.h"
#include "score/model/record_fields.h"
#include "score/model/record_kinds.h"
#include "score/model/score.h"
#include "score/model/staff_stream.h"
#include "score/model/tests/score_fixture.h"

namespace {

class StemEditing : public ScoreFixture {
 protected:
  void SetUp() override {
    ScoreFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(BuildScore(1, 1, 1, 1));
    ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 0, 0, false));
  }
  uint8_t* Stream() { return CursorStream(header, 0); }
  // A column with stems of the given (top, bottom) and `notes` notes each; the column offset.
  int Column(int x, std::vector<std::pair<int, int>> stems, int code = 5, int notes = 1) {
    const int column = Append(kKindVrte, 24, {x, 0, x + 12, 40});
    Rec(column)[column::kStemCount] = static_cast<uint8_t>(stems.size());
    for (auto [top, bottom] : stems) {
      const int s = Append(kKindStem, 36, {x, top, x + 2, bottom});
      Rec(s)[stem::kDuration] = static_cast<uint8_t>(code);
      Rec(s)[stem::kFlags] = static_cast<uint8_t>(stem::kUp | stem::kFlagsDrawn | (notes << 4));
      for (int n = 0; n < notes; ++n) Rec(Append(kKindNote, 18))[note::kStep] = static_cast<uint8_t>(130 + n);
    }
    return column;
  }
  // The index drops only on stem records, so notes and beams in between do not count. The walk
  // does not stop at the next column: an index past this column's stems finds a later column's
  // stem, and -1 comes back only at the end of the stream.
  int StemAfter(int column, int index = 0) {
    int at = column;
    uint8_t* s = Stream();
    for (uint8_t* rec = StreamStepRecord(s, &at); rec; rec = StreamStepRecord(s, &at))
      if (RecordGetKind(rec) == kKindStem && index-- == 0) return at;
    return -1;
  }
  // Covers the stream's leading bytes and the records up to the send offset, so two equal
  // snapshots show that neither content nor length changed.
  std::vector<uint8_t> Bytes() {
    return std::vector<uint8_t>(Stream(), Stream() + stream::kRecords + StreamSendOffset(Stream()));
  }
  // Stem tops of the column's stems in stream order.
  std::vector<int> Tops(int column, int count) {
    std::vector<int> out;
    for (int i = 0; i < count; ++i) out.push_back(record::Extent(Rec(StemAfter(column, i)))->top);
    return out;
  }
};

TEST(StemEditingPieces, BeamLevelsRotationAndTwoFour) {
  const struct {
    // Codes 5 to 10 give the code minus 4, as 10 - 4 = 6; the codes on either side, 4 and 11, give
    // 0.
    int code, levels;
  } levels[] = {{4, 0}, {5, 1}, {6, 2}, {10, 6}, {11, 0}};
  for (const auto& c : levels) {
    uint8_t stemRecord[36] = {};
    stemRecord[stem::kDuration] = static_cast<uint8_t>(c.code);
    EXPECT_EQ(StemBeamLevels(stemRecord), c.levels) << c.code;
  }
  const struct {
    // The first m bytes trade places with the n bytes after them, so 2 and 3 turn ABCDE into
    // CDEAB. A zero or negative length returns 0 and leaves the bytes alone.
    int m, n;
    const char* result;
    int ok;
  } rotations[] = {{2, 3, "CDEAB", 1}, {1, 4, "BCDEA", 1}, {3, 2, "DEABC", 1}, {0, 5, "ABCDE", 0}, {5, -1, "ABCDE", 0}};
  for (const auto& c : rotations) {
    char bytes[] = "ABCDE";
    EXPECT_EQ(RotateByteRanges(reinterpret_cast<uint8_t*>(bytes), c.m, c.n), c.ok);
    EXPECT_STREQ(bytes, c.result) << c.m << "," << c.n;
  }
  uint8_t big[12];
  for (int i = 0; i < 12; ++i) big[i] = static_cast<uint8_t>(i);
  // Moving 12 bytes by 4 falls into four separate cycles of three, so following a single cycle
  // would leave nine bytes in place.
  ASSERT_EQ(RotateByteRanges(big, 4, 8), 1);  // cycles of a common divisor
  for (int i = 0; i < 12; ++i) EXPECT_EQ(big[i], (i + 4) % 12);
  // The low byte holds the upper number and the high byte the lower one: 4 << 8 | 2 is 2/4, while
  // 2 << 8 | 2 is 2/2.
  EXPECT_TRUE(IsTwoFourTime(4 << 8 | 2));
  EXPECT_FALSE(IsTwoFourTime(2 << 8 | 2));
  EXPECT_FALSE(IsTwoFourTime(4 << 8 | 4));
}

TEST_F(StemEditing, BeamOperations) {
  CScore score(store, header);
  const int quarter = StemAfter(Column(10, {{40, 120}}, 4));
  const int eighth = StemAfter(Column(100, {{40, 120}}, 5));
  record::Extent(Rec(eighth))->Assign(100, 40, 104, 120);
  Rec(eighth)[stem::kBeamLines] = 0x01;
  const std::vector<uint8_t> before = Bytes();
  // Code 4 has no beam levels, so there is nothing to start.
  EXPECT_EQ(score.StemStartBeam(quarter, 0x0F, 8), 0);
  EXPECT_EQ(score.StemStartBeam(eighth, 0x0F, 8), 0);  // right lines already there
  EXPECT_EQ(Bytes(), before);
  Rec(eighth)[stem::kBeamLines] = 0;
  ASSERT_EQ(score.StemStartBeam(eighth, 0x0F, 8), 24);
  // The beam record goes in directly behind the 36-byte stem and ahead of its note, so the stem's
  // own offset stays valid.
  const uint8_t* beamRecord = Rec(eighth + 36);
  EXPECT_EQ(std::memcmp(beamRecord, "beam", 4), 0);
  // Here the byte equals the asked mask, whereas the join below leaves a 2 in each half for the
  // two levels of a 16th.
  EXPECT_EQ(Rec(eighth)[stem::kBeamLines], 0x0F);
  // The low two bits hold one state: kBeamed replaces the kFlagsDrawn that Column set, and
  // StemUnbeam puts it back.
  EXPECT_EQ(Rec(eighth)[stem::kFlags] & 0x03, stem::kBeamed);
  EXPECT_EQ(beamRecord[beam::kStemCount], 1);
  EXPECT_EQ(beamRecord[beam::kLevelSlope] & beam::kLevelMask, 2);  // lines plus one
  const ShortRect* r = record::Extent(beamRecord);
  EXPECT_EQ(std::vector<int>({r->left, r->top, r->right, r->bottom}), std::vector<int>({100, 40, 154, 60}));
  EXPECT_EQ(score.StemUnbeam(eighth), 24);
  EXPECT_EQ(Rec(eighth)[stem::kFlags] & 0x03, stem::kFlagsDrawn);
  EXPECT_EQ(Rec(eighth)[stem::kBeamLines], 0);
  EXPECT_EQ(score.StemUnbeam(eighth), 0);  // no longer beamed

  // A 16th in the middle of a group: lines both ways and a continuation.
  const int sixteenth = StemAfter(Column(200, {{40, 120}}, 6));
  // A nonzero value lets the check after StemUnbeam show that unbeaming clears the breaks.
  Rec(sixteenth)[stem::kBeamBreaks] = 0xF0;
  ASSERT_EQ(score.StemJoinBeam(sixteenth, 0xFF, 8), 12);
  EXPECT_EQ(Rec(sixteenth)[stem::kBeamLines], 0x22);
  EXPECT_EQ(std::memcmp(Rec(sixteenth + 36), "bea~", 4), 0);
  const std::vector<uint8_t> joined = Bytes();
  EXPECT_EQ(score.StemChangeBeam(sixteenth, 0x0F, 8), 0);  // a continuation cannot end to the right only
  EXPECT_EQ(Bytes(), joined);
  EXPECT_EQ(score.StemChangeBeam(sixteenth, 0xF0, 8), 12);
  // The high half stands for the left side, so asking 0xF0 keeps the left 2 and drops the right
  // one: 0x22 becomes 0x20.
  EXPECT_EQ(Rec(sixteenth)[stem::kBeamLines], 0x20);
  // The snapshot begins at the stream's start, hence kRecords in its index. The continuation
  // record itself must come through the change untouched.
  EXPECT_TRUE(std::memcmp(Rec(sixteenth + 36), joined.data() + stream::kRecords + sixteenth + 36, 12) == 0);
  EXPECT_EQ(score.StemUnbeam(sixteenth), 12);
  EXPECT_EQ(Rec(sixteenth)[stem::kBeamBreaks], 0);
  // Joining without a left request starts a record of its own.
  EXPECT_EQ(score.StemJoinBeam(sixteenth, 0x0F, 8), 24);
  EXPECT_EQ(Rec(sixteenth)[stem::kBeamLines], 0x02);
}

TEST_F(StemEditing, StartingABeamTurnsTheStemToTheAskedDirection) {
  CScore score(store, header);
  const int eighth = StemAfter(Column(100, {{40, 120}}, 5));
  // Column makes up stems, so the asked 4 has to turn this one, where the 8 used above goes with
  // up.
  ASSERT_EQ(score.StemStartBeam(eighth, 0x0F, 4), 24);
  EXPECT_EQ(Rec(eighth)[stem::kFlags] & stem::kDirectionMask, stem::kDown);
}

TEST_F(StemEditing, SwapColumnStems) {
  const int three = Column(10, {{0, 40}, {50, 90}, {100, 140}});
  EXPECT_EQ(SwapColumnStems(header, 0, false, three), 0);
  // Apart vertically: the two exchange their lefts.
  const int apart = Column(100, {{0, 40}, {60, 100}});
  // Column gives both stems the same left, so one is moved to make the exchange visible.
  record::Extent(Rec(StemAfter(apart, 1)))->Assign(120, 60, 122, 100);
  ASSERT_EQ(SwapColumnStems(header, 0, false, apart), 1);
  EXPECT_EQ(record::Extent(Rec(StemAfter(apart, 0)))->left, 120);
  EXPECT_EQ(record::Extent(Rec(StemAfter(apart, 1)))->left, 100);
  // Overlapping: the former right stem first, the other right after it.
  const int overlap = Column(300, {{0, 80}, {20, 100}});
  // The widths, 2 and 3, survive the swap: the wider stem takes 300-303 and the other follows at
  // 303-305. The records keep their stream order.
  record::Extent(Rec(StemAfter(overlap, 1)))->Assign(310, 20, 313, 100);
  ASSERT_EQ(SwapColumnStems(header, 0, false, overlap), 1);
  const ShortRect* first = record::Extent(Rec(StemAfter(overlap, 0)));
  const ShortRect* second = record::Extent(Rec(StemAfter(overlap, 1)));
  EXPECT_EQ(std::vector<int>({second->left, second->right, first->left, first->right}),
            std::vector<int>({300, 303, 303, 305}));
}

TEST_F(StemEditing, OrderColumnStemsByCentre) {
  CScore score(store, header);
  const int column = Column(10, {{60, 100}, {20, 60}, {40, 80}});  // centres 80, 40, 60
  Column(100, {{0, 40}});
  ASSERT_EQ(score.OrderColumnStems(column), 1);
  EXPECT_EQ(Tops(column, 3), std::vector<int>({20, 40, 60}));
  // Both centres are 50, and sorting by top would put the second stem first. The voice marks the
  // first one to show that equal stems keep their order.
  const int equal = Column(200, {{30, 70}, {20, 80}});
  Rec(StemAfter(equal, 0))[stem::kVoice] = 1;
  ASSERT_EQ(score.OrderColumnStems(equal), 1);
  EXPECT_EQ(Rec(StemAfter(equal, 0))[stem::kVoice], 1);
  const int one = Column(300, {{0, 40}});
  const std::vector<uint8_t> before = Bytes();
  EXPECT_EQ(score.OrderColumnStems(one), 1);
  EXPECT_EQ(Bytes(), before);
}

TEST_F(StemEditing, OrderColumnStemsMovesWholeGroupsOfEightNotes) {
  CScore score(store, header);
  const int column = Column(10, {{90, 130}, {60, 100}, {30, 70}, {0, 40}}, 5, 8);
  const int after = Column(100, {{0, 40}});
  // A stem travels with its notes as one block of 36 + 8 * 18 = 180 bytes, so the sorted stems
  // begin 24, 204, 384 and 564 bytes after the column. The input is in reverse order, so every
  // block has to move.
  const int groupLength = 36 + 8 * 18;
  ASSERT_EQ(score.OrderColumnStems(column), 1);
  EXPECT_EQ(Tops(column, 4), std::vector<int>({0, 30, 60, 90}));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(StemAfter(column, i), column + 24 + i * groupLength);
  EXPECT_EQ(RecordGetKind(Rec(after)), kKindVrte);  // what follows stays where it was
}

TEST_F(StemEditing, VoicePasses) {
  CScore score(store, header);
  const int a = StemAfter(Column(10, {{0, 40}}));
  Append(kKindBarl, 32, {50, 0, 54, 40});
  const int b = StemAfter(Column(100, {{0, 40}}));
  const std::vector<uint8_t> before = Bytes();
  EXPECT_EQ(score.AssignSelectedStemsVoice(2), 0);
  EXPECT_EQ(score.SetDefaultVoices(), 0);
  EXPECT_EQ(Bytes(), before);
  Stream()[stream::kFlags] |= 0x80;
  Rec(a)[record::kFlags] |= record::kSelected;
  Rec(b)[record::kFlags] |= record::kSelected;
  EXPECT_EQ(score.CountSelectedStems(), 2);
  EXPECT_EQ(score.AssignSelectedStemsVoice(2), 2);
  // The assigned voice is stored with bit 0x40 set, 0x40 | 2 = 0x42. SetDefaultVoices later
  // removes that bit and keeps the number, leaving 2.
  EXPECT_EQ(Rec(a)[stem::kVoice], 0x42);
  Rec(b)[stem::kVoice] = 1;  // a default voice already: nothing to hand back in its measure
  EXPECT_EQ(score.SetDefaultVoices(), 1);
  EXPECT_EQ(Rec(a)[stem::kVoice], 2);
}

}  // namespace
