/*
 * Draws small staff pages with LineScene and checks how the line localizer limits, seeds, detects,
 * pairs and assigns strokes. A case draws its ink, calls Encode, and then either runs the whole
 * search through Locate or selects one stave with OnStave and calls a single step directly.
 * Drawing has to come before Encode, which turns the image into the page that is searched. Staff
 * lines are 20 apart, so the staff height H is 80 rows and a staff with its top line at 200 has
 * its bottom line at 280. Results are read from the curves list and the try counters.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/testing/scoped_service.h"
#include "recognition/symbols/line_localizer.h"
#include "recognition/symbols/loc_exc.h"
#include "recognition/symbols/tests/line_scene.h"

namespace {

constexpr uint32_t kAllLines = recognition_flag::kEndings | recognition_flag::kTriplets;

// A crescendo below (or a decrescendo above) the staff whose top line is at row 200.
void llCrescendoBelow(LineScene& scene, int apexX = 400, int apexY = 340, int endX = 700, int half = 15) {
  // With the defaults both arms leave row 340 at x 400 and reach rows 325 and 355 at x 700, an
  // opening of 30 rows.
  scene.Line(apexX, apexY, endX, apexY - half);
  scene.Line(apexX, apexY, endX, apexY + half);
}
// Line needs x0 < x1, so both arms are drawn from the open left end (rows 130 and 170 with the
// defaults) to the apex they share on the right.
void llDecrescendoAbove(LineScene& scene, int startX = 800, int apexX = 1100, int apexY = 150, int half = 20) {
  scene.Line(startX, apexY - half, apexX, apexY);
  scene.Line(startX, apexY + half, apexX, apexY);
}

std::vector<int> llKinds(const CLineLocalizer& l) {
  std::vector<int> kinds;
  for (const auto& c : l.curves) kinds.push_back(c->kind);
  return kinds;
}

TEST(LineLocalizer, BandOfOneStaveAndOfNeighbours) {
  struct Case {
    std::vector<int> tops;
    int stave, top, bottom;
  } cases[] = {
      {{200}, 0, 40, 440},            // T - 2H .. T + 3H
      {{100}, 0, 0, 340},             // clipped at the page top
      {{700}, 0, 540, 900},           // clipped at the page bottom
      {{100, 400}, 0, 0, 290},        // midpoint of 180 and 400
      {{100, 400}, 1, 290, 640},
  };
  for (const Case& c : cases) {
    LineScene scene(c.tops);
    ASSERT_TRUE(scene.Encode(0));
    int top = 0, bottom = 0;
    // OnStave has to select the stave and load its parameters first. For the stave at 400 under
    // one at 100 the upper limit is (180 + 400) / 2 = 290 and the lower one 400 + 3 * 80 = 640.
    scene.OnStave(c.stave).StaveBand(c.stave, &top, &bottom);
    EXPECT_EQ(top, c.top) << c.tops.size() << " staves, stave " << c.stave;
    EXPECT_EQ(bottom, c.bottom) << c.tops.size() << " staves, stave " << c.stave;
  }
}

TEST(LineLocalizer, SeedsAreRunsLongerThanTheHeadWidthOffTheStaffLines) {
  struct Case {
    const char* what;
    int y, length, tries;
  } cases[] = {
      {"run as long as the head width", 150, LineScene::kHeadWidth, 0},
      {"one pixel longer, both passes", 150, LineScene::kHeadWidth + 1, 2},
      {"on the band's top row: downward only", 40, 60, 1},
      {"the row below it: both passes", 41, 60, 2},
      {"two rows under a staff line: dropped", 222, 60, 0},
      {"three rows under a staff line: tried", 223, 60, 2},
  };
  for (const Case& c : cases) {
    LineScene scene({200});
    // Fill excludes its right and bottom edges, so this is one row of exactly c.length pixels: 24
    // gives no try, 25 gives one in each pass.
    scene.Fill(500, c.y, 500 + c.length, c.y + 1);
    ASSERT_TRUE(scene.Encode(0));
    EXPECT_EQ(scene.Locate().hairpinTries, c.tries) << c.what;
  }
}

TEST(LineLocalizer, DetectorsFollowTheOptions) {
  struct Case {
    uint32_t flags;
    int voltas, tuplets;
  } cases[] = {{0, 0, 0}, {recognition_flag::kEndings, 1, 0}, {recognition_flag::kTriplets, 0, 1}, {kAllLines, 1, 1}};
  for (const Case& c : cases) {
    LineScene scene({200});
    // A bare stroke 50 rows above the staff is enough here, because the counters record attempts
    // and not finds.
    scene.Fill(500, 150, 600, 151);
    ASSERT_TRUE(scene.Encode(c.flags));
    const CLineLocalizer& l = scene.Locate();
    EXPECT_EQ(l.voltaTries, c.voltas) << c.flags;
    EXPECT_EQ(l.tupletTries, c.tuplets) << c.flags;
  }
}

TEST(LineLocalizer, PairingPassDeletesNearArchAndCupButNeverHairpins) {
  struct Case {
    const char* what;
    int gap;
    int kindB;
    size_t kept;
  } cases[] = {
      {"left ends 9 apart", 9, line_kind::kSlur, 0},
      {"ends 10 apart", 10, line_kind::kSlur, 2},
      {"a hairpin beside an arch", 9, line_kind::kCrescendo, 2},
  };
  for (const Case& c : cases) {
    LineScene scene({200});
    ASSERT_TRUE(scene.Encode(0));
    CLineLocalizer& l = scene.OnStave(0);
    auto arch = std::make_unique<CLineCandidate>();
    arch->kind = line_kind::kSlur;
    arch->box = RECT{400, 300, 600, 320};
    arch->ends[0] = 400, arch->ends[1] = 320, arch->ends[2] = 600, arch->ends[3] = 320;
    // The copy must be taken before arch is moved into the list. It keeps the box and the end
    // rows, so only the kind, the cup mark and the end columns differ.
    auto other = std::make_unique<CLineCandidate>(*arch);
    other->kind = c.kindB;
    other->cup = 1;
    // Both ends shift by the same gap: 9 puts them at 409 and 609 against 400 and 600, and the
    // pair is deleted; 10 already keeps both.
    other->ends[0] = 400 + c.gap, other->ends[2] = 600 + c.gap;
    l.curves.push_back(std::move(arch));
    l.curves.push_back(std::move(other));
    l.PairCurves();
    EXPECT_EQ(l.curves.size(), c.kept) << c.what;
  }
}

TEST(LineLocalizer, HairpinsBelowAndAboveAStaff) {
  LineScene scene({200});
  llCrescendoBelow(scene);
  llDecrescendoAbove(scene);
  ASSERT_TRUE(scene.Encode(0));
  const CLineLocalizer& l = scene.Locate();
  // List order is part of the check, and the box checks below rely on it: the decrescendo above
  // the staff comes first.
  ASSERT_EQ(llKinds(l), (std::vector<int>{line_kind::kDecrescendo, line_kind::kCrescendo}));
  const RECT& d = l.curves[0]->box;
  const RECT& c = l.curves[1]->box;
  EXPECT_NEAR(d.left, 800, 4);
  EXPECT_NEAR(d.right, 1100, 4);
  EXPECT_NEAR(c.left, 400, 4);
  EXPECT_NEAR(c.right, 700, 4);
  EXPECT_NEAR(c.bottom - c.top, 30, 4);
  EXPECT_EQ(l.curves[0]->stave, 0);
  EXPECT_EQ(l.curves[1]->stave, 0);
}

TEST(LineLocalizer, HairpinsBetweenStavesGoToTheNearerStave) {
  LineScene scene({100, 500});
  // The limit between these staves is (180 + 500) / 2 = 340. Arms on rows 215 to 245 belong to the
  // first stave, arms on rows 425 to 455 to the second.
  llCrescendoBelow(scene, 400, 230);  // under the first stave (bottom line 180)
  llCrescendoBelow(scene, 800, 440, 1100);  // over the second (top line 500)
  ASSERT_TRUE(scene.Encode(0));
  const CLineLocalizer& l = scene.Locate();
  ASSERT_EQ(l.curves.size(), 2u);
  EXPECT_EQ(l.curves[0]->stave, 0);
  EXPECT_EQ(l.curves[1]->stave, 1);
}

TEST(LineLocalizer, HairpinShapeCases) {
  // Each drawn crescendo is tried from the first seed of its upper arm (its top row).
  struct Case {
    const char* what;
    // A plain function pointer carries no default arguments, so even the unmodified crescendo is
    // wrapped in a lambda.
    void (*draw)(LineScene&);
    int seedY, seedX;
    bool found;
  } cases[] = {
      {"arms touching at the apex", [](LineScene& s) { llCrescendoBelow(s); }, 325, 699, true},
      {"lower arm two rows under a wide upper arm",
       [](LineScene& s) {
         s.Line(400, 340, 700, 325);
         s.Line(400, 342, 700, 357);
       },
       325, 699, true},
      {"lower arm two rows under a narrow upper arm",
       [](LineScene& s) {
         s.Line(400, 340, 460, 325);
         s.Line(400, 342, 460, 357);
       },
       325, 459, false},
      {"arms of very different length",
       [](LineScene& s) {
         s.Line(400, 340, 700, 325);
         s.Line(400, 340, 520, 355);
       },
       325, 699, false},
      {"box within 0.1 spacing of the bottom line",
       [](LineScene& s) {
         // A tenth of the spacing is 2 rows. This box starts at 281, 1 row below the bottom line's
         // 280, while the next case starts at 283, 3 rows below.
         s.Line(400, 300, 700, 281);
         s.Line(400, 300, 700, 319);
       },
       281, 699, false},
      {"box 3 rows under the bottom line",
       [](LineScene& s) {
         s.Line(400, 302, 700, 283);
         s.Line(400, 302, 700, 321);
       },
       283, 699, true},
  };
  for (const Case& c : cases) {
    LineScene scene({200});
    c.draw(scene);
    ASSERT_TRUE(scene.Encode(0));
    CLineLocalizer& l = scene.OnStave(0);
    // The seed x lies inside the arm's top run: a rise of 15 rows over 300 columns rounds to row
    // 325 from x 690 to 700. RowRun supplies the run's end, so the seed is built only after it
    // succeeds.
    int x = c.seedX, end = 0;
    ASSERT_EQ(l.RowRun(x, end, c.seedY), 0) << c.what;
    RECT seed{x, c.seedY, end, c.seedY};
    EXPECT_EQ(l.FindCrescendo(&seed), c.found) << c.what;
  }
}

TEST(LineLocalizer, SeedInsideTheStaffIsNoHairpin) {
  LineScene scene({200});
  llCrescendoBelow(scene, 400, 250, 700, 15);  // inside the staff
  ASSERT_TRUE(scene.Encode(0));
  CLineLocalizer& l = scene.OnStave(0);
  // Row 236 lies between the staff lines at 220 and 240, so the seed is refused although a
  // crescendo is drawn around it.
  RECT inside{640, 236, 700, 236};
  EXPECT_FALSE(l.FindCrescendo(&inside));
  RECT onTop{640, 200, 700, 200};
  EXPECT_FALSE(l.FindCrescendo(&onTop));  // tried: nothing traced from the top line
  EXPECT_TRUE(l.curves.empty());
}

TEST(LineLocalizer, DecrescendoFoundTwiceIsKeptOnce) {
  LineScene scene({200});
  llDecrescendoAbove(scene);
  ASSERT_TRUE(scene.Encode(0));
  CLineLocalizer& l = scene.OnStave(0);
  for (int i = 0; i < 2; ++i) {
    RECT seed{800, 130, 850, 130};
    int x = 800, end = 0;
    ASSERT_EQ(l.RowRun(x, end, 130), 0);
    seed.left = x, seed.right = end;
    // The second find still reports true; the duplicate shows only in the list length checked
    // after the loop.
    EXPECT_TRUE(l.FindDecrescendo(&seed)) << i;
  }
  EXPECT_EQ(l.curves.size(), 1u);
}

TEST(LineLocalizer, StaveWithoutParametersIsSkippedAndTheOthersRun) {
  LineScene scene({100, 500});
  llCrescendoBelow(scene, 400, 240);  // under the first stave
  llCrescendoBelow(scene, 400, 640);  // under the second
  // Stave 0 gets no parameters. The surviving curve must still carry index 1, so skipping a stave
  // does not renumber the others.
  ASSERT_TRUE(scene.Encode(0, {false, true}));
  const CLineLocalizer& l = scene.Locate();
  ASSERT_EQ(l.curves.size(), 1u);
  EXPECT_EQ(l.curves[0]->stave, 1);
}

}  // namespace
