/*
 * Checks the drawing helpers by their return values or by the calls they leave in a recording draw
 * context, so positions are compared as numbers and no pixels are read. The staff contexts are 40
 * high with 5 lines, which makes one spacing 10 and lets percentages of the height be worked out
 * by hand. Stems and tuplets are plain byte arrays with only the bytes a case needs filled in. A
 * recording grows until it is cleared, so a test that draws several cases clears it between them,
 * or index 0 would still be the first case's call.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/ui/recording_draw_context.h"
#include "score/engine/bezier_curve.h"
#include "score/engine/draw_primitives.h"
#include "score/engine/glyph_metrics.h"
#include "score/engine/lyric_links.h"
#include "score/engine/music_font.h"
#include "score/engine/staff_glyphs.h"
#include "score/engine/symbol_font_selector.h"
#include "score/model/score_blocks.h"

TEST(DrawLookups, StepsColumnsAndLines) {
  // A step is an eighth of the height, counted up from 128 at the bottom, and halves round away
  // from zero. For height 80, dy 15 is 65 above the bottom, 6.5 steps, so 7 and 135; dy 85 is half
  // a step below, so -1 and 127. A height of 0 gives 128.
  const struct {
    int height, dy, step;
  } steps[] = {{80, 0, 136}, {80, 80, 128}, {80, 10, 135}, {80, 85, 127}, {80, 15, 135}, {80, 5, 136}, {0, 0, 128}};
  for (const auto& c : steps) EXPECT_EQ(StepFromY(c.height, c.dy), c.step) << c.height << ", " << c.dy;

  int values[5] = {};
  EXPECT_EQ(LookupSymbolColumn(6, NoteSymbolTable, values), 5);
  EXPECT_EQ(values[0], 13);
  EXPECT_EQ(values[1], 15);
  EXPECT_EQ(values[3], 124);
  EXPECT_EQ(values[4], 48);
  // The return value 0 is ambiguous: it is the answer for a missing key as well as the index of
  // column 0, so a caller cannot detect a miss from it.
  EXPECT_EQ(LookupSymbolColumn(77, NoteSymbolTable, values), 0) << "a missing key copies column 0";
  EXPECT_EQ(values[0], 10);
  EXPECT_EQ(values[4], 43);

  const int16_t list[] = {5, 9, 12, 0};
  EXPECT_EQ(FindShortKey(12, list), 2);
  EXPECT_EQ(FindShortKey(7, list), -1);

  EXPECT_EQ(LineYAt(0, 10, 100, 30, 50), 20);
  EXPECT_EQ(LineYAt(0, 10, 100, 30, 100), 30);
  EXPECT_EQ(LineYAt(5, 10, 5, 30, 7), 10) << "a vertical line gives its first y";
  // The exact value is -10 / 3 = -3.33; rounding down would give -4.
  EXPECT_EQ(LineYAt(0, 0, 3, -10, 1), -3) << "truncates toward zero";

  uint8_t tuplet[30] = {};
  const struct {
    int shown, normal;
    bool uncommon;
  } ratios[] = {{3, 2, false}, {2, 3, false}, {7, 2, false}, {5, 3, true}, {3, 3, true}};
  for (const auto& r : ratios) {
    tuplet[24] = static_cast<uint8_t>(r.shown);
    tuplet[25] = static_cast<uint8_t>(r.normal);
    EXPECT_EQ(IsUncommonTupletRatio(tuplet), r.uncommon) << r.shown << ":" << r.normal;
  }
  EXPECT_EQ(OrnamentAccidentalSymbol(0x86), 97 - 2);
  EXPECT_EQ(OrnamentAccidentalSymbol(0x84), 97);
  EXPECT_EQ(OrnamentAccidentalSymbol(0x88), 99);
  // With no low bits beside 0x80 there is no accidental, reported as symbol 0.
  EXPECT_EQ(OrnamentAccidentalSymbol(0x80), 0);
}

TEST(DrawBeams, SegmentThicknessAndLevels) {
  RecordingDrawContext dc(400, 200);
  CStaffContext ctx;
  ctx.SetupRect(0, 0, 300, 40, 5, 0, nullptr);
  const RECT line{10, 20, 110, 20};
  // The beam is built from one line per unit of thickness: 40 * 13 / 100 = 5.2, so five lines at y
  // 20 to 24.
  DrawBeamSegment(&dc, 0, 10, 110, line, true, ctx, false, 0);
  auto lines = dc.CallsOf("LineTo");
  ASSERT_EQ(lines.size(), 5u) << "13 % of 40 rounds to 5 lines";
  EXPECT_EQ(lines[0].points[0].y, 20);
  EXPECT_EQ(lines[4].points[0].y, 24);
  dc.ClearCalls();
  DrawBeamSegment(&dc, 1, 10, 110, line, true, ctx, false, 0);
  lines = dc.CallsOf("LineTo");
  EXPECT_EQ(lines[0].points[0].y, 20 + 5 + 3) << "the second level lies thickness + gap lower";
  dc.ClearCalls();
  // With the direction flag false both the levels and the thickness grow upward. Grace thickness
  // is 2.8 rounded to 3 and the gap is 2, so level 1 starts at 20 - 5 = 15 and its next line is at
  // 14. The last argument moves x from 10 to 14.
  DrawBeamSegment(&dc, 1, 10, 110, line, false, ctx, true, 4);
  lines = dc.CallsOf("LineTo");
  ASSERT_EQ(lines.size(), 3u) << "grace beams: 7 %";
  EXPECT_EQ(lines[0].points[0].y, 20 - (3 + 2));
  EXPECT_EQ(lines[1].points[0].y, 20 - (3 + 2) - 1);
  EXPECT_EQ(lines[0].points[0].x, 14);
}

TEST(DrawBeams, InnerStemsReachFurtherIntoTheBeam) {
  RecordingDrawContext dc(400, 200);
  CStaffContext ctx;
  ctx.SetupRect(0, 0, 300, 40, 5, 0, nullptr);
  uint8_t stem[36] = {'s', 't', 'e', 'm', 36};
  // Bit 0x08 marks an upward stem, so the beam is at its top and the extent's bottom, set next, is
  // the note's end.
  stem[18] = 0x08;
  Put16(stem, record::kExtent + 6, 30);
  const RECT line{10, 0, 110, 0};
  DrawBeamedStem(&dc, 110, line, stem, ctx, 0, false, 0);  // at the end of the line
  DrawBeamedStem(&dc, 60, line, stem, ctx, 0, false, 0);   // inside
  const auto rects = dc.CallsOf("Rectangle");
  ASSERT_EQ(rects.size(), 2u);
  EXPECT_EQ(rects[0].rect.top, 10 / 4);
  // A stem inside the beam starts lower by 6 % of the staff height, rounded: (240 + 50) / 100 = 2,
  // giving a top of 4 against 2 at the line's end.
  EXPECT_EQ(rects[1].rect.top, 10 / 4 + (6 * 40 + 50) / 100);
  EXPECT_EQ(rects[0].rect.bottom, 30 - 10);
}

class StemMarks : public ::testing::Test {
 protected:
  void SetUp() override {
    CheckMusicFont();
    ASSERT_TRUE(RegisterMusicFont());
    ctx.SetupRect(0, 100, 600, 140, 5, 0, nullptr);
    stem[0] = 's';
    stem[18] = 0x14;  // down, one note
    Put16(stem, record::kExtent, 50);
    Put16(stem, record::kExtent + 2, 10);
    Put16(stem, record::kExtent + 4, 62);
    Put16(stem, record::kExtent + 6, 60);
  }
  // Centres (y) of the marks drawn, in order.
  std::vector<int> MarkCentres() {
    RecordingDrawContext dc(600, 400);
    // The music font has to be selected before anything is measured or drawn, as the glyph boxes
    // read below must belong to the font that placed the marks.
    SymbolFontSelector font(&dc, 0, ctx.lineSpacing[1], 0, TRANSPARENT);
    CGlyphMetrics gm(&ctx);
    DrawStemMarks(&dc, stem, 50, ctx, 0, 0);
    std::vector<int> centres;
    for (const auto& c : dc.CallsOf("TextOut")) {
      int symbol = 0;
      // The recording holds only a character, so the symbol number is found by searching the glyph
      // table backwards from character to symbol; if several symbols shared one character, the
      // highest would win.
      for (int s = 0; s <= 138; ++s)
        if (GlyphCharacter(s) == static_cast<uint8_t>(c.text[0])) symbol = s;
      const SIZE box = gm.GetBox(&dc, symbol);
      const POINT origin = gm.GetOrigin(&dc, symbol);
      // Undoes the drawer's placement: taking off the glyph origin and the view origin leaves the
      // box's top relative to the staff top, and half the box height, rounded up, leads to its
      // centre. Hence the tolerance of 1 in the tests.
      centres.push_back(c.points[0].y - origin.y - ctx.viewOriginY + (box.cy + 1) / 2);
    }
    return centres;
  }
  CStaffContext ctx;
  uint8_t stem[36] = {};
};

TEST_F(StemMarks, ArticulationsStackAboveTheStem) {
  stem[21] = 0x80 | 0x20 | 0x08;  // staccato, tenuto and accent above
  const auto y = MarkCentres();
  ASSERT_EQ(y.size(), 3u);
  const int s = ctx.lineSpacing[1];
  EXPECT_NEAR(y[0], 10 - s, 1) << "the dot first, one spacing above the stem top";
  EXPECT_NEAR(y[1], 10 - 2 * s, 1) << "the tenuto line one spacing higher";
  EXPECT_LE(y[2], -s + 1) << "an accent clears the top staff line by a spacing";
}

TEST_F(StemMarks, OrnamentAccidentalPushesTheNextMark) {
  stem[22] = 0x80 | 0x02;  // mordent above with a small sharp
  stem[23] = 0x80;         // inverted mordent above
  // Two mark bytes give three glyphs, because the small accidental is drawn as a glyph of its own
  // right after its ornament.
  const auto y = MarkCentres();
  ASSERT_EQ(y.size(), 3u);
  const int s = ctx.lineSpacing[1];
  EXPECT_NEAR(y[0], -s, 1);
  EXPECT_NEAR(y[1], -2 * s, 1) << "small sharp one spacing beyond the mordent";
  EXPECT_NEAR(y[2], -3 * s, 1) << "the next mark two spacings away";
}

TEST(LyricLines, HyphensEndAtTheNextSyllable) {
  CheckMusicFont();
  RecordingDrawContext dc(600, 200);
  DcFont font;
  ASSERT_TRUE(font.CreatePointFont(120, "Arial", &dc));
  dc.SelectFont(&font);
  dc.SetTextAlign(TA_BASELINE);
  const int dash = dc.GetTextExtent("-").cx;
  const int gap = dc.GetTextExtent("  ").cx;
  const int period = dash + 2 * gap;
  // The distance holds exactly five periods, so no remainder has to be shared out: the last dash
  // starts at x1 + gap + 4 * period, and its width plus one more gap ends at x2.
  const int x1 = 100, x2 = 100 + 5 * period;
  DrawHyphenDashes(&dc, x1, x2, 50, false);
  const auto dashes = dc.CallsOf("TextOut");
  ASSERT_EQ(dashes.size(), 5u);
  EXPECT_EQ(dashes[0].points[0].x, x1 + gap);
  EXPECT_EQ(dashes.back().points[0].x + dash + gap, x2) << "the last dash two spaces before the syllable";
  EXPECT_EQ(dashes[1].points[0].x - dashes[0].points[0].x, period);
  dc.ClearCalls();
  DrawExtenderLine(&dc, 10, 90, 50);
  ASSERT_EQ(dc.CallsOf("LineTo").size(), 1u);
  EXPECT_EQ(dc.CallsOf("LineTo")[0].points[0].y, 50) << "base line alignment keeps y";
}

TEST(CursorLedgerLines, MovingIntoTheStaffErasesTheOldLines) {
  RecordingDrawContext dc(600, 400);
  CStaffContext ctx;
  ctx.SetupRect(0, 100, 500, 140, 5, 0, nullptr);
  // The lines drawn are remembered from one call to the next, so this call with nulls clears what
  // an earlier test may have left.
  InvertCursorLedgerLines(nullptr, nullptr, nullptr, 0, 0);
  const POINT above{200, 75};  // two and a half spacings above the top line
  EXPECT_EQ(InvertCursorLedgerLines(&dc, &above, &ctx, 0, 0), 1);
  const size_t drawn = dc.CallsOf("PatBlt").size();
  // The limit is 75 - 10 = 65: the line at 70 still counts, the one at 60 would not.
  EXPECT_EQ(drawn, 3u) << "lines at 90, 80 and 70: each lower than y - S";
  dc.ClearCalls();
  const POINT inside{220, 120};
  InvertCursorLedgerLines(&dc, &inside, &ctx, 0, 0);
  const auto calls = dc.CallsOf("PatBlt");
  // Inverting the same areas a second time restores the pixels, so erasing takes as many calls as
  // drawing did.
  ASSERT_EQ(calls.size(), drawn) << "the old lines inverted back, none new";
  EXPECT_EQ(calls[0].flags, DSTINVERT);
  EXPECT_EQ(InvertCursorLedgerLines(nullptr, nullptr, nullptr, 0, 0), 0);
}

TEST(Curves, ControlPointsBulgeToTheNamedSide) {
  BezierCurve c{{0, 0}, {}, {}, {200, 0}};
  ASSERT_EQ(ComputeCurveControlPoints(&c, false), 1);
  EXPECT_LT(c.p1.y, 0);
  EXPECT_LT(c.p2.y, 0);
  EXPECT_EQ(c.p1.x, 200 - c.p2.x);
  // Coinciding ends give the curve no direction to bulge away from, so the result is 0 and drawing
  // it below gives 0 too.
  BezierCurve same{{5, 5}, {}, {}, {5, 5}};
  EXPECT_EQ(ComputeCurveControlPoints(&same, false), 0);
  POINT a, b;
  ComputeSlurControls(0, 0, 200, 0, false, &a, &b, false);
  ComputeSlurControls(0, 0, 200, 0, true, &c.p1, &c.p2, false);
  EXPECT_EQ(a.y, -c.p1.y) << "the side flag turns the bulge over";
  RecordingDrawContext dc(300, 200);
  EXPECT_EQ(DrawThickBezier(&dc, &same, 2, true), 0);
  EXPECT_EQ(DrawThickBezier(&dc, &c, 0, true), 0);
}
