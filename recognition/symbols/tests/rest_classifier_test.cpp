// The rest classifier on drawn staves: block rests hanging and standing, blocks crossed on both
// sides or too tall, the stave guards; the weighted windows and the quarter scorer's second look.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recognition/page/run_length_page.h"
#include "recognition/page/staff_list.h"
#include "recognition/page/tests/test_page.h"
#include "recognition/symbols/tests/one_staff_scene.h"
#include "recognition/symbols/rest_classifier.h"

namespace {

// The drawn staff with a bar threshold of 5: five lines of one pixel.
class RcScene : public OneStaffScene {
 public:
  explicit RcScene(int s = 10) : OneStaffScene(s, 5) {}
};

TEST(RestClassifierBlocks, HangingStandingCrossedAndTallBlocks) {
  const struct {
    const char* name;
    RECT block;  // drawn and handed in as it is
    int kind;    // 0: no block rest
  } cases[] = {
      {"below the second line: whole", {60, 110, 75, 117}, 2},
      {"on the middle line: half", {60, 114, 75, 121}, 3},
      {"below the fourth line only: whole", {60, 131, 75, 138}, 2},
      {"between the fourth and fifth lines: none", {60, 131, 75, 140}, 0},
      {"taller than five spacings: none", {60, 150, 75, 201}, 0},
      {"too thin to score: none", {60, 110, 64, 117}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RcScene scene;
    scene.image.Fill(c.block.left, c.block.top, c.block.right, c.block.bottom);
    ASSERT_TRUE(scene.Encode());
    CStaveRestClassifier classifier(scene.page);
    RECT box = c.block;
    int kind = -1, confidence = -1;
    const bool rest = classifier.Classify(box, 0, kind, confidence);
    if (c.kind) {
      EXPECT_TRUE(rest);
      EXPECT_EQ(kind, c.kind);
      EXPECT_EQ(confidence, 0);
      EXPECT_EQ(box.left, c.block.left);
      EXPECT_EQ(box.top, c.block.top);
      EXPECT_EQ(box.right, c.block.right);
      EXPECT_EQ(box.bottom, c.block.bottom);
    } else {
      ASSERT_TRUE(classifier.LoadStave(c.block, 0));
      EXPECT_EQ(classifier.TestBlockRest(c.block), 0);
    }
  }
}

TEST(RestClassifierGuards, StavesOutsideThePageAndTooSmallASpacingAnswerFalse) {
  const struct {
    int stave, spacing;
  } cases[] = {{-1, 10}, {1, 10}, {36, 10}, {0, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stave);
    RcScene scene(c.spacing);
    scene.image.Fill(60, 110, 75, 117);
    ASSERT_TRUE(scene.Encode());
    CStaveRestClassifier classifier(scene.page);
    RECT box{60, 110, 75, 117};
    int kind = -1, confidence = -1;
    EXPECT_FALSE(classifier.Classify(box, c.stave, kind, confidence));
    EXPECT_EQ(kind, 0);
  }
  RecognitionPage noStaves;
  CStaveRestClassifier classifier(noStaves, nullptr, 0);
  RECT box{0, 0, 10, 10};
  int kind = 0, confidence = 0;
  EXPECT_FALSE(classifier.Classify(box, 0, kind, confidence));
}

TEST(RestClassifierScores, WindowsAndTheQuarterScorersSecondLook) {
  const struct {
    double f, lo, hi, centre, expected;
  } windows[] = {
      {1.0, 0.79, 1.432, 1.16, 0.84}, {0.79, 0.79, 1.432, 1.16, 0},  {1.432, 0.79, 1.432, 1.16, 0},
      {0.5, 1, 0, 0.2, 0.7},          {1.5, 1, 0, 0.2, -0.3},
  };
  for (const auto& w : windows) EXPECT_NEAR(RestWindow(w.f, w.lo, w.hi, w.centre), w.expected, 1e-12) << w.f;
  const struct {
    double score;
    bool second;
    RestVerdict verdict;
  } verdicts[] = {
      {0.9, false, RestVerdict::kAccept},  {0.8351, true, RestVerdict::kAccept}, {0.835, false, RestVerdict::kRescore},
      {0.835, true, RestVerdict::kReject}, {0.7, false, RestVerdict::kRescore},  {0.75, true, RestVerdict::kReject},
      {0.6999, false, RestVerdict::kReject}, {-1, false, RestVerdict::kReject},
  };
  for (const auto& v : verdicts) EXPECT_EQ(QuarterRestVerdict(v.score, v.second), v.verdict) << v.score << v.second;
}

TEST(RestClassifierRefinement, FittingRowsAndWideningStopAtEmptyColumns) {
  RcScene scene;
  scene.image.Fill(60, 152, 68, 170);  // below the staff, clear of the lines
  ASSERT_TRUE(scene.Encode());
  CStaveRestClassifier classifier(scene.page);
  RECT r{62, 148, 66, 175};
  ASSERT_TRUE(classifier.LoadStave(r, 0));
  classifier.WidenAcrossLines(r);
  EXPECT_EQ(r.top, 152);
  EXPECT_EQ(r.bottom, 170);
  EXPECT_EQ(r.left, 60) << "the first occupied column";
  EXPECT_EQ(r.right, 68) << "the first clear column";
  classifier.TrimLineColumns(r);
  EXPECT_EQ(r.left, 60);
  EXPECT_EQ(r.right, 67) << "the last occupied column";
}

TEST(RestClassifierFlags, AFailedHeadOrStemSearchLeavesItsFeaturesAtZero) {
  RcScene scene;
  scene.image.Fill(60, 160, 62, 190);  // an upright stroke: no flag head at its upper left
  ASSERT_TRUE(scene.Encode());
  CStaveRestClassifier classifier(scene.page);
  const RECT blank{150, 160, 170, 190};
  ASSERT_TRUE(classifier.LoadStave(blank, 0));
  EXPECT_FALSE(classifier.FindEighthFlag(blank));
  for (int which = 0; which < 3; ++which) {
    SCOPED_TRACE(which);
    EXPECT_FALSE(classifier.FindFlagHead(blank, which, which == 2));
    for (double f : classifier.head[which]) EXPECT_EQ(f, 0.0);
  }
  EXPECT_FALSE(classifier.FindRestStem(blank));
  EXPECT_EQ(classifier.stemLength, 0.0);
  EXPECT_EQ(classifier.stemWidth, 0.0);
  // The stroke is a stem, but no head hangs from it: none of the flagged scorers takes it.
  const RECT stroke{56, 158, 66, 192};
  ASSERT_TRUE(classifier.LoadStave(stroke, 0));
  EXPECT_TRUE(classifier.FindRestStem(stroke));
  EXPECT_NEAR(classifier.stemWidth, 0.2, 1e-9);
  for (int type = 5; type <= 7; ++type) {
    RECT r = stroke;
    const bool taken = type == 5 ? classifier.ScoreEighthRest(r)
                                 : type == 6 ? classifier.ScoreSixteenthRest(r) : classifier.ScoreThirtySecondRest(r);
    EXPECT_FALSE(taken) << type;
  }
}

// 24 rows of an upright stroke, the eleventh drawn as `wide`.
std::vector<std::string> Upright(const std::string& row, const std::string& wide) {
  std::vector<std::string> rows(24, row);
  rows[10] = wide;
  return rows;
}

// A stem climbed from its foot stops where it widens into the flag head's tail: a thin stem at a
// row 0.15 s wider than its mean, a thicker stroke only at the wider rows that always stopped it.
TEST(RestClassifierFlags, AThinStemStopsAtTheNeckOfItsHead) {
  const struct {
    const char* name;
    int left, right;  // the region's columns in the drawing
    int stemTop;      // the drawing's row the stem reaches
    std::vector<std::string> rows;
  } cases[] = {
      {"a 2-3 px stem joining a 5 px row under the head (200 dpi eighth rest)", 2, 17, 6,
       {"....####.........", "...######.......#", "..#######......##", "..#######.....###",
        "..#######....####", "...#####...#####.", "....########.###.", ".............###.",
        ".............##..", "............###..", "............##...", "...........###...",
        "...........###...", "...........##....", "..........###....", "..........##.....",
        ".........###.....", ".........##......", "........###......", "........##.......",
        ".......###.......", ".......##........", "......###........", "......##........."}},
      {"a 2 px stem with a speck beside one row climbs on", 4, 14, 0, Upright("........##....", ".......###....")},
      {"a 4 px stroke with one row 3 px wider climbs on", 4, 14, 0, Upright("........####..", "......#######.")},
  };
  constexpr int kSpacing = 14, kX = 100, kY = 170;  // below the staff, clear of its lines
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::string>& rows = c.rows;
    RcScene scene(kSpacing);
    for (size_t y = 0; y < rows.size(); ++y)
      for (size_t x = 0; x < rows[y].size(); ++x)
        if (rows[y][x] == '#') scene.image.Ink(kX + static_cast<int>(x), kY + static_cast<int>(y));
    ASSERT_TRUE(scene.Encode());
    CStaveRestClassifier classifier(scene.page);
    const RECT r{kX + c.left, kY, kX + c.right, kY + static_cast<int>(rows.size())};
    ASSERT_TRUE(classifier.LoadStave(r, 0));
    ASSERT_TRUE(classifier.FindRestStem(r));
    EXPECT_NEAR(classifier.stemLength, static_cast<double>(rows.size() - c.stemTop) / kSpacing, 1e-9);
  }
}

}  // namespace
