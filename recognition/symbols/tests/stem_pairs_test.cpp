// Stems serving two voices split in two, and the passes over two neighbouring stems: shared heads,
// cuts at a neighbour's accidental, heads under a flag, cross-stave positions.
#include <gtest/gtest.h>

#include <vector>

#include "recognition/symbols/loc_stem.h"
#include "recognition/symbols/tests/symbol_scene.h"

namespace {

struct spHead {
  int position;
  int leftSide;
  int kind = 1;
};

// The y of a staff position on the staff whose top line is row 100 (S 20).
int spY(int position) { return 180 - 10 * (position - 128); }

// A stem from top to bottom at x (2 wide); heads 20 wide and 16 high beside it.
CLocStem spStem(int x, int top, int bottom, std::vector<spHead> heads, int direction) {
  CLocStem s;
  s.stem = RECT{x, top, x + 2, bottom};
  for (const spHead& h : heads) {
    CLocNote& n = s.notes[s.noteCount++];
    const int y = spY(h.position);
    n.used = 1;
    n.position = h.position;
    n.leftSide = h.leftSide;
    n.kind = h.kind;
    n.rect = h.leftSide ? RECT{x - 20, y - 8, x, y + 8} : RECT{x + 2, y - 8, x + 22, y + 8};
  }
  s.SortNotes();
  s.UpdateExtent(true);
  s.direction = direction;
  return s;
}

std::vector<int> spPositions(const CLocStem& s) {
  std::vector<int> out;
  for (int k = 0; k < s.noteCount; ++k) out.push_back(s.notes[s.ordered[k]].position);
  return out;
}

// The heads of a stem drawn on the scene's page as discs.
void spDraw(SymbolScene& scene, const CLocStem& s) {
  scene.image.Fill(s.stem.left, s.stem.top, s.stem.right, s.stem.bottom);
  for (int i = 0; i < s.noteCount; ++i) {
    const RECT& r = s.notes[i].rect;
    scene.Disc((r.left + r.right) / 2.0, (r.top + r.bottom) / 2.0, 10, 10.5);  // touching a third away
  }
}

class StemPairs : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(scene.Encode()); }
  SymbolScene scene{600, 400};
};

TEST(StemSplit, SplitsAtSharedPlacesWhiteBandsAndKinds) {
  const struct {
    std::vector<spHead> heads;
    std::vector<int> upper, lower;
    const char* what;
  } cases[] = {
      {{{134, 1}, {130, 1}, {130, 0}, {126, 0}}, {134, 130}, {130, 126}, "two heads share 130: the right one goes down"},
      {{{136, 1}, {134, 1}, {126, 0}, {124, 0}}, {136, 134}, {126, 124}, "a white band between the voices"},
      {{{132, 1, 0}, {127, 0, 1}}, {132}, {127}, "open above, filled below: the filled heads move"},
  };
  for (const auto& c : cases) {
    SymbolScene scene(600, 400, 20, -1);
    CLocStem s = spStem(300, 40, 320, c.heads, 0);
    s.beamStacks[1].rightCount = 1;
    s.beamLinks[1].found = 1;
    spDraw(scene, s);
    ASSERT_TRUE(scene.Encode());
    CLocStem lower;
    s.Split(scene.page, lower);
    EXPECT_EQ(spPositions(s), c.upper) << c.what;
    EXPECT_EQ(spPositions(lower), c.lower) << c.what;
    EXPECT_EQ(s.direction, 0) << c.what;
    EXPECT_EQ(lower.direction, 1) << c.what;
    if (c.heads[0].kind) {
      EXPECT_EQ(lower.stem.top, s.stem.bottom + 1) << c.what;
    }
    EXPECT_EQ(lower.stem.bottom, 320) << c.what;
    EXPECT_EQ(lower.beamStacks[1].rightCount, 1) << c.what << ": the bottom end's stack moves";
    EXPECT_EQ(s.beamStacks[1].rightCount, 0) << c.what;
    EXPECT_EQ(lower.beamLinks[1].found, 1) << c.what;
    EXPECT_EQ(s.beamLinks[1].found, 0) << c.what;
  }
}

TEST(StemSplit, ByKindEndsEachStemHalfAHeadIntoItsHeads) {
  CLocStem s = spStem(300, 40, 320, {{132, 1, 0}, {127, 0, 1}}, 0);
  CLocStem lower;
  s.SplitByKind(lower);
  // Open head 132 rows 132..148 stays; the filled 127 (rows 182..198) moves.
  EXPECT_EQ(s.stem.bottom, 148 - 8);
  EXPECT_EQ(lower.stem.top, 182 + 8);
  EXPECT_EQ(s.notes[0].kind, 0);
  EXPECT_EQ(lower.notes[0].kind, 1);
}

