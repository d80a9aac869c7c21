// The stave's stem passes in order on a drawn stave: a bare line goes, a line serving two voices
// becomes two stems, plain stems stay.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "recognition/symbols/loc_stem.h"
#include "recognition/symbols/stem_stave_passes.h"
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

}  // namespace
