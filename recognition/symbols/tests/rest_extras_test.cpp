// The page stages of the rest output: the sign above or below a rest and the dots after it, on a
// drawn staff (spacing 20, lines at rows 100 .. 180).
#include <gtest/gtest.h>

#include "recognition/symbols/localizer_stages.h"
#include "recognition/symbols/tests/symbol_scene.h"

namespace {

// A fermata: an arc of strokes over a dot, centred on cx with its dot at row cy.
void reFermata(SymbolScene& scene, double cx, double cy, bool below) {
  const double d = below ? -1 : 1;
  scene.Stroke(cx - 14, cy, cx - 10, cy - d * 9, 3);
  scene.Stroke(cx - 10, cy - d * 9, cx, cy - d * 13, 3);
  scene.Stroke(cx, cy - d * 13, cx + 10, cy - d * 9, 3);
  scene.Stroke(cx + 10, cy - d * 9, cx + 14, cy, 3);
  scene.Disc(cx, cy - d * 2, 3, 3);
}

TEST(RestExtras, SignsAboveAndBelowAndTheDotsAfter) {
  SymbolScene scene(600, 320, 20, 100, 2);
  scene.image.Fill(100, 120, 130, 130);  // a rest hanging from the second line, a fermata above
  reFermata(scene, 115, 60, false);
  scene.image.Fill(300, 130, 330, 140);  // a rest with a fermata below and two dots
  reFermata(scene, 315, 225, true);
  scene.Disc(345, 135, 3, 3);
  scene.Disc(360, 135, 3, 3);
  scene.image.Fill(450, 130, 480, 140);  // a plain rest
  ASSERT_TRUE(scene.Encode());
  LocalizerStages stages;
  const struct {
    const char* name;
    RECT rest;
    int bits;
    RECT sign;
  } cases[] = {
      {"fermata above", {100, 120, 130, 130}, 4, {100, 46, 131, 61}},
      {"fermata below", {300, 130, 330, 140}, 8, {300, 224, 331, 240}},
      {"nothing", {450, 130, 480, 140}, 0, {}},
  };
  for (const auto& c : cases) {
    RECT sign{};
    EXPECT_EQ(stages.FindSignAboveBelow(&scene.page, c.rest, 20, 30, 100, 180, &scene.table, &sign), c.bits) << c.name;
    if (!c.bits) continue;
    EXPECT_NEAR(sign.top, c.sign.top, 2) << c.name;
    EXPECT_NEAR(sign.bottom, c.sign.bottom, 2) << c.name;
    EXPECT_NEAR(sign.left, c.sign.left, 2) << c.name;
    EXPECT_NEAR(sign.right, c.sign.right, 2) << c.name;
  }
  // The dots: each search starts after the last dot; none after the second; none without a page.
  RECT window{336, 124, 354, 140}, dot{};
  const int x = stages.FindStemFlag(&scene.page, window, &scene.table, 4, 14, &dot);
  EXPECT_GT(x, 347);
  EXPECT_NEAR((dot.left + dot.right) / 2, 345, 1);
  window = RECT{x, 124, x + 24, 140};
  const int x2 = stages.FindStemFlag(&scene.page, window, &scene.table, 4, 14, &dot);
  EXPECT_GT(x2, 362);
  window = RECT{x2, 124, x2 + 24, 140};
  EXPECT_EQ(stages.FindStemFlag(&scene.page, window, &scene.table, 4, 14, &dot), 0);
  EXPECT_EQ(stages.FindStemFlag(nullptr, RECT{336, 124, 354, 140}, &scene.table, 4, 14, &dot), 0);
  RECT sign{};
  EXPECT_EQ(stages.FindSignAboveBelow(nullptr, cases[0].rest, 20, 30, 100, 180, &scene.table, &sign), 0);
}

}  // namespace
