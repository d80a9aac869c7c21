/*
 * Exercises the free functions that take a score header, where null stands for the current score,
 * and checks them against the records they change. The tie function returns two values in one
 * number: a record offset in the low 16 bits, 0xFFFF for none, and a cursor depth above them. The
 * global mode bits and settings are replaced for one test and put back at its end. A separate
 * fixture tests whether a position lies left of a staff's last record of a given tag.
 */
#include "score/engine/engine_entry_points.h"

#include <gtest/gtest.h>

#include "settings/settings_records.h"
#include "score/engine/tests/palette_fakes.h"
#include "score/model/record_fields.h"
#include "score/model/tie_links.h"

namespace {

uint32_t g_epModeBits = 0;
uint32_t& EpModeBits() { return g_epModeBits; }

class EngineEntryPointsTest : public PaletteFixture {
 protected:
  void SetUp() override {
    PaletteFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(BuildPage(2, 1));
    StartEngine();
  }
};

TEST_F(EngineEntryPointsTest, TieHalfAtAPointByMask) {
  const int note = AppendChord(400, 4, 132, 0x10);
  for (const auto& [mask, tag] : std::vector<std::pair<int, const char*>>{{0xF0, "tieb"}, {0x10, "tieb"}, {0x0F, "tie-"}}) {
    SCOPED_TRACE(mask);
    bridge.log.clear();
    // The staff starts at (200, 300), so the point is (405, 20) within it: on the head at x 400,
    // whose step 132 lies 4 * 5 above the bottom line at 40.
    const int32_t result = ScoreAddTieAtPoint(header, 605, 320, mask);
    const int at = result & 0xFFFF;
    ASSERT_NE(at, 0xFFFF);
    EXPECT_GT(at, note);
    EXPECT_TRUE(TagIs(Rec(at), tag));
    EXPECT_EQ(bridge.log, std::vector<std::string>{"record " + std::to_string(at)});
  }
  EXPECT_EQ(ScoreAddTieAtPoint(header, 1500, 320, 0xF0) & 0xFFFF, 0xFFFF) << "no note there";
  // Once the cursor has left the staff there is nowhere to add a tie, and the upper half of the
  // result tells how deep it still stands.
  engine->LeaveToDepth(0, kDepthSystem);
  const int32_t off = ScoreAddTieAtPoint(nullptr, 605, 320, 0xF0);
  EXPECT_EQ(off & 0xFFFF, 0xFFFF);
  EXPECT_EQ(off >> 16, kDepthSystem);
}

TEST_F(EngineEntryPointsTest, RemovingATiePairClearsTheNotesMarkers) {
  struct Case {
    bool start, end;
    int result;
  };
  for (const Case& c : {Case{true, true, 3}, Case{true, false, 1}, Case{false, true, 2}}) {
    SCOPED_TRACE(c.result);
    // The engine works on the old store, so it is released before the score is rebuilt for the
    // next case.
    engine.reset();
    Restart();
    ASSERT_NO_FATAL_FAILURE(BuildPage(2, 1));
    StartEngine();
    const int first = AppendChord(400, 4, 132, 0x18);
    if (c.start) Put16(Rec(Append(kKindTieb, 42, {405, 0, 460, 20})), tie::kId, 7);
    const int second = AppendChord(520, 4, 132, 0x18);
    if (c.end) Put16(Rec(Append(kKindTieEnd, 42, {405, 0, 460, 20})), tie::kId, 7);
    Rec(first)[note::kTie] = 0x88;
    Rec(second)[note::kTie] = 0x88;
    EXPECT_EQ(StaffRemoveTiePair(header, 0, 7), c.result);
    // Removing the start record clears the upper four bits of the first note's marker, removing
    // the end record the lower four of the second's. The results add up the same way: 1 for a
    // start, 2 for an end, 3 for both.
    EXPECT_EQ(Rec(first)[note::kTie], c.start ? 0x08 : 0x88);
    // The start record lay before the second note, so its 42 bytes are gone from that note's
    // offset; the end record lay after it and moves nothing.
    const int secondNow = c.start ? second - 42 : second;
    EXPECT_EQ(Rec(secondNow)[note::kTie], c.end ? 0x80 : 0x88);
  }
}

TEST_F(EngineEntryPointsTest, NullHeaderMeansTheCurrentOne) {
  const int note = AppendChord(400, 4, 132, 0x18);
  // The column's 24 bytes and the stem's 36 come before the note.
  const int column = note - 60;
  EXPECT_EQ(ScoreCountAllStaves(nullptr, 0), 2);
  EXPECT_EQ(ScoreCountAllStaves(header, 0), 2);
  EXPECT_EQ(ScoreRelayoutChord(nullptr, column), column);
  EXPECT_EQ(ScoreRelayoutChord(header, column), column);
  EXPECT_EQ(ScorePlaceClef(nullptr, -5, 0, 0), engine->PlaceClef(-5, 0, 0));
}

TEST_F(EngineEntryPointsTest, ChordStemDirection) {
  const int note = AppendChord(400, 4, 132, 0x18 | stem::kUp);
  const int column = note - 60;
  // The stem begins upward, so with -1 first each pass has to turn it.
  for (const auto& [direction, bits] : std::vector<std::pair<int, int>>{{-1, stem::kDown}, {1, stem::kUp}}) {
    ScoreSetChordStemDirection(nullptr, column, direction);
    EXPECT_EQ(Rec(note - 36)[stem::kFlags] & stem::kDirectionMask, bits) << direction;
  }
}

TEST_F(EngineEntryPointsTest, NewNoteMarkNeedsTheOptionAndTheEnginesOwnEdits) {
  AppModeBitsSource* previous = SetAppModeBitsSource(&EpModeBits);
  uint8_t* options = reinterpret_cast<uint8_t*>(&theScoreDocumentSettings) + 38;
  const uint8_t saved = *options;
  struct Case {
    uint8_t option;
    uint32_t mode;
    int enabled;
  };
  // Both bit 0x80 of the option and bit 0x4000 of the mode are required; 0x7F sets every option
  // bit but the needed one, and the last case shows that extra bits do no harm.
  for (const Case& c : {Case{0x80, 0x4000, 1}, Case{0x80, 0x0, 0}, Case{0x7F, 0x4000, 0}, Case{0xFF, 0xFFFF, 1}}) {
    *options = c.option;
    g_epModeBits = c.mode;
    EXPECT_EQ(NewNoteMarkEnabled(), c.enabled) << int(c.option) << " " << c.mode;
  }
  *options = saved;
  SetAppModeBitsSource(previous);
  g_epModeBits = 0;
}

}  // namespace

namespace {

class LastRecordTest : public EngineFixture {};

TEST_F(LastRecordTest, LeftOfTheLastRecordOfATagOrOnTheLastSystem) {
  ASSERT_NO_FATAL_FAILURE(BuildPage(2, 1));
  CScore score(store, header);
  Append(kKindClef, 18, {100, 0, 110, 40});
  Append(kKindClef, 18, {500, 0, 510, 40});
  struct Case {
    int x;
    const char* tag;
    int result;
  };
  // The last clef is at 500 in a staff starting at 200, so the limit is 700 and x must be strictly
  // less. A tag the staff lacks gives 0 on this system.
  for (const Case& c : {Case{699, "clef", 1}, Case{700, "clef", 0}, Case{250, "clef", 1}, Case{250, "kysg", 0}}) {
    EXPECT_EQ(score.IsLeftOfLastRecord(0, c.x, c.tag), c.result) << c.x << " " << c.tag;
  }
  ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 1, 0, 0, false));
  EXPECT_EQ(score.IsLeftOfLastRecord(0, 1700, "kysg"), 1) << "the last system of the part";
}

}  // namespace
