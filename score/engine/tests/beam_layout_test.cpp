#include <gtest/gtest.h>

#include <vector>

#include "platform/testing/scoped_service.h"
#include "score/engine/engine_services.h"
#include "score/engine/score_engine.h"
#include "score/engine/staff_context.h"
#include "score/engine/tests/engine_fixture.h"
#include "score/model/chord_edit_services.h"
#include "score/model/record_fields.h"

namespace {

struct BeamedStem {
  int x;
  uint8_t direction;
  int step;
  uint8_t lines;  // beam line counts: left in the high nibble, right in the low
};

}  // namespace

class BeamLayout : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(BuildPage(1, 1));
    engine = std::make_unique<CScoreEngine>(store, header);
    ASSERT_TRUE(ctx.Setup(*engine, 0, nullptr));
  }
  // A beam group of one stem a column; the stems' offsets. The first column becomes row 0's chord.
  std::vector<int> Group(const std::vector<BeamedStem>& stems, int level, bool grace = false) {
    std::vector<int> offsets;
    for (size_t i = 0; i < stems.size(); ++i) {
      const BeamedStem& b = stems[i];
      const int column = Append(grace ? kKindGrcn : kKindVrte, column::kSize, {b.x, 0, b.x + 1, 40});
      Rec(column)[column::kStemCount] = 1;
      if (i == 0) columns.push_back(column);
      const int at = Append(kKindStem, stem::kSize, {b.x, 0, b.x + 1, 40});
      uint8_t* s = Rec(at);
      s[stem::kDuration] = 5;
      s[stem::kFlags] = static_cast<uint8_t>(b.direction | stem::kBeamed | 1 << stem::kNoteCountShift);
      s[stem::kBeamLines] = b.lines;
      offsets.push_back(at);
      if (i == 0) {
        uint8_t* beamRec = Rec(Append(kKindBeam, beam::kSize, {0, 0, 0, 0}));
        Put16(beamRec, beam::kId, 77);
        beamRec[beam::kStemCount] = static_cast<uint8_t>(stems.size());
        beamRec[beam::kLevelSlope] = static_cast<uint8_t>(level);
      } else {
        uint8_t* cont = Rec(Append(kKindBeamCont, beam_cont::kSize));
        Put16(cont, beam_cont::kId, 77);
        cont[beam_cont::kStemCount] = static_cast<uint8_t>(stems.size());
        cont[beam_cont::kIndex] = static_cast<uint8_t>(i);
      }
      uint8_t* note = Rec(Append(kKindNote, note::kSize));
      note[note::kStep] = static_cast<uint8_t>(b.step);
      note[note::kFlags] = b.direction == stem::kUp ? 0x40 : 0x80;
    }
    CursorSlot(header, 0)->chord = static_cast<int16_t>(columns.front());
    return offsets;
  }
  // A new empty page and engine for the next case of a table.
  void Fresh() {
    Restart();
    ASSERT_NO_FATAL_FAILURE(BuildPage(1, 1));
    engine = std::make_unique<CScoreEngine>(store, header);
    columns.clear();
  }
  int Layout(const std::vector<int>& stems, int mode) {
    engine->RelayoutChord(columns.front(), 5, 0, 0);
    return engine->LayoutBeam(stems.front(), mode, 0);
  }
  ShortRect Extent(int offset) { return *record::Extent(Rec(offset)); }
  int StepY(int step) { return ctx.GetStepY(step, CStaffContext::kScore); }
  int Percent(int p) { return (p * ctx.height[CStaffContext::kScore] + 50) / 100; }

  std::unique_ptr<CScoreEngine> engine;
  CStaffContext ctx;
  std::vector<int> columns;
  ChordEditService* const editing = storeChordEditing = &EngineChordEditing();
};

TEST_F(BeamLayout, StemLengthsByLevel) {
  struct Case {
    int level;
    uint8_t direction, lines;
    bool grace;
    int length;  // from the note's step y to the stem's beam end
  };
  const int c = Percent(90), pitch = Percent(13) + Percent(8);
  const Case cases[] = {
      {2, stem::kUp, 0x01, false, c},
      {2, stem::kDown, 0x01, false, c},
      {5, stem::kUp, 0x04, false, c + 2 * pitch},
      {2, stem::kUp, 0x01, true, Percent(45)},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.level);
    SCOPED_TRACE(k.grace);
    ASSERT_NO_FATAL_FAILURE(Fresh());
    const uint8_t right = k.lines, left = static_cast<uint8_t>(k.lines << 4);
    const std::vector<int> stems = Group({{100, k.direction, 132, right}, {200, k.direction, 132, left}}, k.level, k.grace);
    ASSERT_EQ(Layout(stems, 1), stems[0]);
    for (int s : stems) {
      if (k.direction == stem::kUp)
        EXPECT_EQ(Extent(s).top, StepY(132) - k.length);
      else
        EXPECT_EQ(Extent(s).bottom, StepY(132) + k.length);
    }
    // The beam record holds the line's rectangle, flat.
    const uint8_t* beamRec = Rec(stems[0] + stem::kSize);
    EXPECT_EQ(beamRec[beam::kLevelSlope] & beam::kSlopeMask, 0);
    EXPECT_LT(record::Extent(beamRec)->left, record::Extent(beamRec)->right);
  }
}

