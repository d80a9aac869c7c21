// Ties and slurs found by the line localizer on drawn pages: curves traced from their flattest row,
// told apart as ties or slurs by their end heights, rejected when flat or inside a clef, merged
// when broken, and taken as tuplets when a 3 stands under a short arch.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "recognition/symbols/line_localizer.h"
#include "recognition/symbols/tests/line_scene.h"

namespace {

// A curve from (x0, y0) to (x1, y1) whose middle lies `rise` rows above (an arch, rise > 0) or
// below (a cup, rise < 0) the line between its ends; `thick` rows thick in the middle, 2 at the ends.
void cdCurve(LineScene& s, int x0, int y0, int x1, int y1, int rise, int thick = 5) {
  // u runs from -1 at x0 through 0 at the middle to 1 at x1, so 1 - u * u is 0 at both ends and 1
  // in the middle. With ends at row 260 and rise 18, the middle lies at row 242.
  const double half = (x1 - x0) / 2.0, xm = (x0 + x1) / 2.0;
  for (int x = x0; x <= x1; ++x) {
    const double u = (x - xm) / half;
    const double base = y0 + double(y1 - y0) * (x - x0) / std::max(1, x1 - x0);
    const int y = static_cast<int>(std::lround(base - rise * (1.0 - u * u)));
    // The same parabola tapers the stroke: for thick 5 it is 5 rows in the middle, 4 halfway out
    // and 2 at the ends.
    const int t = 2 + static_cast<int>(std::lround((thick - 2) * (1.0 - u * u)));
    // Integer halving puts the odd row evenly: 5 rows span y - 2 to y + 2, while 2 rows span y - 1
    // and y.
    s.Fill(x, y - t / 2, x + 1, y - t / 2 + t);
  }
}

// Returns the single candidate that counts as a curve, or null both when there is none and when
// there are two or more. The pointer belongs to the localizer's list and is good only while that
// entry stays there.
const CLineCandidate* cdOnlyCurve(const CLineLocalizer& l) {
  const CLineCandidate* found = nullptr;
  for (const auto& c : l.curves)
    if (c->IsCurve()) {
      if (found) return nullptr;
      found = c.get();
    }
  return found;
}

TEST(CurveDetector, KindFollowsTheEndHeightsAgainstTheBeamThickness) {
  struct Case {
    int sign, belowT;  // heights apart: sign x (t - belowT)
    int kind;
  } cases[] = {{1, 1, line_kind::kTie}, {-1, 1, line_kind::kTie}, {1, 0, line_kind::kSlur},
               {-1, 0, line_kind::kSlur}, {0, 0, line_kind::kTie}};
  // The limit moves with the thickness. For t = 5, ends at 200 and 204 or 196 still make a tie,
  // while 205 or 195 make a slur; the sign shows that either end may be the higher one.
  for (int t : {3, 5, 8}) {
    for (const Case& c : cases) {
      CLineCandidate k;
      k.ends[1] = 200;
      k.ends[3] = 200 + c.sign * (t - c.belowT);
      k.UpdateKind(t);
      EXPECT_EQ(k.kind, c.kind) << "thickness " << t << ", heights " << k.ends[1] << " and " << k.ends[3];
    }
  }
}

TEST(CurveDetector, ArchesAndCupsAboveBelowAndInsideTheStaff) {
  struct Case {
    const char* what;
    int x0, y0, x1, y1, rise;
    int kind, cup;
  } cases[] = {
      {"tie arch above the staff", 300, 260, 420, 260, 18, line_kind::kTie, 0},
      {"slur arch above the staff, ends apart", 300, 250, 520, 270, 30, line_kind::kSlur, 0},
      {"tie cup below the staff", 300, 430, 420, 430, -18, line_kind::kTie, 1},
      {"slur cup below the staff", 600, 420, 900, 450, -40, line_kind::kSlur, 1},
      {"tie arch inside the staff", 500, 335, 600, 335, 14, line_kind::kTie, 0},
  };
  // Kind depends on the end heights and not on size or side of the staff: the second case has ends
  // 20 rows apart and is a slur, the first has level ends and is a tie.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LineScene scene({300});
    cdCurve(scene, c.x0, c.y0, c.x1, c.y1, c.rise);
    ASSERT_TRUE(scene.Encode(0));
    const CLineLocalizer& l = scene.Locate();
    const CLineCandidate* k = cdOnlyCurve(l);
    ASSERT_NE(k, nullptr) << l.curves.size() << " candidates";
    EXPECT_EQ(k->kind, c.kind);
    EXPECT_EQ(k->cup, c.cup);
    // The ends are stored as left x, left y, right x, right y. The tolerances allow for tracing
    // that stops a few columns or rows short of the thin tips.
    EXPECT_NEAR(k->ends[0], c.x0, 6);
    EXPECT_NEAR(k->ends[2], c.x1, 6);
    EXPECT_NEAR(k->ends[1], c.y0, 5);
    EXPECT_NEAR(k->ends[3], c.y1, 5);
    EXPECT_EQ(k->stave, 0);
    EXPECT_LE(k->extent.left, k->box.left);
    EXPECT_GE(k->extent.right, k->box.right);
  }
}

