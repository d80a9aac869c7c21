// Respacing of staff content: proportional rescaling, room behind clefs and signatures, lining up
// key and time signatures, vertical scaling.
#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "score/model/record_kinds.h"
#include "score/model/staff_respacing.h"
#include "score/model/tests/score_fixture.h"

namespace {

struct TieCall {
  int start, end;
  POINT from, to;
  bool below;
};

class RecordingLayout : public QuietLayoutService {
 public:
  void ShapeTie(ScoreHeader*, int start, int end, POINT from, POINT to, bool below) override {
    // Fills a TieCall by position, so the order of that struct's members must match this argument
    // list.
    ties.push_back({start, end, from, to, below});
  }
  std::vector<TieCall> ties;
};

// The left edge is not zero, so a staff-relative x and an absolute x cannot be confused: the tie
// test expects these 100 pixels added to its stem positions.
constexpr int kRespaceLeft = 100, kWidth = 1000, kHeight = 40;

// Build leaves row 0 on staff 0, and the other helpers act on whichever staff Enter last moved
// that row to.
class RespacingTest : public ScoreFixture {
 protected:
  // One system of `staves` staves, each kWidth wide and kHeight high.
  void Build(int staves) {
    ASSERT_NO_FATAL_FAILURE(BuildScore(1, 1, 1, staves));
    for (int i = 0; i < staves; ++i) {
      ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, i, 0, false));
      CursorGetStaffRect(header, 0)->Assign(kRespaceLeft, 200 + 200 * i, kRespaceLeft + kWidth, 200 + 200 * i + kHeight);
    }
    ASSERT_NO_FATAL_FAILURE(Enter(0));
  }
  void Enter(int staff) { ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, staff, 0, false)); }
  // Changes the rectangle and leaves the records as they were laid out. StaffRescaleContent gets
  // the change in width separately, so a width of 1000 with a change of 200 means content laid out
  // for 800.
  void SetWidth(int w) { CursorGetStaffRect(header, 0)->right = static_cast<int16_t>(kRespaceLeft + w); }

  // A record before "send" of row 0's staff with its extent; its offset.
  int Add(int kind, int left, int right, int top = 0, int bottom = kHeight) {
    uint8_t* stream = CursorStream(header, 0);
    // Read before the insertion: the new record takes this place and send moves behind it, so the
    // returned offset stays valid while further records are added at the end.
    const int send = StreamSendOffset(stream);
    CursorRewindStaff(header, 0);
    EXPECT_EQ(CursorSeekRecord(header, 0, send), send);
    uint8_t* rec = CursorInsertRecord(header, 0, RecordKindTable[kind].length, kind);
    EXPECT_NE(rec, nullptr);
    // EXPECT_NE does not leave the function, so null needs its own return before the extent is
    // written.
    if (!rec) return -1;
    record::Extent(rec)->Assign(left, top, right, bottom);
    return send;
  }
  // Looks the address up on each call, because an insertion can grow the block; tests therefore
  // keep offsets, not pointers, between calls of Add.
  uint8_t* Rec(int offset) { return StreamRecordAt(CursorStream(header, 0), offset); }
  int LeftOf(int offset) { return Get16(Rec(offset), record::kLeft); }
  int RightOf(int offset) { return Get16(Rec(offset), record::kRight); }
  // Copies the header and the records through send, so the free bytes and the text area take no
  // part in comparisons.
  std::vector<uint8_t> Bytes() {
    uint8_t* s = CursorStream(header, 0);
    return std::vector<uint8_t>(s, s + stream::kRecords + StreamRecordsEnd(s));
  }
  int Send() { return StreamSendOffset(CursorStream(header, 0)); }
  // A note on its stem (step 130, head right when `right`).
  void AddNote(int stemOffset, int step, bool right) {
    const int note = Add(kKindNote, 0, 0);
    Rec(note)[note::kStep] = static_cast<uint8_t>(step);
    Rec(note)[note::kFlags] = right ? 0x80 : 0;
    // Sets the upper four bits to 1 and keeps the lower four, so a flag byte of 0x08 becomes 0x18.
    // The value is set, not counted up, so the helper suits one note per stem.
    Rec(stemOffset)[stem::kFlags] = static_cast<uint8_t>((Rec(stemOffset)[stem::kFlags] & 0x0F) | 0x10);
  }
};

