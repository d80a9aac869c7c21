/*
 * Checks that a SymbolFontSelector puts the right font, alignment, colour and background mode into
 * a draw context and restores the old state when it goes out of scope. A recording context stands
 * in for a real one, so the tests can read back what was selected.
 */
#include <gtest/gtest.h>

#include "platform/ui/recording_draw_context.h"
#include "score/engine/music_font.h"
#include "score/engine/symbol_font_selector.h"

namespace {

class SelectorFixture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Runs once for the suite, before a test selects the music font by its face name.
    CheckMusicFont();
    RegisterMusicFont();
  }
  RecordingDrawContext dc{100, 100};
};

}  // namespace

TEST_F(SelectorFixture, FacesSizesAndAlignments) {
  const struct {
    int face;
    int size;
    const char* name;    // face name in the font
    int height;          // lfHeight: tenths of a point at 96 dpi
    uint32_t align;
    int weight;
    int italic;
  } cases[] = {
      {0, 10, "Tonvia05", -62, TA_BASELINE, 0, 0},       // 464 tenths
      {1, 10, "Times New Roman", -21, TA_LEFT | TA_TOP, FW_BOLD, 1},
      {2, 10, "Arial", -16, TA_CENTER, 0, 0},
      {3, 10, "Times New Roman", -38, TA_CENTER, FW_BOLD, 0},
      {4, 10, "Times New Roman", -26, TA_RIGHT, 0, 1},
      {5, 10, "Tonvia05", -38, TA_CENTER, 0, 0},
      {6, 10, "Arial", -16, TA_LEFT | TA_TOP, FW_BOLD, 0},
      {7, 10, "Times New Roman", -17, TA_BASELINE, FW_BOLD, 1},
      {0, 7, "Tonvia05", -43, TA_BASELINE, 0, 0},        // 324.8 tenths truncated to 324
  };
  // Each selector dies at the end of its pass, so the next face starts from the restored context.
  // For face 0 at size 10, 464 tenths of a point give 464 * 96 / 720 = 61.9, rounded to 62; the
  // negative sign asks for character height, not cell height.
  for (const auto& c : cases) {
    SymbolFontSelector sel(&dc, c.face, c.size, RGB(1, 2, 3), TRANSPARENT);
    ASSERT_TRUE(sel.IsSelected()) << "face " << c.face;
    const LOGFONT& lf = dc.CurrentFont()->GetLogFont();
    EXPECT_STREQ(lf.lfFaceName, c.name) << "face " << c.face;
    EXPECT_EQ(lf.lfHeight, c.height) << "face " << c.face;
    EXPECT_EQ(lf.lfWeight, c.weight) << "face " << c.face;
    EXPECT_EQ(lf.lfItalic, c.italic) << "face " << c.face;
    EXPECT_EQ(dc.GetTextAlign(), c.align) << "face " << c.face;
    EXPECT_EQ(dc.GetTextColor(), RGB(1, 2, 3));
    EXPECT_EQ(dc.GetBkMode(), TRANSPARENT);
  }
}

TEST_F(SelectorFixture, RestorePutsTheContextBack) {
  const DcFont* font = dc.CurrentFont();
  dc.SetTextAlign(TA_RIGHT | TA_BOTTOM);
  dc.SetTextColor(RGB(9, 8, 7));
  {
    // The inner scope matters: the checks after it rely on the destructor having run.
    SymbolFontSelector sel(&dc, 0, 10, RGB(0, 0, 0), TRANSPARENT);
    EXPECT_NE(dc.CurrentFont(), font);
    // Selecting again replaces the font and still restores the original state.
    EXPECT_EQ(sel.Select(2, 12, RGB(5, 5, 5), OPAQUE), 1);
    EXPECT_EQ(dc.GetTextAlign(), TA_CENTER);
  }
  EXPECT_EQ(dc.CurrentFont(), font);
  EXPECT_EQ(dc.GetTextAlign(), TA_RIGHT | TA_BOTTOM);
  EXPECT_EQ(dc.GetTextColor(), RGB(9, 8, 7));
  EXPECT_EQ(dc.GetBkMode(), OPAQUE);
}

TEST_F(SelectorFixture, AFailedSelectionLeavesTheContextAlone) {
  const DcFont* font = dc.CurrentFont();
  dc.SetTextAlign(TA_RIGHT);
  {
    // Valid faces run from 0 to 7, so 8 and -1 try both sides of the range.
    SymbolFontSelector sel(&dc, 8, 10, RGB(1, 1, 1), TRANSPARENT);
    EXPECT_FALSE(sel.IsSelected());
    EXPECT_EQ(sel.Select(-1, 10, RGB(1, 1, 1), TRANSPARENT), 0);
    EXPECT_EQ(dc.CurrentFont(), font);
    // Restoring with nothing selected must change nothing, and the destructor follows it.
    sel.Restore();
  }
  EXPECT_EQ(dc.GetTextAlign(), TA_RIGHT);
  EXPECT_EQ(dc.GetTextColor(), RGB(0, 0, 0));
  EXPECT_EQ(dc.GetBkMode(), OPAQUE);
}
