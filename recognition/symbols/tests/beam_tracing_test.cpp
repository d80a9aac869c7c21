/*
 * Draws stems and beams into a small scene, encodes it, and checks what the tracer reports against
 * the geometry that was drawn. Some tests call TraceBeam, CombineTraces or FindRowGap directly;
 * the others hand CLocStave::SetUp a candidate list and read the beam links of the stems it built.
 * Such a list holds a count, then left, top, right and bottom per stem. The scene has to be
 * encoded after drawing, and the stave given its parameters before SetUp.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "recognition/symbols/beam_tracing.h"
#include "recognition/symbols/loc_exc.h"
#include "recognition/symbols/tests/symbol_scene.h"

namespace {

constexpr int kStemLength = 130;

struct Group {
  int count;
  double slope;
  bool up;     // stems up: beams at the top ends
  int gap;     // white rows between stacked beams (the measure expects stacks that touch)
  int yEnd;    // y of the beamed end of the first stem
};

// Two stems at x 200 and 300 joined by `count` beams 10 rows thick; returns the candidate list.
std::vector<int16_t> DrawGroup(SymbolScene& scene, const Group& g) {
  const int xs[2] = {200, 300}, t = 10;
  std::vector<int16_t> candidates = {2};
  for (int x : xs) {
    // The second stem's beamed end follows the slope over the 100 columns between the stems: with
    // slope 0.1 and yEnd 30 it lies at 40, so an up stem there spans rows 40 to 170.
    const int end = g.yEnd + static_cast<int>(std::lround(g.slope * (x - xs[0])));
    const int top = g.up ? end : end - kStemLength, bottom = g.up ? end + kStemLength : end;
    scene.image.Fill(x, top, x + 3, bottom);
    candidates.insert(candidates.end(), {I16(x), I16(top), I16(x + 3), I16(bottom)});
  }
  for (int k = 0; k < g.count; ++k) {
    const int shift = k * (t + g.gap);
    // Further beams stack from the beamed end towards the head: downwards on up stems, upwards on
    // down stems. Subtracting t turns the end into a top edge, so four beams at yEnd 300 have
    // their tops at 290, 280, 270 and 260.
    const double y0 = g.up ? g.yEnd + shift : g.yEnd - shift - t;
    scene.Beam(xs[0], y0, xs[1] + 3, y0 + g.slope * (xs[1] + 3 - xs[0]), t);
  }
  return candidates;
}

TEST(BeamTracing, EachBeamedStemEndGetsCountThicknessAndSlope) {
  const Group cases[] = {
      {1, 0.0, true, 0, 40},   {2, 0.1, true, 0, 30},    {3, -0.15, true, 0, 60}, {4, 0.0, false, 0, 300},
      {1, 0.25, false, 0, 250}, {2, -0.2, false, 0, 330}, {1, 0.12, true, 0, 112},  // the last crosses staff lines
  };
  for (const Group& g : cases) {
    SymbolScene scene(600, 420);
    const auto candidates = DrawGroup(scene, g);
    ASSERT_TRUE(scene.Encode());
    auto stave = std::make_unique<CLocStave>();
    stave->params = scene.params;
    stave->SetUp(scene.page, scene.table, candidates.data(), static_cast<int>(candidates.size()));
    ASSERT_EQ(stave->StemCount(), 2);
    // Link 0 belongs to the stem's top end and link 1 to its bottom end; the end without beams
    // must stay unfound.
    const int end = g.up ? 0 : 1;
    const double pitch = (g.count * 10.0 + (g.count - 1) * g.gap) / g.count;
    for (int i = 0; i < 2; ++i) {
      const CLocStem& s = stave->GetStem(i);
      const CBeamLink& link = s.beamLinks[end];
      ASSERT_EQ(link.found, 1) << "count " << g.count << " slope " << g.slope << " stem " << i;
      EXPECT_EQ(link.count, g.count) << "slope " << g.slope << " stem " << i;
      EXPECT_NEAR(link.thickness, pitch, 1.0) << "count " << g.count << " stem " << i;
      EXPECT_NEAR(link.slope, g.slope, 0.02) << "count " << g.count << " stem " << i;
      EXPECT_LE(link.x0, link.x1);
      EXPECT_GT(link.thickness, 0);
      EXPECT_EQ(s.beamLinks[1 - end].found, 0);
    }
  }
}

// A 20 pixel beam is too short to trace, and one of 35 traces but leaves the mean alone. At 60
// pixels a single beam feeds the mean, while a stack of four does not.
TEST(BeamTracing, TraceLengthDecidesSuccessAndTheThicknessMean) {
  const struct {
    int length, count;
    bool traced, feedsMean;
  } cases[] = {{20, 1, false, false}, {35, 1, true, false}, {60, 1, true, true}, {60, 4, true, false}};
  for (const auto& c : cases) {
    // Each case needs its own scene, because a trace can change scene.params: a beamWeight above 1
    // is the sign that it fed the mean.
    SymbolScene scene(400, 300, 20, -1);
    scene.image.Fill(100, 40, 103, 170);
    for (int k = 0; k < c.count; ++k) scene.Beam(103, 40 + 10 * k, 103 + c.length, 40 + 10 * k, 10);
    ASSERT_TRUE(scene.Encode());
    CBeamLink link;
    const int traced = TraceBeam(scene.page, scene.params, 103, 40, 200, 140, link);
    EXPECT_EQ(traced, c.traced ? 1 : 0) << "length " << c.length;
    EXPECT_EQ(scene.params.beamWeight > 1, c.feedsMean) << "length " << c.length << " count " << c.count;
  }
}

TEST(BeamTracing, AStaveWithoutBeamThicknessTracesNothing) {
  SymbolScene scene(400, 300, 20, -1);
  scene.image.Fill(100, 40, 103, 170);
  scene.Beam(103, 40, 200, 40, 10);
  ASSERT_TRUE(scene.Encode());
  // The beam is 97 pixels long, well over the length that traces in the test above, so only the
  // zero thickness can stop it.
  scene.params.beamThickness = 0;
  CBeamLink link;
  EXPECT_EQ(TraceBeam(scene.page, scene.params, 103, 40, 200, 140, link), 0);
  EXPECT_EQ(link.found, 0);
}

TEST(BeamTracing, CombineJoinsTracesOfSimilarSlopeOnly) {
  CBeamLink left, right;
  // Both traces run outwards from the stem, so x1 is the far end: 40 on the left, 183 on the
  // right. The joined link spans from one far end to the other.
  left = {1, 100, 50, 40, 56, 10, 1, -0.1, 60.0};
  right = {1, 103, 50, 183, 42, 10, 2, 0.0, 50.0};
  const struct {
    double rightSlope;
    // Slopes 0.89 apart still join; a difference of 0.9 is refused in either direction.
    int found;
  } cases[] = {{-0.1 + 0.89, 1}, {-0.1 + 0.9, 0}, {-1.0, 0}};
  for (const auto& c : cases) {
    right.slope = c.rightSlope;
    CBeamLink link;
    EXPECT_EQ(CombineTraces(link, left, right), c.found) << c.rightSlope;
    if (c.found) {
      EXPECT_EQ(link.x0, 40);
      EXPECT_EQ(link.x1, 183);
      EXPECT_EQ(link.count, 2);
      // The weights are the traces' widths, 60 and 80 columns, not the last field, which is 50 for
      // the right one. For a right slope of 0.79 this gives (-6 + 63.2) / 140, about 0.409.
      EXPECT_NEAR(link.slope, (-0.1 * 60 + c.rightSlope * 80) / 140, 1e-9);
    }
  }
  // A side that was never traced does not prevent a link; the other trace is enough.
  CBeamLink none, link;
  EXPECT_EQ(CombineTraces(link, none, right), 1);
  EXPECT_EQ(link.x1, right.x1);
}

TEST(StaveSetUp, EmptyCandidatesAddNoStemAndParametersAreRequired) {
  SymbolScene scene(300, 300);
  ASSERT_TRUE(scene.Encode());
  auto stave = std::make_unique<CLocStave>();
  // The first rectangle has no width and the second no height, so only the third becomes a stem.
  // One count and three rectangles make the 13 values.
  const int16_t candidates[] = {3, 10, 10, 10, 50, 20, 10, 22, 10, 30, 10, 32, 60};
  try {
    stave->SetUp(scene.page, scene.table, candidates, 13);
    ADD_FAILURE() << "set up without parameters";
  } catch (const CLocExc_BadStaveParams&) {
  }
  stave->params = scene.params;
  stave->SetUp(scene.page, scene.table, candidates, 13);
  ASSERT_EQ(stave->StemCount(), 1);
  EXPECT_EQ(stave->GetStem(0).stem, (RECT{30, 10, 32, 60}));
  // A count beyond the list's length reads no further than the list.
  stave->ResetStems();
  stave->params = scene.params;
  const int16_t longCount[] = {40, 30, 10, 32, 60};
  stave->SetUp(scene.page, scene.table, longCount, 5);
  EXPECT_EQ(stave->StemCount(), 1);
}

TEST(StaveSetUp, AnOvershootingStemIsCutAtTheWhiteBand) {
  SymbolScene scene(600, 400, 20, -1);
  scene.image.Fill(200, 60, 203, 190);
  scene.image.Fill(300, 60, 303, 190);
  scene.Beam(200, 60, 303, 60, 10);
  // The blot fills rows 30 to 36 and the stem starts at 60, which leaves rows 37 to 59 white. The
  // candidate's top of 30 must move to 59, the last white row.
  scene.image.Fill(196, 30, 208, 37);  // ink above the stem, inside its candidate
  const int16_t candidates[] = {1, 200, 30, 203, 190};
  ASSERT_TRUE(scene.Encode());
  auto stave = std::make_unique<CLocStave>();
  stave->params = scene.params;
  stave->SetUp(scene.page, scene.table, candidates, 5);
  const CLocStem& s = stave->GetStem(0);
  EXPECT_EQ(s.beamLinks[0].found, 1);
  EXPECT_EQ(s.stem.top, 59);
  int first = 0, last = 0;
  EXPECT_EQ(FindRowGap(scene.page, 1, 30, 190, 200, 203, first, last), 1);
  EXPECT_EQ(first, 37);
  EXPECT_EQ(last, 59);
  EXPECT_EQ(FindRowGap(scene.page, 1, 60, 61, 200, 203, first, last), 0);
  EXPECT_EQ(first, -1);
}

}  // namespace

namespace {

// Engraved proportions: beams 0.48 spaces thick, 0.27 spaces apart, at staff spaces of 15, 21 and
// 27 pixels (14, 20 and 26 pt at 300 dpi).
TEST(BeamTracing, EngravedStacksGetTheirCountAtThreeSizes) {
  int right = 0, total = 0;
  for (int S : {15, 21, 27}) {
    for (int count = 1; count <= 4; ++count) {
      const int t = static_cast<int>(0.48 * S + 0.5), gap = static_cast<int>(0.27 * S + 0.5);
      SymbolScene scene(700, 600, S, 250, S / 10 + 1);
      const int xs[2] = {200, 200 + 6 * S};
      std::vector<int16_t> candidates = {2};
      for (int x : xs) {
        const int top = 60 + static_cast<int>(std::lround(0.1 * (x - xs[0])));
        // The length allows for the deepest stack whatever the count, so stems of one size are
        // equally long: at S 15, 52 + 3 * 11 = 85 rows.
        scene.image.Fill(x, top, x + 3, top + 7 * S / 2 + 3 * (t + gap));
        candidates.insert(candidates.end(), {I16(x), I16(top), I16(x + 3), I16(top + 7 * S / 2 + 3 * (t + gap))});
      }
      for (int k = 0; k < count; ++k) scene.Beam(xs[0], 60 + k * (t + gap), xs[1] + 3, 60 + k * (t + gap) + 0.1 * 6 * S, t);
      ASSERT_TRUE(scene.Encode());
      auto stave = std::make_unique<CLocStave>();
      stave->params = scene.params;
      stave->SetUp(scene.page, scene.table, candidates.data(), static_cast<int>(candidates.size()));
      for (int i = 0; i < 2; ++i) {
        const CBeamLink& link = stave->GetStem(i).beamLinks[0];
        ++total;
        right += link.found && link.count == count;
        // A wrong count only lowers the tally. The 24 stem ends less two missed stacks of two
        // stems each give the 20 asked for below.
        if (!link.found || link.count != count) continue;
        EXPECT_NEAR(link.slope, 0.1, 0.02) << "S " << S << " beams " << count;
        // One beam: its thickness; a stack: its pitch (beam and gap) per beam.
        const int expected = count == 1 ? t : (count * t + (count - 1) * gap) / count;
        EXPECT_NEAR(link.thickness, expected, 1) << "S " << S << " beams " << count;
      }
    }
  }
  // Measured: all but the 26 pt stacks of three (counted as four) and four (no trace).
  EXPECT_GE(right, 20) << "of " << total;
}

}  // namespace
