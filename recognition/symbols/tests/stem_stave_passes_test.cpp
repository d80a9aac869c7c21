// The stave's stem passes in order on a drawn stave: a bare line goes, a line serving two voices
// becomes two stems, plain stems stay. The cross-stave pass between two staves.
#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "recognition/symbols/loc_stem.h"
#include "recognition/symbols/stem_stave_passes.h"
#include "recognition/symbols/tests/stem_test_records.h"
#include "recognition/symbols/tests/symbol_scene.h"

namespace {

int ssY(int position) { return 180 - 10 * (position - 128); }

// A filled head beside the line at x: left of it (up stem) or right of it (down stem).
void ssHead(SymbolScene& scene, int x, int position, bool left) {
  scene.Disc(left ? x - 12 : x + 14, ssY(position), 13, 9);
}

TEST(StaveStemPasses, RemovesSplitsAndValidatesInOrder) {
  SymbolScene scene(600, 340);
  // Right to left, as the set-up lists them: a quarter up, a bare line, two voices on one line.
  scene.image.Fill(450, 70, 452, 150);
  ssHead(scene, 450, 131, true);
  scene.image.Fill(350, 60, 352, 170);
  scene.image.Fill(250, 40, 252, 290);
  ssHead(scene, 250, 134, true);
  ssHead(scene, 250, 129, false);
  ASSERT_TRUE(scene.Encode());
  auto stave = std::make_unique<CLocStave>();
  stave->params = scene.params;
  for (const RECT r : {RECT{450, 70, 452, 150}, RECT{350, 60, 352, 170}, RECT{250, 40, 252, 290}})
    stave->AppendStem().stem = r;
  std::vector<int> removed;
  EXPECT_EQ(RunStaveStemPasses(scene.page, *stave, 0, [&](int i) { removed.push_back(i); }), 3);
  EXPECT_EQ(removed, std::vector<int>{1}) << "the bare line";
  const struct {
    int position, direction, left;
  } want[] = {{131, 0, 450}, {134, 0, 250}, {129, 1, 250}};
  for (int i = 0; i < 3; ++i) {
    const CLocStem& s = stave->GetStem(i);
    ASSERT_EQ(s.noteCount, 1) << i;
    EXPECT_EQ(s.notes[0].position, want[i].position) << i;
    EXPECT_EQ(s.direction, want[i].direction) << i;
    EXPECT_EQ(s.stem.left, want[i].left) << i;
  }
  EXPECT_LT(stave->GetStem(1).stem.bottom, stave->GetStem(2).stem.top) << "the halves do not overlap";
}

// A stem of the line x..x+2 from top to bottom with heads 10 rows high at (position, top row).
CLocStem ssStem(int x, int top, int bottom, std::vector<std::pair<int, int>> heads) {
  CLocStem s;
  for (const auto& [position, y] : heads) s.AddNote(position, RECT{x - 14, y, x, y + 10});
  s.stem = RECT{x, top, x + 2, bottom};  // a note added sets the stem to the notes
  s.SortNotes();
  return s;
}

TEST(StaveStemPasses, CrossStavePassPairsStemsOfNeighbouringStaves) {
  // Staff lines at rows 100..180 and 300..380 (space 20, H 80).
  SymbolScene scene(800, 480);
  ASSERT_TRUE(scene.Encode());
  auto upper = std::make_unique<CLocStave>(), lower = std::make_unique<CLocStave>();
  upper->params = scene.params;
  lower->params = scene.params;
  lower->params.Setup(TestStaffRecord(20, 10, 0, 799, 300), 800, 480, scene.Wf(), scene.Wf());
  // Right to left. One stem line at x 650 found in both staves with a head on each staff, each
  // half placing both heads against its own staff; a stem at x 400 of the lower stave alone.
  upper->InsertStemAt(0, ssStem(650, 135, 345, {{134, 135}, {114, 335}}));
  lower->InsertStemAt(0, ssStem(650, 135, 345, {{152, 135}, {132, 335}}));
  lower->InsertStemAt(1, ssStem(400, 290, 350, {{133, 300}}));
  // At x 200 an upper stem reaching into the lower staff whose only head lies below the sharp of
  // the lower stave's head to its right: cut at the sign, it keeps no head and goes.
  upper->InsertStemAt(1, ssStem(200, 150, 330, {{112, 312}}));
  CLocStem sharp = ssStem(210, 250, 310, {{130, 300}});
  sharp.notes[0].accidental = 0x80;
  sharp.notes[0].accidentalRect = RECT{196, 290, 206, 320};
  lower->InsertStemAt(2, sharp);
  std::vector<std::pair<int, int>> removed;
  RunCrossStavePass(*upper, *lower, [&](int which, int i) {
    removed.emplace_back(which, i);
    (which ? *lower : *upper).RemoveStem(i);
  });
  EXPECT_EQ(removed, (std::vector<std::pair<int, int>>{{0, 1}})) << "the cut stem of the upper stave";
  ASSERT_EQ(upper->StemCount(), 1);
  ASSERT_EQ(lower->StemCount(), 3);
  const struct {
    const CLocStem* stem;
    int positions[2], marks[2];
    const char* what;
  } cases[] = {
      {&upper->GetStem(0), {134, 132}, {0, 1}, "the upper half takes the lower staff's position below"},
      {&lower->GetStem(0), {134, 132}, {-1, 0}, "the lower half takes the upper staff's position above"},
      {&lower->GetStem(1), {133, 0}, {0, 0}, "a stem without a partner stays as it was"},
  };
  for (const auto& c : cases) {
    const int n = c.stem == &lower->GetStem(1) ? 1 : 2;
    ASSERT_EQ(c.stem->noteCount, n) << c.what;
    for (int k = 0; k < n; ++k) {
      const CLocNote& note = c.stem->notes[c.stem->ordered[k]];  // from the top
      EXPECT_EQ(note.position, c.positions[k]) << c.what << " " << k;
      EXPECT_EQ(note.crossStave, c.marks[k]) << c.what << " " << k;
    }
  }
}

}  // namespace
