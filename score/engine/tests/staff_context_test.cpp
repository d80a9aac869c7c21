/*
 * Checks the geometry of a staff in score units and zoomed view units, the note heads and stems
 * placed with it, and the measuring and drawing of music symbols. Arrays such as lineSpacing and
 * height hold the score value at index 0 and the view value at index 1. SetupRect has to fill a
 * context before its values are read, and CGlyphMetrics refers to that context, so a later change
 * to it reaches the next measurement. The glyph tests count font queries to tell a cached answer
 * from a fresh one.
 */
#include <gtest/gtest.h>

#include "platform/ui/recording_draw_context.h"
#include "score/engine/glyph_metrics.h"
#include "score/engine/music_font.h"
#include "score/engine/staff_context.h"
#include "score/engine/staff_glyphs.h"
#include "score/engine/symbol_font_selector.h"
#include "score/model/score_blocks.h"

// A step's y follows (136 - step) x spacing / 2 from the staff's top: step 130 with a view spacing
// of 15 gives 45. View thickness is the score thickness scaled and rounded, so 3 at 1:2 gives 2.
TEST(StaffContext, GeometryAtHeightsAndZooms) {
  const struct {
    int height, lines, num, den;
    int spacing, viewSpacing, viewHeight, thickness, viewThickness;
    int step, stepYScore, stepYView;
  } cases[] = {
      {80, 5, 1, 1, 20, 20, 80, 3, 3, 132, 40, 40},
      {80, 5, 1, 1, 20, 20, 80, 3, 3, 138, -19, -19},  // truncates toward zero
      {80, 5, 1, 2, 20, 10, 40, 3, 2, 128, 80, 40},
      {40, 5, 3, 2, 10, 15, 60, 1, 2, 130, 30, 45},
      {40, 5, 1, 10, 10, 1, 4, 1, 1, 136, 0, 0},  // thickness never below 1
      {30, 1, 1, 1, 30, 30, 30, 1, 1, 134, 30, 30},  // one line: one space of the whole height
      {60, 3, 1, 1, 30, 30, 60, 2, 2, 134, 30, 30},
  };
  for (const auto& c : cases) {
    CScaleRatio zoom{c.num, c.den};
    CStaffContext ctx;
    ctx.SetupRect(100, 200, 1100, 200 + c.height, c.lines, 0, &zoom);
    const std::string row = std::to_string(c.height) + "/" + std::to_string(c.lines) + " at " +
                            std::to_string(c.num) + ":" + std::to_string(c.den);
    EXPECT_EQ(ctx.lineSpacing[0], c.spacing) << row;
    EXPECT_EQ(ctx.lineSpacing[1], c.viewSpacing) << row;
    EXPECT_EQ(ctx.height[1], c.viewHeight) << row;
    EXPECT_EQ(ctx.lineThickness[0], c.thickness) << row;
    EXPECT_EQ(ctx.lineThickness[1], c.viewThickness) << row;
    EXPECT_EQ(ctx.width[1], zoom.Scale(1000)) << row;
    EXPECT_EQ(ctx.GetStepY(c.step, 0), c.stepYScore) << row;
    EXPECT_EQ(ctx.GetStepY(c.step, 1), c.stepYView) << row;
  }
}

TEST(StaffContext, IdentityZoomKeepsScoreUnits) {
  // 3:3 counts as no zoom, so the view origin stays at the page position.
  CScaleRatio same{3, 3};
  CStaffContext ctx;
  ctx.SetupRect(10, 20, 510, 100, 5, 0, &same);
  EXPECT_FALSE(ctx.IsZoomed());
  EXPECT_EQ(ctx.viewOriginX, 10);
  EXPECT_EQ(ctx.viewOriginY, 20);
  const RECT r{1, 2, 3, 4};
  const RECT s = ctx.ScaleRect(r);
  EXPECT_EQ(s.left, 1);
  EXPECT_EQ(s.bottom, 4);
  // A kind spacing value sets the thickness from spacing x spaces.
  ctx.SetupRect(0, 0, 100, 80, 5, 24, nullptr);
  EXPECT_EQ(ctx.lineThickness[0], (24 * 4 + 16) / 32);
  EXPECT_EQ(ctx.kindSpacing[0], 24);
}

