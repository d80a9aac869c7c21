/*
 * Draws hand-built chord, rest, tuplet and time signature records into a recording draw context
 * and checks the calls that come out. The fixture builds a one-staff page and its staff context
 * for each test. Stem appends a column, a stem and the notes, and leaves the column's offset in
 * chord, which DrawRecord then takes as its starting point. Tests that compare glyph positions
 * first get the glyph's origin from CGlyphMetrics and subtract it, so the expected numbers are
 * staff coordinates plus the staff's position.
 */
#include <gtest/gtest.h>

#include "platform/ui/recording_draw_context.h"
#include "score/engine/draw_options.h"
#include "score/engine/staff_glyphs.h"
#include "score/engine/symbol_font_selector.h"
#include "score/engine/tests/engine_fixture.h"

// Staff of height 40 at (200, 300): line spacing 10, thickness 1.
class ChordDrawers : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(BuildPage(1, 1));
    ctx.Setup(header, 0, nullptr);
  }
  // DrawOptions() outlives a test, so the flags set by the tuplet test are put back here before
  // another test draws.
  void TearDown() override {
    DrawOptions() = ScoreDrawOptions();
    EngineFixture::TearDown();
  }
  // Returns the stem's offset and leaves the column's in chord. Byte 18 of the stem packs the note
  // count into the high four bits and the flags into the low four, so flags must stay below 16:
  // one step with flags 0x08 gives 0x18. An empty step list gives a count of 0, which is how the
  // rest test gets its stem without notes.
  int Stem(int code, int dots, std::initializer_list<int> steps, int flags, std::initializer_list<int> extent) {
    chord = Append(kKindVrte, 24, extent);
    Rec(chord)[16] = 1;
    const int stem = Append(kKindStem, 36, extent);
    Rec(stem)[16] = static_cast<uint8_t>(code);
    Rec(stem)[17] = static_cast<uint8_t>(dots);
    Rec(stem)[18] = static_cast<uint8_t>(steps.size() << 4 | flags);
    for (int s : steps) Rec(Append(kKindNote, 18))[9] = static_cast<uint8_t>(s);
    return stem;
  }
  // Draws the chord column with the music font selected.
  std::vector<DrawCall> Draw(RecordingDrawContext& dc) {
    // The selector has to be alive while DrawRecord runs, so it is a local declared ahead of the
    // drawing.
    SymbolFontSelector font(&dc, 0, ctx.lineSpacing[1], 0, TRANSPARENT);
    CScoreEngine engine(store, header);
    engine.DrawRecord(0, &dc, chord, ctx);
    return dc.Calls();
  }
  CStaffContext ctx;
  int chord = 0;
};

TEST_F(ChordDrawers, LedgerLinesUpToAHighNote) {
  Stem(4, 0, {144}, 0x04, {50, -45, 62, 20});
  RecordingDrawContext dc(2000, 900);
  Draw(dc);
  std::vector<int> ys;
  // Keeps the rectangles that are one pixel high and wider than two, the shape of a ledger line at
  // this line thickness. Subtracting 300 turns page coordinates into staff coordinates.
  for (const auto& c : dc.CallsOf("Rectangle"))
    if (c.rect.bottom - c.rect.top == 1 && c.rect.right - c.rect.left > 2) ys.push_back(c.rect.top - 300);
  const std::vector<int> expected = {-10, -20, -30, -40};  // steps 138, 140, 142 and 144
  EXPECT_EQ(ys, expected);
}