TEST(CurveDetector, FlatRunsStraightLinesAndLowRisesAreNoCurves) {
  struct Case {
    const char* what;
    // A plain function pointer takes these lambdas only as long as they capture nothing.
    void (*draw)(LineScene&);
  } cases[] = {
      {"a straight stroke", [](LineScene& s) { s.Line(300, 250, 600, 250, 3); }},
      {"a rise of one row", [](LineScene& s) { cdCurve(s, 300, 250, 500, 250, 1, 3); }},
      {"a thick block (a beam)", [](LineScene& s) { s.Fill(300, 240, 500, 252); }},
  };
  for (const Case& c : cases) {
    LineScene scene({300});
    c.draw(scene);
    ASSERT_TRUE(scene.Encode(0));
    EXPECT_EQ(cdOnlyCurve(scene.Locate()), nullptr) << c.what;
  }
}

TEST(CurveDetector, EndsRisingLessThanSixTenthsOfTheBeamThicknessAreRejected) {
  // A blank page is encoded first just to learn the beam thickness T, because the rises drawn
  // below are derived from it.
  LineScene scene({300});
  ASSERT_TRUE(scene.Encode(0));
  const int t = scene.OnStave(0).T();
  // One rise lies clearly under the limit and one clearly over it: a thickness of 8 would give 3
  // rows, under 4.8, and 12 rows. Values between the two are not pinned down here.
  for (const auto& [rise, kept] : std::vector<std::pair<int, bool>>{{int(0.6 * t) - 1, false}, {t + 4, true}}) {
    LineScene drawn({300});
    cdCurve(drawn, 300, 250, 420, 250, rise, 3);
    ASSERT_TRUE(drawn.Encode(0));
    EXPECT_EQ(cdOnlyCurve(drawn.Locate()) != nullptr, kept) << "rise " << rise << " of thickness " << t;
  }
}

TEST(CurveDetector, ACurveWiderThanHalfThePageNeedsBothEndsToRiseABeamThickness) {
  // Page 1400 wide: a curve over 760 columns; one end rising well, the other a row or a lot.
  for (const auto& [secondRise, kept] : std::vector<std::pair<int, bool>>{{1, false}, {30, true}}) {
    LineScene scene({300});
    const int xm = 700;
    for (int x = 320; x <= 1080; ++x) {
      const double u = (x - xm) / 380.0;
      // Two half parabolas meet at column 700, where both are 0. Here the value is added to the
      // row, so it tells how far the ends hang below the top at row 230: the left one at 260, the
      // right one at 231 or 260.
      const double rise = u < 0 ? 30.0 * u * u : secondRise * u * u;
      const int y = 230 + static_cast<int>(std::lround(rise));
      scene.Fill(x, y - 2, x + 1, y + 2);
    }
    ASSERT_TRUE(scene.Encode(0));
    const CLineLocalizer& l = scene.Locate();
    bool wide = false;
    // Only a curve more than 700 columns wide counts, so a shorter piece of the same stroke would
    // not pass for the whole.
    for (const auto& c : l.curves) wide = wide || (c->IsCurve() && c->ends[2] - c->ends[0] > 700);
    EXPECT_EQ(wide, kept) << "second end rising " << secondRise;
  }
}

TEST(CurveDetector, ASeedInsideARecognisedClefIsNeverTraced) {
  for (bool clef : {false, true}) {
    LineScene scene({300});
    cdCurve(scene, 500, 335, 600, 335, 14);
    ASSERT_TRUE(scene.Encode(0));
    // The clef box encloses the whole arch and has to be in the list before Locate runs. The pass
    // without it proves that the same arch is otherwise found.
    if (clef) scene.Localizer().clefList.AddSignItem(0, RECT{480, 290, 620, 390}, 1);
    EXPECT_EQ(cdOnlyCurve(scene.Locate()) != nullptr, !clef) << (clef ? "in a clef" : "free");
  }
}

