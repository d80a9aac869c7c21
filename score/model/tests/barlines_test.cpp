/*
 * Checks barlines as objects that span a whole system: inserting, retyping or removing one acts in
 * both staves of a system and tells the playback bridge about it. Further tests cover measure
 * numbering, signs on a single staff and the link a new record takes over. The bridge writes the
 * calls into a string, so a test can compare their exact order, and the numbers it returns end up
 * as links in the records.
 */
#include <string>
#include <vector>

#include "platform/testing/scoped_service.h"
#include "score/model/barlines.h"
#include "score/model/record_fields.h"
#include "score/model/record_search.h"
#include "score_fixture.h"

namespace {

class RecordingBridge : public ScorePlaybackBridge {
 public:
  int EnsureStaffTrack(ScoreStore*, ScoreHeader*, int, int) override { return 1; }
  uint16_t InsertScoreNoteEvent(ScoreStore*, ScoreHeader*, int starts, int ends, int, int, int, int, int, int, int,
                                int, int32_t, uint16_t, int staff) override {
    // The token is the staff followed by s, e or both, so an opening event on staff 0 reads 0s;
    events += std::to_string(staff) + (starts ? "s" : "") + (ends ? "e" : "") + ";";
    return ++lastLink;
  }
  int MarkScoreMidiRepeats(ScoreStore*, ScoreHeader*) override { return ++repeatMarks; }
  int32_t GetScoreEventTime(ScoreStore*, ScoreHeader*, int, int, uint16_t) override { return 0; }
  int GetEnabledOutputPort(int ordinal) override { return ordinal; }
  int SetScoreNoteEventFlags(ScoreStore*, ScoreHeader*, int opens, int closes, int, int, int, int, int, uint16_t link,
                             int) override {
    events += "flags " + std::to_string(link) + (opens ? "s" : "") + (closes ? "e" : "") + ";";
    return 1;
  }
  int RemoveScoreMarkEvent(ScoreStore*, ScoreHeader*, int, int, uint16_t link, int) override {
    events += "remove " + std::to_string(link) + ";";
    return 1;
  }
  void RenderRecordPlayback(ScoreHeader*, int, int) override {}
  void RenderStaffPlayback(ScoreHeader*, int) override {}
  std::string events;
  // Incremented before use, so the first link handed out is 101 unless a test resets it.
  uint16_t lastLink = 100;
  int repeatMarks = 0;
};

class BarlinesTest : public ScoreFixture {
 protected:
  // Barline numbers (byte 20) of a staff.
  std::vector<int> Numbers(int part, int page, int system, int staff) {
    // Read as signed values, since a number that is not shown is stored negative.
    std::vector<int> numbers;
    EXPECT_TRUE(CursorSeekStaff(header, 1, part, page, system, staff, 0, false));
    for (uint8_t* r = CursorRewindStaff(header, 1); r; r = CursorNextRecord(header, 1))
      if (RecordGetKind(r) == kKindBarl) numbers.push_back(Get16(r, 20));
    return numbers;
  }
  RecordingBridge bridge;
  // Present for its side effect: the initializer sets the base class's storePartner during
  // construction, before SetUp runs.
  ScorePlaybackBridge* const partnerSet_ = storePartner = &bridge;
};

TEST_F(BarlinesTest, InsertedInEveryStaffWithReachAndLinks) {
  ASSERT_NO_FATAL_FAILURE(BuildScore(1, 1, 1, 2));
  // Row 0 starts on staff 1 to show that the barline reaches staff 0 as well and that the row
  // comes back.
  ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 1, 0, false));
  bridge.events.clear();
  // Building the score may have used the bridge already, so links and repeat marks are compared
  // with their state here.
  const uint16_t firstLink = bridge.lastLink + 1;
  const int marks = bridge.repeatMarks;
  const int at = SystemInsertBarline(header, ShortPoint{500, 30}, kBarLeftRepeat);
  // The empty staff begins with an 18-byte record, so the new one lands at offset 18.
  ASSERT_EQ(at, 18);
  EXPECT_EQ(CursorGetStaffIndex(header, 0), 1) << "row 0 returns to its staff";
  EXPECT_EQ(bridge.events, "0s;1s;");
  for (int staff = 0; staff < 2; ++staff) {
    ASSERT_TRUE(CursorSeekStaff(header, 1, 0, 0, 0, staff, 18, false));
    const uint8_t* bar = header->rows[1].staffBlock + 44 + 18;
    ASSERT_EQ(RecordGetKind(bar), kKindBarl) << staff;
    EXPECT_EQ(bar[22], kBarLeftRepeat);
    EXPECT_EQ(Get16(bar, 18), 496) << "the left edge once numbered";
    EXPECT_EQ(GetU16(bar, 16), firstLink + staff);
    // Right after sbeg: the first staff's top stays (top gap 0), all but the last reach down.
    EXPECT_EQ(record::Extent(bar)->bottom, staff == 0 ? 40 + 60 : 40) << staff;
  }
  EXPECT_EQ(bridge.repeatMarks, marks + 1);
  EXPECT_EQ(SystemInsertBarline(header, ShortPoint{5000, 30}, kBarSingle), -1) << "outside the system";
}