TEST_F(ChordDrawers, DotsOnLinesAndInSpaces) {
  // A step is half the line spacing, 5 pixels. Step 132 is the middle line at y 20 and step 131
  // the space below it at y 25, so the expected tops are 13 and 23: only the dot of the note in a
  // space gets the extra 5.
  const struct {
    int step, dotTop;
  } cases[] = {{132, 20 - 7}, {131, 25 - 7 + 5}};
  for (const auto& c : cases) {
    Stem(4, 2, {c.step}, 0x08, {50, -20, 62, 25});
    RecordingDrawContext dc(2000, 900);
    SymbolFontSelector font(&dc, 0, ctx.lineSpacing[1], 0, TRANSPARENT);
    CGlyphMetrics gm(&ctx);
    // The recorded text position includes the glyph's own origin, which is measured here with the
    // font already selected and taken off again in the comparison.
    const POINT dotOrigin = gm.GetOrigin(&dc, 52);
    CScoreEngine engine(store, header);
    engine.DrawRecord(0, &dc, chord, ctx);
    std::vector<DrawCall> dots;
    for (const auto& t : dc.CallsOf("TextOut"))
      if (t.text == "\x42") dots.push_back(t);
    ASSERT_EQ(dots.size(), 2u) << "step " << c.step;
    EXPECT_EQ(dots[0].points[0].y - dotOrigin.y, 300 + c.dotTop) << "step " << c.step;
    // The distance between dots is 16 percent of the staff height, rounded by adding 50 before the
    // division: 690 / 100 gives 6.
    EXPECT_EQ(dots[1].points[0].x - dots[0].points[0].x, (16 * 40 + 50) / 100) << "step " << c.step;
  }
}

TEST_F(ChordDrawers, WholeRestHangsFromTheSecondLine) {
  // The stored tops lie on both sides of the second line at y 10. Each must be drawn at exactly
  // 10, so a rest stored slightly off its line still hangs from it.
  for (int top : {6, 12, 14}) {
    Stem(2, 0, {}, 0, {100, top, 120, top + 7});
    RecordingDrawContext dc(2000, 900);
    SymbolFontSelector font(&dc, 0, ctx.lineSpacing[1], 0, TRANSPARENT);
    const POINT origin = CGlyphMetrics(&ctx).GetOrigin(&dc, 44);
    CScoreEngine engine(store, header);
    engine.DrawRecord(0, &dc, chord, ctx);
    const auto texts = dc.CallsOf("TextOut");
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].points[0].y - origin.y, 300 + 10) << "stored top " << top;
  }
}

TEST_F(ChordDrawers, HiddenStemsOnlyWhenSelectedOrShown) {
  const int stem = Stem(4, 0, {132}, 0x08, {50, -20, 62, 25});
  Rec(stem)[record::kFlags] = record::kHidden;
  RecordingDrawContext dc(2000, 900);
  Draw(dc);
  EXPECT_TRUE(dc.CallsOf("TextOut").empty());
  // The same recorder is used again. The first draw left no text in it, so text found now comes
  // from the selected stem.
  Rec(stem)[record::kFlags] = record::kHidden | record::kSelected;
  Draw(dc);
  EXPECT_FALSE(dc.CallsOf("TextOut").empty());
}

TEST_F(ChordDrawers, TupletNumbers) {
  const int tuplet = Append(kKindTupl, 30, {50, -25, 150, -5});
  Rec(tuplet)[29] = 0x80;
  const struct {
    int shown, normal;
    // With no flags, 3 against 2 prints the first number alone, while 5 against 3 prints both. The
    // flag forces the pair for 3 against 2 as well.
    uint32_t flags;
    const char* text;
  } cases[] = {{3, 2, 0, "3"}, {3, 2, kDisplayBothTupletNumbers, "3:2"}, {5, 3, 0, "5:3"}};
  for (const auto& c : cases) {
    Rec(tuplet)[24] = static_cast<uint8_t>(c.shown);
    Rec(tuplet)[25] = static_cast<uint8_t>(c.normal);
    DrawOptions().displayFlags = c.flags;
    RecordingDrawContext dc(2000, 900);
    CScoreEngine engine(store, header);
    engine.DrawTuplet(0, &dc, tuplet, ctx);
    const auto texts = dc.CallsOf("TextOut");
    ASSERT_EQ(texts.size(), 1u) << c.text;
    EXPECT_EQ(texts[0].text, c.text);
    // The bracket runs from 50 to 150, so its centre is 100, moved right by the staff's x of 200.
    EXPECT_EQ(texts[0].points[0].x, 200 + 100) << "centred between the bracket's ends";
  }
}

