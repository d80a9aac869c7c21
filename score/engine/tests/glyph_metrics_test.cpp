/*
 * Checks the symbol tables against fixed values and then against the music font itself. The first
 * two tests cover sizes, characters and texts by symbol code; the glyph tests register the font,
 * select it into a recording context and compare measured or drawn ink with the table. Size table
 * and font are separate sources, so a change to one has to be matched in the other.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include <QImage>
#include <set>

#include "platform/ui/recording_draw_context.h"
#include "score/engine/glyph_metrics.h"
#include "score/engine/music_font.h"
#include "score/engine/symbol_font_selector.h"

TEST(GlyphMetrics, SizesInPercentOfTheStaff) {
  // Codes 0 to 138 are single font characters and 1000 to 1036 are whole words; the neighbours
  // 139, 999, 1037 and -1 give an empty size instead of failing. A percentage of the staff height
  // is rounded: 25 % of 90 is 22.5 and becomes 23.
  const struct {
    int symbol;
    int staffHeight;
    SIZE size;
  } cases[] = {
      {13, 40, {12, 10}},     // black note head
      {52, 40, {5, 5}},       // dot: 4.8 rounds up
      {13, 90, {27, 23}},     // 22.5 rounds half up
      {24, 100, {62, 172}},   // G clef
      {91, 40, {61, 8}},      // multi-measure rest
      {1021, 40, {100, 24}},  // "To Coda"
      {1000, 0, {0, 0}},
      {139, 40, {0, 0}},      // unused codes have no size
      {999, 40, {0, 0}},
      {1037, 40, {0, 0}},
      {-1, 40, {0, 0}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GetScaledGlyphSize(c.symbol, c.staffHeight), c.size) << "symbol " << c.symbol;
  }
  // The exact value is -22.5 and the result is the upper neighbour, as with 22.5 and 23; rounding
  // symmetrical about zero would give -23.
  EXPECT_EQ(ScaleGlyphSize(25, -90), -22) << "the division truncates toward zero";
}

TEST(GlyphMetrics, CharactersAndTexts) {
  EXPECT_EQ(GlyphCharacter(13), 'M');
  EXPECT_EQ(GlyphCharacter(103), 0xAD);
  EXPECT_EQ(GlyphCharacter(138), 0xC3);
  EXPECT_EQ(GlyphCharacter(139), 0);
  const std::string all = GlyphCharacters();
  ASSERT_EQ(all.size(), 139u);
  // A character used twice would make two symbols draw the same glyph.
  EXPECT_EQ(std::set<char>(all.begin(), all.end()).size(), 139u) << "every code has its own character";
  EXPECT_EQ(all.substr(0, 10), "0123456789");

  EXPECT_STREQ(TextSymbolText(1000), "Lento");
  EXPECT_STREQ(TextSymbolText(1036), "D.S.");
  EXPECT_EQ(TextSymbolText(13), nullptr);
  EXPECT_EQ(TextSymbolOffset(1021), (POINT{0, 0}));
  EXPECT_EQ(TextSymbolOffset(1029), (POINT{-10, 12}));
  EXPECT_EQ(GetGlyphWidth(1014), 269);
}

namespace {

// Ink bounding box of non-white pixels inside `area`.
QRect InkBox(const QImage& image, const QRect& area) {
  // Stays null when nothing is dark enough, which the caller detects with isEmpty(). Pixels of
  // gray 200 or lighter are ignored, so a faint anti-aliased fringe does not widen the box.
  QRect box;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      if (qGray(image.pixel(x, y)) < 200) box |= QRect(x, y, 1, 1);
    }
  }
  return box;
}

}  // namespace

// Every music-font symbol, drawn with its black box's top-left corner at a point, stays inside the
// box that the size table gives it, and fills most of it.
TEST(MusicFontGlyphs, InkStaysInTheDesignedBox) {
  CheckMusicFont();
  ASSERT_TRUE(RegisterMusicFont());
  for (const int spacing : {10, 24}) {
    const int staff = 4 * spacing;
    RecordingDrawContext dc(8 * staff, 3 * staff);
    SymbolFontSelector sel(&dc, 0, spacing, RGB(0, 0, 0), TRANSPARENT);
    // The glyph metrics and the drawing below both depend on the selected font, so going on
    // without it would measure something else.
    ASSERT_TRUE(sel.IsSelected());
    // Tolerance: one pixel of anti-aliasing on each side, and 2 % for the font size rounding.
    const int slack = 1 + staff * 2 / 100;
    for (int symbol = 0; symbol <= kLastFontSymbol; ++symbol) {
      // One context serves all symbols of a size, so the ink of the previous one has to be wiped
      // first.
      dc.FillRect(RECT{0, 0, 8 * staff, 3 * staff}, DcBrush(RGB(255, 255, 255)));
      GLYPHMETRICS gm;
      ASSERT_TRUE(GetGlyphMetrics(&dc, GlyphCharacter(symbol), &gm)) << "symbol " << symbol;
      const int x = staff, y = staff / 2;
      const char ch = static_cast<char>(GlyphCharacter(symbol));
      // The glyph origin is the black box's top-left corner seen from the pen position, with y
      // counted upward. Subtracting x and adding y therefore brings that corner to (x, y).
      dc.TextOut(x - gm.gmptGlyphOrigin.x, y + gm.gmptGlyphOrigin.y, std::string_view(&ch, 1));
      const SIZE box = GetScaledGlyphSize(symbol, staff);
      const QRect ink = InkBox(dc.Image(), QRect(0, 0, 8 * staff, 3 * staff));
      ASSERT_FALSE(ink.isEmpty()) << "symbol " << symbol << " draws nothing";
      const QRect allowed = QRect(x, y, box.cx, box.cy).adjusted(-slack, -slack, slack, slack);
      EXPECT_TRUE(allowed.contains(ink)) << "symbol " << symbol << " at staff height " << staff << ": ink "
                                         << ink.x() << "," << ink.y() << " " << ink.width() << "x"
                                         << ink.height() << ", box " << box.cx << "x" << box.cy;
      // The larger ratio counts, so a symbol that fills its box in only one direction still
      // passes.
      const double fill = std::max(double(ink.width()) / box.cx, double(ink.height()) / box.cy);
      EXPECT_GT(fill, 0.85) << "symbol " << symbol << " is much smaller than its box";
    }
  }
}

TEST(MusicFontGlyphs, MetronomeCharactersAndMisses) {
  CheckMusicFont();
  ASSERT_TRUE(RegisterMusicFont());
  RecordingDrawContext dc(100, 100);
  SymbolFontSelector sel(&dc, 0, 10, RGB(0, 0, 0), TRANSPARENT);
  GLYPHMETRICS note, half, marker, missing;
  // These are the characters that DrawMetronomeMark writes for beat values 4 and 3, '>' being 0x3E
  // and '@' 0x40.
  ASSERT_TRUE(GetGlyphMetrics(&dc, '>', &note));
  ASSERT_TRUE(GetGlyphMetrics(&dc, '@', &half));
  ASSERT_TRUE(GetGlyphMetrics(&dc, '?', &marker));
  EXPECT_GT(note.gmBlackBoxY, 2 * note.gmBlackBoxX) << "a head with a stem";
  EXPECT_FALSE(GetGlyphMetrics(&dc, 'A', &missing)) << "no glyph at an unused character";
  EXPECT_FALSE(GetGlyphMetrics(nullptr, '>', &missing));
}
