/*
 * Draws single staff records into a recording context and judges the result in two ways. The image
 * tests scan the pixels for ink and compare it with the record's view rectangle or with the
 * selection colour, while the call tests read the logged text and line calls for glyphs, positions
 * and counts. SetUp fills one staff with records and keeps their offsets; a test then overwrites
 * bytes of a record before it calls the drawer. Record coordinates count from the staff origin at
 * (200, 300), so expected positions add that origin.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <string>
#include <vector>

#include "platform/ui/recording_draw_context.h"
#include "score/engine/draw_options.h"
#include "score/engine/staff_glyphs.h"
#include "score/engine/symbol_font_selector.h"
#include "score/engine/tests/engine_fixture.h"

namespace {

// The bounds start inverted so that the first inked pixel sets all four sides. With no ink they
// stay at INT32_MAX and INT32_MIN, which is why callers assert on pixels before they use the box.
struct Ink {
  int left = INT32_MAX, top = INT32_MAX, right = INT32_MIN, bottom = INT32_MIN;
  int pixels = 0;
  int magenta = 0;
};

Ink FindInk(const QImage& image) {
  Ink ink;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QRgb p = image.pixel(x, y);
      // Nearly white counts as paper, so the faintest anti-aliased fringe does not widen the box.
      // A pixel of (245, 245, 245) is skipped, while (245, 245, 200) is ink.
      if (qRed(p) > 240 && qGreen(p) > 240 && qBlue(p) > 240) continue;
      ++ink.pixels;
      if (qRed(p) > 150 && qBlue(p) > 150 && qGreen(p) < 100) ++ink.magenta;
      ink.left = std::min(ink.left, x);
      // Right and bottom are exclusive, as in a RECT: ink in column 7 alone gives left 7 and right
      // 8.
      ink.right = std::max(ink.right, x + 1);
      ink.top = std::min(ink.top, y);
      ink.bottom = std::max(ink.bottom, y + 1);
    }
  return ink;
}

}  // namespace

class ObjectDrawers : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    // A fatal assertion inside a helper returns from that helper only. This wrapper also ends
    // SetUp, so no records are appended to a page that failed to build.
    ASSERT_NO_FATAL_FAILURE(BuildPage(1, 1));
    // Staff of height 40 at (200, 300); glyph extents as the layout makes them.
    const SIZE g = GetScaledGlyphSize(24, 40);
    // Extents are left, top, right, bottom from the staff origin, with y growing downwards. Top
    // -12 therefore lies 12 above the staff's top line, at y 288 before zoom.
    clef = Append(kKindClef, 20, {10, -12, 10 + g.cx, -12 + g.cy});
    Rec(clef)[16] = 1;

    const SIZE sharp = GetScaledGlyphSize(31, 40);
    // The box holds two sharps side by side. Each sharp is centred on its step, so half a glyph
    // sticks out above the first and below the second, which sits three steps of 5 lower, at y 15.
    key = Append(kKindKysg, 24, {45, -sharp.cy / 2, 45 + 2 * sharp.cx + 2, 15 + sharp.cy / 2 + 1});
    // Byte 21 is the number of sharps to write and must agree with the width above, which allows
    // for two. Bytes 18 and 19, for the naturals of a key change, are filled in only by the tests
    // that need them.
    Rec(key)[20] = 16;
    Rec(key)[21] = 2;
    Rec(key)[22] = 1;

    time = Append(kKindTmsg, 20, {75, 0, 92, 40});
    Rec(time)[18] = 3;
    Rec(time)[19] = 4;

    // A quarter note on the middle line, stem up (heads right of the record's x).
    const SIZE head = GetScaledGlyphSize(13, 40);
    chord = Append(kKindVrte, 24, {110, -10, 110 + head.cx + 1, 26});
    Rec(chord)[16] = 1;
    // The chord, its stem and its note are separate records appended in this order. The tests draw
    // through the chord's offset, but the stem carries its own flags and has to be selected
    // separately.
    stem = Append(kKindStem, 36, {110, -10, 110 + head.cx, 25});
    Rec(stem)[16] = 4;
    Rec(stem)[18] = 0x18;
    const int note = Append(kKindNote, 18);
    Rec(note)[9] = 132;

    // A quarter rest.
    const SIZE rest = GetScaledGlyphSize(46, 40);
    const int restChord = Append(kKindVrte, 24, {150, 5, 150 + rest.cx, 5 + rest.cy});
    Rec(restChord)[16] = 1;
    restStem = Append(kKindStem, 36, {150, 5, 150 + rest.cx, 5 + rest.cy});
    Rec(restStem)[16] = 4;

    dyn = Append(kKindDyns, 20, {300, 50, 316, 70});
    Rec(dyn)[16] = 8;  // "f"
    repeat = Append(kKindRepe, 20, {330, -30, 330 + GetScaledGlyphSize(117, 40).cx, -30 + GetScaledGlyphSize(117, 40).cy});
    Rec(repeat)[16] = 8;  // coda sign
    trill = Append(kKindTril, 24, {430, -25, 520, -10});
    Rec(trill)[18] = 1;
    hairpin = Append(kKindDyna, 24, {530, 45, 600, 55});
    Rec(hairpin)[18] = 1;
    slur = Append(kKindSlur, 42, {610, -20, 680, 0});
    const int points[8] = {610, 0, 625, -18, 665, -18, 680, 0};
    // Four x, y pairs go in as 16-bit values from byte 22 on: i = 3 writes -18 at byte 28, and the
    // last value lands at byte 36, inside the 42-byte record. All four points lie within the
    // extent given above.
    for (int i = 0; i < 8; ++i) Put16(Rec(slur), 22 + 2 * i, points[i]);
    pedal = Append(kKindPedd, 22, {700, 50, 760, 60});
    Rec(pedal)[20] = 32;
    arpeggio = Append(kKindArpg, 24, {780, 0, 780 + GetScaledGlyphSize(128, 40).cx, 40});
  }

  // Draws one record at zoom 2:1 into a fresh image; returns its view rectangle.
  RECT DrawAlone(int offset, QImage* out, COLORREF* textColor = nullptr) {
    RecordingDrawContext dc(2000, 900);
    CScaleRatio zoom{2, 1};
    CStaffContext ctx;
    // EXPECT is used because this method returns a value, and the ASSERT macros compile only in
    // functions returning void.
    EXPECT_TRUE(ctx.Setup(header, 0, &zoom));
    CScoreEngine engine(store, header);
    // The selector is not used by name afterwards; it is constructed for its effect on dc and
    // stays alive until the drawing is done.
    SymbolFontSelector font(&dc, 0, ctx.lineSpacing[1], 0, TRANSPARENT);
    engine.DrawRecord(0, &dc, offset, ctx);
    if (textColor) *textColor = dc.GetTextColor();
    RECT view;
    // The same ctx, and so the same zoom, serves both the drawing and this rectangle, which makes
    // the two comparable pixel by pixel.
    GetRecordViewRect(Rec(offset), &view, ctx);
    *out = dc.Image().copy();
    return view;
  }

  int clef = 0, key = 0, time = 0, chord = 0, stem = 0, restStem = 0, dyn = 0, repeat = 0, trill = 0, hairpin = 0,
      slur = 0, pedal = 0, arpeggio = 0;
};

TEST_F(ObjectDrawers, EveryKindDrawsInsideItsViewRectangle) {
  const struct {
    const char* name;
    int offset;
  } kinds[] = {{"clef", clef},       {"key", key},         {"time", time},   {"chord", chord},
               {"dynamic", dyn},     {"repeat", repeat},   {"trill", trill}, {"hairpin", hairpin},
               {"slur", slur},       {"pedal", pedal},     {"arpeggio", arpeggio}};
  for (const auto& k : kinds) {
    QImage image;
    const RECT v = DrawAlone(k.offset, &image);
    const Ink ink = FindInk(image);
    // This must be fatal: with no ink the inverted bounds would satisfy all four comparisons
    // below, and a drawer that does nothing would pass.
    ASSERT_GT(ink.pixels, 0) << k.name << " drew nothing";
    const int slack = 4;  // a few pixels of anti-aliasing and rounding at 2:1
    EXPECT_GE(ink.left, v.left - slack) << k.name;
    EXPECT_GE(ink.top, v.top - slack) << k.name;
    EXPECT_LE(ink.right, v.right + slack) << k.name;
    EXPECT_LE(ink.bottom, v.bottom + slack) << k.name;
  }
}

TEST_F(ObjectDrawers, SelectedRecordsDrawInTheSelectionColour) {
  for (int offset : {clef, hairpin, chord}) {
    Rec(offset)[record::kFlags] |= record::kSelected;
    // Selecting the chord record alone would leave its stem record unselected, so both flags are
    // set before the chord is drawn.
    if (offset == chord) Rec(stem)[record::kFlags] |= record::kSelected;
    QImage image;
    DrawAlone(offset, &image);
    const Ink ink = FindInk(image);
    ASSERT_GT(ink.pixels, 0);
    // More than half of the ink has to be magenta, so 100 inked pixels need at least 51. The
    // margin leaves room for blended edge pixels that miss the colour thresholds.
    EXPECT_GT(ink.magenta * 2, ink.pixels) << "record at " << offset;
  }
}

TEST_F(ObjectDrawers, RecordsOutsideTheClipAreSkipped) {
  RecordingDrawContext dc(400, 100);  // ends well left of the trill
  CStaffContext ctx;
  ctx.Setup(header, 0, nullptr);
  CScoreEngine engine(store, header);
  // The trill starts at 200 + 430 = 630, beyond the 400-pixel width. The drawer still returns 1,
  // so the result alone does not tell whether something was drawn; the empty call log does.
  EXPECT_EQ(engine.DrawTrill(0, &dc, trill, ctx), 1);
  EXPECT_TRUE(dc.Calls().empty());
}

TEST_F(ObjectDrawers, KeyChangeWritesNaturalsThenSharpsLeftToRight) {
  // Five sharps to two: naturals on the third to fifth sharp steps, then two sharps.
  Rec(key)[18] = 16;
  // Byte 19 counts the naturals and byte 21 the new sharps, which gives the 3 + 2 = 5 text calls
  // expected below.
  Rec(key)[19] = 3;
  Rec(key)[20] = 16;
  Rec(key)[21] = 2;
  Rec(key)[22] = 2;  // F clef
  // Moves the right edge of the extent out to 200, since the box from SetUp is only two sharps
  // wide and five signs are now drawn.
  Put16(Rec(key), record::kExtent + 4, 200);
  RecordingDrawContext dc(2000, 900);
  CStaffContext ctx;
  ctx.Setup(header, 0, nullptr);
  CScoreEngine engine(store, header);
  SymbolFontSelector font(&dc, 0, ctx.lineSpacing[1], 0, TRANSPARENT);
  CGlyphMetrics gm(&ctx);
  const SIZE natural = gm.GetBox(&dc, 39);
  const SIZE sharp = gm.GetBox(&dc, 31);
  engine.DrawKeySignature(0, &dc, key, ctx);
  const auto calls = dc.CallsOf("TextOut");
  ASSERT_EQ(calls.size(), 5u);
  const std::string expected = "\x76\x76\x76\x72\x72";
  const int steps[5] = {135, 132, 129, 134, 131};  // F clef: sharps 134 131 135 132 129 ...
  int x = 200 + 45;
  for (size_t i = 0; i < calls.size(); ++i) {
    EXPECT_EQ(calls[i].text, expected.substr(i, 1)) << "call " << i;
    const int symbol = i < 3 ? 39 : 31;
    // x is the left edge of the glyph's box, while the call records the text position, so the
    // glyph's origin is taken off here and added back for y below.
    EXPECT_EQ(calls[i].points[0].x, x - gm.GetOrigin(&dc, symbol).x) << "call " << i;
    // Half the glyph's height is subtracted so that the sign is centred on its step.
    const int adjust = (i < 3 ? natural.cy : sharp.cy) >> 1;
    EXPECT_EQ(calls[i].points[0].y, 300 + ctx.GetStepY(steps[i], 1) - adjust + gm.GetOrigin(&dc, symbol).y)
        << "call " << i;
    // A natural advances by one and a half widths, a sharp by one. If a natural were 6 wide, the
    // naturals would start at 245, 254 and 263 and the first sharp at 272.
    x += i < 3 ? natural.cx * 3 / 2 : sharp.cx;
  }
}

TEST_F(ObjectDrawers, KeyCountsAboveSevenAndUnknownSubtypesStayInTheirTables) {
  Rec(key)[21] = 200;
  Rec(key)[19] = 9;
  Rec(key)[22] = 250;
  Rec(dyn)[16] = 99;
  Rec(repeat)[16] = 77;
  RecordingDrawContext dc(2000, 900);
  CStaffContext ctx;
  ctx.Setup(header, 0, nullptr);
  CScoreEngine engine(store, header);
  SymbolFontSelector font(&dc, 0, ctx.lineSpacing[1], 0, TRANSPARENT);
  engine.DrawKeySignature(0, &dc, key, ctx);
  // The counts 9 and 200 are each held to seven signs, one set of naturals and one of sharps, even
  // with clef byte 250.
  EXPECT_EQ(dc.CallsOf("TextOut").size(), 7u + 7u);
  // Without this the fourteen calls of the key signature would still be in the log and the check
  // for no text would fail.
  dc.ClearCalls();
  EXPECT_EQ(engine.DrawDynamicMark(0, &dc, dyn, ctx), 1);
  EXPECT_EQ(engine.DrawRepeatSign(0, &dc, repeat, ctx), 1);
  EXPECT_TRUE(dc.CallsOf("TextOut").empty());
}

TEST_F(ObjectDrawers, ClefEightsAndHairpinDirections) {
  RecordingDrawContext dc(2000, 900);
  CStaffContext ctx;
  ctx.Setup(header, 0, nullptr);
  CScoreEngine engine(store, header);
  SymbolFontSelector font(&dc, 0, ctx.lineSpacing[1], 0, TRANSPARENT);
  const struct {
    int type;
    size_t calls;
    // True when the second glyph sits below the clef, that is, at a larger y. Types 6 and 9 draw
    // the same extra glyph and differ only in this side.
    bool low;
  } clefs[] = {{1, 1, false}, {6, 2, false}, {9, 2, true}};
  for (const auto& c : clefs) {
    dc.ClearCalls();
    Rec(clef)[16] = static_cast<uint8_t>(c.type);
    engine.DrawClef(0, &dc, clef, ctx);
    const auto texts = dc.CallsOf("TextOut");
    ASSERT_EQ(texts.size(), c.calls) << "clef type " << c.type;
    if (c.calls == 2) {
      EXPECT_EQ(texts[1].text, "\x2E");
      EXPECT_EQ(texts[1].points[0].y > texts[0].points[0].y, c.low) << "clef type " << c.type;
    }
  }
  for (int type : {1, 2}) {
    dc.ClearCalls();
    Rec(hairpin)[18] = static_cast<uint8_t>(type);
    engine.DrawHairpin(0, &dc, hairpin, ctx);
    const auto lines = dc.CallsOf("LineTo");
    ASSERT_FALSE(lines.empty());
    // Type 1 begins at the right end of the extent, 200 + 600 = 800, and type 2 at the left end,
    // 200 + 530 = 730. No zoom is set, so these are plain sums.
    EXPECT_EQ(lines[0].points[0].x, type == 1 ? 200 + 600 : 200 + 530) << "hairpin type " << type;
  }
}
