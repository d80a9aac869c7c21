/*
 * Checks how trills, turns, mordents, tremolos, glissandos and swing become played notes, with a
 * quarter lasting 96 ticks. The table tests call the count and figure functions directly, without
 * a score. The fixture tests append records column by column, close the measure with a barline,
 * render staff 0 and compare what Notes() reads back. Playback options are set before the render
 * call, because a change reaches the notes only when the score is rendered again.
 */
#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "playback/glissando_swing.h"
#include "playback/ornament_rendering.h"
#include "playback/playback_options.h"
#include "playback/tests/render_fixture.h"

namespace {

// OrnamentFigure takes its duration in these finer units but gives starts and lengths back in
// whole ticks.
constexpr int32_t kOrnU = render::kUnitsPerTick;

TEST(OrnamentTablesTest, TrillNoteCounts) {
  const struct {
    int32_t ticks;
    // With 0x40 set the low bits are the total, so 0x45 gives 5, and 0x40 alone still gives one
    // note. With 0x80 set they count notes per quarter: 0x83 gives 6 over 192 ticks, and 1.5 over
    // 48 ticks is cut to 1. Both bits together give a single note here.
    int speed, count;
  } cases[] = {
      {384, 0, 12}, {192, 0, 8}, {96, 0, 4}, {24, 0, 4}, {12, 0, 2}, {6, 0, 2}, {1, 0, 1},  // automatic
      {96, 0x45, 5}, {96, 0x40, 1},                                                          // fixed
      {384, 0x83, 12}, {192, 0x83, 6}, {96, 0x83, 3}, {48, 0x83, 1}, {24, 0x84, 1},          // per quarter
      {96, 0xC7, 1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(GetTrillNoteCount(c.ticks, c.speed), c.count) << c.ticks << " speed " << c.speed;
}

// Each row is start, length and pitch step. Only the first n entries are read, since the figure
// fills no more than it returns. Starts are rounded one by one, not summed from rounded lengths: a
// fifth of 96 is 19.2, so the fourth note of a turn starts at 57.6, which becomes 58, although
// three lengths of 19 make 57.
std::vector<std::tuple<int, int, int>> Figure(int bits, int32_t ticks, int speed = 0, int unit = 0, bool up = true) {
  FigureNote notes[kMaxFigureNotes];
  const int n = OrnamentFigure(bits, 0, ticks * kOrnU, speed, unit, up, notes);
  std::vector<std::tuple<int, int, int>> rows;
  for (int i = 0; i < n; ++i) rows.emplace_back(notes[i].start, notes[i].length, notes[i].pitch);
  return rows;
}

TEST(OrnamentTablesTest, Figures) {
  using F = FigureNote;
  // A turn on a quarter: main, lower, main, upper, main of 19 ticks.
  EXPECT_EQ(Figure(kOrnamentTurn, 96), (std::vector<std::tuple<int, int, int>>{
                                           {0, 19, F::kMain}, {19, 19, F::kLower}, {38, 19, F::kMain},
                                           {58, 19, F::kUpper}, {77, 19, F::kMain}}));
  // A quarter trill: four notes of 24 ticks alternating upward, or downward.
  EXPECT_EQ(Figure(kOrnamentTrill, 96), (std::vector<std::tuple<int, int, int>>{
                                            {0, 24, F::kMain}, {24, 24, F::kUpper}, {48, 24, F::kMain}, {72, 24, F::kUpper}}));
  // Note 1 is the first that leaves the main pitch, so it shows the direction.
  EXPECT_EQ(std::get<2>(Figure(kOrnamentTrill, 96, 0, 0, false)[1]), F::kLower);
  EXPECT_EQ(Figure(kOrnamentTrill, 384).size(), 12u);
  // 384 ticks shared by twelve notes give 32 each.
  EXPECT_EQ(std::get<1>(Figure(kOrnamentTrill, 384)[0]), 32);
  // Mordents: two short notes, the last six times as long; the upper one goes up.
  EXPECT_EQ(Figure(kOrnamentUpperMordent, 96), (std::vector<std::tuple<int, int, int>>{
                                                   {0, 12, F::kMain}, {12, 12, F::kUpper}, {24, 72, F::kMain}}));
  EXPECT_EQ(std::get<2>(Figure(kOrnamentLowerMordent, 96)[1]), F::kLower);
  // A tremolo in sixteenths (unit index 0) over a quarter: four notes sounding 3/4 of theirs.
  EXPECT_EQ(Figure(kOrnamentTremolo, 96), (std::vector<std::tuple<int, int, int>>{
                                              {0, 18, F::kMain}, {24, 18, F::kMain}, {48, 18, F::kMain}, {72, 18, F::kMain}}));
  // Without an ornament bit there is no figure at all, not a figure of one main note.
  EXPECT_TRUE(Figure(0, 96).empty());
  // 0xBF is the per-quarter bit plus 63, the largest value of the low six bits; the note buffer in
  // Figure has to hold all 252.
  EXPECT_EQ(Figure(kOrnamentTrill, 384, 0xBF).size(), 252u) << "63 a quarter over a whole note";
}

class OrnamentRenderingTest : public RenderFixture {
 protected:
  // A fatal failure inside BuildStaves returns only from that helper. The wrapper passes it on,
  // and gtest then skips the test body instead of rendering a half-built score.
  void SetUp() override {
    RenderFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(BuildStaves());
  }
  std::vector<std::pair<int, int>> Starts() {
    std::vector<std::pair<int, int>> rows;
    for (const NoteRow& r : Notes()) rows.emplace_back(r.tick, r.key);
    return rows;
  }
};

TEST_F(OrnamentRenderingTest, TrillMarkCoversItsColumnsUpToTheBarline) {
  theScoreDocumentSettings.playbackOptions = 0x1;  // trills up
  const int trill = Append(kKindTril);
  At(trill)[trill::kVoice] = 0;
  Chord(4, {130});  // G4 G4 G4 under the trill, A4 above
  Chord(4, {130});
  Chord(4, {130});
  Barline();
  const int end = Append(kKindTrilEnd);  // its end lies beyond the barline: it ends nothing there
  At(end)[trill::kVoice] = 0;
  Chord(4, {130});
  Barline();
  ASSERT_EQ(RenderStaffMeasures(header, 0), 1);
  std::vector<std::pair<int, int>> expected;
  // Each quarter starts again on the main note and holds four notes 24 ticks apart: column 1 gives
  // 96, 120, 144 and 168, with keys 67, 69, 67, 69.
  for (int column = 0; column < 3; ++column)
    for (int i = 0; i < 4; ++i) expected.emplace_back(column * 96 + i * 24, i % 2 ? 69 : 67);
  expected.emplace_back(288, 67);  // the next measure's quarter is plain
  EXPECT_EQ(Starts(), expected);
  // Plain rendering drops the ornament.
  session().plainRendering = true;
  // A second render replaces the notes of the first, so the count below is not a sum of both.
  ASSERT_EQ(Render(0), 1);
  session().plainRendering = false;
  // One note for each chord; with the trill there would be 13.
  EXPECT_EQ(Notes().size(), 4u);
}

TEST_F(OrnamentRenderingTest, GlissandoSlidesChromatically) {
  // Builds one measure of two quarters, the first marked as the start of the slide and the second
  // as its end.
  auto slide = [&](int from, int to) {
    for (int end = 0; end < 2; ++end) {
      Column();
      const int s = Stem(4, {});
      Note(end ? to : from, 0, 0, end ? 30 : 100);
      // The stem was made without positions, which elsewhere gives a rest, so the count of one
      // note is written by hand. The assignment replaces the whole flag byte.
      At(s)[stem::kFlags] = static_cast<uint8_t>(1 << stem::kNoteCountShift | stem::kUp);
      At(s)[stem::kGlissando] = end ? stem::kGlissandoEnd : stem::kGlissandoStart;
    }
    Barline();
  };
  slide(126, 130);  // C4 up to G4
  slide(130, 126);  // and down
  ASSERT_EQ(RenderStaffMeasures(header, 0), 1);
  std::vector<int> keys, starts, velocities;
  for (const NoteRow& r : Notes()) {
    keys.push_back(r.key);
    starts.push_back(r.tick);
    velocities.push_back(r.velocity);
  }
  EXPECT_EQ(keys, (std::vector<int>{60, 61, 62, 63, 64, 65, 66, 67, 67, 66, 65, 64, 63, 62, 61, 60}));
  // C4 to G4 takes eight semitone notes, both ends included, over the 192 ticks of the two
  // quarters, so 24 ticks each. The target pitch takes the last slot instead of a full quarter of
  // its own.
  EXPECT_EQ(starts, (std::vector<int>{0, 24, 48, 72, 96, 120, 144, 168, 192, 216, 240, 264, 288, 312, 336, 360}));
  // Note i loses 70 * i / 8 with the fraction dropped: 8.75 becomes 8 and leaves 92, 61.25 becomes
  // 61 and leaves 39. The end velocity of 30 is therefore approached but not reached.
  EXPECT_EQ(std::vector<int>(velocities.begin(), velocities.begin() + 8),
            (std::vector<int>{100, 92, 83, 74, 65, 57, 48, 39})) << "from 100 toward 30";
  GlissandoTable table;
  EXPECT_FALSE(table.Store(kGlissandoStaffSlots, 0, GlissandoStart{})) << "a slot beyond the table";
  EXPECT_FALSE(table.Store(0, 4, GlissandoStart{})) << "a fifth voice";
}

TEST_F(OrnamentRenderingTest, SwingLengthensBeamedEighthPairs) {
  theScoreDocumentSettings.playbackOptions = 0x40;
  // The flag marks the stem as beamed, and the line byte tells its place: the first stem of a pair
  // has 0x01, the second 0x10.
  auto beamed = [&](int value, int dots, uint8_t lines) {
    Column();
    const int at = Stem(value, {130}, true, dots);
    At(at)[stem::kFlags] |= stem::kBeamed;
    At(at)[stem::kBeamLines] = lines;
  };
  beamed(5, 0, 0x01);  // two beamed eighths: 72 + 24
  beamed(5, 0, 0x10);
  beamed(5, 1, 0x01);  // dotted eighth and sixteenth stay
  beamed(6, 0, 0x10);
  beamed(5, 0, 0x01);  // an eighth beamed to a quarter stays
  beamed(4, 0, 0x10);
  Chord(5, {130});  // unbeamed eighths stay
  Chord(5, {130});
  Barline();
  ASSERT_EQ(Render(0), 1);
  std::vector<std::pair<int, int>> rows;
  for (const NoteRow& r : Notes()) rows.emplace_back(r.tick, r.length);
  // A swung pair still fills 96 ticks, so only its second note moves, from 48 to 72, and
  // everything after it keeps its start.
  EXPECT_EQ(rows, (std::vector<std::pair<int, int>>{{0, 72}, {72, 24}, {96, 72}, {168, 24}, {192, 48}, {240, 96},
                                                    {336, 48}, {384, 48}}));
}

// A rest between two beamed eighths breaks the pair; a column whose two voices want different
// shifts (a swung pair above plain eighths below) stays where it is.
TEST_F(OrnamentRenderingTest, SwingPairBreaksAtARestAndWhereVoicesDisagree) {
  theScoreDocumentSettings.playbackOptions = 0x40;
  // Zero lines leave the stem unbeamed, and an empty position list makes it a rest.
  auto eighth = [&](std::vector<int> positions, uint8_t lines, bool up = true, int voice = 0) {
    const int at = Stem(5, std::move(positions), up, 0, voice);
    if (lines) {
      At(at)[stem::kFlags] |= stem::kBeamed;
      At(at)[stem::kBeamLines] = lines;
    }
  };
  Column();
  eighth({130}, 0x01);
  Column();
  eighth({}, 0);  // a rest
  Column();
  eighth({130}, 0x10);
  Column();
  eighth({130}, 0);
  Chord(3, {130});
  Barline();
  // Swing would move the second column from 432 to 456 for the upper voice, while the lower voice
  // needs it at 432. Both voices share the column, so neither is shifted and the upper pair stays
  // at 48 and 48.
  for (int i = 0; i < 2; ++i) {
    Column();
    eighth({134}, i ? 0x10 : 0x01, true, 0x40);
    eighth({126}, 0, false, 0x41);
  }
  Chord(4, {130});
  Chord(3, {130});
  Barline();
  ASSERT_EQ(RenderStaffMeasures(header, 0), 1);
  std::vector<std::tuple<int, int, int>> rows;
  for (const NoteRow& r : Notes()) rows.emplace_back(r.tick, r.key, r.length);
  EXPECT_EQ(rows, (std::vector<std::tuple<int, int, int>>{{0, 67, 48}, {96, 67, 48}, {144, 67, 48}, {192, 67, 192},
                                                          {384, 74, 48}, {384, 60, 48}, {432, 74, 48},
                                                          {432, 60, 48}, {480, 67, 96}, {576, 67, 192}}));
}

}  // namespace

namespace {

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class PlaybackOptionsTest : public OrnamentRenderingTest {};

TEST_F(PlaybackOptionsTest, ChangingAnOptionRendersTheScoreAgain) {
  Column();
  const int a = Stem(5, {130});
  At(a)[stem::kFlags] |= stem::kBeamed;
  At(a)[stem::kBeamLines] = 0x01;
  Column();
  const int b = Stem(5, {130});
  At(b)[stem::kFlags] |= stem::kBeamed;
  At(b)[stem::kBeamLines] = 0x10;
  Barline();
  ASSERT_EQ(Render(0), 1);
  auto lengths = [&] {
    std::vector<int> v;
    for (const NoteRow& r : Notes()) v.push_back(r.length);
    return v;
  };
  EXPECT_EQ(lengths(), (std::vector<int>{48, 48}));
  // Default arguments do not apply through a function pointer, so the loop passes store and header
  // explicitly.
  const struct {
    int (*set)(int, ScoreStore*, ScoreHeader*);
    int (*get)();
  } options[] = {{SetSwingPlayback, GetSwingPlayback}, {SetTrillDirection, GetTrillDirection},
                 {SetLockToTimeSignature, GetLockToTimeSignature}, {SetGraceNotePlayback, GetGraceNotePlayback}};
  // The flipped options are not put back. Swing was off, as the equal lengths above show, so one
  // flip leaves it on for the check after the loop.
  for (const auto& o : options) {
    EXPECT_EQ(o.set(o.get(), store, header), 0) << "the same value renders nothing";
    const int before = o.get();
    EXPECT_EQ(o.set(!before, store, header), 1);
    EXPECT_EQ(o.get(), before ? 0 : 1);
  }
  // Swing is on now, and the score rendered with it.
  EXPECT_EQ(lengths(), (std::vector<int>{72, 24}));
  EXPECT_EQ(SetSwingPlayback(0), 0) << "no score: only the option changes";
  EXPECT_EQ(GetSwingPlayback(), 0);
}

}  // namespace
