// Stave parameters, the trapezoid rules, the page-staff seek and the exception names.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/geometry.h"
#include "recognition/symbols/loc_exc.h"
#include "recognition/symbols/localizer_base.h"
#include "recognition/symbols/tests/localizer_score.h"

namespace {

// Gives the name of the CLocExc that f throws, or an empty string when it throws none, so a table
// can use "" for a row that must not throw. Catching by reference to the base keeps the name of
// the derived kind; an exception of another type passes through and fails the test.
std::string NameOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const CLocExc& e) {
    return e.GetName().toStdString();
  }
  return "";
}

// Samples at the given x with the top line at the given y; lines `spacing` apart.
StaffRecord MakeStaff(std::vector<std::pair<int, int>> samples, int spacing, int barThreshold, int x0, int x1) {
  StaffRecord r;
  r.spacing = spacing;
  r.barThreshold = barThreshold;
  r.leftX = x0;
  r.rightX = x1;
  r.sampleCount = static_cast<int>(samples.size());
  for (size_t k = 0; k < samples.size(); ++k) {
    // Slot 0 of a sample is its x and slots 1 to 5 are the y of the five lines from the top down:
    // {100, 200} with spacing 10 becomes 100, 200, 210, 220, 230, 240.
    int32_t* s = r.sample(static_cast<int>(k));
    s[0] = samples[k].first;
    for (int j = 0; j < 5; ++j) s[1 + j] = samples[k].second + j * spacing;
  }
  return r;
}

