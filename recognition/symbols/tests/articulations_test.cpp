/*
 * Draws articulation marks above or below a fixed head area on a synthetic page and checks the
 * bits and rectangles that the detectors answer. Each test draws into a SymbolScene, encodes it
 * and then hands the encoded page to a detector. One table pairs drawings with detectors, near
 * misses that expect 0 among them, and shows each picture to the other detectors too, which must
 * answer 0. Two more tests put the area near or past the page's edges.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "recognition/symbols/articulations.h"
#include "recognition/symbols/tests/symbol_scene.h"

namespace {

using Detector = int (*)(const RecognitionPage&, const ArticulationInput&, ShortRect&, ShortRect&);

// The head of the stave at rows 140..150 and columns 300..326; staff lines at 100 to 180, S = 20.
constexpr ShortRect kArea{300, 140, 326, 150};

struct MarkCase {
  const char* what;
  std::function<void(SymbolScene&)> draw;
  Detector detect;
  int bits;
  ShortRect expected;  // the rectangle of the single expected bit (ignored when bits is 0)
};

// Two strokes 3 thick: (x0, y0) to (x1, y1) to (x2, y2).
void Angle(SymbolScene& s, int x0, int y0, int x1, int y1, int x2, int y2) {
  s.Stroke(x0, y0, x1, y1, 3);
  s.Stroke(x1, y1, x2, y2, 3);
}

// Sets 61 overlapping discs along a half circle from its left end over the crown to its right end;
// `up` puts the crown above cy. With cx 313, cy 82 and r 15 the centres run from (298, 82) through
// (313, 67) to (328, 82), and the disc radius of 1.6 widens that to about columns 296..330.
void Arch(SymbolScene& s, double cx, double cy, double r, bool up) {
  for (int k = 0; k <= 60; ++k) {
    const double a = 3.14159265 * k / 60;
    const double x = cx - r * std::cos(a), y = cy + (up ? -1 : 1) * r * std::sin(a);
    s.Disc(x, y, 1.6, 1.6);
  }
}

// The static buffers are allocated once and shared by all calls, without being cleared in between.
// The staff rows 100 and 180 are fixed here, which ties the helper to scenes with the default
// staff.
int RunDetector(SymbolScene& scene, Detector detect, ShortRect& above, ShortRect& below) {
  static std::vector<int16_t> edges(4096), profile(4096);
  ArticulationInput in;
  in.area = kArea;
  in.S = scene.S;
  in.w = scene.Wf();
  in.yt = 100;
  in.yb = 180;
  in.edges = edges;
  in.profile = profile;
  return detect(scene.page, in, above, below);
}

TEST(Articulations, EachDetectorFindsItsMarkAndRejectsNearMisses) {
  const MarkCase cases[] = {
      {"staccato below", [](SymbolScene& s) { s.Disc(313, 166, 3.6, 3.6); }, DetectStaccato, 0x800, {310, 163, 316, 170}},
      {"staccato above", [](SymbolScene& s) { s.Disc(313, 127, 3.6, 3.6); }, DetectStaccato, 0x400, {310, 124, 316, 131}},
      {"staccato both sides: below only",
       [](SymbolScene& s) {
         // Each of these dots is found when drawn alone, in the two cases above; together they
         // must give 0x800 exactly and not 0xC00.
         s.Disc(313, 166, 3.6, 3.6);
         s.Disc(313, 127, 3.6, 3.6);
       },
       DetectStaccato, 0x800, {310, 163, 316, 170}},
      {"flat dash is no staccato", [](SymbolScene& s) { s.Disc(313, 166, 9, 2.5); }, DetectStaccato, 0, {}},
      {"accent above",
       [](SymbolScene& s) { Angle(s, 300, 66, 326, 77, 300, 88); },
       DetectAccent, 0x10, {300, 64, 326, 90}},
      {"accent below",
       [](SymbolScene& s) { Angle(s, 300, 196, 326, 207, 300, 218); },
       DetectAccent, 0x20, {300, 194, 326, 220}},
      {"short angle is no accent",
       [](SymbolScene& s) { Angle(s, 309, 72, 319, 77, 309, 82); },
       DetectAccent, 0, {}},
      {"soft accent above",
       [](SymbolScene& s) { Angle(s, 302, 86, 313, 62, 324, 86); },
       DetectSoftAccent, 0x40, {302, 61, 324, 86}},
      {"soft accent below",
       [](SymbolScene& s) { Angle(s, 302, 196, 313, 220, 324, 196); },
       DetectSoftAccent, 0x80, {302, 196, 324, 221}},
      {"straight stroke is no soft accent", [](SymbolScene& s) { s.Stroke(313, 60, 313, 88, 3); }, DetectSoftAccent, 0, {}},
      {"tenuto above", [](SymbolScene& s) { s.image.Fill(302, 108, 324, 112); }, DetectTenuto, 0x100, {302, 108, 324, 112}},
      {"tenuto below", [](SymbolScene& s) { s.image.Fill(302, 166, 324, 170); }, DetectTenuto, 0x200, {302, 166, 324, 170}},
      {"bar with a stroke is no tenuto",
       [](SymbolScene& s) {
         // The bar is the one of "tenuto below"; the stroke running 8 rows past its lower edge is
         // all that has to turn the answer to 0.
         s.image.Fill(302, 166, 324, 170);
         s.image.Fill(312, 166, 315, 178);
       },
       DetectTenuto, 0, {}},
      {"fermata above",
       [](SymbolScene& s) {
         Arch(s, 313, 82, 15, true);
         s.Disc(313, 77, 3, 3);
       },
       DetectFermata, 0x4, {296, 65, 330, 83}},
      {"fermata below",
       [](SymbolScene& s) {
         Arch(s, 313, 194, 15, false);
         s.Disc(313, 199, 3, 3);
       },
       DetectFermata, 0x8, {296, 193, 330, 211}},
      {"arch without a dot is no fermata", [](SymbolScene& s) { Arch(s, 313, 82, 15, true); }, DetectFermata, 0, {}},
      {"down-bow",
       [](SymbolScene& s) {
         s.image.Fill(300, 70, 327, 75);
         s.image.Fill(300, 70, 303, 88);
         s.image.Fill(324, 70, 327, 88);
       },
       DetectBowings, 0x2, {300, 70, 327, 88}},
      {"up-bow",
       [](SymbolScene& s) { Angle(s, 302, 58, 313, 88, 324, 58); },
       DetectBowings, 0x1, {302, 58, 324, 89}},
  };
  const Detector all[] = {DetectStaccato, DetectAccent, DetectSoftAccent, DetectTenuto, DetectFermata, DetectBowings};
  for (const MarkCase& c : cases) {
    SymbolScene scene(600, 400);
    c.draw(scene);
    ASSERT_TRUE(scene.Encode());
    ShortRect above{}, below{};
    EXPECT_EQ(RunDetector(scene, c.detect, above, below), c.bits) << c.what;
    if (c.bits) {
      // 0x556 is 0x400 + 0x100 + 0x40 + 0x10 + 0x4 + 0x2, the bits whose rectangle is read from
      // `above`. The up-bow's 0x1 is not among them, so its rectangle is read from `below`
      // although the mark is drawn over the staff.
      const bool inAbove = (c.bits & 0x556) != 0;
      const ShortRect& r = inAbove ? above : below;
      EXPECT_NEAR(r.left, c.expected.left, 2) << c.what;
      EXPECT_NEAR(r.top, c.expected.top, 2) << c.what;
      EXPECT_NEAR(r.right, c.expected.right, 2) << c.what;
      EXPECT_NEAR(r.bottom, c.expected.bottom, 2) << c.what;
    }
    // No other detector takes the mark for its own.
    for (Detector d : all) {
      if (d == c.detect) continue;
      ShortRect a, b;
      const int other = RunDetector(scene, d, a, b);
      EXPECT_EQ(other, 0) << c.what << ": another detector answered " << other;
    }
  }
}

TEST(Articulations, StaffLinesAloneAndClippedWindowsGiveNothing) {
  SymbolScene scene(600, 400);
  ASSERT_TRUE(scene.Encode());
  const Detector all[] = {DetectStaccato, DetectAccent, DetectSoftAccent, DetectTenuto, DetectFermata, DetectBowings};
  std::vector<int16_t> edges(4096), profile(4096);
  // In turn: the usual area, one touching the page's top, one in its lower right corner and one
  // wholly outside it, at negative coordinates.
  const ShortRect areas[] = {kArea, {300, 0, 326, 8}, {590, 380, 600, 400}, {-40, -30, -10, -5}};
  for (const ShortRect& area : areas) {
    ArticulationInput in{area, 20, 26, 100, 180, edges, profile};
    for (Detector d : all) {
      ShortRect a, b;
      EXPECT_EQ(d(scene.page, in, a, b), 0) << area.left << "," << area.top;
    }
  }
}

TEST(Articulations, ADotAtThePageEdgeIsFoundInItsClippedWindow) {
  SymbolScene scene(600, 200, 20, -1);
  // The dot covers about rows 1..8, so a window reaching up from the area's top at row 20 meets
  // the page edge just past it.
  scene.Disc(313, 5, 3.6, 3.6);
  ASSERT_TRUE(scene.Encode());
  std::vector<int16_t> edges(4096), profile(4096);
  ArticulationInput in{{300, 20, 326, 30}, 20, 26, 40, 120, edges, profile};
  ShortRect above, below;
  EXPECT_EQ(DetectStaccato(scene.page, in, above, below), 0x400);
}

}  // namespace
