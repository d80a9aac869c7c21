// The page-wide stem passes: their order over a drawn stave, the side unification, merges of
// overlapping stems, validation, stems handed between staves and settled at the border, and the
// beam list that forgets every removed stem.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "recognition/symbols/loc_stem.h"
#include "recognition/symbols/page_localizer.h"
#include "recognition/symbols/recognition_context.h"
#include "recognition/symbols/stem_passes.h"
#include "recognition/symbols/tests/stem_test_records.h"
#include "recognition/symbols/tests/symbol_scene.h"

namespace {

// Stages that run the real passes and note their order.
class SptStages : public LocalizerStages {
 public:
  explicit SptStages(CPageLocalizer& loc) : loc_(loc) {}
  void RunStemPass(StemPass pass, const RecognitionPage& page) override {
    passes.push_back(pass);
    RunLocalizerStemPass(loc_, pass, page, 0);
  }
  std::vector<StemPass> passes;

 private:
  CPageLocalizer& loc_;
};

// A stem with its line at x (3 wide) from top to bottom and heads 14 x 10 at (position, top row,
// left of the line).
CLocStem sptStem(int x, int top, int bottom, std::vector<std::pair<int, int>> heads, bool left = true) {
  CLocStem s;
  for (const auto& [position, y] : heads) {
    s.AddNote(position, left ? RECT{x - 14, y, x, y + 10} : RECT{x + 3, y, x + 17, y + 10});
    s.notes[s.noteCount - 1].leftSide = left ? 1 : 0;
  }
  s.wholeNote = 0;
  s.stem = RECT{x, top, x + 3, bottom};
  s.SortNotes();
  s.UpdateExtent(true);
  return s;
}

class StemPassesTest : public testing::Test {
 protected:
  void SetUp() override { session.SetStages(&stages); }

  // Stave s with its top line at `top`, space 20 (H 80).
  CLocStave& Stave(int s, int top) {
    CLocStave& stave = *localizer.GetStave(s);
    stave.params.Setup(TestStaffRecord(20, 10, 0, 799, top), 800, 480, 26, 26);
    return stave;
  }
  // One beam over every stem of the page, then after a pass: every link names a stem that is
  // there, and the stems linked are those whose lines are listed.
  void BeamAll() {
    CBeamRecord r;
    r.Reset();
    for (int s = 0; s < localizer.CountStaves(); ++s)
      for (int i = 0; i < localizer.GetStave(s)->StemCount(); ++i) r.links[r.linkCount++] = {s, i, 0};
    localizer.beamList.Records() = {r};
  }
  std::vector<int> BeamedLefts() {
    std::vector<int> lefts;
    for (const CBeamRecord& r : localizer.beamList.Records())
      for (int k = 0; k < r.linkCount; ++k) {
        CLocStave& stave = *localizer.GetStave(r.links[k].stave);
        EXPECT_LT(r.links[k].stem, stave.StemCount()) << "a link names a removed slot";
        if (r.links[k].stem < stave.StemCount()) lefts.push_back(stave.GetStem(r.links[k].stem).stem.left);
      }
    return lefts;
  }
  std::vector<int> Lefts(int s) {
    std::vector<int> lefts;
    CLocStave& stave = *localizer.GetStave(s);
    for (int i = 0; i < stave.StemCount(); ++i) lefts.push_back(stave.GetStem(i).stem.left);
    return lefts;
  }

  RecognitionContext session;
  CPageLocalizer& localizer = session.Localizer();
  SptStages stages{localizer};
};

TEST_F(StemPassesTest, CleanUpOnADrawnStave) {
  SymbolScene scene(600, 340);
  // Right to left: a quarter up, a bare line, two voices on one line.
  scene.image.Fill(450, 70, 452, 150);
  scene.Disc(438, 150, 13, 9);
  scene.image.Fill(350, 60, 352, 170);
  scene.image.Fill(250, 40, 252, 290);
  scene.Disc(238, 120, 13, 9);
  scene.Disc(264, 170, 13, 9);
  ASSERT_TRUE(scene.Encode());
  CLocStave& stave = *localizer.GetStave(0);
  stave.params = scene.params;
  for (const RECT r : {RECT{450, 70, 452, 150}, RECT{350, 60, 352, 170}, RECT{250, 40, 252, 290}})
    stave.AppendStem().stem = r;
  LocCleanUpStems(localizer, scene.page);
  EXPECT_EQ(stages.passes, (std::vector<StemPass>{StemPass::kHeadCandidates, StemPass::kSplitDoubleStems,
                                                  StemPass::kUnifyStemSides, StemPass::kMergeOverlappingStems,
                                                  StemPass::kAgreeStemEnds, StemPass::kRemoveInvalidStems}))
      << "one stave: no border pass";
  ASSERT_EQ(stave.StemCount(), 3) << "the bare line went, the two voices are two stems";
  const struct {
    int position, left;
  } want[] = {{131, 450}, {134, 250}, {129, 250}};
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(stave.GetStem(i).noteCount, 1) << i;
    EXPECT_EQ(stave.GetStem(i).notes[0].position, want[i].position) << i;
    EXPECT_EQ(stave.GetStem(i).stem.left, want[i].left) << i;
  }
}

