/*
 * Draws tuplet brackets, digits and volta brackets as filled rectangles on synthetic staves and
 * checks what the line localizer makes of them. A case table drives each test: a fresh scene is
 * drawn and encoded, and only then searched, so no case sees another's ink or results. Bracket,
 * implied triplet and volta tests run the full search through Locate under the flags given to
 * Encode, while the digit tests call FindTupletNumber directly on one stave. Neighbouring cases
 * often differ by one measurement, which pins the limit between acceptance and rejection.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recognition/symbols/beam_list.h"
#include "recognition/symbols/line_localizer.h"
#include "recognition/symbols/tests/line_scene.h"

namespace {

// A 3 of 16 x 24 pixels: three bars joined on the right.
void lbThree(LineScene& s, int x, int y) {
  // Right and bottom edges are exclusive, so the bars fill rows 0 to 2, 11 to 13 and 21 to 23 of
  // the box. The middle bar starts 3 columns in, which keeps it shorter than the outer two.
  s.Fill(x, y, x + 16, y + 3);
  s.Fill(x + 3, y + 11, x + 16, y + 14);
  s.Fill(x, y + 21, x + 16, y + 24);
  s.Fill(x + 13, y, x + 16, y + 24);
}

// Bracket halves over notes: stroke rows 140 to 142, hooks down at the outer ends.
void lbHalves(LineScene& s, int hook) {
  // The halves leave columns 480 to 519 open, and a 3 drawn at x 492 stands in the middle of that
  // gap. A hook's length counts from the top of the stroke, so a hook of 9 shows 6 rows below it.
  s.Fill(400, 140, 480, 143);
  s.Fill(400, 140, 403, 140 + hook);
  s.Fill(520, 140, 600, 143);
  s.Fill(597, 140, 600, 140 + hook);
}

int lbComplete(const CLineLocalizer& l) {
  // Candidates without their number stay in the list, so its size alone doesn't tell how many
  // brackets were finished.
  int n = 0;
  for (const auto& t : l.tuplets) n += t->Complete() ? 1 : 0;
  return n;
}

TEST(TupletBrackets, HooksStrokesAndTheNumber) {
  // Without the 3 the two halves remain two incomplete candidates; with it they merge into one
  // complete bracket.
  struct Case {
    const char* what;
    void (*draw)(LineScene&);
    size_t candidates;
    int complete;
  } cases[] = {
      {"hooks of 9 with the 3", [](LineScene& s) { lbHalves(s, 9), lbThree(s, 492, 130); }, 1, 1},
      {"hooks of 8 with the 3", [](LineScene& s) { lbHalves(s, 8), lbThree(s, 492, 130); }, 0, 0},
      {"hooks of 9 without the 3", [](LineScene& s) { lbHalves(s, 9); }, 2, 0},
      {"hooks longer than 1.5 spacings", [](LineScene& s) { lbHalves(s, 34), lbThree(s, 492, 130); }, 0, 0},
      {"a stem across the stroke",
       [](LineScene& s) {
         // Each half needs its own stem, since an uncrossed half could still stand as a candidate.
         lbHalves(s, 12), lbThree(s, 492, 130);
         s.Fill(440, 110, 443, 170);
         s.Fill(560, 110, 563, 170);
       },
       0, 0},
      {"hooks pointing opposite ways",
       [](LineScene& s) {
         s.Fill(400, 140, 600, 143);
         s.Fill(400, 140, 403, 152);
         s.Fill(597, 128, 600, 143);
       },
       0, 0},
  };
  for (const Case& c : cases) {
    LineScene scene({200});
    c.draw(scene);
    ASSERT_TRUE(scene.Encode(recognition_flag::kTriplets));
    const CLineLocalizer& l = scene.Locate();
    EXPECT_EQ(l.tuplets.size(), c.candidates) << c.what;
    EXPECT_EQ(lbComplete(l), c.complete) << c.what;
    if (c.complete) {
      // Expected is -1 for this bracket above the staff, and 1 for the implied triplet's beam
      // below it.
      EXPECT_EQ(l.tuplets[0]->direction, -1) << c.what;
      EXPECT_EQ(l.tuplets[0]->box.left, 400) << c.what;
      EXPECT_EQ(l.tuplets[0]->box.right, 600) << c.what;
    }
  }
}

TEST(TupletBrackets, NumberRecogniserTakesOnlyAThree) {
  struct Case {
    const char* what;
    void (*draw)(LineScene&);
    int found;
  } cases[] = {
      {"a 3", [](LineScene& s) { lbThree(s, 500, 100); }, 1},
      {"a block", [](LineScene& s) { s.Fill(500, 100, 516, 124); }, 0},
      {"an E (closed on the left)",
       [](LineScene& s) {
         lbThree(s, 500, 100);
         s.Fill(500, 100, 503, 124);
       },
       0},
      {"a 3 under a beam across the area",
       [](LineScene& s) {
         // The beam spans the whole search width and leaves only rows 98 and 99 blank above the
         // digit, so it must not be taken for the top bar.
         s.Fill(480, 95, 540, 98);
         lbThree(s, 500, 100);
       },
       1},
      {"a 3 whose top bar is widest in its second row",
       [](LineScene& s) {
         // With the spine, the bar's first row is 14 pixels wide and its second 16, so measuring
         // the first row alone would understate the bar.
         s.Fill(502, 100, 514, 101);
         s.Fill(500, 101, 516, 102);
         s.Fill(502, 102, 516, 103);
         s.Fill(503, 111, 516, 114);
         s.Fill(500, 121, 516, 124);
         s.Fill(513, 100, 516, 124);
       },
       1},
      {"a middle bar longer than the outer ones",
       [](LineScene& s) {
         // The outer bars are 10 pixels wide against 13 for the middle one.
         s.Fill(506, 100, 516, 103);
         s.Fill(503, 111, 516, 114);
         s.Fill(506, 121, 516, 124);
         s.Fill(514, 100, 516, 124);
       },
       0},
      {"a 3 lower than a spacing",
       [](LineScene& s) {
         s.Fill(500, 100, 516, 102);
         s.Fill(503, 107, 516, 109);
         s.Fill(500, 114, 516, 116);
         s.Fill(513, 100, 516, 116);
       },
       0},
  };
  for (const Case& c : cases) {
    LineScene scene({300});
    c.draw(scene);
    ASSERT_TRUE(scene.Encode(0));
    CLineLocalizer& l = scene.OnStave(0);
    RECT area{490, 95, 526, 130};
    EXPECT_EQ(l.FindTupletNumber(&area, 0, l, false), c.found) << c.what;
  }
}

// A number over a beam inside the staff set on the top line (rows 300 and 301): the bottom bar of
// a 3 resting there lies in the line's rows, and above the line only its ends show (the foot on the
// left, the spine on the right), fewer pixels than a bar's share of the box.
TEST(TupletBrackets, ANumberRestingOnTheTopLine) {
  struct Case {
    const char* what;
    void (*draw)(LineScene&);
    int found;
  } cases[] = {
      {"a 3 whose bottom bar lies in the line",
       [](LineScene& s) {
         s.Fill(500, 277, 516, 280);
         s.Fill(503, 288, 516, 291);
         s.Fill(513, 277, 516, 302);
         // In rows 296 to 299 the foot gives 2 pixels and the spine 3, so 5 of the box's 16
         // columns are inked. The last case omits just this foot and must fail.
         s.Fill(500, 296, 502, 302);
       },
       1},
      {"a 3 standing clear of the line",
       [](LineScene& s) { lbThree(s, 500, 272); },
       1},
      {"two bars and a spine down to the line (no foot)",
       [](LineScene& s) {
         s.Fill(500, 277, 516, 280);
         s.Fill(503, 288, 516, 291);
         s.Fill(513, 277, 516, 302);
       },
       0},
  };
  for (const Case& c : cases) {
    LineScene scene({300});
    c.draw(scene);
    ASSERT_TRUE(scene.Encode(0));
    CLineLocalizer& l = scene.OnStave(0);
    RECT area{490, 270, 526, 310};
    EXPECT_EQ(l.FindTupletNumber(&area, 0, l, false), c.found) << c.what;
  }
}

TEST(TupletBrackets, ImpliedGivesEveryThreeStemBeamATriplet) {
  struct Case {
    uint32_t flags;
    int links;
    size_t tuplets;
  } cases[] = {
      {recognition_flag::kTriplets | recognition_flag::kImplied, 3, 1},
      {recognition_flag::kTriplets | recognition_flag::kImplied, 4, 0},
      {recognition_flag::kTriplets, 3, 0},  // no 3 drawn
      {recognition_flag::kImplied, 3, 0},   // triplets off: nothing runs
  };
  for (const Case& c : cases) {
    LineScene scene({200});
    ASSERT_TRUE(scene.Encode(c.flags));
    CBeamRecord beam;
    beam.beam.x0 = 400, beam.beam.y0 = 320, beam.beam.x1 = 520, beam.beam.y1 = 320;
    for (int i = 0; i < c.links; ++i) beam.AddLink(0, i, 1);
    // The beam goes straight into the list without being drawn, so the link count alone separates
    // three stems from four.
    scene.Localizer().beamList.Records().push_back(beam);
    const CLineLocalizer& l = scene.Locate();
    EXPECT_EQ(l.tuplets.size(), c.tuplets) << c.flags << " " << c.links;
    if (c.tuplets) {
      EXPECT_TRUE(l.tuplets[0]->Complete());
      EXPECT_EQ(l.tuplets[0]->direction, 1);
    }
  }
}

TEST(Voltas, BracketCases) {
  // Hook lengths include the stroke, and a right hook of 0 leaves the bracket open. The rejected
  // cases sit just inside a limit: row 281 is 19 rows above the top line, and hooks of 29 miss 1.5
  // spacings of 20 by one row.
  struct Case {
    const char* what;
    std::vector<int> tops;
    int y, x1, leftHook, rightHook;
    size_t found;
  } cases[] = {
      {"open bracket above the staff", {300}, 220, 700, 35, 0, 1},
      {"closed bracket", {300}, 220, 700, 35, 35, 1},
      {"within one spacing of the staff", {300}, 281, 700, 12, 0, 0},
      {"shorter than five head widths", {300}, 220, 515, 35, 35, 0},
      {"hooks shorter than 1.5 spacings", {300}, 220, 700, 29, 29, 0},
      {"below the last stave", {100}, 300, 700, 35, 0, 0},
      {"below a stave, over the next", {100, 500}, 330, 700, 35, 0, 1},
  };
  for (const Case& c : cases) {
    LineScene scene(c.tops);
    scene.Fill(400, c.y, c.x1, c.y + 3);
    scene.Fill(400, c.y, 403, c.y + c.leftHook);
    if (c.rightHook) scene.Fill(c.x1 - 3, c.y, c.x1, c.y + c.rightHook);
    ASSERT_TRUE(scene.Encode(recognition_flag::kEndings));
    const CLineLocalizer& l = scene.Locate();
    ASSERT_EQ(l.voltas.size(), c.found) << c.what;
    if (!c.found) continue;
    // The bracket belongs to the stave below it: at row 330 between staves at 100 and 500 that is
    // index 1, the last one.
    EXPECT_EQ(l.voltas[0]->stave, int(c.tops.size()) - 1) << c.what;
    EXPECT_EQ(l.voltas[0]->startHook, 1) << c.what;
    EXPECT_EQ(l.voltas[0]->endHook, c.rightHook ? 1 : 0) << c.what;
    EXPECT_EQ(l.voltas[0]->box.left, 400) << c.what;
    EXPECT_EQ(l.voltas[0]->box.right, c.x1) << c.what;
  }
}

}  // namespace