TEST_F(BarlinesTest, TypesChangeAndBarlinesGoInEveryStaff) {
  ASSERT_NO_FATAL_FAILURE(BuildScore(1, 1, 1, 2));
  ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 0, 0, false));
  // Makes the links of the two staves 1 and 2, which the event strings below rely on.
  bridge.lastLink = 0;
  ASSERT_GE(SystemInsertBarline(header, ShortPoint{500, 20}, kBarSingle), 0);
  bridge.events.clear();
  EXPECT_EQ(SystemSetBarlineType(header, ShortPoint{500, 20}, kBarRightRepeat), 18);
  // A right repeat closes, so the existing events get e flags under their old links instead of new
  // events.
  EXPECT_EQ(bridge.events, "flags 1e;flags 2e;");
  EXPECT_EQ(SystemSetBarlineType(header, ShortPoint{700, 20}, kBarSingle), -1);
  bridge.events.clear();
  EXPECT_EQ(SystemRemoveBarlineAtPoint(header, ShortPoint{500, 20}), 18);
  EXPECT_EQ(bridge.events, "remove 1;remove 2;");
  // The point lay on staff 0; staff 1 must have lost its barline too.
  EXPECT_TRUE(Numbers(0, 0, 0, 1).empty());
}

TEST_F(BarlinesTest, MeasureNumbers) {
  ASSERT_NO_FATAL_FAILURE(BuildScore(1, 1, 2, 1));
  // System 0: a measure rest counting 4 measures, then a barline; a barline ends the system.
  ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 0, 0, false));
  // Offsets have to follow on from the record before: 18 + 24 = 42, 42 + 36 = 78, 78 + 32 = 110.
  PutRecord(18, kKindVrte, 100)[16] = 1;
  PutRecord(42, kKindStem, 100)[16] = 0x84;
  PutRecord(78, kKindBarl, 300);
  PutRecord(110, kKindBarl, 600);
  // System 1: opening clef and key, a left repeat, then a barline.
  ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 1, 0, 0, false));
  PutRecord(18, kKindClef, 20);
  PutRecord(36, kKindKysg, 40);
  PutRecord(60, kKindBarl, 60)[22] = kBarLeftRepeat;
  PutRecord(92, kKindBarl, 400);
  // Counting starts at 1. The rest adds 4, which gives 5 and 6 in system 0; the left repeat then
  // holds -6 without counting, and the next barline is 7.
  ASSERT_EQ(PartRenumberMeasures(header, 0), 1);
  EXPECT_EQ(Numbers(0, 0, 0, 0), (std::vector<int>{5, 6})) << "4 measures in the rest";
  EXPECT_EQ(Numbers(0, 0, 1, 0), (std::vector<int>{-6, 7})) << "the repeat after the key counts no measure";
  // A barline at the staff's right end closes the system, wherever "send" stands (files keep it
  // at the page's width): its number is the next system's, not shown.
  ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 1, 0, 0, false));
  uint8_t* stream = CursorStream(header, 0);
  const int width = 1000;
  reinterpret_cast<ShortRect*>(stream + stream::kRect)->Assign(250, 700, 250 + width, 780);
  // Records use an x within the staff, whose page rectangle runs from 250 to 1250, so 996 lies at
  // its right end although send is moved out to 1400 below.
  PutRecord(124, kKindBarl, width - 4);
  uint8_t* send = StreamRecordAt(stream, StreamSendOffset(stream));
  record::Extent(send)->left = static_cast<int16_t>(width + 400);
  record::Extent(send)->right = static_cast<int16_t>(width + 401);
  ASSERT_EQ(PartRenumberMeasures(header, 0), 1);
  EXPECT_EQ(Numbers(0, 0, 1, 0), (std::vector<int>{-6, 7, -8})) << "the closing barline";
  EXPECT_EQ(CursorGetDepth(header, 3), kDepthScore);
  EXPECT_EQ(PartRenumberMeasures(header, 4), 0);
}