TEST_F(StemPairs, PairScoreCountsLengthAndHeadEnd) {
  const struct {
    int top, bottom;
    std::vector<spHead> heads;
    int direction, score;
    const char* what;
  } cases[] = {
      {60, 180, {{130, 1}}, 0, 2, "long up stem with its head at the bottom"},
      {130, 172, {{130, 1}}, 0, 1, "short up stem with its head at the bottom"},
      {60, 188, {{130, 1}}, 0, 1, "long up stem ending a space below its head"},
      {60, 180, {{130, 0}}, 0, 1, "long stem, head at the bottom on the right"},
      {152, 300, {{132, 0}}, 1, 2, "long down stem with its head at the top"},
  };
  const CLocStem other = spStem(400, 100, 200, {{130, 1}}, 0);
  for (const auto& c : cases) {
    const CLocStem s = spStem(300, c.top, c.bottom, c.heads, c.direction);
    EXPECT_EQ(s.PairScore(other, scene.params), c.score) << c.what;
  }
  // An up stem gains the point from a down neighbour's flag over it.
  CLocStem down = spStem(310, 100, 200, {{138, 0}}, 1);
  down.flagCount = 1;
  down.flagRect = RECT{295, 150, 330, 200};
  const CLocStem up = spStem(300, 130, 230, {{136, 1}}, 0);
  EXPECT_EQ(up.PairScore(down, scene.params), 2);
  down.flagCount = 0;
  EXPECT_EQ(up.PairScore(down, scene.params), 1);
}

TEST_F(StemPairs, SameDirectionSharedHeadsGoToTheHigherPairScore) {
  // Both point up and share 128 and 130; the short one loses.
  CLocStem tall = spStem(300, 60, 198, {{128, 1}, {130, 1}}, 0);
  CLocStem shortStem = spStem(300, 150, 198, {{128, 1}, {130, 1}}, 0);
  int loser = -1;
  EXPECT_EQ(shortStem.ResolveSharedHeads(scene.page, tall, &loser, scene.params), 1);
  EXPECT_EQ(loser, 1);
  EXPECT_EQ(tall.noteCount, 2);
  // A loser with heads on both sides keeps those of its own side.
  CLocStem mixed = spStem(300, 150, 198, {{128, 1}, {130, 1}, {134, 0}}, 0);
  EXPECT_EQ(mixed.ResolveSharedHeads(scene.page, tall, &loser, scene.params), 0);
  EXPECT_EQ(spPositions(mixed), (std::vector<int>{130, 128}));
  // Equal scores: the left one loses when both point up.
  CLocStem a = spStem(300, 60, 198, {{128, 1}, {130, 1}}, 0), b = spStem(301, 60, 198, {{128, 1}, {130, 1}}, 0);
  EXPECT_EQ(a.ResolveSharedHeads(scene.page, b, &loser, scene.params), 1);
  EXPECT_EQ(loser, 1);
  EXPECT_EQ(b.ResolveSharedHeads(scene.page, a, &loser, scene.params), 1);
  EXPECT_EQ(loser, 0);
}

TEST_F(StemPairs, OppositeStemsOnSharedHeads) {
  int loser = -1;
  // Far apart: nothing.
  CLocStem far1 = spStem(100, 60, 188, {{130, 1}}, 0), far2 = spStem(400, 172, 300, {{130, 0}}, 1);
  EXPECT_EQ(far1.ResolveSharedHeads(scene.page, far2, &loser, scene.params), 0);
  // One head each, the same head: both stay.
  CLocStem up = spStem(300, 60, 180, {{130, 1}}, 0), down = spStem(278, 152, 300, {{130, 0}}, 1);
  EXPECT_EQ(up.ResolveSharedHeads(scene.page, down, &loser, scene.params), 0);
  EXPECT_EQ(up.noteCount + down.noteCount, 2);
  // Unequal scores: the weaker loses its shared heads and, bare, is dropped.
  CLocStem strong = spStem(300, 60, 198, {{128, 1}, {130, 1}}, 0);
  CLocStem weak = spStem(278, 150, 196, {{128, 0}, {130, 0}, {126, 0}}, 1);
  EXPECT_EQ(weak.ResolveSharedHeads(scene.page, strong, &loser, scene.params), 0);
  EXPECT_EQ(spPositions(weak), std::vector<int>{126});
  EXPECT_EQ(strong.noteCount, 2);
}