TEST_F(RespacingTest, RescaleByZeroLeavesEveryByte) {
  ASSERT_NO_FATAL_FAILURE(Build(1));
  Add(kKindClef, 10, 40);
  Add(kKindKysg, 45, 80);
  Add(kKindVrte, 300, 320);
  Add(kKindBarl, 500, 504);
  Add(kKindSlur, 300, 700);
  Add(kKindAll8, 320, 600);
  const std::vector<uint8_t> before = Bytes();
  StaffRescaleContent(header, 0);
  EXPECT_EQ(Bytes(), before);
}

// The factor is 1000 / 800 = 1.25 for columns and the inner barline. What stands before the first
// column stays put, signatures after a barline keep their distance to it, and the last barline and
// send keep theirs to the staff's end.
TEST_F(RespacingTest, WideningMapsPositionsProportionally) {
  ASSERT_NO_FATAL_FAILURE(Build(1));
  const int clef = Add(kKindClef, 10, 40);
  const int keyAfterClef = Add(kKindKysg, 45, 80);
  const int columns[] = {Add(kKindVrte, 120, 140), Add(kKindVrte, 400, 420)};
  const int bar = Add(kKindBarl, 600, 604);
  const int key = Add(kKindKysg, 612, 640);
  const int time = Add(kKindTmsg, 650, 670);
  const int late = Add(kKindVrte, 760, 790);
  Put16(Rec(late), record::kXOffset, 150);  // anchor 910, beyond the widened staff's end
  const int endBar = Add(kKindBarl, 795, 800);
  const int sendBefore = LeftOf(Send());
  SetWidth(kWidth);
  StaffRescaleContent(header, 200);  // from 800 to 1000
  EXPECT_EQ(LeftOf(clef), 10);
  EXPECT_EQ(LeftOf(keyAfterClef), 45);
  EXPECT_EQ(LeftOf(columns[0]), 150);
  EXPECT_EQ(LeftOf(columns[1]), 500);
  EXPECT_EQ(LeftOf(bar), 750);
  // Scaling would give 765; the signature instead takes the barline's shift of 150 and lands on
  // 762.
  EXPECT_EQ(LeftOf(key), 612 + 150);
  EXPECT_EQ(LeftOf(time), 650 + 150);
  // Scaling would give 993; the full shift of 200 keeps the 5 pixels between this barline's left
  // and the staff's end.
  EXPECT_EQ(LeftOf(endBar), 995);
  EXPECT_EQ(LeftOf(Send()), sendBefore + 200);
  // The anchor 910 would scale to 1137, so it is held at 1000, which puts the left edge at 850.
  EXPECT_EQ(LeftOf(late) + 150, kWidth);  // the anchor stops at the staff's end
  EXPECT_LE(RightOf(late), kWidth);
}

TEST_F(RespacingTest, ClosingRecordsFollowTheirStartsAndKeepTheirPlaceWithoutOne) {
  ASSERT_NO_FATAL_FAILURE(Build(1));
  // More starts than the old fixed tables held.
  std::vector<int> starts, ends;
  for (int i = 0; i < 60; ++i) {
    starts.push_back(Add(kKindAll8, 100 + i, 200 + i));
    Put16(Rec(starts.back()), 16, 1000 + i);
  }
  for (int i = 0; i < 60; ++i) {
    ends.push_back(Add(kKindAll8End, 0, 0));
    Put16(Rec(ends.back()), 10, 1000 + i);
    // The value at byte 8 is the distance from the start's left edge. For i = 0 the end stands at
    // 100 + 400 = 500, which maps to 625, and the new distance is counted from the start's new
    // left.
    Put16(Rec(ends.back()), 8, 400);
  }
  const int orphan = Add(kKindAll8End, 0, 0);
  // No start carries the id 77, so there is nothing to measure from and the distance must survive
  // unchanged.
  Put16(Rec(orphan), 10, 77);
  Put16(Rec(orphan), 8, 123);
  SetWidth(kWidth);
  StaffRescaleContent(header, 200);
  for (int i = 0; i < 60; ++i) {
    const int oldAbs = 100 + i + 400;
    const int expected = oldAbs * 1000 / 800 - LeftOf(starts[static_cast<size_t>(i)]);
    EXPECT_NEAR(Get16(Rec(ends[static_cast<size_t>(i)]), 8), expected, 1) << i;
  }
  EXPECT_EQ(Get16(Rec(orphan), 8), 123);
}