TEST_F(BarlinesTest, DynamicsTempoWordsAndRepeatSigns) {
  ASSERT_NO_FATAL_FAILURE(BuildSingleStaff());
  const int dyn = StaffPlaceDynamic(header, ShortPoint{200, 20}, 20);
  ASSERT_GE(dyn, 0);
  EXPECT_EQ(S()[44 + dyn + 17], 85) << "kinds beyond the table play at 85";
  EXPECT_EQ(StaffSetDynamicAtPoint(header, ShortPoint{200, 20}, 4), dyn);
  EXPECT_EQ(S()[44 + dyn + 17], 55);
  const int tempo = StaffPlaceTempo(header, ShortPoint{300, 20}, 9);
  ASSERT_GE(tempo, 0);
  EXPECT_EQ(GetLE32(S() + 44 + tempo, 18), 120u);
  StaffSetTempoAtPoint(header, ShortPoint{300, 20}, 5);
  EXPECT_EQ(GetLE32(S() + 44 + tempo, 18), 150u);

  ASSERT_GE(StaffPlaceRepeatSign(header, ShortPoint{400, 20}, 10), 0);
  EXPECT_EQ(StaffPlaceRepeatSign(header, ShortPoint{450, 20}, 10), -1) << "one repeat-last sign a measure";
  EXPECT_EQ(StaffRemoveRepeatSignAtPoint(header, ShortPoint{400, 20}), CursorGetRecordOffset(header, 0));
  // Removal freed the measure, so the sign is accepted again.
  EXPECT_GE(StaffPlaceRepeatSign(header, ShortPoint{450, 20}, 10), 0);
  EXPECT_EQ(StaffRemoveDynamicAtPoint(header, ShortPoint{300, 20}), -1) << "no dynamic there";
  // An x of -1 means that y holds the record's offset instead of a coordinate.
  EXPECT_GE(StaffRemoveDynamicAtPoint(header, ShortPoint{static_cast<int16_t>(-1), static_cast<int16_t>(dyn)}), 0);
  // The 18-byte dynamic stood before the tempo mark, so its removal moved the mark down by 18
  // bytes.
  EXPECT_EQ(StaffRemoveTempoAtPoint(header, ShortPoint{300, 20}), tempo - 18);
}

}  // namespace

// The link comes not from the chord but from the point its measure is counted from: the id of the
// barline before the chord (55) or, without one, of the staff's first record (77). With no chord
// before the new record the link is 0.
TEST_F(BarlinesTest, NewRecordTakesTheLinkOfTheChordBeforeIt) {
  struct Case {
    const char* name;
    bool chordFirst, barlineBeforeChord;
    int link;
  };
  const Case cases[] = {
      {"no chord before the record", false, false, 0},
      {"a chord counted from the staff start", true, false, 77},
      {"a chord counted from a barline", true, true, 55},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    ASSERT_NO_FATAL_FAILURE(BuildSingleStaff());
    Put16(StreamRecordAt(S(), 0), record::kId, 77);
    if (c.barlineBeforeChord) {
      uint8_t* bar = CursorInsertRecordAtX(header, 0, 200, barline::kSize, kKindBarl);
      ASSERT_NE(bar, nullptr);
      Put16(bar, record::kId, 55);
    }
    if (c.chordFirst) {
      ASSERT_NE(CursorInsertRecordAtX(header, 0, 300, column::kSize, kKindVrte), nullptr);
    }
    uint8_t* rec = CursorInsertRecordAtX(header, 0, 500, barline::kSize, kKindBarl);
    ASSERT_NE(rec, nullptr);
    // Differs from the expected links, so that even the 0 case has to overwrite it.
    Put16(rec, record::kId, 9);
    EXPECT_EQ(RecordTakePlaybackLink(header, 0, rec), c.link);
    EXPECT_EQ(GetU16(rec, record::kId), c.link);
  }
}