TEST_F(StemPassesTest, NoteLessStemsGoAndTheBeamForgetsThem) {
  CLocStave& stave = Stave(0, 100);
  for (const int x : {500, 400, 300, 200}) stave.InsertStemAt(stave.StemCount(), sptStem(x, 100, 160, {{131, 150}}));
  stave.GetStem(1).noteCount = 0;
  stave.GetStem(3).noteCount = 0;
  BeamAll();
  localizer.RemoveStemsWithoutNotes();
  EXPECT_EQ(Lefts(0), (std::vector<int>{500, 300}));
  EXPECT_EQ(BeamedLefts(), (std::vector<int>{500, 300}));
}

TEST_F(StemPassesTest, SmallerSideGroupLosesItsSideObjects) {
  const struct {
    int left, right;  // stems with a side object on side 0 and on side 1
    bool keepLeft, keepRight;
  } cases[] = {{2, 1, true, false}, {1, 2, false, true}, {1, 1, false, true}, {0, 2, false, true}, {2, 0, true, false}};
  for (const auto& c : cases) {
    localizer.Reset();
    CLocStave& stave = Stave(0, 100);
    for (int i = 0; i < c.left + c.right; ++i) {
      CLocStem& s = stave.AppendStem();
      s.sideCount = 1;
      s.sideFlag = i < c.left ? 0 : 1;
      s.sideRect = RECT{10, 10, 20, 20};
    }
    UnifyStemSides(localizer);
    for (int i = 0; i < stave.StemCount(); ++i) {
      const CLocStem& s = stave.GetStem(i);
      EXPECT_EQ(s.sideCount > 0, s.sideFlag ? c.keepRight : c.keepLeft) << c.left << "/" << c.right << " stem " << i;
      if (s.sideCount == 0) {
        EXPECT_TRUE(IsRectEmpty(s.sideRect));
      }
    }
  }
}

TEST_F(StemPassesTest, FirstOfTwoIntersectingStemsLosesItsOverlappingNotes) {
  CLocStave& stave = Stave(0, 100);
  // A stem up and, left of it, a stem down whose upper head reaches a little under the first one's
  // head a step higher.
  CLocStem first = sptStem(360, 80, 200, {{131, 150}, {127, 190}}, true);
  first.direction = 0;
  stave.InsertStemAt(0, first);
  CLocStem second = sptStem(331, 115, 240, {{130, 155}, {134, 115}}, false);
  second.direction = 1;
  stave.InsertStemAt(1, second);
  SymbolScene scene(600, 340);
  ASSERT_TRUE(scene.Encode());
  CLocStem q = stave.GetStem(0), r = stave.GetStem(1);
  int out = 0;
  ASSERT_FALSE(TryMergeStems(scene.page, q, r, &out, stave.params)) << "no merge test joins them";
  MergeOverlappingStems(localizer, scene.page);
  ASSERT_EQ(stave.StemCount(), 2);
  std::vector<int> firstPositions, secondPositions;
  for (int i = 0; i < stave.GetStem(0).noteCount; ++i) firstPositions.push_back(stave.GetStem(0).notes[i].position);
  for (int i = 0; i < stave.GetStem(1).noteCount; ++i) secondPositions.push_back(stave.GetStem(1).notes[i].position);
  EXPECT_EQ(firstPositions, (std::vector<int>{127})) << "the head over the other's went";
  EXPECT_EQ(secondPositions, (std::vector<int>{130, 134}));
}

TEST_F(StemPassesTest, ValidationDropsAStemOfThreeEighthsOfTheStaff) {
  SymbolScene scene(600, 340);
  ASSERT_TRUE(scene.Encode());
  CLocStave& stave = *localizer.GetStave(0);
  stave.params = scene.params;
  const int H = scene.H();  // 80: a stem of 30 rows is 3H/8
  stave.InsertStemAt(0, sptStem(400, 150 - 3 * H / 8 + 10, 160, {{131, 150}}));
  stave.InsertStemAt(1, sptStem(300, 150 - 7 * H / 8 + 10, 160, {{131, 150}}));
  stave.InsertStemAt(2, sptStem(200, 150 - 3 * H / 8 + 9, 160, {{131, 150}}));
  BeamAll();
  RemoveInvalidStems(localizer, scene.page, 0);
  EXPECT_EQ(Lefts(0), (std::vector<int>{300, 200}));
  EXPECT_EQ(BeamedLefts(), (std::vector<int>{300, 200}));
}