TEST(StaffContext, MapYToStaffDividesByFourSpacings) {
  CScaleRatio half{1, 2};
  CStaffContext ctx;
  ctx.SetupRect(0, 100, 400, 160, 3, 0, &half);  // three lines: spacing 30, view 15
  // The view distance 30 times the score height 60, over 4 x 15, plus the staff's top at 100,
  // gives 130.
  EXPECT_EQ(ctx.MapYToStaff(ctx.viewOriginY + 30), 30 * 60 / (4 * 15) + 100);
  // With a spacing of zero the answer is the staff's top, since there is nothing to divide by.
  ctx.lineSpacing[1] = 0;
  EXPECT_EQ(ctx.MapYToStaff(500), 100);
}

TEST(StaffContext, NoteHeadsAndStems) {
  CStaffContext ctx;
  ctx.SetupRect(0, 0, 1000, 80, 5, 0, nullptr);
  uint8_t note[18] = {'n', 'o', 't', '~', 18};
  uint8_t stem[36] = {'s', 't', 'e', 'm', 36};
  // StemGetX adds these two: 100 + 4 = 104. With bit 0x08 in byte 18 it adds the width argument as
  // well, giving 128.
  Put16(stem, 6, 4);
  Put16(stem, 8, 100);
  note[9] = 132;
  RECT r{50, 0, 0, 0};
  note[10] = 0x80;
  CalcNoteHeadRect(note, 13, &r, ctx);
  EXPECT_EQ(r.left, 50);
  EXPECT_EQ(r.right, 50 + 24);   // 30 % of 80
  EXPECT_EQ(r.top, 40 - 10);     // 25 % of 80 is 20, half above the step
  // Left of the x, as the head is drawn, with bit 6 and with no side at all.
  for (const uint8_t side : {0x40, 0x00}) {
    note[10] = side;
    // r.left is the x on entry and the head's left edge on return, so it is set again; otherwise
    // the second side would start from 26.
    r = RECT{50, 0, 0, 0};
    CalcNoteHeadRect(note, 13, &r, ctx);
    EXPECT_EQ(r.right, 50) << int(side);
    EXPECT_EQ(r.left, 26) << int(side);
  }

  EXPECT_EQ(StemGetX(stem, 24, nullptr), 104);
  stem[18] = 0x08;
  EXPECT_EQ(StemGetX(stem, 24, nullptr), 128);
  EXPECT_EQ(StemApplyFlagOffset(stem, 5, 7), 12);
  note[10] = 0x80;
  const POINT p = CalcNoteHeadPoint(note, stem, ctx);
  EXPECT_EQ(p.x, 128 - 12 + 20);
  EXPECT_EQ(p.y, 40);
  EXPECT_FALSE(StemHasMarks(stem));
  stem[25] = 2;
  EXPECT_TRUE(StemHasMarks(stem));
}

class GlyphMeasure : public ::testing::Test {
 protected:
  void SetUp() override {
    CheckMusicFont();
    ASSERT_TRUE(RegisterMusicFont());
    // Emptied before each test, so measures left by an earlier one cannot hide a font query.
    CGlyphMetrics::ResetCache();
  }
};

TEST_F(GlyphMeasure, CacheKeyedBySymbolHeightAndFont) {
  RecordingDrawContext dc(200, 200);
  CStaffContext ctx;
  ctx.SetupRect(0, 0, 100, 40, 5, 0, nullptr);
  CGlyphMetrics gm(&ctx);
  SymbolFontSelector font(&dc, 0, 10, 0, TRANSPARENT);
  ASSERT_TRUE(font.IsSelected());
  // Counts are compared as differences, since the counter is static and shared between tests.
  const int before = CGlyphMetrics::FontQueryCount();
  ASSERT_TRUE(gm.Measure(&dc, 128));
  ASSERT_TRUE(gm.Measure(&dc, 128));
  EXPECT_EQ(CGlyphMetrics::FontQueryCount(), before + 1) << "same symbol and height: one font query";
  // This box has to come from the cache too: a query here would make the next count before + 3.
  const SIZE small = gm.GetBox(&dc, 128);
  ctx.height[1] = 80;
  gm.Measure(&dc, 128);
  EXPECT_EQ(CGlyphMetrics::FontQueryCount(), before + 2) << "another view height queries again";
  // The same key with another font size must not return the old box.
  SymbolFontSelector bigger(&dc, 0, 20, 0, TRANSPARENT);
  const SIZE big = gm.GetBox(&dc, 128);
  EXPECT_EQ(CGlyphMetrics::FontQueryCount(), before + 3);
  EXPECT_GT(big.cy, small.cy);
}