TEST(CurveDetector, AnOutsideArchStandingAgainstAStemEndsAtTheAnchorAboveWhereItStopped) {
  LineScene scene({300});
  cdCurve(scene, 300, 250, 440, 250, 20);
  scene.Fill(440, 230, 443, 290);  // a stem the right end runs into
  ASSERT_TRUE(scene.Encode(0));
  CLineLocalizer& l = scene.OnStave(0);
  int x = 370, end = 0;
  // The middle is centred on row 230 and is 5 rows thick, so its ink begins at row 228. RowRun
  // widens x and end to the run on that row, drawn from column 359 to 381, and the trace starts at
  // the run's last column.
  const int y = 230 - 2;  // the arch's top row
  ASSERT_EQ(l.RowRun(x, end, y), 0);
  POINT e{};
  CurveTracer right{false, true, true, false, 1.5, RECT{x, y, end, y}};
  ASSERT_TRUE(l.TraceCurveEnd(right, POINT{end - 1, y}, &e, true));
  // The arch meets the stem at row 250, while the stem itself covers rows 230 to 289. The bounds
  // keep the end near the arch's own height, away from both the stem's top and its foot.
  EXPECT_LE(e.x, 443);
  EXPECT_LT(e.y, 290) << "never at the stem's foot";
  EXPECT_GE(e.y, 240);
}

TEST(CurveDetector, ABrokenCurveInsideTheStaffIsJoinedIntoOne) {
  LineScene scene({300});
  ASSERT_TRUE(scene.Encode(0));
  CLineLocalizer& l = scene.OnStave(0);
  // The limits scale with the stave, so the cases are built from its measured head width and beam
  // thickness on a blank page; the two curves are made by hand, not drawn.
  const int hw = l.HeadWidth(), t = l.T();
  struct Case {
    const char* what;
    int gap, step;  // between the facing ends: columns and rows
    bool joined;
  } cases[] = {
      {"ends close", hw, t - 1, true},
      {"ends a beam thickness apart in height", hw, t, false},
      {"ends two head widths apart", 2 * hw, 0, false},
  };
  for (const Case& c : cases) {
    // Each case needs a fresh list, since a successful join changes the stored entry.
    l.curves.clear();
    auto e = std::make_unique<CLineCandidate>();
    e->box = RECT{560, 320, 600, 324};
    // The other half ends at column 539, so starting at 540 + gap leaves exactly gap blank columns
    // between the facing ends. The step is the height difference, as this end stays at row 330.
    e->ends[0] = 540 + c.gap;
    e->ends[1] = 330;
    e->ends[2] = 640;
    e->ends[3] = 332;
    e->kind = line_kind::kTie;
    e->UpdateExtent();
    l.curves.push_back(std::move(e));
    CLineCandidate n;
    n.box = RECT{460, 320 + c.step, 540, 324 + c.step};  // broken at its seed's right end
    n.ends[0] = 440;
    n.ends[1] = 332;
    n.ends[2] = 539;
    n.ends[3] = 330 + c.step;
    n.kind = line_kind::kTie;
    n.UpdateExtent();
    EXPECT_EQ(l.JoinCurve(n), c.joined) << c.what;
    if (c.joined) {
      // The stored entry takes over the new half's left end and keeps its own right end, so the
      // result runs from 440 to 640 and its extent follows.
      EXPECT_EQ(l.curves[0]->ends[0], 440) << c.what;
      EXPECT_EQ(l.curves[0]->ends[2], 640) << c.what;
      EXPECT_EQ(l.curves[0]->extent.left, 440) << c.what;
    }
  }
}

TEST(CurveDetector, AShortArchWithAThreeUnderItIsATupletWithTripletsOn) {
  for (uint32_t flags : {0u, uint32_t(recognition_flag::kTriplets)}) {
    LineScene scene({300});
    cdCurve(scene, 460, 230, 540, 230, 14, 4);
    // The 3 under the arch's middle.
    scene.Fill(492, 226, 508, 229);
    // The middle bar starts three columns further in and the stroke at 505 links all three bars,
    // leaving the left side open. The arch's middle fills rows 214 to 217, so blank rows part it
    // from the digit, which starts at 226.
    scene.Fill(495, 237, 508, 240);
    scene.Fill(492, 247, 508, 250);
    scene.Fill(505, 226, 508, 250);
    ASSERT_TRUE(scene.Encode(flags));
    const CLineLocalizer& l = scene.Locate();
    const bool triplets = flags != 0;
    // With the flag on, the arch must leave the curves and turn up as one complete tuplet; with it
    // off, it stays a curve and no tuplet is complete.
    EXPECT_EQ(cdOnlyCurve(l) == nullptr, triplets) << "flags " << flags;
    int complete = 0;
    for (const auto& t : l.tuplets) complete += t->Complete() && t->direction == -1 ? 1 : 0;
    EXPECT_EQ(complete, triplets ? 1 : 0) << "flags " << flags;
  }
}

}  // namespace
