// A font's requested average character width narrows or widens its text, both in measuring and
// on the image.
#include <gtest/gtest.h>

#include <QImage>
#include <cmath>
#include <cstdio>

#include "platform/ui/draw_context.h"

namespace {

// Width of the ink of "{{{{" drawn at the left of a white image.
int InkWidth(DrawContext& dc, QImage& image) {
  // Clears what an earlier call drew, so that the scan finds the ink of this call alone.
  image.fill(Qt::white);
  dc.SetTextAlign(TA_LEFT | TA_TOP);
  dc.TextOut(10, 10, "{{{{");
  // Both ends start beyond the opposite edge, so the first dark pixel sets them both. With no dark
  // pixel right stays at -1 and the width is 0.
  int left = image.width(), right = -1;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qGray(image.pixel(x, y)) < 128) {
        left = std::min(left, x);
        right = std::max(right, x);
      }
  // Both columns hold ink, hence the + 1: ink from column 12 to 14 is 3 wide.
  return right < 0 ? 0 : right - left + 1;
}

}  // namespace

TEST(FontWidth, RequestedAverageWidthScalesText) {
  QImage image(1600, 400, QImage::Format_RGB32);
  DrawContext dc(&image);
  LOGFONT lf;
  // A negative height asks for the character height without internal leading. lfWidth stays 0,
  // which leaves the width to the font.
  lf.lfHeight = -200;
  std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "Times New Roman");
  DcFont natural;
  ASSERT_TRUE(natural.CreateFontIndirect(lf));
  dc.SelectFont(&natural);
  TEXTMETRIC tm;
  ASSERT_TRUE(dc.GetTextMetrics(&tm));
  // The reference values have to be taken here, while the unscaled font is still selected.
  const int extent = dc.GetTextExtent("{{{{").cx;
  const int ink = InkWidth(dc, image);
  ASSERT_GT(extent, 0);
  ASSERT_GT(ink, 0);

  for (const double factor : {0.25, 0.5, 2.0}) {
    LOGFONT scaled = lf;
    // lfWidth is a whole number of pixels, so the factor is met only approximately: an average of
    // 81 at 0.25 gives 20, not 20.25. The tolerances below absorb this.
    scaled.lfWidth = static_cast<int>(std::lround(tm.tmAveCharWidth * factor));
    DcFont font;
    ASSERT_TRUE(font.CreateFontIndirect(scaled));
    dc.SelectFont(&font);
    EXPECT_NEAR(dc.GetTextExtent("{{{{").cx, extent * factor, extent * factor * 0.1) << "factor " << factor;
    // The fixed 4 pixels cover edge effects that do not shrink with the text. An ink width of 400
    // at factor 0.25 may be 100 give or take 19.
    EXPECT_NEAR(InkWidth(dc, image), ink * factor, ink * factor * 0.15 + 4) << "factor " << factor;
    EXPECT_NEAR(dc.GetTextExtent("{{{{").cy, tm.tmHeight, 2) << "height kept, factor " << factor;
  }
}