TEST(LocalizerBase, SetupCases) {
  struct Case {
    const char* what;
    StaffRecord staff;
    bool heavy;
    int height, thickness;
    double slope;
    const char* thrown;
  };
  // The height runs from the top line to the bottom one, 4 * 10 = 40 or 4 * 12 = 48; without a
  // sample it falls back to four filled-head widths, 4 * 14 = 56. The slope is rise over run, (210
  // - 200) / (900 - 100), and 0 when there are fewer than two samples or the x range is empty.
  const Case cases[] = {
      {"two samples, rising", MakeStaff({{100, 200}, {900, 210}}, 10, 11, 100, 900), false, 40, 7, 10.0 / 800, ""},
      {"heavy beams", MakeStaff({{100, 200}, {900, 210}}, 10, 11, 100, 900), true, 40, 9, 10.0 / 800, ""},
      {"x end not beyond x start", MakeStaff({{100, 200}, {900, 210}}, 10, 11, 500, 500), false, 40, 7, 0.0, ""},
      {"one sample", MakeStaff({{100, 300}}, 12, 11, 100, 900), false, 48, 7, 0.0, "CLocExc_BadStaveParamsCut"},
      {"no sample: 4 head widths", MakeStaff({}, 10, 2, 100, 900), false, 4 * 14, 6, 0.0, "CLocExc_BadStaveParamsCut"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CLocalizerBase p;
    EXPECT_EQ(NameOf([&] { p.Setup(c.staff, 1000, 800, 14, 16, c.heavy); }), c.thrown);
    // These checks hold for the throwing rows too: Setup fills in its fallback values before it
    // throws, so a caller that catches the exception still has a height, a thickness and a slope
    // of 0.
    EXPECT_EQ(p.setUp, 1);
    EXPECT_EQ(p.H(), c.height);
    EXPECT_EQ(p.T(), c.thickness);
    EXPECT_DOUBLE_EQ(p.slope, c.slope);
    EXPECT_EQ(std::vector<int>({p.Wf(), p.filledHeadCount, p.Wo(), p.openHeadCount}), std::vector<int>({14, 1, 16, 1}));
  }
}

TEST(LocalizerBase, RunningMeansAndBeamRanks) {
  CLocalizerBase p;
  // The starting width counts as one head, so sum, mean and count have to be set together. Half
  // the count is added to the sum before the integer division, which rounds the mean to the
  // nearest value.
  p.filledHeadWidth = p.filledHeadSum = 10;
  p.filledHeadCount = 1;
  EXPECT_EQ(p.AddHeadWidth1(10), 10);
  EXPECT_EQ(p.filledHeadCount, 2);
  EXPECT_EQ(p.AddHeadWidth1(11), 10);  // (31 + 1) / 3
  EXPECT_EQ(p.filledHeadCount, 3);
  p.openHeadWidth = p.openHeadSum = 9;
  p.openHeadCount = 1;
  EXPECT_EQ(p.AddHeadWidth2(12), 11);  // (21 + 1) / 2

  struct Rank {
    int thickness, rank, weight, mean;
  };
  // The weight a beam adds falls with its rank: rank 1 adds 3 (5 to 8), rank 3 adds 1 (8 to 9),
  // and ranks 4 and 7 add nothing and leave the mean alone. For 22 at rank 1 the mean is (5 * 10 +
  // 3 * 22) / 8 = 14.5, rounded to 15. The rows share one accumulator, so their order matters.
  const Rank ranks[] = {{10, 0, 5, 10}, {20, 4, 5, 10}, {20, 7, 5, 10}, {22, 1, 8, 15}, {8, 3, 9, 14}};
  p.ResetBeamThickness(10);
  for (const Rank& r : ranks) {
    SCOPED_TRACE(r.rank);
    EXPECT_EQ(p.AddBeamThickness(r.thickness, r.rank), r.mean);
    EXPECT_EQ(p.beamWeight, r.weight);
  }
}

TEST(LocalizerBase, ClipRectToPageAndWorkBuffers) {
  CLocalizerBase p;
  p.pageWidth = 640;
  p.pageHeight = 480;
  // Right and bottom are inclusive after clipping, so the limits are 640 - 1 and 480 - 1; a bottom
  // equal to the page height is already one too far.
  RECT r{-5, 10, 640 + 3, 480};
  EXPECT_EQ(p.ClipRectToPage(&r), &r);
  EXPECT_EQ(r, (RECT{0, 10, 639, 479}));
  // Without a buffer table the exception carries no number; once there is a table, the name holds
  // the index that was asked for.
  EXPECT_EQ(NameOf([&] { p.GetWorkBuffer(0); }), "CLocExc_BadStaveParamsTrBuf");
  int16_t buffer[4] = {};
  TrBufTable table;
  table.buffers[10] = buffer;
  table.length = 4;
  p.trBufs = &table;
  EXPECT_EQ(p.GetWorkBuffer(10).data(), buffer);
  EXPECT_EQ(NameOf([&] { p.GetWorkBuffer(11); }), "CLocExc_BadStaveParamsTrBufNum(11)");
  EXPECT_EQ(NameOf([&] { p.GetWorkBuffer(-1); }), "CLocExc_BadStaveParamsTrBufNum(-1)");
}

TEST(LocalizerBase, RectToStaffWithAndWithoutOrigin) {
  CLocalizerBase p;
  EXPECT_EQ(NameOf([&] { p.Setup(MakeStaff({{100, 200}, {900, 200}}, 10, 5, 120, 900), 1000, 800, 12, 12); }), "");
  ShortRect r{};
  r.Assign(150, 190, 170, 260);
  // The staff's corner (120, 200) is subtracted and the last argument is added to both y values:
  // 150 - 120 = 30 and 190 - 200 + 5 = -5.
  EXPECT_EQ(p.RectToStaff(&r, nullptr, 5), &r);
  EXPECT_EQ(std::vector<int>({r.left, r.top, r.right, r.bottom}), std::vector<int>({30, -5, 50, 65}));
  const int16_t origin[2] = {10, 20};
  // An origin takes the place of the staff's corner. The call works in place on the result of the
  // one before: 30 - 10 = 20 and -5 - 20 = -25.
  p.RectToStaff(&r, origin, 0);
  EXPECT_EQ(std::vector<int>({r.left, r.top, r.right, r.bottom}), std::vector<int>({20, -25, 40, 45}));
  EXPECT_EQ(p.RectToStaff(nullptr, origin, 0), nullptr);
}

TEST(TrapezoidRules, BoundariesAndWeights) {
  struct Case {
    const char* what;
    double weight, a, b, c, d, x;
    double membership;
  };
  const Case cases[] = {
      {"shoulder edge", 1, 3, 5, 3, 5, 3.0, 1.0},
      {"below the foot", 1, 3, 5, 3, 5, 2.9, 0.0},
      {"narrow rising ramp", 1, 1, 2, 1.000001, 2, 1.0000005, 0.5},
      {"rising side", 1, 0, 10, 4, 6, 1.0, 0.25},
      {"falling side", 1, 0, 10, 4, 6, 9.0, 0.25},
      {"above the foot", 1, 0, 10, 4, 6, 10.5, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TrapezoidRule rules[2];
    // The last rule of the array is the output slot: it receives the weighted mean of the others
    // as both value and membership. With a single input rule the mean is that rule's own
    // membership, and the initial -1 shows that it gets overwritten.
    rules[0] = TrapezoidRule{c.weight, c.a, c.b, c.c, c.d, c.x, -1};
    EXPECT_DOUBLE_EQ(EvaluateTrapezoidRules(rules, 2), c.membership);
    EXPECT_DOUBLE_EQ(rules[0].membership, c.membership);
    EXPECT_DOUBLE_EQ(rules[1].value, c.membership);
    EXPECT_DOUBLE_EQ(rules[1].membership, c.membership);
  }
  // Weighted mean of 1 (weight 3) and 0 (weight 1).
  TrapezoidRule three[3] = {{3, 0, 10, 2, 8, 5, 0}, {1, 0, 10, 2, 8, 11, 0}, {}};
  EXPECT_DOUBLE_EQ(EvaluateTrapezoidRules(three, 3), 0.75);
  TrapezoidRule weightless[3] = {{0, 0, 10, 2, 8, 5, 0}, {0, 0, 10, 2, 8, 5, 0}, {0, 0, 0, 0, 0, 7, 7}};
  // Weights that add up to 0 give 0 instead of a division by zero, and the stale 7 in the output
  // slot is replaced.
  EXPECT_DOUBLE_EQ(EvaluateTrapezoidRules(weightless, 3), 0.0);
  EXPECT_DOUBLE_EQ(weightless[2].value, 0.0);
  TrapezoidRule lone[1] = {{1, 0, 0, 0, 0, 4, 4}};
  // An array of one rule is an output slot without inputs, so the result is 0 and its old
  // membership is cleared.
  EXPECT_DOUBLE_EQ(EvaluateTrapezoidRules(lone, 1), 0.0);
  EXPECT_DOUBLE_EQ(lone[0].membership, 0.0);
}

TEST(LocalizerExceptions, NamesOfEveryKind) {
  const std::pair<std::function<void()>, const char*> cases[] = {
      {[] { throw CLocExc_BadNum(3); }, "CLocExc_BadNum(3)"},
      {[] { throw CLocExc_BadStaveParamsTrBufNum(11); }, "CLocExc_BadStaveParamsTrBufNum(11)"},
      {[] { throw CLocExc_BadStaveParamsTrBuf(); }, "CLocExc_BadStaveParamsTrBuf"},
      {[] { throw CLocExc_BadStaveParamsCut(); }, "CLocExc_BadStaveParamsCut"},
      {[] { throw CLocExc_BadNumStem(256); }, "CLocExc_BadNumStem(256)"},
      {[] { throw CLocExc_NoStemsInBeam(); }, "CLocExc_NoStemsInBeam"},
      {[] { throw CLocExc_BadNumStave(-1); }, "CLocExc_BadNumStave(-1)"},
      {[] { throw CLocExc_NoMemory(); }, "CLocExc_NoMemory"},
      {[] { throw CLocExc_BadStaveParams(); }, "CLocExc_BadStaveParams"},
      {[] { throw CLocExc_NoEmptyStem(); }, "CLocExc_NoEmptyStem"},
      {[] { throw CLocExc_BadNumNote(16); }, "CLocExc_BadNumNote(16)"},
      {[] { throw CLocExc_BadRect(1, 2, 3, 4); }, "CLocExc_BadRect(1,2,3,4)"},
      {[] { throw CLocExc_NotRecognizedBeam(); }, "CLocExc_NotRecognizedBeam"},
      {[] { throw CLocExc_NoEmptyNoteTry(); }, "CLocExc_NoEmptyNoteTry"},
      {[] { throw CLocExc_NoEmptyNote(); }, "CLocExc_NoEmptyNote"},
      {[] { throw CLocExc_NoTakenNote(); }, "CLocExc_NoTakenNote"},
  };
  for (const auto& [thrower, name] : cases) EXPECT_EQ(NameOf(thrower), name);
}

class SeekPageStaffTest : public LocalizerScore {};

TEST_F(SeekPageStaffTest, CountsStavesAcrossSystems) {
  ASSERT_NO_FATAL_FAILURE(BuildSystems({2, 3}));
  struct Case {
    int n, result, system, staff;
  };
  // Staves are numbered from 0 through the whole page: with systems of 2 and 3, number 2 is the
  // first staff of system 1. A number past the end leaves the cursor in the last system, a
  // negative one in the first.
  const Case cases[] = {{0, 1, 0, 0}, {1, 1, 0, 1}, {2, 1, 1, 0}, {4, 1, 1, 2}, {5, 0, 1, -1}, {-1, 0, 0, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    EXPECT_EQ(SeekPageStaff(header, 0, c.n), c.result);
    EXPECT_EQ(CursorGetSystemIndex(header, 0), c.system);
    // After a failed seek only the system index is checked; the -1 in those rows is a filler. Each
    // seek starts where the previous row left the cursor, so the result must not depend on its
    // position.
    if (c.result) {
      EXPECT_EQ(CursorGetStaffIndex(header, 0), c.staff);
    }
  }
}

}  // namespace