TEST_F(RespacingTest, TieBetweenRemappedNotesIsShapedAgain) {
  ASSERT_NO_FATAL_FAILURE(Build(1));
  RecordingLayout layout;
  // The layout is declared first so that it is destroyed after the scoped object that was given
  // its address.
  ScopedStoreService scoped(SetStoreLayout, store, &layout);
  Add(kKindVrte, 200, 220);
  const int stem1 = Add(kKindStem, 210, 211);
  Rec(stem1)[stem::kFlags] = 0x08;  // stem up
  AddNote(stem1, 132, true);
  const int tieStart = Add(kKindTieb, 215, 400, 30, 40);
  Put16(Rec(tieStart), tie::kId, 9);
  Add(kKindVrte, 400, 420);
  const int stem2 = Add(kKindStem, 410, 411);
  AddNote(stem2, 132, false);
  const int tieEnd = Add(kKindTieEnd, 215, 400, 30, 40);
  Put16(Rec(tieEnd), tie::kId, 9);
  Put16(Rec(tieEnd), curve::kP3Y, 30);
  Put16(Rec(tieEnd), curve::kP3X, 400);
  SetWidth(kWidth);
  StaffRescaleContent(header, 200);
  // Both ends were remapped, yet the pair joined by id 9 is shaped once, not once per end.
  ASSERT_EQ(layout.ties.size(), 1u);
  const TieCall& c = layout.ties[0];
  EXPECT_EQ(c.start, tieStart);
  EXPECT_EQ(c.end, tieEnd);
  EXPECT_TRUE(c.below);
  // x: staff left + stem anchor (+ a quarter height for an up stem) and one pixel toward the head.
  EXPECT_EQ(c.from.x, kRespaceLeft + 262 + 10 + 1);
  // The stems at 210 and 410 scale to 262 and 512 after truncation, so the tie runs from x 373 to
  // x 611.
  EXPECT_EQ(c.to.x, kRespaceLeft + 512 - 1);
  EXPECT_EQ(c.from.y, 200 + kHeight - ((kHeight * 4) >> 3));
  // The end is left to the shaping, not stretched.
  EXPECT_EQ(Get16(Rec(tieEnd), curve::kP3X), 400);
}

TEST_F(RespacingTest, SignaturesThatTouchLeaveTheSystemAlone) {
  ASSERT_NO_FATAL_FAILURE(Build(2));
  std::vector<int> keys;
  for (int i = 0; i < 2; ++i) {
    ASSERT_NO_FATAL_FAILURE(Enter(i));
    // The right edge equals the left of the column that follows; a gap of zero does not count as a
    // collision.
    keys.push_back(Add(kKindKysg, 100, 150));
    Add(kKindVrte, 150, 170);
    CursorSeekRecord(header, 0, keys.back());
  }
  std::vector<uint8_t> before = Bytes();
  EXPECT_EQ(SystemOpenRoomAfterSignatures(header), 0);
  EXPECT_EQ(Bytes(), before);
}

TEST_F(RespacingTest, CollidingSignaturesOpenRoom) {
  ASSERT_NO_FATAL_FAILURE(Build(2));
  std::vector<int> keys, notes;
  for (int i = 0; i < 2; ++i) {
    ASSERT_NO_FATAL_FAILURE(Enter(i));
    keys.push_back(Add(kKindKysg, 100, 150));
    // The column starts 10 pixels inside the signature, which ends at 150.
    notes.push_back(Add(kKindVrte, 140, 160));
    CursorSeekRecord(header, 0, keys.back());
  }
  // G = 10, f = 10, l = 30, e = 100: X = trunc((15 + 100) * 30 / 1000) = 3.
  EXPECT_EQ(SystemOpenRoomAfterSignatures(header), 1);
  EXPECT_EQ(CursorGetStaffIndex(header, 0), 1);
  for (int i = 0; i < 2; ++i) {
    ASSERT_NO_FATAL_FAILURE(Enter(i));
    EXPECT_EQ(LeftOf(keys[static_cast<size_t>(i)]), 97);
    // trunc((1000 - 140) * (1 - 873 / 900)) = 25
    EXPECT_EQ(LeftOf(notes[static_cast<size_t>(i)]), 165);
    // The signature now ends at 147, so the gap is 165 - 147 = 18.
    EXPECT_GE(LeftOf(notes[static_cast<size_t>(i)]) - RightOf(keys[static_cast<size_t>(i)]), 10);
  }
}

