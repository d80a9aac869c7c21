/*
 * Checks the placing of tuplet brackets, the trimming of slur ends around chord columns and the
 * search for a note's tie. The tests append records to a one-staff page, run one engine method on
 * them and compare the returned offset or the extent written into the record. Record order
 * matters, because a group is built as columns, stems, tuplet records and notes that follow one
 * another in the stream. Tests that loop over cases restart the fixture, so that records of one
 * case do not reach the next.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "score/engine/glyph_metrics.h"
#include "score/engine/score_engine.h"
#include "score/engine/tests/engine_fixture.h"
#include "score/model/record_fields.h"

// A staff of height 80 (line spacing 20) with a three-note tuplet group.
class TupletBracketPlacement : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    // A fatal assertion in a helper ends just that helper; the wrapper makes SetUp stop as well.
    ASSERT_NO_FATAL_FAILURE(BuildPage(1, 1, 80));
  }
  // Three columns at x 300, 350, 400 with stems of the flags and extents (top, bottom) given; the
  // stems' offsets, the tuplet start's in `tuplet`.
  std::vector<int> BuildGroup(uint8_t flags, const std::vector<std::pair<int, int>>& ends, int* tuplet, int x0 = 300,
                              int id = 5, int beamSlope = -1) {
    std::vector<int> stems;
    for (int i = 0; i < 3; ++i) {
      const int x = x0 + 50 * i;
      Append(kKindVrte, column::kSize, {x - 10, 0, x + 10, 80});
      const int s = Append(kKindStem, stem::kSize, {x, ends[i].first, x, ends[i].second});
      Rec(s)[stem::kFlags] = static_cast<uint8_t>(flags | 1 << 4);
      stems.push_back(s);
      // A negative slope means a group without a beam; zero or more flags the three stems as
      // beamed and adds one beam record after the first.
      if (beamSlope >= 0) Rec(s)[stem::kFlags] |= stem::kBeamed;
      if (beamSlope >= 0 && i == 0) {
        // A level beam at y -20 from x 300 to 400.
        const int b = Append(kKindBeam, beam::kSize, {x, -20, x + 100, -20});
        Put16(Rec(b), beam::kId, 9);
        Rec(b)[beam::kStemCount] = 3;
        // Bit 0 is set beside the slope bits: 0x10 is stored as 0x11.
        Rec(b)[beam::kLevelSlope] = static_cast<uint8_t>(beamSlope | 1);
        Put16(Rec(b), beam::kLeftY, -20);
        Put16(Rec(b), beam::kRightY, -20);
      }
      // The first stem is followed by the tuplet record, the other two by continuations with index
      // 1 and 2. The shared id and the stem count tie the three together.
      if (i == 0) {
        *tuplet = Append(kKindTupl, tuplet::kSize);
        Put16(Rec(*tuplet), tuplet::kId, id);
        Rec(*tuplet)[tuplet::kStemCount] = 3;
      } else {
        const int c = Append(kKindTupCont, tuplet_cont::kSize);
        Put16(Rec(c), tuplet_cont::kId, id);
        Rec(c)[tuplet_cont::kStemCount] = 3;
        Rec(c)[tuplet_cont::kIndex] = static_cast<uint8_t>(i);
      }
      Rec(Append(kKindNote, note::kSize))[note::kStep] = 132;
    }
    return stems;
  }
};

TEST_F(TupletBracketPlacement, BracketOverTheGroup) {
  // The expected rectangles are written in terms of the measured glyph sizes, so they hold
  // whatever sizes the metrics give.
  const int w = GetScaledGlyphSize(13, 80).cx, nh = GetScaledGlyphSize(78, 80).cy;
  struct Case {
    std::string what;
    uint8_t flags, placement;
    std::vector<std::pair<int, int>> ends;
    int leftY, rightY;
    std::vector<int> rect;
    int slope;
    int beamSlope = -1;
  };
  // With level tops the highest top is 0, giving a rectangle from 0 - 40 - nh to 0 - 10. The
  // beamed case has its highest top at -15, and the same distances give -55 - nh and -25. Heights
  // set by hand replace the stems as the base: -50 - 80 and -30 + 20.
  const std::vector<Case> cases = {
      {"above level stem tops", stem::kUp, 0, {{10, 60}, {0, 60}, {10, 60}}, 0, 0,
       {300, -40 - nh, 400 + w + (w >> 1), -10}, 0},
      // Left end lower than the right: the line's y runs from 10 to -10.
      {"above rising tops", stem::kUp, 0, {{10, 60}, {0, 60}, {-10, 60}}, 0, 0,
       {300, -10 - 40 - 10 - nh - (w + (w >> 1)) / 5, 400 + w + (w >> 1), 10 - 40 + 20}, 0x20},
      // Below the staff: moved down to H + L / 2, then one level (3L) further.
      {"below on level 1", stem::kDown, 0x81, {{10, 60}, {10, 70}, {10, 60}}, 0, 0,
       {300, 90 + 60, 400 + 2 * (w >> 1), 120 + nh + 60}, 0},
      // The level beam line moves down by the larger top difference (15) and lends its slope bits.
      {"above a beamed group", stem::kUp, 0, {{-5, 60}, {-15, 60}, {-10, 60}}, 0, 0,
       {300, -55 - nh, 400 + w + (w >> 1), -25}, 0x10, 0x10},
      {"above with heights set by hand", stem::kUp, 0, {{10, 60}, {0, 60}, {10, 60}}, -30, -50,
       {300, -50 - 80, 400 + w + (w >> 1), -30 + 20}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Restart();
    ASSERT_NO_FATAL_FAILURE(BuildPage(1, 1, 80));
    // Made after the page is rebuilt, since it works on the fixture's store and header.
    CScoreEngine engine(store, header);
    int tuplet = -1;
    const std::vector<int> stems = BuildGroup(c.flags, c.ends, &tuplet, 300, 5, c.beamSlope);
    Rec(tuplet)[tuplet::kPlacement] = c.placement;
    Put16(Rec(tuplet), tuplet::kLeftY, c.leftY);
    Put16(Rec(tuplet), tuplet::kRightY, c.rightY);
    // The middle stem is passed, which is followed by a continuation, yet the offset returned must
    // be that of the tuplet record after the first stem.
    ASSERT_EQ(engine.PlaceTupletBracket(stems[1]), tuplet);
    EXPECT_EQ(ExtentOf(Rec(tuplet)), c.rect);
    // The slope sits in the high four bits; the low bits are left out of the comparison.
    EXPECT_EQ(Rec(tuplet)[tuplet::kSlope] & 0xF0, c.slope);
  }
  CScoreEngine engine(store, header);
  // The last case's group is still on the page, so -1 here means that the stem itself belongs to
  // no tuplet.
  const int lone = Append(kKindStem, stem::kSize, {700, 0, 700, 60});
  EXPECT_EQ(engine.PlaceTupletBracket(lone), -1);
  EXPECT_EQ(engine.PlaceTupletBracket(-1), -1);
}

TEST_F(TupletBracketPlacement, OverlappingBracketsPlacedAgain) {
  CScoreEngine engine(store, header);
  const std::vector<std::pair<int, int>> ends = {{10, 60}, {10, 60}, {10, 60}};
  int first = -1, second = -1, alone = -1;
  BuildGroup(stem::kUp, ends, &first, 300, 5);
  BuildGroup(stem::kUp, ends, &second, 380, 6);
  BuildGroup(stem::kUp, ends, &alone, 900, 7);
  // A left edge of 0 serves as a marker: placing a bracket moves it to the group's first stem. The
  // next two lines let the first two extents overlap between 380 and 410, while the third keeps
  // its 0.
  for (const int t : {first, second, alone}) record::Extent(Rec(t))->Assign(0, -30, 0, -10);
  record::Extent(Rec(first))->Assign(290, -40, 410, -10);
  record::Extent(Rec(second))->Assign(380, -40, 490, -10);
  EXPECT_EQ(engine.PlaceAllTupletBrackets(), 2);
  EXPECT_EQ(record::Extent(Rec(first))->left, 300);
  EXPECT_EQ(record::Extent(Rec(second))->left, 380);
  EXPECT_EQ(record::Extent(Rec(alone))->left, 0) << "meets no other tuplet";
}

TEST_F(TupletBracketPlacement, SlurEndsTrimmedClearOfColumns) {
  // e = 40^2 x 200 / (5 x (40^2 + 20^2)) = 32 at both ends.
  struct Case {
    std::string what;
    std::vector<int> column;  // left, right; empty: none
    int start, end;
  };
  // The untrimmed ends are 268 and 532. A column at 250..280 contains 268, so the start moves to
  // 249, one left of the column. A column at 520..540 contains 532, so the end stops at 520, the
  // column's left edge. If the column already covers the curve's own end at 500, the end stays at
  // 500.
  const std::vector<Case> cases = {
      {"no column", {}, 300 - 32, 500 + 32},
      {"start inside a column", {290, 310}, 289, 532},
      {"start near a column", {250, 280}, 249, 532},
      {"end inside a column", {490, 520}, 268, 500},
      {"end near a column", {520, 540}, 268, 520},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Restart();
    ASSERT_NO_FATAL_FAILURE(BuildPage(1, 1, 80));
    CScoreEngine engine(store, header);
    if (!c.column.empty()) Append(kKindVrte, column::kSize, {c.column[0], 0, c.column[1], 80});
    const int slur = Append(kKindSlur, slur::kSize);
    const int points[8] = {300, -20, 340, -40, 460, -40, 500, -20};
    // The x and y values go alternately into consecutive two-byte fields. The first leg is 40
    // across and 20 up, and the span is 500 - 300 = 200, the numbers used in the formula above.
    for (int i = 0; i < 8; ++i) Put16(Rec(slur), slur::kCurve + 2 * static_cast<size_t>(i), points[i]);
    EXPECT_EQ(engine.TrimSlurStart(0, slur), c.start);
    EXPECT_EQ(engine.TrimSlurEnd(0, slur), c.end);
  }
}

TEST_F(TupletBracketPlacement, NoteTieWithinReach) {
  CScoreEngine engine(store, header);
  const int note = Append(kKindNote, note::kSize);
  const int tie = Append(kKindTieb, tie::kSize);
  const int late = Append(kKindNote, note::kSize);
  for (int i = 0; i < 3; ++i) Append(kKindClef, clef::kSize);
  Append(kKindTieEnd, tie::kSize);  // 4 x 18 bytes after `late`: beyond 60
  EXPECT_EQ(engine.FindNoteTie(0, note, true), tie);
  EXPECT_EQ(engine.FindNoteTie(0, late, false), -1);
  // The start record lies before `late`, and the search does not go back to it.
  EXPECT_EQ(engine.FindNoteTie(0, late, true), -1);
  // The offset is a valid record but not a note.
  EXPECT_EQ(engine.FindNoteTie(0, tie, true), -1);
}
