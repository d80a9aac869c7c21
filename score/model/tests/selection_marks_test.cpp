/*
 * Checks how selection marks are set, found and deleted, and how systems are numbered through the
 * score. Marks sit on two levels: the top bit of a block's first byte for staves and systems, and
 * a flag in a record for single signs. Most tests append records to the staff where row 0 stands,
 * mark some, run a command and compare the tags left in the stream. Row 0 is both the commands'
 * starting point and the helpers' target, so it is sought again whenever another staff is meant.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/testing/scoped_service.h"
#include "score/model/record_fields.h"
#include "score/model/record_kinds.h"
#include "score/model/selection_marks.h"
#include "score/model/tests/score_fixture.h"

namespace {

// Counts the chord columns laid out again.
class MarksLayoutLog : public QuietLayoutService {
 public:
  // Keeps the offsets in call order, so a test can tell which column was laid out and how often.
  void RelayoutChord(ScoreHeader*, int, int offset) override { columns.push_back(offset); }
  std::vector<int> columns;
};

class SelectionMarks : public ScoreFixture {
 protected:
  void SetUp() override {
    ScoreFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(BuildScore(2, 2, 2, 2));
    ASSERT_NO_FATAL_FAILURE(Staff(0, 0, 0, 0));
  }
  void Staff(int part, int page, int system, int staff) {
    ASSERT_TRUE(CursorSeekStaff(header, 0, part, page, system, staff, 0, false));
  }
  bool Marked(const uint8_t* block) { return block[0] & 0x80; }
  // A chord column with one stem per voice, each with one note; the column's offset.
  int Column(std::initializer_list<int> voices) {
    // The column is 24 bytes and is followed by a 36 byte stem and an 18 byte note for each voice.
    // Stem number i, counted from 0, thus lies at column + 24 + 54 x i, which the tests use to
    // find it.
    const int column = Append(kKindVrte, 24, {100, -10, 112, 26});
    // Byte 16 of a column holds its number of stems; deletion has to keep it true.
    Rec(column)[16] = static_cast<uint8_t>(voices.size());
    for (int v : voices) {
      const int s = Append(kKindStem, 36, {100, -30, 111, 25});
      Rec(s)[stem::kDuration] = 4;
      Rec(s)[stem::kFlags] = 0x18;
      Rec(s)[stem::kVoice] = static_cast<uint8_t>(v);
      // The staff also counts its stems by voice in a table of 16 bit values, so the count for
      // this voice goes up with the stem.
      Put16(CursorStream(header, 0), stream::kStemCounts + 2 * static_cast<size_t>(v),
            GetU16(CursorStream(header, 0), stream::kStemCounts + 2 * static_cast<size_t>(v)) + 1);
      Rec(Append(kKindNote, 18))[note::kStep] = 130;
    }
    return column;
  }
  std::string Tags() {
    std::string out;
    uint8_t* s = CursorStream(header, 0);
    int at = 0;
    for (uint8_t* rec = StreamRecordAt(s, 0); rec && at <= StreamSendOffset(s); rec = StreamStepRecord(s, &at)) {
      out += std::string(reinterpret_cast<const char*>(rec), 4) + " ";
      // Stops on "send" after listing it, before a step could run beyond the records.
      if (at == StreamSendOffset(s)) break;
    }
    return out;
  }
  void Select(int offset) { Rec(offset)[record::kFlags] |= record::kSelected; }

  MarksLayoutLog layout;
  // Members are initialised in order of declaration, so the log exists by now and is installed
  // before SetUp builds the score.
  ScoreLayoutService* const layoutSet_ = storeLayout = &layout;
};

TEST_F(SelectionMarks, MarksOverALevel) {
  const int dyn = Append(kKindDyns, 18, {10, 0, 20, 10});
  ASSERT_NO_FATAL_FAILURE(Staff(0, 0, 0, 1));
  const struct {
    int level;
    bool system, otherStaff;
  } cases[] = {{kDepthStaff, false, false}, {kDepthSystem, true, true}};
  for (const auto& c : cases) {
    ASSERT_NO_FATAL_FAILURE(Staff(0, 0, 0, 0));
    ScoreSetSelection(header, c.level, 1);
    // Marking may visit other staves, but row 0 has to come back to its own.
    EXPECT_EQ(CursorGetStaffIndex(header, 0), 0);
    EXPECT_TRUE(Marked(CursorStream(header, 0))) << c.level;
    EXPECT_EQ(Rec(dyn)[record::kFlags] & record::kSelected, record::kSelected);
    EXPECT_EQ(Marked(CursorRow(header, 0)->systemBlock), c.system);
    EXPECT_FALSE(Marked(CursorRow(header, 0)->pageBlock));
    ASSERT_NO_FATAL_FAILURE(Staff(0, 0, 0, 1));
    EXPECT_EQ(Marked(CursorStream(header, 0)), c.otherStaff);
    ASSERT_NO_FATAL_FAILURE(Staff(0, 0, 0, 0));
    ScoreSetSelection(header, c.level, 0);
    EXPECT_FALSE(Marked(CursorStream(header, 0)));
    EXPECT_EQ(Rec(dyn)[record::kFlags] & record::kSelected, 0);
  }
  // Row 0 above the level: nothing.
  CursorLeaveStaff(header, 0);
  ScoreSetSelection(header, kDepthStaff, 1);
  ASSERT_NO_FATAL_FAILURE(Staff(0, 0, 0, 0));
  EXPECT_FALSE(Marked(CursorStream(header, 0)));
}

TEST_F(SelectionMarks, OnlyStemsMakeASelectionForTheStemCommands) {
  const int dyn = Append(kKindDyns, 18, {10, 0, 20, 10});
  const int column = Column({0});
  ASSERT_NO_FATAL_FAILURE(Staff(0, 1, 1, 1));
  CursorStream(header, 0)[0] = 0;
  ASSERT_NO_FATAL_FAILURE(Staff(0, 0, 0, 0));
  Select(dyn);
  CursorStream(header, 0)[0] |= 0x80;
  ASSERT_NO_FATAL_FAILURE(Staff(0, 1, 1, 1));
  // The marked staff holds a selected "dyns" and no selected stem, so the answer is no. The search
  // starts from the last staff of the part and must leave row 0 there.
  EXPECT_EQ(ScoreHasSelection(header), 0);
  EXPECT_EQ(CursorGetPageIndex(header, 0), 1);
  EXPECT_EQ(CursorGetStaffIndex(header, 0), 1);
  ASSERT_NO_FATAL_FAILURE(Staff(0, 0, 0, 0));
  // The stem follows directly on the 24 bytes of its column.
  Select(column + 24);
  EXPECT_EQ(ScoreHasSelection(header), 1);
  // Any stem of a marked system counts.
  Rec(column + 24)[record::kFlags] = 0;
  // With the stem's flag and the staff's mark cleared, the system's mark alone has to give the
  // answer.
  CursorStream(header, 0)[0] = 0;
  CursorRow(header, 0)->systemBlock[0] |= 0x80;
  EXPECT_EQ(ScoreHasSelection(header), 1);
}

TEST_F(SelectionMarks, DeletingStemsKeepsColumnsWhole) {
  const int column = Column({0, 1});
  // Skips the column, the first stem and its note to reach the stem of voice 1.
  const int second = column + 24 + 36 + 18;
  Select(second);
  int changed = 0;
  // The result is the number of bytes removed: the stem takes its note along, 36 + 18 = 54. The
  // column keeps one stem and is laid out again.
  EXPECT_EQ(StaffDeleteSelection(header, CursorStream(header, 0), &changed), 36 + 18);
  EXPECT_EQ(Tags(), "sbeg vrte stem not~ send ");
  EXPECT_EQ(Rec(column)[16], 1);
  EXPECT_EQ(layout.columns, std::vector<int>{column});
  EXPECT_EQ(GetU16(CursorStream(header, 0), stream::kStemCounts + 2), 0);
  Select(column + 24);
  // The last stem takes the emptied column with it, so 24 + 54 = 78 bytes go.
  EXPECT_EQ(StaffDeleteSelection(header, CursorStream(header, 0), &changed), 24 + 36 + 18);
  EXPECT_EQ(Tags(), "sbeg send ");
  EXPECT_EQ(changed, 0);
  // By voice: the stems of voice 1 go, selected or not.
  Column({0, 1});
  // Indexed by voice; a nonzero entry removes that voice's stems.
  const uint32_t flags[4] = {0, 1, 0, 0};
  EXPECT_EQ(StaffDeleteVoiceStems(header, CursorStream(header, 0), flags), 36 + 18);
  EXPECT_EQ(Tags(), "sbeg vrte stem not~ send ");
}

TEST_F(SelectionMarks, WhatADeletionKeepsAndTheTieMarkers) {
  const struct {
    int kind, length, value;
    bool kept;
  } cases[] = {{kKindBarl, 32, 0, true},  {kKindKysg, 24, 0, true},   {kKindTmsg, 18, 0, true},
               {kKindClef, 18, 1, true},  {kKindClef, 18, 0x81, false}, {kKindDyns, 18, 0, false}};
  for (const auto& c : cases) {
    const int at = Append(c.kind, c.length);
    Rec(at)[16] = static_cast<uint8_t>(c.value);
    Select(at);
    // The first record is selected as well, to show that a deletion leaves it in place.
    Select(0);  // "sbeg"
    int changed = 0;
    StaffDeleteSelection(header, CursorStream(header, 0), &changed);
    EXPECT_EQ(Tags() != "sbeg send ", c.kept) << c.kind << " " << c.value;
    // A kept record is taken out by hand, so that the next case starts from an empty staff.
    if (c.kept) StreamRemoveRecord(CursorStream(header, 0), at);
  }
  // A removed "tieb" clears the high nibble of its note's marker, a "tie-" the low one.
  const int column = Column({0});
  const int noteOffset = column + 24 + 36;
  // Both nibbles are set, so each removal can be seen to clear its own half: 0x8C becomes 0x0C,
  // then 0x00.
  Rec(noteOffset)[note::kTie] = 0x8C;
  const int tie = Append(kKindTieb, 42);
  Select(tie);
  int changed = 0;
  StaffDeleteSelection(header, CursorStream(header, 0), &changed);
  EXPECT_EQ(Rec(noteOffset)[note::kTie], 0x0C);
  Select(Append(kKindTieEnd, 42));
  StaffDeleteSelection(header, CursorStream(header, 0), &changed);
  EXPECT_EQ(Rec(noteOffset)[note::kTie], 0x00);
  EXPECT_EQ(Tags(), "sbeg vrte stem not~ send ");
}

TEST_F(SelectionMarks, SystemNumbersRoundTrip) {
  // Two parts of two pages of two systems: eight systems.
  for (int n = 0; n < 8; ++n) {
    ASSERT_EQ(CursorGoToSystemNumber(header, n), 1) << n;
    EXPECT_EQ(CursorGetStaffIndex(header, 0), 0);
    EXPECT_EQ(CursorGetSystemNumber(header), n);
  }
  ASSERT_NO_FATAL_FAILURE(Staff(1, 1, 0, 1));
  // Numbers run on over pages and parts: part 1 adds 4 systems, page 1 another 2, system 0
  // nothing, which makes 6. Asking for the number leaves the staff index alone.
  EXPECT_EQ(CursorGetSystemNumber(header), 6);
  EXPECT_EQ(CursorGetStaffIndex(header, 0), 1);
  // The eight systems are numbered 0 to 7, so 8 and -1 both lie outside.
  EXPECT_EQ(CursorGoToSystemNumber(header, 8), 0);
  EXPECT_EQ(CursorGoToSystemNumber(header, -1), 0);
}

}  // namespace