TEST_F(BeamLayout, SteepGroupRisesByHalfItsRun) {
  const std::vector<int> stems = Group({{100, stem::kUp, 120, 0x01}, {200, stem::kUp, 150, 0x10}}, 2);
  ASSERT_EQ(Layout(stems, 1), stems[0]);
  // The high note keeps a full stem; the low one's stem reaches up to a line of half slope.
  EXPECT_EQ(Extent(stems[1]).top, StepY(150) - Percent(90));
  const int rise = Extent(stems[0]).top - Extent(stems[1]).top;
  EXPECT_GE(rise, 45);
  EXPECT_LE(rise, 50);
  EXPECT_EQ(Rec(stems[0] + stem::kSize)[beam::kLevelSlope] & beam::kSlopeMask, beam::kSlopeRightHigher);
}

TEST_F(BeamLayout, ForcedUpFlipsTheStemsThatCannotReach) {
  for (int mode : {1, 3}) {
    ASSERT_NO_FATAL_FAILURE(Fresh());
    const std::vector<int> stems =
        Group({{100, stem::kUp, 150, 0x01}, {150, stem::kDown, 110, 0x11}, {200, stem::kUp, 150, 0x10}}, 2);
    ASSERT_EQ(Layout(stems, mode), stems[0]);
    const uint8_t middle = Rec(stems[1])[stem::kFlags] & stem::kDirectionMask;
    EXPECT_EQ(middle, mode == 3 ? stem::kUp : stem::kDown) << mode;
    // A flipped stem's note changes sides.
    EXPECT_EQ(Rec(stems[1] + stem::kSize + beam_cont::kSize)[note::kFlags], mode == 3 ? 0x40 : 0x80) << mode;
  }
}

TEST_F(BeamLayout, UnboundedSearchOfAGroupThatCannotFitEnds) {
  const std::vector<int> stems =
      Group({{100, stem::kUp, 150, 0x01}, {150, stem::kDown, 100, 0x11}, {160, stem::kUp, 160, 0x11},
             {200, stem::kDown, 100, 0x10}},
            2);
  for (int mode : {0, 1}) EXPECT_EQ(Layout(stems, mode), stems[0]) << mode;
}

TEST_F(BeamLayout, RefusesWhatIsNoGroup) {
  const std::vector<int> stems = Group({{100, stem::kUp, 132, 0x01}, {200, stem::kUp, 132, 0x10}}, 1);
  EXPECT_EQ(engine->LayoutBeam(-1, 1, 0), -1);
  EXPECT_EQ(engine->LayoutBeam(stems[0], 1, 0), -1);  // level 1
}

TEST_F(BeamLayout, MixedGroupIsFlattenedAndCentred) {
  // Up, up, down: the middle note rises into the first guess of the line, which runs from a full
  // stem on the first note to a full stem on the last.
  struct Case {
    int middleStep, mode;
    bool fits;
  };
  const Case cases[] = {{126, 1, true}, {128, 1, true}, {130, 1, false}, {130, 0, true}};
  const int c = Percent(90);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.middleStep);
    SCOPED_TRACE(k.mode);
    ASSERT_NO_FATAL_FAILURE(Fresh());
    const std::vector<int> stems = Group(
        {{100, stem::kUp, 124, 0x01}, {150, stem::kUp, k.middleStep, 0x11}, {200, stem::kDown, 140, 0x10}}, 2);
    ASSERT_EQ(Layout(stems, k.mode), stems[0]);
    const int first = StepY(124) - Extent(stems[0]).top;
    const int middle = StepY(k.middleStep) - Extent(stems[1]).top;
    const int down = Extent(stems[2]).bottom - StepY(140);
    // The line left the first guess: the first stem is longer than a full stem.
    EXPECT_GT(first, c);
    // Centred: the tightest up stem and the down stem have the same room, within the halving.
    EXPECT_LE(std::abs(std::min(first, middle) - down), 1);
    EXPECT_EQ(std::min(first, middle) >= c && down >= c, k.fits);
    // Nothing is flipped outside the forced modes.
    EXPECT_EQ(Rec(stems[2])[stem::kFlags] & stem::kDirectionMask, stem::kDown);
  }
}
