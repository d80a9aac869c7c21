/*
 * Checks the rectangles the score engine computes for symbols: barlines, key signatures, signs,
 * words, dynamics, trills, hairpins and chord marks, together with the numbering of endings and
 * the upper or lower half of a staff. The tests append raw records to a staff stream, call one
 * placement method with a record's offset, and read the extent back from the same record. Extents
 * are relative to the staff's own top left corner, so page x 500 is staff x 300. Row 0 says which
 * staff the engine works on, while row 3 is used to look at other staves without moving it.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/testing/scoped_service.h"
#include "score/engine/engine_services.h"
#include "score/engine/glyph_metrics.h"
#include "score/engine/score_engine.h"
#include "score/engine/tests/engine_fixture.h"
#include "score/model/model_services.h"
#include "score/model/record_fields.h"
#include "score/model/tests/chord_edit_fake.h"

// Three staves of height 80 (line spacing 20, line thickness 3, width 1600) at x 200, tops 300,
// 450 and 600; row 0 on staff 0.
class SymbolPlacement : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(BuildPage(1, 3, 80));
    Put16(header->staffKinds, 6, 0);  // no spacing of its own: thickness (80 + 16) / 32
  }
  // Appends a record to a staff; row 0 is back on staff 0 afterwards.
  int AppendOn(int staff, int kind, int length, std::initializer_list<int> extent = {}) {
    // Append writes to the staff under row 0, so the row visits the target staff and then returns
    // to staff 0, where the placement calls expect it.
    EXPECT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, staff, 0, false));
    const int at = Append(kind, length, extent);
    EXPECT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 0, 0, false));
    return at;
  }
  // Reads through row 3 so that row 0 keeps its staff. The row stays in use afterwards, which is
  // why tests calling this end with CursorLeavePart(header, 3).
  uint8_t* RecOn(int staff, int offset) {
    CursorSeekStaff(header, 3, 0, 0, 0, staff, 0, false);
    return StreamRecordAt(CursorStream(header, 3), offset);
  }
  SIZE Glyph(int symbol) { return GetScaledGlyphSize(symbol, 80); }
};

// Each case builds its records on staff 0, places them and names the rectangle expected.
TEST_F(SymbolPlacement, PlacementTable) {
  CScoreEngine engine(store, header);
  const int l = 20;
  // The cases run in order on one staff, and their records pile up in its stream. The place
  // function stores its new offset in the shared variable at and returns the offset to check.
  struct Case {
    std::string what;
    std::function<int()> place;  // the offset whose rectangle is checked
    std::function<std::vector<int>()> expected;
  };
  int at = -1;
  const std::vector<Case> cases = {
      {"barline 129 around x",
       [&] {
         at = Append(kKindBarl, barline::kSize, {500, 0, 500, 80});
         Rec(at)[barline::kType] = 129;
         Put16(Rec(at), barline::kX, 11);
         // The bar's edges are multiples of the line thickness 3: two to the left of x and three
         // to the right. Its top is half a staff height above the staff, and its bottom 450 - 300
         // = 150 is the top of the staff below.
         engine.PlaceBarline(at);
         return at;
       },
       [] { return std::vector<int>{500 - 6, -40, 500 + 9, 150}; }},
      {"barline 137 with left dots",
       [&] {
         at = Append(kKindBarl, barline::kSize, {500, 0, 500, 80});
         Rec(at)[barline::kType] = 137;
         Put16(Rec(at), barline::kX, 12);
         engine.PlaceBarline(at);
         EXPECT_EQ(Get16(Rec(at), record::kXOffset), 24);  // the reference x survives
         // Placing twice must not make the bar drift. The left edge is now 476, and the stored
         // offset 24 leads back to the reference x 500.
         engine.PlaceBarline(at);
         return at;
       },
       [] { return std::vector<int>{500 - 24, -40, 500 + 24, 150}; }},
      {"barline 136 with right dots",
       [&] {
         at = Append(kKindBarl, barline::kSize, {500, 0, 500, 80});
         Rec(at)[barline::kType] = 136;
         Put16(Rec(at), barline::kX, 13);
         engine.PlaceBarline(at);
         return at;
       },
       [] { return std::vector<int>{500 - 6, -40, 500 + 42, 150}; }},
      {"barline 132 near the end moves to W - E",
       [&] {
         at = Append(kKindBarl, barline::kSize, {1590, 0, 1590, 80});
         Rec(at)[barline::kType] = 132;
         Put16(Rec(at), barline::kX, 14);
         // The bar at 1590 is too close to the staff's end at 1600, so its reference x becomes
         // 1600 and the rectangle runs from 1576 to 1606.
         engine.PlaceBarline(at);
         return at;
       },
       [] { return std::vector<int>{1600 - 24, -40, 1600 + 6, 150}; }},
      {"key 3 sharps to 5 sharps: no natural",
       [&] {
         at = Append(kKindKysg, key_sig::kSize);
         uint8_t* k = Rec(at);
         // With no naturals to draw, the width is five sharps side by side.
         k[key_sig::kPreviousType] = 16, k[key_sig::kNaturals] = 0, k[key_sig::kType] = 16, k[key_sig::kCount] = 5;
         k[key_sig::kClef] = 1;
         return engine.PlaceKeySignature(at, 100, 0);
       },
       [&] {
         // Steps 136 ... 131: the top at step 137, the bottom at step 131.
         const SIZE s = Glyph(31);
         // Step 136 is the top line and a step is 10 units, so step 131 lies at 50. Glyphs are
         // centred on their step, hence the half height taken off.
         return std::vector<int>{100, -9 - (s.cy >> 1), 100 + 5 * s.cx, 50 - (s.cy >> 1) + s.cy};
       }},
      {"key 3 sharps to 2 flats: three naturals, then two flats",
       [&] {
         at = Append(kKindKysg, key_sig::kSize);
         uint8_t* k = Rec(at);
         k[key_sig::kPreviousType] = 16, k[key_sig::kNaturals] = 3, k[key_sig::kType] = 1, k[key_sig::kCount] = 2;
         k[key_sig::kClef] = 1;
         return engine.PlaceKeySignature(at, 100, 0);
       },
       [&] {
         // A natural takes one and a half glyph widths and a flat just one. The bottom edge is the
         // lower of two candidates: the last natural, centred at 30, and the lowest flat, centred
         // at 40 and raised by half a line spacing.
         const SIZE n = Glyph(39), f = Glyph(35);
         return std::vector<int>{100, -9 - (n.cy >> 1), 100 + 3 * (n.cx + (n.cx >> 1)) + 2 * f.cx,
                                 std::max(30 - (n.cy >> 1) + n.cy, 40 - (f.cy >> 1) - (l >> 1) + f.cy)};
       }},
      {"key without accidentals: the default rectangle",
       [&] {
         // A zeroed record has nothing to draw, and still gets a rectangle one line spacing wide
         // and one staff height high, 20 by 80. The unknown signs further down get the same size
         // from their insertion point.
         at = Append(kKindKysg, key_sig::kSize);
         return engine.PlaceKeySignature(at, 100, 0);
       },
       [] { return std::vector<int>{100, 0, 120, 80}; }},
      {"repeat sign Segno",
       [&] {
         at = Append(kKindRepe, repeat_sign::kSize, {300, -50, 300, -50});
         // The rectangle takes its size from the glyph for this value and grows right and down
         // from the insertion point.
         Rec(at)[repeat_sign::kValue] = 6;
         return engine.PlaceRepeatSign(at);
       },
       [&] { return std::vector<int>{300, -50, 300 + Glyph(67).cx, -50 + Glyph(67).cy}; }},
      {"unknown repeat sign: the default rectangle",
       [&] {
         at = Append(kKindRepe, repeat_sign::kSize, {300, -50, 300, -50});
         Rec(at)[repeat_sign::kValue] = 200;
         return engine.PlaceRepeatSign(at);
       },
       [] { return std::vector<int>{300, -50, 320, 30}; }},
      {"tempo word 3",
       [&] {
         at = Append(kKindTemp, tempo::kSize, {300, -60, 300, -60});
         Rec(at)[tempo::kKind] = 3;
         return engine.PlaceTempoWord(at);
       },
       [&] { return std::vector<int>{300, -60, 300 + Glyph(1002).cx, -60 + Glyph(1002).cy}; }},
      {"unknown tempo word: the default rectangle",
       [&] {
         at = Append(kKindTemp, tempo::kSize, {300, -60, 300, -60});
         Rec(at)[tempo::kKind] = 9;
         return engine.PlaceTempoWord(at);
       },
       [] { return std::vector<int>{300, -60, 320, 20}; }},
      {"forte",
       [&] {
         at = Append(kKindDyns, dynamic::kSize, {300, 120, 300, 120});
         Rec(at)[dynamic::kKind] = 8;
         return engine.PlaceDynamicMark(at);
       },
       [&] { return std::vector<int>{300, 120, 300 + Glyph(1029).cx, 120 + Glyph(1029).cy}; }},
      {"unknown dynamic: the default rectangle",
       [&] {
         at = Append(kKindDyns, dynamic::kSize, {300, 120, 300, 120});
         Rec(at)[dynamic::kKind] = 99;
         return engine.PlaceDynamicMark(at);
       },
       [] { return std::vector<int>{300, 120, 320, 200}; }},
      {"tempo mark at page x 500",
       [&] {
         at = Append(kKindTemk, tempo_mark::kSize);
         // A stale offset, which placing the mark must reset to 0. The mark is 160 wide and
         // centred on the given x, so page x 500 less the staff's 200 and half the width gives a
         // left edge of 220.
         Put16(Rec(at), record::kXOffset, 7);
         engine.PlaceTempoMark(0, at, 500, false);
         EXPECT_EQ(Get16(Rec(at), record::kXOffset), 0);
         return at;
       },
       [] { return std::vector<int>{500 - 80 - 200, -80, 500 - 80 - 200 + 160, -20}; }},
      {"guitar chord at x = 100",
       [&] {
         at = Append(kKindGuch, guitar_chord::kSize);
         // Here x is already a staff x and the frame starts 60 to its left. In the next case page
         // x 300 is only converted, to 100, and becomes the left edge itself.
         return engine.PlaceGuitarChord(0, at, 100, false, false);
       },
       [] { return std::vector<int>{100 - 60, -160, 100 + 80, -20}; }},
      {"guitar chord at page x 300 kept",
       [&] {
         at = Append(kKindGuch, guitar_chord::kSize);
         return engine.PlaceGuitarChord(0, at, 300, true, true);
       },
       [] { return std::vector<int>{100, -160, 240, -20}; }},
      {"hairpin of no height: lifted above the staff",
       [&] {
         at = Append(kKindDyna, hairpin::kSize, {700, -30, 800, -30});
         const int end = Append(kKindDynaEnd, hairpin::kSize);
         // Start and end offsets travel in one int, the end in the upper 16 bits. A hairpin with
         // no height gets 30 units and a bottom one line spacing above the staff, and both records
         // receive the same rectangle.
         engine.PlaceHairpin(end << 16 | at);
         EXPECT_EQ(ExtentOf(Rec(end)), ExtentOf(Rec(at)));
         return at;
       },
       [] { return std::vector<int>{700, -50, 800, -20}; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int placed = c.place();
    // A negative offset means the placement failed, and must stop the test before it is used to
    // look up a record.
    ASSERT_GE(placed, 0);
    EXPECT_EQ(ExtentOf(Rec(placed)), c.expected());
  }
  // An offset of -1 must come back as -1 without a record being touched.
  for (auto place : {&CScoreEngine::PlaceRepeatSign, &CScoreEngine::PlaceTempoWord, &CScoreEngine::PlaceDynamicMark})
    EXPECT_EQ((engine.*place)(-1), -1);
  EXPECT_EQ(engine.PlaceGuitarChord(0, -1, 0, false, false), -1);
  EXPECT_EQ(engine.PlaceTempoMark(0, -1, 0, false), -1);
}

TEST_F(SymbolPlacement, BarlineReachesAcrossTheSystem) {
  CScoreEngine engine(store, header);
  int offsets[3];
  for (int st = 0; st < 3; ++st) {
    offsets[st] = AppendOn(st, kKindBarl, barline::kSize, {700, 0, 700, 80});
    uint8_t* bar = RecOn(st, offsets[st]);
    bar[barline::kType] = 129;
    // The bars on all three staves share this position value, unlike those of the table, which
    // have one each.
    Put16(bar, barline::kX, 77);
  }
  // One call on the first staff's bar places the bars below it too, and the result is the offset
  // on the last staff.
  EXPECT_EQ(engine.PlaceBarline(offsets[0]), offsets[2]);
  // First staff: half a staff above its top to the staff below; middle: between its neighbours;
  // last: from the staff above to its own bottom.
  const std::vector<int> tops = {-40, 380 - 450, 530 - 600}, bottoms = {450 - 300, 600 - 450, 80};
  for (int st = 0; st < 3; ++st) {
    const std::vector<int> r = ExtentOf(RecOn(st, offsets[st]));
    // For the middle staff the top is 380 - 450 = -70, the bottom edge of the staff above, and the
    // bottom is 600 - 450 = 150, the top of the staff below.
    EXPECT_EQ(r, (std::vector<int>{694, tops[st], 709, bottoms[st]})) << st;
    EXPECT_EQ(GetU16(RecOn(st, offsets[st]), barline::kX), 694) << "the position value follows the left edge";
  }
  CursorLeavePart(header, 3);
}

TEST_F(SymbolPlacement, SforzatoKeepsClearOfTheFirstStem) {
  CScoreEngine engine(store, header);
  struct Case {
    std::string what;
    std::vector<int> stem, mark;  // extents: stem at x, mark at its insertion
    int top, bottom;              // expected (-1000: from the other edge)
  };
  const int h = Glyph(1011).cy;
  // The mark stays one line spacing, 20, away from the stem's end, but no nearer the staff than a
  // limit. A stem ending at 70 would allow 90, so the limit 100 wins; one ending at 110 gives 130.
  // Above, a stem top at -30 gives a bottom edge of -50, while a stem top at 10 would allow -10
  // and the limit -20 wins.
  const std::vector<Case> cases = {
      {"below a down stem, no higher than 5L", {300, 10, 300, 70}, {290, 50, 290, 50}, 100, 100 + h},
      {"below a long stem: one line spacing beyond", {300, 10, 300, 110}, {290, 60, 290, 60}, 130, 130 + h},
      {"above an up stem", {300, -30, 300, 40}, {290, -60, 290, -60}, -50 - h, -50},
      {"above a short stem: at least L above the staff", {300, 10, 300, 40}, {290, -20, 290, -20}, -20 - h, -20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new page for each case, since stems left from the one before would take part in the
    // placement. The engine is therefore made again for the new store and header.
    Restart();
    ASSERT_NO_FATAL_FAILURE(BuildPage(1, 1, 80));
    CScoreEngine fresh(store, header);
    Append(kKindStem, stem::kSize, {c.stem[0], c.stem[1], c.stem[2], c.stem[3]});
    // If this tall stem counted, the mark would have to clear -300 or 300 and would land far from
    // the expected edges.
    Append(kKindStem, stem::kSize, {c.stem[0] + 5, -300, c.stem[0] + 5, 300});  // only the first decides
    const int at = Append(kKindDyns, dynamic::kSize, {c.mark[0], c.mark[1], c.mark[2], c.mark[3]});
    Rec(at)[dynamic::kKind] = 11;
    ASSERT_EQ(fresh.PlaceDynamicMark(at), at);
    const std::vector<int> r = ExtentOf(Rec(at));
    EXPECT_EQ(r[1], c.top);
    EXPECT_EQ(r[3], c.bottom);
    EXPECT_EQ(r[2] - r[0], Glyph(1011).cx);
    // The mark is inserted at 290 but ends up centred on the stem at 300; halving whole numbers
    // can cost one unit.
    EXPECT_LE(std::abs((r[0] + r[2]) / 2 - c.stem[0]), 1);
  }
}

TEST_F(SymbolPlacement, TrillWideningAndLift) {
  CScoreEngine engine(store, header);
  const SIZE t = Glyph(70);
  const int l = 20;
  // Clicked: centred on the click, above the staff.
  int at = Append(kKindTril, trill::kSize, {500, -200, 500, -200});
  ASSERT_EQ(engine.PlaceTrillMark(at), at);
  EXPECT_EQ(ExtentOf(Rec(at)), (std::vector<int>{500 - (t.cx >> 1), -200 - (t.cy >> 1),
                                               500 - (t.cx >> 1) + t.cx, -200 - (t.cy >> 1) + t.cy}));
  // Dragged narrower than the glyph over the staff: widened, lifted above the staff and then above
  // the stem under it; its end takes the rectangle and the x offset.
  Append(kKindStem, stem::kSize, {602, -60, 602, 40});
  // The drag is 2 units wide, so the glyph's width is used and the mark reaches over the stem at
  // 602. That stem's top at -60 less the line spacing puts the bottom edge at -80, higher than the
  // staff alone would need.
  at = Append(kKindTril, trill::kSize, {600, 10, 602, 12});
  Rec(at)[trill::kKind] = 4;
  Put16(Rec(at), record::kXOffset, 3);
  const int end = Append(kKindTrilEnd, trill::kSize);
  const SIZE w = Glyph(72);
  ASSERT_EQ(engine.PlaceTrillMark(end << 16 | at), at);
  EXPECT_EQ(ExtentOf(Rec(at)), (std::vector<int>{600, -60 - l - w.cy, 600 + w.cx, -60 - l}));
  EXPECT_EQ(ExtentOf(Rec(end)), ExtentOf(Rec(at)));
  EXPECT_EQ(Get16(Rec(end), record::kXOffset), 3);
}

TEST_F(SymbolPlacement, EndingNumbers) {
  CScoreEngine engine(store, header);
  struct Bar {
    // In ending, the low four bits stand for a start and the high four for an end; a nonzero half
    // is replaced by the running number. That is how 0x11 becomes 0x33 once the count has reached
    // 3.
    int left, ending, type, measure, covered;
    int numbered;
  };
  // Running count a after each: 1, 1, 2, 3, 0, 3, 0, 1.
  const std::vector<Bar> bars = {
      {400, 0x01, 129, 0, 0, 0x01},   // start alone right of the origin: a = 1
      {500, 0x10, 129, 0, 0, 0x10},   // end alone: numbered a
      {-5, 0x01, 129, 0, 0, 0x02},    // start alone left of the origin: continues
      {600, 0x11, 129, 0, 0, 0x33},   // both
      {700, 0x10, 129, 5, 0, 0x30},   // end alone with a measure value: resets
      {800, 0x01, 129, 0, 3, 0x01},   // start covering three numbers: a = 1 + 2
      {900, 0x00, 136, 0, 0, 0x00},   // a repeat opens: resets
      {-5, 0x01, 129, 0, 0, 0x01},    // continues from 0
  };
  // Both staves get the same bars, because the numbering has to come out alike on each of them.
  for (int st = 0; st < 2; ++st)
    for (size_t i = 0; i < bars.size(); ++i) {
      const Bar& b = bars[i];
      const int at = AppendOn(st, kKindBarl, barline::kSize, {b.left, 0, b.left, 80});
      uint8_t* rec = RecOn(st, at);
      // Equal on both staves for the same bar and different from bar to bar.
      Put16(rec, barline::kX, 10 + static_cast<int>(i));
      Put16(rec, barline::kMeasure, b.measure);
      rec[barline::kType] = static_cast<uint8_t>(b.type);
      rec[barline::kEnding] = static_cast<uint8_t>(b.ending);
      rec[barline::kEndingCount] = static_cast<uint8_t>(b.covered);
    }
  // Row 0 starts on the second staff to show that the numbering neither depends on where it stands
  // nor moves it.
  ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 1, 0, false));
  EXPECT_EQ(engine.NumberEndings(), 1);
  EXPECT_EQ(CursorGetStaffIndex(header, 0), 1);
  for (int st = 0; st < 2; ++st) {
    std::vector<int> numbered;
    CursorSeekStaff(header, 3, 0, 0, 0, st, 0, false);
    ForEachRecord(CursorStream(header, 3), 0, [&](int, uint8_t* rec) {
      // Collects the ending bytes in stream order, which is the order in which the bars were
      // appended.
      if (RecordGetKind(rec) == kKindBarl) numbered.push_back(rec[barline::kEnding]);
      return true;
    });
    std::vector<int> expected;
    for (const Bar& b : bars) expected.push_back(b.numbered);
    EXPECT_EQ(numbered, expected) << st;
  }
  CursorLeavePart(header, 3);
}

TEST_F(SymbolPlacement, BarlineTypeFromEnding) {
  CScoreEngine engine(store, header);
  for (int st = 0; st < 2; ++st) {
    const int at = AppendOn(st, kKindBarl, barline::kSize, {500, 0, 500, 80});
    Put16(RecOn(st, at), barline::kX, 40);
    RecOn(st, at)[barline::kType] = 140;
  }
  struct Case {
    int ending, type;
  };
  // A start alone gives 129 and a high half of 1 gives 137 with or without a start. A high half of
  // 2 gives 132 alone, but 137 when a start is set too. The cases share the same bars, so the last
  // one, which returns 0, finds the 137 left by 0x23.
  for (const Case c : {Case{0x01, 129}, Case{0x11, 137}, Case{0x10, 137}, Case{0x20, 132}, Case{0x23, 137},
                       Case{0x00, 0}}) {
    SCOPED_TRACE(c.ending);
    // The first argument is the position value given to the bars above, and one call changes the
    // bar on both staves.
    EXPECT_EQ(engine.SetBarlineTypeFromEnding(40, c.ending), c.type);
    const int expected = c.type ? c.type : 137;  // nothing done: the last type stays
    for (int st = 0; st < 2; ++st) {
      int type = -1;
      CursorSeekStaff(header, 3, 0, 0, 0, st, 0, false);
      ForEachRecord(CursorStream(header, 3), 0, [&](int, uint8_t* rec) {
        if (RecordGetKind(rec) == kKindBarl) type = rec[barline::kType];
        return true;
      });
      EXPECT_EQ(type, expected) << st;
    }
  }
  CursorLeavePart(header, 3);
}

TEST_F(SymbolPlacement, LayoutServicePlacesCopiesWhereTheyStand) {
  // The layout service is installed for this scope only, and the calls go through StoreLayout
  // instead of the engine's own methods.
  ScopedStoreService installed(SetStoreLayout, store, &EngineScoreLayout());
  CScoreEngine engine(store, header);
  const int chord = Append(kKindGuch, guitar_chord::kSize);
  const int mark = Append(kKindTemk, tempo_mark::kSize);
  StoreLayout(&engine).PlaceGuitarChord(&engine, 0, chord, 100);
  StoreLayout(&engine).PlaceTempoMark(&engine, 0, mark, 120, true);
  // Both x values are taken as left edges in the staff: 100 and 120 come back unchanged, with no
  // page conversion and no centring.
  EXPECT_EQ(ExtentOf(Rec(chord)), (std::vector<int>{100, -160, 240, -20}));
  EXPECT_EQ(ExtentOf(Rec(mark)), (std::vector<int>{120, -80, 280, -20}));
}

TEST_F(SymbolPlacement, UpperStaffPointBySteps) {
  CScoreEngine engine(store, header);
  CStaffContext ctx;
  // The context has to be set up for row 0 before the engine can use it to turn a page y into a
  // step.
  ASSERT_TRUE(ctx.Setup(engine, 0, nullptr));
  struct Case {
    int y;  // page y; the staff's top line is at 300, c = 10
    bool upper;
  };
  // Steps 136, 132, 131 (the middle line's lower neighbour), 128, 126.
  for (const Case c : {Case{300, true}, Case{340, true}, Case{350, false}, Case{380, false}, Case{400, false}}) {
    SCOPED_TRACE(c.y);
    // The step is 136 - (y - 300) / 10, so y 340 gives 132, the middle line, which still counts as
    // upper, and 350 gives 131, which does not. A last argument of 1 turns the answer round.
    EXPECT_EQ(engine.IsUpperStaffPoint(ctx, 0, c.y, 0), c.upper);
    EXPECT_EQ(engine.IsUpperStaffPoint(ctx, 0, c.y, 1), !c.upper);
    FakeChordEditing held;
    held.buttons = ChordEditService::kRightButton;
    // Installed after the two plain checks and removed when the pass ends, so the next y starts
    // with no button held. A held right button turns the answer round once more, and together with
    // a last argument of 1 the two cancel out.
    ScopedStoreService installed(SetStoreChordEditing, store, &held);
    EXPECT_EQ(engine.IsUpperStaffPoint(ctx, 0, c.y, 0), !c.upper);
    EXPECT_EQ(engine.IsUpperStaffPoint(ctx, 0, c.y, 1), c.upper);
  }
  // With the flag at 1, the top line with a last argument of 1 is still not upper, and the right
  // button still makes the low point at 400 upper.
  ctx.staffFlag = 1;
  EXPECT_FALSE(engine.IsUpperStaffPoint(ctx, 0, 300, 1));
  // Declared before the scoped service, so it is destroyed after it and outlives the time it is
  // installed.
  FakeChordEditing held;
  held.buttons = ChordEditService::kRightButton;
  ScopedStoreService installed(SetStoreChordEditing, store, &held);
  EXPECT_TRUE(engine.IsUpperStaffPoint(ctx, 0, 400, 0));
}
