#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

#include "char_fixture.h"
#include "ocr/fusion_split.h"
#include "ocr/word_search.h"
#include "word_fixture.h"

using namespace ocr;

namespace {

// Every network of the plain mode answers with the given scores.
class AllNetworks {
 public:
  explicit AllNetworks(const std::map<uint8_t, int32_t>& scores) {
    for (int a = 0; a < 4; ++a) nets_.push_back(std::make_unique<KnownOutputs>(0, a, 5, scores));
  }

 private:
  std::vector<std::unique_ptr<KnownOutputs>> nets_;
};

// A shape of two 10 × 20 blocks at x0 and x0 + 10 + bridge, joined by a bridge of `rows` rows from
// row 8, whose column `notch` (relative to the bridge, -1 none) is one row shorter.
ShapeRecord* Bridged(int32_t x0, int32_t bridge, int32_t rows, int32_t notch = -1) {
  ShapeRecord* s = NewShape();
  auto block = [&](int32_t x) {
    for (int32_t y = 0; y < 20; ++y)
      for (int32_t dx = 0; dx < 10; ++dx) AddPoint(s, x + dx, 100 + y);
  };
  block(x0);
  for (int32_t c = 0; c < bridge; ++c)
    for (int32_t y = 0; y < (c == notch ? rows - 1 : rows); ++y) AddPoint(s, x0 + 10 + c, 108 + y);
  block(x0 + 10 + bridge);
  return s;
}

CharResult* Read(ShapeRecord* s, char c, double q) {
  CharResult* r = AttachCharResult(s);
  r->character = static_cast<uint8_t>(c);
  r->probability = r->correctedProbability = q;
  r->scores[CharClassOf(static_cast<uint8_t>(c))] = q;
  r->up = 100;
  r->down = 120;
  return r;
}

class FusionSplitTest : public ::testing::Test {
 protected:
  void TearDown() override { ResetWordSearch(); }
};

TEST_F(FusionSplitTest, PairsTriedAndCachedOnce) {
  AllNetworks m({{'m', 990}});
  {
    ReadWord word({{'a', 0.9}, {'b', 0.9}}, 0, 10, 1);
    EXPECT_EQ(TestFusion2(word.get(), 0, 12, 30, 0, kLowerCaseWord), nullptr);  // confident, apart: not tried
  }
  {
    // A piece read as an apostrophe beside a letter is tried with it however confident the two.
    ReadWord word({{'y', 0.9}, {'\'', 0.9}}, 0, 10, 1);
    ShapeList* fused = TestFusion2(word.get(), 0, 12, 30, 0, kLowerCaseWord);
    ASSERT_NE(fused, nullptr);
    EXPECT_EQ(fused->count, 1);
    FreeShapeList(fused);
    ClearWordCaches();
  }
  for (const int32_t gap : {0, 1}) {
    SCOPED_TRACE(gap);
    ReadWord word({{'r', 0.85}, {'n', 0.85}, {'e', 0.9}}, 0, 10, gap);
    ShapeList* fused = TestFusion2(word.get(), 0, 12, 30, 0, kLowerCaseWord);
    ASSERT_NE(fused, nullptr);
    ASSERT_EQ(fused->count, 2);
    EXPECT_EQ(ShapeChar(fused->items[0]), 'm');
    EXPECT_EQ(fused->items[1], word.get()->items[2]);  // untouched shapes are shared
    ShapeRecord* first = fused->items[0];
    FreeShapeList(fused);
    {
      // The same pair again: the cache answers, the classifier is not asked (it would now refuse).
      AllNetworks refuse({});
      ShapeList* again = TestFusion2(word.get(), 0, 12, 30, 0, kLowerCaseWord);
      ASSERT_NE(again, nullptr);
      EXPECT_EQ(again->items[0], first);
      FreeShapeList(again);
    }
    ClearWordCaches();
  }
}

// Small print (mean height under 20) tries pieces up to 3 white columns apart as one character,
// two of them or three: blur takes out the hairlines that joined them. Larger print keeps the tenth
// of its height, at most 2.
TEST_F(FusionSplitTest, GapsJoinedByPrintSize) {
  AllNetworks n({{'n', 990}});
  struct Case {
    int32_t gap, meanHeight;
    bool tried;
  };
  const Case cases[] = {{1, 12, true}, {3, 12, true}, {3, 19, true}, {4, 12, false},
                        {2, 30, true}, {3, 30, false}, {3, 20, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "gap " << c.gap << " height " << c.meanHeight);
    ReadWord word({{'i', 0.6}, {'r', 0.6}, {'e', 0.9}}, 0, 10, c.gap);
    ShapeList* fused = TestFusion2(word.get(), 0, 12, c.meanHeight, 0, kLowerCaseWord);
    EXPECT_EQ(fused != nullptr, c.tried);
    if (fused) {
      EXPECT_EQ(fused->count, 2);
      EXPECT_EQ(ShapeChar(fused->items[0]), 'n');
    }
    FreeShapeList(fused);
    ClearWordCaches();
    ReadWord three({{'i', 0.6}, {'r', 0.6}, {'i', 0.6}, {'e', 0.9}}, 0, 10, c.gap);
    fused = TestFusion3(three.get(), 0, 16, c.meanHeight, 0, kLowerCaseWord);
    EXPECT_EQ(fused != nullptr, c.tried) << "three pieces";
    if (fused) {
      EXPECT_EQ(fused->count, 2);
      EXPECT_EQ(ShapeChar(fused->items[0]), 'n');
    }
    FreeShapeList(fused);
    ClearWordCaches();
  }
}

TEST_F(FusionSplitTest, FixedPitchWidthDecidesSplitting) {
  AllNetworks n({{'n', 900}});
  for (const int32_t bridge : {0, 12}) {
    SCOPED_TRACE(bridge);
    ShapeList* word = NewShapeList();
    ShapeRecord* s = Bridged(0, bridge, 2);  // width 20 (1.25 pitches of 16) or 32
    Read(s, 'w', 0.9);
    AddShape(word, s);
    int32_t entry = -1;
    const int32_t count = ComputeSplitValues(word, 0, 16, 20, 1, kLowerCaseWord, &entry);
    if (bridge == 0) {
      EXPECT_EQ(count, 0);
    } else {
      EXPECT_GT(count, 0);
      ShapeList* split = GenereSplit(entry, word, 0, 0);
      if (split) {
        EXPECT_EQ(split->count, 2);
      }
      EXPECT_NE(split, nullptr);
      FreeShapeList(split);
    }
    FreeShapeList(word);
    ClearWordCaches();
  }
}

TEST_F(FusionSplitTest, LinksLongerThanTheLimitAreNotCut) {
  ShapeRecord* s = Bridged(0, 6, 5, 4);  // the bridge is 5 rows high, 4 at its fifth column (x 14)
  SplitCandidate out[kMaxSplitCandidates];
  EXPECT_EQ(FindSplit(12, s, 4, 1, out), 0);
  const int32_t found = LastChanceSplit(12, s, 1, out, nullptr, 0);
  ASSERT_EQ(found, 1);
  EXPECT_EQ(out[0].column, 14);
  EXPECT_EQ(out[0].cut, 4);
  FreeShapeList(out[0].pieces);
  const int32_t cut = FindSplit(12, s, 5, 1, out);
  EXPECT_GT(cut, 0);
  for (int32_t i = 0; i < cut; ++i) {
    EXPECT_EQ(out[i].pieces->count, 2);
    FreeShapeList(out[i].pieces);
  }
  FreeShape(s);
}

// A cut beside a small piece at the top of a stem (the end of an arch in blurred print) keeps it
// apart only when it is more than a crumb of the stroke: a piece of up to three pixels, or six in one
// or two rows, read as "-" or "'" inside words. A dot-sized piece is still cut off.
TEST_F(FusionSplitTest, CutsLeaveNoCrumbs) {
  struct Case {
    int32_t width, rows;
    bool cutOff;
  };
  const Case cases[] = {{2, 1, false}, {3, 1, false}, {3, 2, false}, {4, 2, true}, {3, 3, true}, {2, 3, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.rows);
    // The piece at x 0.., rows 100..; a stem of 3 columns beside it, a bridge and a block after it.
    ShapeRecord* s = NewShape();
    for (int32_t y = 0; y < c.rows; ++y)
      for (int32_t x = 0; x < c.width; ++x) AddPoint(s, x, 100 + y);
    const int32_t stem = c.width;
    for (int32_t y = 0; y < 20; ++y)
      for (int32_t x = stem; x < stem + 3; ++x) AddPoint(s, x, 100 + y);
    for (int32_t x = stem + 3; x < stem + 6; ++x) AddPoint(s, x, 110);
    for (int32_t y = 0; y < 20; ++y)
      for (int32_t x = stem + 6; x < stem + 16; ++x) AddPoint(s, x, 100 + y);
    SplitCandidate out[kMaxSplitCandidates];
    const int32_t found = FindSplit(6, s, 4, 0, out);
    bool pieceAlone = false;
    for (int32_t i = 0; i < found; ++i) {
      const ShapeRecord* first = out[i].pieces->items[0];
      pieceAlone = pieceAlone || (first->minX == 0 && first->maxX == c.width - 1 && first->count == c.width * c.rows);
      for (int32_t p = 0; p < out[i].pieces->count; ++p)
        EXPECT_GT(out[i].pieces->items[p]->count, 3) << "candidate at column " << out[i].column;
    }
    EXPECT_EQ(pieceAlone, c.cutOff);
    EXPECT_GT(found, 0);  // the bridge is still cut
    for (int32_t i = 0; i < found; ++i) FreeShapeList(out[i].pieces);
    FreeShape(s);
  }
}

TEST_F(FusionSplitTest, CutOfAnMIsPenalised) {
  AllNetworks n({{'n', 900}});
  ShapeList* word = NewShapeList();
  ShapeRecord* s = Bridged(0, 3, 2);
  Read(s, 'm', 0.5);
  AddShape(word, s);
  int32_t entry = -1;
  ASSERT_GT(ComputeSplitValues(word, 0, 10, 20, 0, kLowerCaseWord, &entry), 0);
  ShapeList* split = GenereSplit(entry, word, 0, 0);
  ASSERT_NE(split, nullptr);
  // The first piece classified afresh with the shape's lines, as the split did first.
  ShapeRecord* fresh = NewShape();
  for (int32_t i = 0; i < split->items[0]->count; ++i)
    AddPoint(fresh, split->items[0]->points[i].x, split->items[0]->points[i].y);
  double up = 100, down = 120;
  ClassifyShape(fresh, up, down, 0, 10, 20);
  EXPECT_NEAR(ShapeP(split->items[0]), 0.6 * ShapeP(fresh), 1e-9);
  FreeShape(fresh);
  FreeShapeList(split);
  FreeShapeList(word);
}

}  // namespace