TEST_F(GlyphMeasure, MeasuresAreKeptWhileOtherSymbolsAndFontsComeBetween) {
  RecordingDrawContext dc(200, 200);
  CStaffContext ctx;
  ctx.SetupRect(0, 0, 100, 40, 5, 0, nullptr);
  CGlyphMetrics gm(&ctx);
  SIZE first[2]{};
  int before = 0;
  for (int round = 0; round < 2; ++round) {
    // The first round fills the cache for two symbols at two font sizes; counting starts with the
    // second.
    if (round == 1) before = CGlyphMetrics::FontQueryCount();
    for (const int size : {10, 20}) {
      SymbolFontSelector font(&dc, 0, size, 0, TRANSPARENT);
      ASSERT_TRUE(font.IsSelected());
      const SIZE head = gm.GetBox(&dc, kGlyphHeadBlack);
      const SIZE clef = gm.GetBox(&dc, kGlyphClefG);
      if (round == 0) {
        // Sizes 10 and 20 give index 0 and 1.
        first[size / 20] = head;
        EXPECT_GT(clef.cy, head.cy);
      } else {
        EXPECT_EQ(head.cx, first[size / 20].cx);
        EXPECT_EQ(head.cy, first[size / 20].cy);
      }
    }
  }
  EXPECT_EQ(CGlyphMetrics::FontQueryCount(), before) << "the second round is answered from the cache";
  EXPECT_GT(first[1].cy, first[0].cy);
}

TEST_F(GlyphMeasure, SizesAndCodesOutsideTheTables) {
  CStaffContext ctx;
  ctx.SetupRect(0, 0, 100, 90, 5, 0, nullptr);
  CGlyphMetrics gm(&ctx);
  EXPECT_EQ(gm.GetHeight(13, 0), 23) << "25 % of 90 rounds to 23";
  EXPECT_EQ(gm.GetWidth(139, 0), 0);
  EXPECT_EQ(gm.GetWidth(-1, 1), 0);
  RecordingDrawContext dc(100, 100);
  EXPECT_FALSE(gm.Measure(&dc, 500));
  EXPECT_EQ(gm.GetBox(&dc, 2000).cx, 0);
  gm.DrawSymbolAt(&dc, 10, 10, 999);
  EXPECT_TRUE(dc.Calls().empty());
}

TEST_F(GlyphMeasure, TextSymbolsUseTheirPercentOffsets) {
  RecordingDrawContext dc(400, 200);
  CStaffContext ctx;
  // The staff is 100 high, so percent offsets equal units. They are subtracted from the point,
  // which is why -10 moves the text right.
  ctx.SetupRect(100, 50, 300, 150, 5, 0, nullptr);
  CGlyphMetrics gm(&ctx);
  const int before = CGlyphMetrics::FontQueryCount();
  gm.DrawSymbolAt(&dc, 10, 20, 1021);  // "To Coda": offset (0, 0)
  gm.DrawSymbolAt(&dc, 10, 20, 1029);  // "f": (-10, 12)
  EXPECT_EQ(CGlyphMetrics::FontQueryCount(), before) << "drawing a text symbol measures nothing";
  const auto texts = dc.CallsOf("TextOut");
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0].text, "To Coda");
  EXPECT_EQ(texts[0].points[0].x, 110);
  EXPECT_EQ(texts[0].points[0].y, 70);
  // Offsets in percent of the view height truncate toward zero: (-10 x 100 + 50) / 100 = -9.
  EXPECT_EQ(texts[1].points[0].x, 110 + 9);
  EXPECT_EQ(texts[1].points[0].y, 70 - 12);
}

TEST_F(GlyphMeasure, SymbolBlackBoxLandsOnThePoint) {
  QImage image(200, 200, QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    // The inner scope ends the drawing context and the font selection before the pixels are read.
    DrawContext dc(&image);
    CStaffContext ctx;
    ctx.SetupRect(20, 30, 180, 70, 5, 0, nullptr);
    SymbolFontSelector font(&dc, 0, 10, 0, TRANSPARENT);
    CGlyphMetrics gm(&ctx);
    const SIZE box = gm.GetBox(&dc, 24);
    ASSERT_GT(box.cy, 0);
    gm.DrawSymbolAt(&dc, 40, 10, 24);
  }
  // Both start beyond the 200-pixel image, so a drawing with no dark pixel fails the checks below.
  // The expected corner is the staff's origin plus the point: 20 + 40 and 30 + 10.
  int top = 999, left = 999;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qGray(image.pixel(x, y)) < 128) {
        top = std::min(top, y);
        left = std::min(left, x);
      }
  EXPECT_NEAR(left, 60, 1);
  EXPECT_NEAR(top, 40, 1);
}