TEST_F(StemPassesTest, StemsReachingIntoTheGapGoToTheNeighbouringStave) {
  // Upper staff rows 100..180, lower 300..380: the middle of the gap is row 240.
  const struct {
    int stave, top, bottom;
    std::vector<int> upper, lower;
  } cases[] = {
      {1, 239, 330, {500, 400}, {500}},  // top above the middle, bottom above the lower top + h/2: handed up
      {1, 240, 330, {400}, {500}},       // top at the middle: stays
      {1, 219, 360, {500, 400}, {500}},  // top within hu/2 of the upper bottom: handed up
      {1, 225, 360, {400}, {500}},
      {0, 150, 217, {500, 400}, {500}},  // bottom past 3/10 of the gap, top below the upper middle: handed down
      {0, 150, 216, {500, 400}, {}},
      {0, 130, 270, {500, 400}, {500}},  // top above the middle, bottom within hd/2 of the lower top
      {0, 130, 255, {500, 400}, {}},
  };
  for (const auto& c : cases) {
    localizer.Reset();
    Stave(0, 100).InsertStemAt(0, sptStem(400, 120, 160, {{131, 150}}));
    Stave(1, 300);
    localizer.GetStave(c.stave)->InsertStemAt(0, sptStem(500, c.top, c.bottom, {{131, c.bottom - 10}}));
    AssignStemsAcrossStaves(localizer);
    EXPECT_EQ(Lefts(0), c.upper) << c.stave << " " << c.top << ".." << c.bottom;
    EXPECT_EQ(Lefts(1), c.lower) << c.stave << " " << c.top << ".." << c.bottom;
    const CLocStem& original = *localizer.GetStem(c.stave, 0);
    EXPECT_EQ(original.moved, Lefts(1 - c.stave).size() == (c.stave == 0 ? 1u : 2u) ? 1 : 0);
  }
  localizer.Reset();
  Stave(0, 100).InsertStemAt(0, sptStem(500, 20, 60, {{140, 50}}));
  AssignStemsAcrossStaves(localizer);
  EXPECT_EQ(localizer.CountStaves(), 1) << "one stave hands nothing over";
  EXPECT_EQ(localizer.GetStem(0, 0)->moved, 0);
}

TEST_F(StemPassesTest, BorderPassKeepsAStemFoundInBothStavesOnce) {
  // Upper staff rows 100..180, lower 300..380: U 180, L 300, gap 120, a quarter 30.
  const struct {
    int noteTop;
    bool upperKeeps;
  } cases[] = {{190, true}, {204, true}, {235, true}, {236, false}, {265, false}, {290, false}};
  SymbolScene scene(800, 480);
  ASSERT_TRUE(scene.Encode());
  for (const auto& c : cases) {
    localizer.Reset();
    CLocStave& upper = Stave(0, 100);
    CLocStave& lower = Stave(1, 300);
    CLocStem shared = sptStem(500, 150, c.noteTop + 10, {{118, c.noteTop}});
    shared.moved = 1;
    upper.InsertStemAt(0, shared);
    upper.InsertStemAt(1, sptStem(300, 120, 160, {{131, 150}}));
    lower.InsertStemAt(0, shared);
    lower.InsertStemAt(1, sptStem(200, 320, 370, {{129, 360}}));
    BeamAll();
    SettleStaveBorders(localizer, scene.page);
    EXPECT_EQ(Lefts(0), c.upperKeeps ? std::vector<int>({500, 300}) : std::vector<int>({300})) << c.noteTop;
    EXPECT_EQ(Lefts(1), c.upperKeeps ? std::vector<int>({200}) : std::vector<int>({500, 200})) << c.noteTop;
    std::vector<int> beamed = BeamedLefts();
    std::sort(beamed.begin(), beamed.end());
    EXPECT_EQ(beamed, (std::vector<int>{200, 300, 500})) << "one link to the stem kept";
  }
}

TEST_F(StemPassesTest, LowerStemWithNotesAboveTheUpperStaffBottomGoes) {
  CLocStave& upper = Stave(0, 100);
  CLocStave& lower = Stave(1, 300);
  upper.InsertStemAt(0, sptStem(300, 120, 160, {{131, 150}}));
  lower.InsertStemAt(0, sptStem(500, 120, 330, {{131, 160}}));
  lower.InsertStemAt(1, sptStem(200, 320, 370, {{129, 360}}));
  BeamAll();
  SymbolScene scene(800, 480);
  ASSERT_TRUE(scene.Encode());
  SettleStaveBorders(localizer, scene.page);
  EXPECT_EQ(Lefts(1), (std::vector<int>{200}));
  EXPECT_EQ(Lefts(0), (std::vector<int>{300}));
  EXPECT_EQ(BeamedLefts(), (std::vector<int>{300, 200}));
}

}  // namespace
