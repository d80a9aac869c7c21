/*
 * Checks text by the ink it leaves. InkBox finds the bounds of the dark pixels, and the tests
 * compare them with positions worked out from the font's own metrics and the black box of the
 * letter H, which the fixture reads once before each test. Measuring calls are checked against
 * each other in the same way. Tests that draw several times paint the image white in between, or
 * the older ink would widen the box. The last test compares large glyphs pixel by pixel with their
 * filled outlines.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>

#include "platform/ui/draw_context.h"
#include "platform/ui/recording_draw_context.h"

namespace {

// Bounding box of the non-white pixels, as a RECT (right and bottom exclusive).
RECT InkBox(const QImage& image, const QRect& area = QRect()) {
  // A null area stands for the whole image; a given one must lie inside it.
  const QRect a = area.isNull() ? image.rect() : area;
  // Starts inside out, so the first dark pixel sets all four sides. If none is found, left keeps
  // its start value and the result is an empty RECT.
  RECT box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  for (int y = a.top(); y <= a.bottom(); ++y) {
    for (int x = a.left(); x <= a.right(); ++x) {
      // Pixels of grey 160 or lighter, such as the faint edges of smoothed glyphs, don't count,
      // one reason why the tests allow a pixel of difference.
      if (qGray(image.pixel(x, y)) < 160) {
        box.left = std::min(box.left, x);
        box.top = std::min(box.top, y);
        box.right = std::max(box.right, x + 1);
        box.bottom = std::max(box.bottom, y + 1);
      }
    }
  }
  return box.left == INT32_MAX ? RECT{} : box;
}

std::string Show(const RECT& r) {
  return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
         "," + std::to_string(r.bottom) + ")";
}

class TextFixture : public ::testing::Test {
 protected:
  // The font has to be selected before the metrics are read, as they describe the current font. A
  // failed ASSERT here keeps the test body from running. 240 tenths of a point at 96 dpi make an
  // em of 24 * 96 / 72 = 32 pixels.
  void SetUp() override {
    ASSERT_TRUE(font.CreatePointFont(240, "Arial", &dc));
    dc.SelectFont(&font);
    dc.SetBkMode(TRANSPARENT);
    ASSERT_TRUE(dc.GetTextMetrics(&tm));
    ASSERT_TRUE(dc.GetGlyphMetrics('H', &h));
  }
  RecordingDrawContext dc{400, 300};
  DcFont font;
  TEXTMETRIC tm;
  GLYPHMETRICS h;
};

}  // namespace

TEST(DrawContextFont, PointSizesAndMetricTwins) {
  DcFont f;
  ASSERT_TRUE(f.CreatePointFont(464, "Times New Roman"));
  // 46.4 * 96 / 72 is 61.9, rounded to 62.
  EXPECT_EQ(f.GetLogFont().lfHeight, -62) << "46.4 points at 96 dpi";
  // The Liberation fonts stand in for Times New Roman and Arial with the same advance widths.
  EXPECT_EQ(f.RawFont().familyName(), QStringLiteral("Liberation Serif"));
  DcFont arial;
  LOGFONT lf;
  lf.lfHeight = -20;
  lf.lfWeight = FW_BOLD;
  std::strcpy(lf.lfFaceName, "Arial");
  arial.CreateFontIndirect(lf);
  EXPECT_EQ(arial.RawFont().familyName(), QStringLiteral("Liberation Sans"));
  EXPECT_EQ(arial.RawFont().weight(), QFont::Bold);
  // A negative height is the em itself, so -20 gives 20 pixels.
  EXPECT_EQ(arial.RawFont().pixelSize(), 20);

  // A positive height asks for the cell height (ascent + descent), not the em.
  lf.lfHeight = 40;
  DcFont cell;
  cell.CreateFontIndirect(lf);
  RecordingDrawContext dc(10, 10);
  dc.SelectFont(&cell);
  TEXTMETRIC tm;
  ASSERT_TRUE(dc.GetTextMetrics(&tm));
  EXPECT_NEAR(tm.tmHeight, 40, 1);
  // Internal leading is the cell height less the em, so it is positive when the 40 pixels hold the
  // whole cell.
  EXPECT_GT(tm.tmInternalLeading, 0);
}

// Ink of "H" drawn at (200, 150) under each alignment: where the glyph's black box says it goes.
TEST_F(TextFixture, AlignmentPutsInkWhereTheMetricsSay) {
  const int advance = dc.GetTextExtent("H").cx;
  const struct {
    const char* name;
    uint32_t align;
    int originX;    // where the glyph's origin lands
    int baseline;
  } cases[] = {
      {"left top", TA_LEFT | TA_TOP, 200, 150 + tm.tmAscent},
      {"base line", TA_BASELINE, 200, 150},
      {"right", TA_RIGHT | TA_TOP, 200 - advance, 150 + tm.tmAscent},
      {"centre", TA_CENTER | TA_TOP, 200 - advance / 2, 150 + tm.tmAscent},
      {"bottom centre", TA_BOTTOM | TA_CENTER, 200 - advance / 2, 150 - tm.tmDescent},
  };
  for (const auto& c : cases) {
    dc.FillRect(RECT{0, 0, 400, 300}, DcBrush(RGB(255, 255, 255)));
    dc.SetTextAlign(c.align);
    dc.TextOut(200, 150, "H");
    // The glyph origin's y is measured upwards from the baseline to the top of the black box,
    // while image rows count downwards, so it is subtracted.
    const RECT expect{c.originX + h.gmptGlyphOrigin.x, c.baseline - h.gmptGlyphOrigin.y,
                      c.originX + h.gmptGlyphOrigin.x + static_cast<int>(h.gmBlackBoxX),
                      c.baseline - h.gmptGlyphOrigin.y + static_cast<int>(h.gmBlackBoxY)};
    const RECT ink = InkBox(dc.Image());
    EXPECT_NEAR(ink.left, expect.left, 1) << c.name << " ink " << Show(ink) << " want " << Show(expect);
    EXPECT_NEAR(ink.right, expect.right, 1) << c.name;
    EXPECT_NEAR(ink.top, expect.top, 1) << c.name;
    EXPECT_NEAR(ink.bottom, expect.bottom, 1) << c.name;
  }
}

TEST_F(TextFixture, ExtentsAndOpaqueBackground) {
  const SIZE one = dc.GetTextExtent("H");
  const SIZE three = dc.GetTextExtent("HHH");
  // Rounding the total instead of each advance could make three letters differ from three times
  // one.
  EXPECT_EQ(three.cx, 3 * one.cx) << "advances are whole pixels";
  EXPECT_EQ(one.cy, tm.tmHeight);
  EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
  EXPECT_EQ(dc.GetTextExtent("").cx, 0);

  dc.SetBkMode(OPAQUE);
  dc.SetBkColor(RGB(0, 0, 0));
  dc.SetTextAlign(TA_LEFT | TA_TOP);
  dc.TextOut(10, 20, "HH");
  // No tolerance here: the black background fills the cell exactly, and the black letters vanish
  // in it.
  EXPECT_EQ(InkBox(dc.Image()), (RECT{10, 20, 10 + 2 * one.cx, 20 + tm.tmHeight}))
      << "the whole text cell is filled";
}

TEST_F(TextFixture, ExtTextOutClipsAndFills) {
  dc.SetTextAlign(TA_BASELINE);
  const RECT clip{0, 0, 210, 300};
  dc.ExtTextOut(200, 150, ETO_CLIPPED, &clip, "HHHH");
  // Four letters from x = 200 would run well past 210; the second check makes sure that the clip
  // didn't swallow everything.
  EXPECT_LE(InkBox(dc.Image()).right, 210);
  EXPECT_GT(InkBox(dc.Image()).right, 200);

  const RECT box{20, 20, 60, 40};
  dc.SetBkColor(RGB(0, 0, 0));
  // With no text the rectangle is still filled, though the text position is far away from it. The
  // search area leaves out the ink of the first call.
  dc.ExtTextOut(300, 290, ETO_OPAQUE, &box, "");
  EXPECT_EQ(InkBox(dc.Image(), QRect(0, 0, 100, 100)), box);

  const int dx[] = {40, 40};
  dc.FillRect(RECT{0, 0, 400, 300}, DcBrush(RGB(255, 255, 255)));
  dc.ExtTextOut(100, 150, 0, nullptr, "HH", dx);
  const RECT ink = InkBox(dc.Image());
  // The second H starts 40 pixels after the first, so the ink spans 40 plus one black box; the
  // last entry of the array moves nothing visible.
  EXPECT_NEAR(ink.right - ink.left, 40 + static_cast<int>(h.gmBlackBoxX), 1) << "spacing array";
}

TEST_F(TextFixture, DrawTextPlacesLines) {
  const SIZE word = dc.GetTextExtent("HH");
  const RECT area{100, 50, 300, 250};
  // Ascent less the height of the H above the baseline.
  const int inkTop = tm.tmAscent - h.gmptGlyphOrigin.y;  // from a line's top to the ink
  const struct {
    const char* name;
    uint32_t format;
    int left;  // where the text cell starts
    int top;
  } cases[] = {
      {"left top", DT_LEFT | DT_TOP | DT_SINGLELINE, 100, 50},
      {"centre", DT_CENTER | DT_VCENTER | DT_SINGLELINE, 100 + (200 - word.cx) / 2, 50 + (200 - tm.tmHeight) / 2},
      {"right bottom", DT_RIGHT | DT_BOTTOM | DT_SINGLELINE, 300 - word.cx, 250 - tm.tmHeight},
      {"multi-line ignores vertical centring", DT_CENTER | DT_VCENTER, 100 + (200 - word.cx) / 2, 50},
  };
  for (const auto& c : cases) {
    dc.FillRect(RECT{0, 0, 400, 300}, DcBrush(RGB(255, 255, 255)));
    // A fresh copy for each case, since DrawText gets a pointer and may change the rectangle.
    RECT r = area;
    const int height = dc.DrawText("HH", &r, c.format);
    EXPECT_GT(height, 0) << c.name;
    const RECT ink = InkBox(dc.Image());
    EXPECT_NEAR(ink.left, c.left + h.gmptGlyphOrigin.x, 1) << c.name << " ink " << Show(ink);
    EXPECT_NEAR(ink.top, c.top + inkTop, 1) << c.name << " ink " << Show(ink);
  }
}

TEST_F(TextFixture, DrawTextBreaksMeasuresAndClips) {
  const int wordWidth = dc.GetTextExtent("HHH").cx;
  // One and a half words wide: a second word never fits, so three words take three lines.
  RECT r{0, 0, wordWidth + wordWidth / 2, 10};
  EXPECT_EQ(dc.DrawText("HHH HHH HHH", &r, DT_WORDBREAK | DT_CALCRECT), 3 * tm.tmHeight);
  EXPECT_EQ(r.bottom, 3 * tm.tmHeight);
  EXPECT_EQ(r.right, wordWidth) << "the rectangle shrinks to the widest line";
  // Holds only as long as the fixture's SetUp records no call either.
  EXPECT_TRUE(dc.Calls().empty()) << "measuring draws nothing";

  RECT lines{0, 0, 400, 10};
  // A carriage return with its line feed counts as one break; with DT_SINGLELINE, below, breaks
  // start no new line.
  EXPECT_EQ(dc.DrawText("A\r\nB\nC", &lines, DT_CALCRECT), 3 * tm.tmHeight);
  RECT single{0, 0, 400, 10};
  EXPECT_EQ(dc.DrawText("A\r\nB", &single, DT_CALCRECT | DT_SINGLELINE), tm.tmHeight);

  RECT tabbed{0, 0, 400, 10};
  dc.DrawText("H\tH", &tabbed, DT_CALCRECT | DT_SINGLELINE | DT_EXPANDTABS);
  // The second H starts at the first tab stop, so the width is eight average characters plus one
  // H. The upper bound rules out a tab that is merely added after the first H.
  EXPECT_GE(tabbed.right, 8 * tm.tmAveCharWidth + dc.GetTextExtent("H").cx) << "a tab stop every 8 characters";
  EXPECT_LT(tabbed.right, 8 * tm.tmAveCharWidth + 2 * dc.GetTextExtent("H").cx);

  RECT prefix{0, 0, 400, 10};
  dc.DrawText("&H&&", &prefix, DT_CALCRECT | DT_SINGLELINE);
  EXPECT_EQ(prefix.right, dc.GetTextExtent("H&").cx) << "one '&' marks, two make one";
  RECT plain{0, 0, 400, 10};
  dc.DrawText("&H", &plain, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
  EXPECT_EQ(plain.right, dc.GetTextExtent("&H").cx);

  RECT clip{100, 100, 110, 200};
  dc.DrawText("HHHH", &clip, DT_SINGLELINE);
  // Without DT_NOCLIP the text is cut at the rectangle's own edge, here only 10 pixels wide.
  EXPECT_LE(InkBox(dc.Image()).right, 110);
  dc.FillRect(RECT{0, 0, 400, 300}, DcBrush(RGB(255, 255, 255)));
  dc.DrawText("HHHH", &clip, DT_SINGLELINE | DT_NOCLIP);
  EXPECT_GT(InkBox(dc.Image()).right, 110);
}

TEST_F(TextFixture, GlyphMetricsMatchTheInk) {
  dc.SetTextAlign(TA_BASELINE);
  dc.TextOut(50, 100, "H");
  const RECT ink = InkBox(dc.Image());
  EXPECT_NEAR(ink.right - ink.left, static_cast<int>(h.gmBlackBoxX), 1);
  EXPECT_NEAR(ink.bottom - ink.top, static_cast<int>(h.gmBlackBoxY), 1);
  // The cell increment is the full advance, side bearings included, unlike the black box.
  EXPECT_EQ(h.gmCellIncX, dc.GetTextExtent("H").cx);
  GLYPHMETRICS space;
  ASSERT_TRUE(dc.GetGlyphMetrics(' ', &space));
  EXPECT_EQ(space.gmBlackBoxX, 1u) << "an empty glyph has a one-pixel box";
  EXPECT_GT(space.gmCellIncX, 0);
}

TEST_F(TextFixture, TextCallsAreRecorded) {
  dc.SetTextColor(RGB(255, 0, 0));
  dc.SetTextAlign(TA_CENTER | TA_BOTTOM);
  dc.TextOut(7, 8, "abc");
  const std::vector<DrawCall> calls = dc.CallsOf("TextOut");
  ASSERT_EQ(calls.size(), 1u);
  const DrawCall& c = calls[0];
  EXPECT_EQ(c.points[0], (POINT{7, 8}));
  EXPECT_EQ(c.text, "abc");
  EXPECT_EQ(c.color, RGB(255, 0, 0));
  // The record keeps the face name that was asked for, not that of the font standing in for it.
  EXPECT_EQ(c.face, "Arial");
  EXPECT_EQ(c.fontHeight, -32);
  EXPECT_EQ(c.flags, TA_CENTER | TA_BOTTOM);
}

// Glyphs above the painter's cache size are kept as filled runs: the pixels stay those of the
// outlines filled in place, at the first and at every later place and colour (within the
// rounding of blending a kept run instead of filling it).
TEST(DrawContextLargeGlyphs, KeptRunsPaintLikeTheirOutlines) {
  // Made once outside the loop and shared by all cases, so that what is kept at the first drawing
  // can serve the later ones.
  DcFont font;
  LOGFONT lf;
  lf.lfHeight = -160;
  std::strcpy(lf.lfFaceName, "Times New Roman");
  ASSERT_TRUE(font.CreateFontIndirect(lf));
  const struct {
    int x, y;
    COLORREF color;
    const char* text;
  } cases[] = {
      {20, 150, RGB(0, 0, 0), "g"},      // first drawing
      {37, 171, RGB(0, 0, 0), "g"},      // the kept run at another place
      {37, 171, RGB(200, 30, 90), "g"},  // another colour
      {5, 160, RGB(0, 0, 0), "AV"},      // overlapping glyphs in one run
  };
  for (const auto& c : cases) {
    RecordingDrawContext dc(300, 220);
    dc.FillRect(RECT{0, 0, 300, 220}, DcBrush(RGB(255, 255, 255)));
    dc.SelectFont(&font);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextAlign(TA_BASELINE);
    dc.SetTextColor(c.color);
    dc.TextOut(c.x, c.y, c.text);

    QImage want(300, 220, QImage::Format_RGB32);
    want.fill(Qt::white);
    {
      QPainter painter(&want);
      painter.setRenderHint(QPainter::Antialiasing, true);
      QPainterPath path;
      // With the odd-even rule, places where two glyphs overlap would turn into holes.
      path.setFillRule(Qt::WindingFill);
      const QRawFont& raw = font.RawFont();
      const QList<quint32> glyphs = raw.glyphIndexesForString(QString::fromLatin1(c.text));
      const QList<QPointF> advances = raw.advancesForGlyphIndexes(glyphs);
      qreal x = c.x;
      for (qsizetype i = 0; i < glyphs.size(); ++i) {
        path.addPath(raw.pathForGlyph(glyphs[i]).translated(x, c.y));
        // Rounded one by one, because the context's advances are whole pixels; fractions would
        // shift the V in "AV" against the drawn one.
        x += std::round(advances[i].x());
      }
      painter.fillPath(path, QColor(GetRValue(c.color), GetGValue(c.color), GetBValue(c.color)));
    }
    int worst = 0, ink = 0;
    for (int y = 0; y < want.height(); ++y) {
      for (int x = 0; x < want.width(); ++x) {
        const QRgb a = dc.Image().pixel(x, y), b = want.pixel(x, y);
        // The largest difference in a single colour channel over the whole image.
        worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                          std::abs(qBlue(a) - qBlue(b))});
        ink += qGray(b) < 128;
      }
    }
    // Guards against two blank images passing as equal. The coloured case counts too, as its grey
    // value is 97.
    EXPECT_GT(ink, 500) << c.text;
    EXPECT_LE(worst, 4) << c.text << " at " << c.x << "," << c.y;
  }
}
