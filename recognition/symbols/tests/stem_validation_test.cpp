// The stem cleaning operations: validation, chord pruning, chord dots, the trims other symbols ask
// for, double stems, and the head search's direction and dot finding.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "recognition/symbols/loc_stem.h"
#include "recognition/symbols/tests/symbol_scene.h"

namespace {

// One head as svStem builds it: position 128 is the bottom staff line and each step up is half a
// space, leftSide 1 puts the head left of the stem line, and kind 1 (the default) is a filled
// head.
struct svHead {
  int position;
  int leftSide;
  int kind = 1;
  int dots = 0;
};

// A stem from top to bottom at x 300 (2 wide) on a staff whose top line is row 100 (S 20); the
// heads 20 wide and 2 x half high at their positions, left or right of the line.
CLocStem svStem(int top, int bottom, std::vector<svHead> heads, int half = 8) {
  CLocStem s;
  s.stem = RECT{300, top, 302, bottom};
  for (const svHead& h : heads) {
    CLocNote& n = s.notes[s.noteCount++];
    // Row 180 is position 128 and each position is 10 rows: 130 lies at row 160, so with the
    // default half height its box spans 152 to 168.
    const int y = 100 + 80 - 10 * (h.position - 128);
    n.used = 1;
    n.position = h.position;
    n.leftSide = h.leftSide;
    n.kind = h.kind;
    n.dots = h.dots;
    n.rect = h.leftSide ? RECT{280, y - half, 300, y + half} : RECT{302, y - half, 322, y + half};
    // Ten columns per dot, starting at 330: two dots end at 350. The dot tests below rely on these
    // figures.
    if (h.dots) n.dotsRect = RECT{330, y - 3, 330 + 10 * h.dots, y + 3};
  }
  // The heads stay in notes[] as they were given, while ordered[] holds their indices from the
  // highest down; the tests below index both ways.
  s.SortNotes();
  s.UpdateExtent(true);
  return s;
}

class StemValidation : public ::testing::Test {
 protected:
  // A fatal failure here keeps gtest from running the test body, so no test works on a page that
  // was not encoded.
  void SetUp() override { ASSERT_TRUE(scene.Encode()); }
  SymbolScene scene{600, 400};
};

TEST_F(StemValidation, ValidateDropsShortAndWrongEndedStems) {
  const struct {
    int top, bottom;
    std::vector<svHead> heads;
    int dropped;
    const char* what;
    // The two length cases use 2, which puts head 129 at rows 168 to 172 instead of 162 to 178;
    // the pair then differs in the stem's top row alone.
    int half = 8;
  } cases[] = {
      {110, 188, {{130, 1}}, 0, "an up stem with its head at the bottom"},
      {140, 170, {{129, 1}}, 1, "30 rows: 3H/8 or less", 2},
      {139, 170, {{129, 1}}, 0, "31 rows", 2},
      {160, 210, {{132, 1}}, 1, "short up stem with its head at the top"},
      {158, 188, {{130, 1}}, 1, "a single head within H/4 of the free end"},
      {152, 250, {{130, 0}}, 0, "a down stem with its head at the top"},
      {110, 188, {}, 1, "no heads"},
  };
  for (const auto& c : cases) {
    CLocStem s = svStem(c.top, c.bottom, c.heads, c.half);
    // Validate answers 1 for a stem to be dropped and 0 for one to be kept.
    EXPECT_EQ(s.Validate(scene.page, scene.params, 0), c.dropped) << c.what;
    // Direction 0 is up. The first case is built down to row 188, 20 rows below its head's box, so
    // this equality holds only if Validate brings the two ends together.
    if (!c.dropped && s.direction == 0) {
      EXPECT_EQ(s.stem.bottom, s.notesRect.bottom) << c.what;
    }
    // Direction 1 is down. In the down case stem and head both start at row 152, so Validate must
    // leave them level.
    if (!c.dropped && s.direction == 1) {
      EXPECT_EQ(s.stem.top, s.notesRect.top) << c.what;
    }
  }
}

TEST_F(StemValidation, ValidateKeepsTheFilledHeadsOfAMixedChord) {
  // Kinds 1, 0, 1 go in. With two heads left, their kinds add up to 2 only when the kind 0 head at
  // 132 is the one removed.
  CLocStem s = svStem(100, 198, {{130, 1, 1}, {132, 1, 0}, {134, 1, 1}});
  ASSERT_EQ(s.Validate(scene.page, scene.params, 0), 0);
  ASSERT_EQ(s.noteCount, 2);
  EXPECT_EQ(s.notes[0].kind + s.notes[1].kind, 2);
  // Validate itself sets this field here; the dot test at the end bypasses Validate and has to set
  // it by hand.
  EXPECT_EQ(s.flagSearch, 1);
}

TEST(StemChords, PruneKeepsOneHeadPerPlaceOnTheFittingSide) {
  const struct {
    std::vector<svHead> heads;
    std::vector<int> kept;  // positions left, highest first
    const char* what;
  } cases[] = {
      {{{130, 1}, {131, 1}}, {130}, "a second on the same side"},
      {{{130, 1}, {131, 0}}, {131, 130}, "a second across the stem"},
      {{{130, 1}, {130, 1}}, {130}, "two heads at one place"},
      {{{130, 0}}, {}, "a single head on the wrong side"},
      {{{128, 0}, {130, 1}, {134, 1}}, {134, 130}, "wrong-side head at the head end"},
      {{{130, 1}, {132, 1}, {136, 0}}, {132, 130}, "wrong-side head a third away"},
  };
  for (const auto& c : cases) {
    CLocStem s = svStem(100, 200, c.heads);
    // Direction is forced to up, which makes the left side the fitting one: a head on the right
    // survives only as a second across the stem, like 131 against 130.
    s.direction = 0;
    s.PruneChordNotes(nullptr);
    std::vector<int> kept;
    // Reading through ordered[] gives the heads from the highest down, whatever their places in
    // notes[].
    for (int k = 0; k < s.noteCount; ++k) kept.push_back(s.notes[s.ordered[k]].position);
    EXPECT_EQ(kept, c.kept) << c.what;
  }
  // With marks only the marked heads go.
  CLocStem s = svStem(100, 200, {{130, 1}, {131, 1}, {133, 1}});
  s.direction = 0;
  // 131 is the head that would go, as a second on the side of 130. Its mark is 0, so nothing is
  // removed, although both other heads are marked.
  const int unmarked[kMaxNotes] = {1, 0, 1};
  EXPECT_EQ(s.PruneChordNotes(unmarked), 0) << "the second, 131, is not marked";
  const int marks[kMaxNotes] = {0, 1, 0};
  EXPECT_EQ(s.PruneChordNotes(marks), 1);
  EXPECT_EQ(s.noteCount, 2);
}

// No dots is a count like the others, so 0, 0, 1 gives a chord without dots; on a tie, as in 1, 2,
// the smaller count wins.
TEST(StemChords, ChordDotsAreTheMostFrequentCount) {
  const struct {
    std::vector<int> dots;
    int chord;
  } cases[] = {{{1, 1, 2}, 1}, {{0, 0, 1}, 0}, {{2, 2, 1}, 2}, {{1, 2}, 1}, {{3}, 3}};
  for (const auto& c : cases) {
    std::vector<svHead> heads;
    for (size_t i = 0; i < c.dots.size(); ++i) heads.push_back({130 + 2 * static_cast<int>(i), 1, 1, c.dots[i]});
    CLocStem s = svStem(100, 200, heads);
    s.SetChordDots();
    EXPECT_EQ(s.dotCount, c.chord) << c.dots.size();
    if (c.chord) {
      // The right edge follows the chord's count, not the widest head: for 1, 1, 2 it is 340,
      // although one head's dots reach 350.
      EXPECT_EQ(s.dotsRight, 330 + 10 * c.chord);
    }
  }
}

TEST(StemChords, TrimsAskedForByOtherSymbols) {
  // Dots under another symbol.
  CLocStem single = svStem(100, 200, {{130, 1, 1, 1}});
  // The chord's count must be set first, since the trim is expected to bring dotCount down as well
  // as the head's own dots.
  single.SetChordDots();
  EXPECT_EQ(single.TrimDotsByRect(RECT{325, 150, 345, 170}), 1);
  EXPECT_EQ(single.dotCount, 0);
  CLocStem two = svStem(100, 200, {{130, 1, 1, 2}});
  two.SetChordDots();
  EXPECT_EQ(two.TrimDotsByRect(RECT{337, 150, 360, 170}), 1);  // 7 of 20 columns left: one dot
  EXPECT_EQ(two.notes[0].dots, 1);
  EXPECT_EQ(two.TrimDotsByRect(RECT{0, 0, 10, 10}), 0);

  // Accidentals meeting another symbol: beside their head they stop it, far before it they go.
  CLocStem s = svStem(100, 200, {{130, 1}, {134, 1}});
  s.notes[0].accidental = 0x80;
  s.notes[0].accidentalRect = RECT{262, 150, 276, 176};  // beside the head at 280
  s.notes[1].accidental = 0x20;
  s.notes[1].accidentalRect = RECT{230, 120, 244, 140};  // 36 before a head 20 wide
  int stop = 0;
  // The rectangle meets the accidental at 230 to 244, which ends 36 columns before the head at
  // 280. That is more than the head's width of 20, so it is dropped without a stop.
  EXPECT_EQ(s.DropAccidentalsInRect(RECT{225, 118, 250, 130}, &stop), 1);
  EXPECT_EQ(stop, 0);
  EXPECT_EQ(s.notes[1].accidental, -1);
  // This one meets the accidental that ends at 276, 4 columns before the head, so the other symbol
  // has to stop.
  EXPECT_EQ(s.DropAccidentalsInRect(RECT{260, 160, 270, 170}, &stop), 1);
  EXPECT_EQ(stop, 1);
  // stop still holds 1 from the call before; a call that hits nothing must write 0 to it.
  EXPECT_EQ(s.DropAccidentalsInRect(RECT{0, 0, 10, 10}, &stop), 0);
  EXPECT_EQ(stop, 0);
}

TEST_F(StemValidation, TenutoOnLedgerLinesIsCleared) {
  const struct {
    RECT tenuto;
    int bit, cleared;
  } cases[] = {
      {RECT{290, 240, 310, 243}, 9, 1},  // touches the ledgers grown by (80 + 5) / 10 = 8
      {RECT{290, 250, 310, 253}, 9, 0},
      {RECT{290, 80, 310, 83}, 8, 0},
  };
  for (const auto& c : cases) {
    // Position 124 is row 220, the second ledger line below the staff; the ledger box set next
    // covers both lines.
    CLocStem s = svStem(100, 200, {{124, 1}});
    s.ledgerCount = 2;
    s.ledgerRect = RECT{276, 200, 324, 233};
    // The bit number selects the mark in the set and also its rectangle, so the two must be set
    // together.
    s.marks = 1 << c.bit;
    s.markRects[c.bit] = c.tenuto;
    EXPECT_EQ(s.ClearTenutoOnLedgers(s.ledgerRect, scene.params), c.cleared);
    EXPECT_EQ(s.marks, c.cleared ? 0 : 1 << c.bit);
  }
}

TEST_F(StemValidation, OverlappingAccidentalsOfNeighboursAreCleared) {
  CLocStem a = svStem(100, 200, {{130, 1}}), b = svStem(100, 200, {{131, 1}});
  a.notes[0].accidental = b.notes[0].accidental = 0x80;
  a.notes[0].accidentalRect = RECT{250, 140, 266, 180};
  b.notes[0].accidentalRect = RECT{255, 150, 270, 190};  // 11 x 30 in common: H/8 = 10, H/4 = 20
  // The stem the method is called on gives up its accidental, not the one passed in.
  EXPECT_EQ(a.DropOverlappingAccidentals(b, scene.params), 1);
  EXPECT_EQ(a.notes[0].accidental, -1);
  // The accidental of a is gone by now, so b has nothing to clash with and keeps its own. Calling
  // in both orders therefore never clears both.
  EXPECT_EQ(b.DropOverlappingAccidentals(a, scene.params), 0);
}

TEST_F(StemValidation, DoubleStemsAndClippedEnds) {
  CLocStem beams = svStem(60, 240, {{130, 1}, {132, 0}});
  // Stack 0 is the top end and stack 1 the bottom end: beams at both make a double stem.
  beams.beamStacks[0].leftCount = beams.beamStacks[1].rightCount = 1;
  EXPECT_EQ(beams.IsDoubleStem(scene.params), 1);
  EXPECT_EQ(svStem(60, 240, {{130, 1}, {132, 0}}).IsDoubleStem(scene.params), 1);  // 30 rows each way
  // Below the lower head, which ends at row 168, only 12 rows of stem are left, too few for a
  // second stem.
  EXPECT_EQ(svStem(60, 180, {{130, 1}, {132, 0}}).IsDoubleStem(scene.params), 0);
  EXPECT_EQ(svStem(60, 240, {{130, 1}}).IsDoubleStem(scene.params), 0);

  CLocStem s = svStem(60, 240, {{130, 1}, {134, 1}});
  EXPECT_EQ(s.ClipEnds(80, 150), 1);  // the head at 152..168 lies below the new bottom
  EXPECT_EQ(s.stem.bottom, 150);
  EXPECT_EQ(s.noteCount, 1);
  // The remaining head has moved up from index 1 to 0, so indices into notes[] do not survive a
  // clip.
  EXPECT_EQ(s.notes[0].position, 134);
}

TEST(StemHeads, DirectionFromBeamsAndHeadSides) {
  const struct {
    std::vector<svHead> heads;
    int top, bottom, topStack, bottomStack, direction;
  } cases[] = {
      {{{130, 1}}, 100, 180, 0, 0, 0},
      {{{130, 0}}, 150, 240, 0, 0, 1},
      {{{130, 1}}, 100, 180, 0, 1, 1},
      {{{130, 0}}, 150, 240, 1, 0, 0},
      {{{130, 1}, {131, 0}}, 100, 180, 0, 0, 0},  // heads at the bottom
      {{{130, 1}, {131, 0}}, 140, 240, 0, 0, 1},  // heads at the top
  };
  // A beam at one end outweighs the head's side. Without beams a single head's side decides, and
  // with heads on both sides the nearer end does: they span rows 142 to 168, which is 12 rows from
  // a bottom at 180.
  for (const auto& c : cases) {
    CLocStem s = svStem(c.top, c.bottom, c.heads);
    s.beamStacks[0].leftCount = c.topStack;
    s.beamStacks[1].rightCount = c.bottomStack;
    s.UpdateDirection();
    EXPECT_EQ(s.direction, c.direction) << c.top << " " << c.topStack << c.bottomStack;
  }
}

TEST(StemHeads, DotsRightOfTheHeads) {
  // The test has its own scene instead of the fixture's because the discs must be drawn before
  // Encode runs.
  SymbolScene scene(600, 400);
  // A head on a line (130, its dot in the space below) and one in a space (131, two dots).
  scene.Disc(334, 170, 5, 5);
  scene.Disc(334, 150, 5, 5);
  scene.Disc(350, 150, 5, 5);
  ASSERT_TRUE(scene.Encode());
  CLocStem s = svStem(60, 170, {{130, 1}, {131, 0}});
  s.flagSearch = 1;
  EXPECT_EQ(s.FindHeadDots(scene.page, scene.params), 2);
  int dots[2] = {};
  // Indexing by position keeps the check independent of the order of notes[].
  for (int i = 0; i < s.noteCount; ++i) dots[s.notes[i].position - 130] = s.notes[i].dots;
  EXPECT_EQ(dots[0], 1);
  EXPECT_EQ(dots[1], 2);
  s.SetChordDots();
  EXPECT_EQ(s.dotCount, 1);  // one and two: the smaller on a tie
}

}  // namespace