TEST_F(ChordDrawers, TimeSignatureNumbersAndCommonTime) {
  const int time = Append(kKindTmsg, 20, {80, 0, 100, 40});
  Rec(time)[18] = 6;
  Rec(time)[19] = 8;
  RecordingDrawContext dc(2000, 900);
  SymbolFontSelector font(&dc, 0, ctx.lineSpacing[1], 0, TRANSPARENT);
  CScoreEngine engine(store, header);
  engine.DrawTimeSignature(0, &dc, time, ctx);
  auto texts = dc.CallsOf("TextOut");
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0].text, "6");
  EXPECT_EQ(texts[1].text, "8");
  EXPECT_EQ(texts[1].points[0].y - texts[0].points[0].y, 20) << "the denominator a half staff lower";
  // A numerator of 0 selects a single symbol in place of two numbers, and the denominator picks
  // which: 4 for common time, 2 for cut time.
  Rec(time)[18] = 0;
  for (const auto& [denominator, glyph] : {std::pair{4, "\x6A"}, std::pair{2, "\x6B"}}) {
    Rec(time)[19] = static_cast<uint8_t>(denominator);
    // Without clearing, the two number calls from above would still be counted and the size check
    // of 1 would fail.
    dc.ClearCalls();
    engine.DrawTimeSignature(0, &dc, time, ctx);
    texts = dc.CallsOf("TextOut");
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, glyph);
  }
}

TEST_F(ChordDrawers, PlaybackHighlightAndFixedColourOfAStem) {
  const int stem = Stem(4, 0, {132}, 0x08, {50, -20, 62, 25});
  const uint32_t here = PackStaffAddress(0, 0, 0, 0), elsewhere = PackStaffAddress(0, 0, 0, 1);
  // kPlain is a marker outside the 24-bit colour range, so it can't be mistaken for a colour that
  // was really drawn.
  constexpr COLORREF kFixed = 0x123456, kPlain = 0xFFFFFFFF;  // kPlain: the stem's own colour
  const struct {
    const char* name;
    uint32_t address;
    int offset;
    bool removedAgain, fixed;
    COLORREF color;
  } cases[] = {
      {"this stem", here, stem, false, false, kSelectionColor},
      {"highlight removed", here, stem, true, false, kPlain},
      {"same offset on another staff", elsewhere, stem, false, false, kPlain},
      {"another stem", here, chord, false, false, kPlain},
      {"fixed colour wins", here, stem, false, true, kFixed},
  };
  // Draws the stem with a fresh recorder and returns the colour of its first glyph, or kPlain when
  // no text was drawn. The assertion on own below uses that to catch a stem that isn't drawn at
  // all.
  const auto stemColor = [&](CScoreEngine& engine) -> COLORREF {
    RecordingDrawContext dc(2000, 900);
    SymbolFontSelector font(&dc, 0, ctx.lineSpacing[1], 0, TRANSPARENT);
    engine.DrawStem(0, &dc, stem, ctx, 0, 0);
    const auto texts = dc.CallsOf("TextOut");
    return texts.empty() ? kPlain : texts[0].color;
  };
  CScoreEngine plainEngine(store, header);
  const COLORREF own = stemColor(plainEngine);
  ASSERT_NE(own, kPlain) << "the stem is drawn";
  // If the stem's own colour were the selection colour, the highlighted and plain cases could not
  // be told apart.
  ASSERT_NE(own, kSelectionColor);
  for (const auto& c : cases) {
    CScoreEngine engine(store, header);
    EngineDrawState& state = engine.DrawState();
    // A highlight applies when both the record offset and the staff address match; the cases
    // change one of them at a time.
    const HighlightKey key{-1, static_cast<int16_t>(c.offset), c.address, 0};
    engine.highlight.AddOrRemove(key, true);
    engine.highlight.AddOrRemove(key, true);  // twice: one removal must still clear it
    if (c.removedAgain) engine.highlight.AddOrRemove(key, false);
    // The fixed colour is set in every case but switched on in only one, so the others also show
    // that setting it has no effect by itself.
    state.SetFixedColor(kFixed);
    state.UseFixedColor(c.fixed);
    EXPECT_EQ(stemColor(engine), c.color == kPlain ? own : c.color) << c.name;
  }
}