TEST_F(StemPairs, CutAtAnAccidentalOfTheRightNeighbour) {
  const struct {
    int leftTop, leftBottom;
    std::vector<spHead> leftHeads;
    int dropped, leftCount;
    const char* what;
  } cases[] = {
      {100, 200, {{130, 1}}, 1, 1, "the cut leaves less than 3H/4"},
      {60, 260, {{140, 1}, {124, 1}}, 0, 1, "the notes past the cut go"},
  };
  for (const auto& c : cases) {
    CLocStem right = spStem(340, 120, 260, {{130, 0}}, 1);
    right.notes[0].accidental = 0x80;
    right.notes[0].accidentalRect = RECT{300, 140, 318, 180};
    CLocStem left = spStem(310, c.leftTop, c.leftBottom, c.leftHeads, 0);
    int loser = -1;
    EXPECT_EQ(right.CutAtNeighbourHeads(left, &loser, scene.params), c.dropped) << c.what;
    if (c.dropped) {
      EXPECT_EQ(loser, 0) << c.what << ": the left stem, the other here";
    }
    EXPECT_EQ(left.noteCount, c.leftCount) << c.what;
  }
  CLocStem a = spStem(300, 60, 260, {{130, 1}}, 0), b = spStem(301, 60, 260, {{130, 1}}, 0);
  int loser = -1;
  EXPECT_EQ(a.CutAtNeighbourHeads(b, &loser, scene.params), 0) << "overlapping stems are left alone";
}

TEST_F(StemPairs, HeadsUnderAFlag) {
  CLocStem flagged = spStem(300, 60, 188, {{130, 1}}, 0);
  flagged.flagCount = 1;
  flagged.flagRect = RECT{302, 60, 330, 120};
  int loser = -1;
  // A same-direction stem just right of it without right-side heads is the flag's own stroke.
  CLocStem close = spStem(320, 60, 188, {{130, 1}}, 0);
  EXPECT_EQ(flagged.DropHeadsUnderFlag(close, &loser, scene.params), 1);
  EXPECT_EQ(loser, 0);
  // Open heads under the flag leave a down stem; a bare stem is dropped.
  CLocStem down = spStem(290, 90, 240, {{138, 0, 0}, {140, 0, 0}, {128, 0, 1}}, 1);
  EXPECT_EQ(down.DropHeadsUnderFlag(flagged, &loser, scene.params), 0);
  EXPECT_EQ(spPositions(down), std::vector<int>{128});
  CLocStem bare = spStem(290, 90, 240, {{138, 0, 0}}, 1);
  EXPECT_EQ(bare.DropHeadsUnderFlag(flagged, &loser, scene.params), 1);
  EXPECT_EQ(loser, 1);
}

TEST_F(StemPairs, PositionsFromTheNeighbouringStaff) {
  // A down stem of the stave below (its positions 150, 147, 126 there) reaching up into this staff:
  // its top two heads lie on it.
  CLocStem s = spStem(300, 150, 360, {{134, 0}, {131, 0}, {110, 0}}, 1);
  for (const int shift : {0, 1}) s.notes[s.ordered[shift]].position += 16;
  s.notes[s.ordered[2]].position = 126;
  CLocStem lone = spStem(300, 100, 200, {{134, 0}}, 1);
  CLocStem copy = s;
  copy.PositionsFromNeighbour(lone, scene.params, true);
  // (t / 2 + 180 - centre) / t + 128 with t = 10: centre 120 gives 134, 150 gives 131.
  EXPECT_EQ(spPositions(copy), (std::vector<int>{134, 131, 126}));
  EXPECT_EQ(copy.notes[copy.ordered[0]].crossStave, -1);
  EXPECT_EQ(copy.notes[copy.ordered[1]].crossStave, -1);
  EXPECT_EQ(copy.notes[copy.ordered[2]].crossStave, 0) << "the last of the walk stays";
  // With two or more notes the neighbour's best-overlapping head gives the position.
  CLocStem twin = spStem(300, 100, 260, {{134, 0}, {131, 0}, {120, 0}}, 1);
  twin.notes[twin.ordered[0]].position = 135;
  twin.notes[twin.ordered[1]].position = 132;
  copy = s;
  copy.PositionsFromNeighbour(twin, scene.params, true);
  EXPECT_EQ(spPositions(copy), (std::vector<int>{135, 132, 126}));
  // From the bottom: +1 marks, the top note is the walk's last.
  copy = s;
  copy.PositionsFromNeighbour(lone, scene.params, false);
  EXPECT_EQ(spPositions(copy), (std::vector<int>{150, 131, 126}));
  EXPECT_EQ(copy.notes[copy.ordered[1]].crossStave, 1);
  EXPECT_EQ(copy.notes[copy.ordered[0]].crossStave, 0);
  CLocStem single = spStem(300, 150, 260, {{134, 0}}, 1);
  single.PositionsFromNeighbour(lone, scene.params, true);
  EXPECT_EQ(single.notes[0].crossStave, 0) << "a single note is left alone";
}

}  // namespace