TEST_F(RespacingTest, TimeSignaturesLineUpAfterTheWidestKeySignature) {
  ASSERT_NO_FATAL_FAILURE(Build(2));
  struct Staff {
    int keyLeft, keyRight, timeLeft, timeRight;
  };
  // The larger left edge, 110, wins for the keys. The widest key is 160 - 100 = 60 and 80 / 12
  // truncates to 6, so both time signatures go to 176.
  const Staff staves[] = {{100, 160, 170, 190}, {110, 140, 150, 170}};
  std::vector<int> keys, times;
  for (int i = 0; i < 2; ++i) {
    ASSERT_NO_FATAL_FAILURE(Enter(i));
    keys.push_back(Add(kKindKysg, staves[i].keyLeft, staves[i].keyRight));
    times.push_back(Add(kKindTmsg, staves[i].timeLeft, staves[i].timeRight));
  }
  ASSERT_NO_FATAL_FAILURE(Enter(1));
  SystemAlignKeyTimeSignatures(header);
  EXPECT_EQ(CursorGetStaffIndex(header, 0), 1);
  // K = 110, T = 110 + 60 + 80 / 12.
  for (int i = 0; i < 2; ++i) {
    ASSERT_NO_FATAL_FAILURE(Enter(i));
    EXPECT_EQ(LeftOf(keys[static_cast<size_t>(i)]), 110) << i;
    EXPECT_EQ(RightOf(keys[static_cast<size_t>(i)]) - LeftOf(keys[static_cast<size_t>(i)]),
              staves[i].keyRight - staves[i].keyLeft);
    EXPECT_EQ(LeftOf(times[static_cast<size_t>(i)]), 176) << i;
  }
}

TEST_F(RespacingTest, ClefIsMovedClearOfTheItemBeforeIt) {
  struct Case {
    int nextLeft, clefLeft, nextAfter;
  };
  // Clear of the column before it by a quarter staff height; centred in a gap too small, the next
  // column then pushed toward the clef's right + a quarter height (170, less the truncation of
  // 440 x (1 - 430 / 440) in double precision).
  const Case cases[] = {{300, 140, 300}, {160, 130, 169}};
  for (const Case& c : cases) {
    ASSERT_NO_FATAL_FAILURE(Restart());
    ASSERT_NO_FATAL_FAILURE(Build(1));
    Add(kKindVrte, 100, 130);
    const int clef = Add(kKindClef, 120, 150);
    Rec(clef)[clef::kValue] = clef::kChange | 1;
    const int next = Add(kKindVrte, c.nextLeft, c.nextLeft + 20);
    Add(kKindBarl, 600, 604);
    // The clef to move is the current record, so it has to be sought first; the call leaves the
    // row on it.
    ASSERT_EQ(CursorSeekRecord(header, 0, clef), clef);
    StaffMakeRoomForClef(header);
    EXPECT_EQ(LeftOf(clef), c.clefLeft) << c.nextLeft;
    EXPECT_EQ(LeftOf(next), c.nextAfter) << c.nextLeft;
    EXPECT_EQ(CursorGetRecordOffset(header, 0), clef);
  }
}

TEST_F(RespacingTest, VerticalScaling) {
  ASSERT_NO_FATAL_FAILURE(Build(1));
  const int column = Add(kKindVrte, 100, 120, 4, 36);
  const int stem = Add(kKindStem, 110, 112, 0, 30);
  const int plain = Add(kKindNote, 0, 0);
  Put16(Rec(plain), note::kAccidentalDistance, 7);
  const int sharp = Add(kKindNote, 0, 0);
  Rec(sharp)[note::kAccidental] = note::kSharp;
  Put16(Rec(sharp), note::kAccidentalDistance, 8);
  const int beam = Add(kKindBeam, 100, 300, 10, 20);
  const std::vector<uint8_t> before = Bytes();
  StaffScaleVertical(header, kHeight);
  // The argument is the former height. A change from 45 to the present 40 is still too small to
  // touch anything.
  StaffScaleVertical(header, kHeight + 5);
  EXPECT_EQ(Bytes(), before);
  CursorGetStaffRect(header, 0)->bottom = 200 + 2 * kHeight;
  // The column keeps its left edge while its width goes from 20 to 40; the stem's distance from
  // that edge goes from 10 to 20, hence 120.
  StaffScaleVertical(header, kHeight);  // factor 2
  EXPECT_EQ(Get16(Rec(column), record::kBottom), 72);
  EXPECT_EQ(RightOf(column), 140);
  EXPECT_EQ(Get16(Rec(stem), record::kBottom), 60);
  EXPECT_EQ(LeftOf(stem), 120);
  EXPECT_LE(RightOf(stem), RightOf(column));
  // The distance is scaled just for a note that has an accidental: 7 stays here, while the sharp's
  // 8 becomes 16.
  EXPECT_EQ(Get16(Rec(plain), note::kAccidentalDistance), 7);
  EXPECT_EQ(Get16(Rec(sharp), note::kAccidentalDistance), 16);
  EXPECT_EQ(Get16(Rec(beam), record::kTop), 20);
  EXPECT_EQ(LeftOf(beam), 100);
}

}  // namespace
