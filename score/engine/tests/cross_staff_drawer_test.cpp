/*
 * Checks the lines that join a note written on a neighbouring staff to the stems of the same voice
 * before and after it. Chord appends a column with one stem and one note, returns the note's
 * offset and leaves the stem's in the member, so a test must save that before the next call. Lines
 * draws for one note with a fresh recorder and hands back the LineTo calls.
 */
#include <gtest/gtest.h>

#include "platform/ui/recording_draw_context.h"
#include "score/engine/cross_staff_drawer.h"
#include "score/engine/draw_options.h"
#include "score/engine/tests/engine_fixture.h"

class CrossStaffDrawer : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(BuildPage(1, 2));  // staves at y 300 and 450
    DrawOptions() = ScoreDrawOptions{};
  }
  // A chord column with a stem up of a voice and one note; returns the note's offset.
  int Chord(int x, int voice, uint8_t cross = 0) {
    Rec(Append(kKindVrte, 24, {x, -30, x + 12, 26}))[16] = 1;
    stem = Append(kKindStem, 36, {x, -30, x + 11, 25});
    Rec(stem)[16] = 4;
    Rec(stem)[18] = 0x18;
    Rec(stem)[19] = static_cast<uint8_t>(voice);
    const int note = Append(kKindNote, 18);
    Rec(note)[9] = 132;
    Rec(note)[10] = cross;
    return note;
  }
  std::vector<DrawCall> Lines(int note) {
    RecordingDrawContext dc(2000, 900);
    CStaffContext ctx;
    EXPECT_TRUE(ctx.Setup(header, 0, nullptr));
    CScoreEngine engine(store, header);
    // The result is 1 even when no line is drawn, so the tests judge by the recorded calls.
    EXPECT_EQ(DrawCrossStaffLines(engine, 0, &dc, note, ctx), 1);
    return dc.CallsOf("LineTo");
  }
  int stem = -1;
};

TEST_F(CrossStaffDrawer, ANoteOnTheStaffBelowRisesToItsVoiceNeighbours) {
  Chord(100, 0);
  const int previous = stem;
  Chord(150, 1);  // another voice: passed over
  const int note = Chord(200, 0, 0x10);
  Chord(250, 1);
  Chord(300, 0);
  const int next = stem;
  CStaffContext ctx;
  ctx.Setup(header, 0, nullptr);
  const auto lines = Lines(note);
  // Each line is drawn lineThickness times. The calls towards the previous stem come first, so the
  // ones towards the next stem start at index lineThickness.
  ASSERT_EQ(lines.size(), 2u * ctx.lineThickness[1]);
  const int half = ctx.lineSpacing[1] / 2;
  const POINT toPrevious = lines[0].points.back(), toNext = lines[ctx.lineThickness[1]].points.back();
  // Extent fields are 16-bit, so +4 is the right edge. The line stops half a line spacing short of
  // the stem on either side.
  EXPECT_EQ(toPrevious.x, 200 + Get16(Rec(previous), record::kExtent + 4) + half);
  EXPECT_EQ(toNext.x, 200 + Get16(Rec(next), record::kExtent) - half);
  for (const DrawCall& line : lines) {
    EXPECT_LT(line.points.back().y, line.points.front().y) << "lines rise from the note below";
    EXPECT_GT(line.points.front().y, 450) << "they start at the note on the lower staff";
  }
}

TEST_F(CrossStaffDrawer, NothingForBeamedStemsOrLoneVoices) {
  Chord(100, 0);
  const int beamedNote = Chord(200, 0, 0x10);
  // Bit 0x02 marks the stem as beamed, which alone suppresses the lines: voice 0 still has a
  // neighbour at 100.
  Rec(stem)[18] |= 0x02;
  Chord(250, 1);
  // Voice 2 occurs just once, so there is no stem to join on either side.
  const int lone = Chord(300, 2, 0x20);
  EXPECT_TRUE(Lines(beamedNote).empty());
  EXPECT_TRUE(Lines(lone).empty());
}
