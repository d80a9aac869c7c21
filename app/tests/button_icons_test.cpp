// The toolbar buttons' pictures: every button of every toolbar has a real picture (a desktop icon,
// a music glyph, a palette or cursor picture, or a drawing), never a placeholder text.
#include "app/button_icons.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPixmap>

#include "app/control_bars.h"
#include "platform/docview/main_frame_base.h"
#include "platform/docview/menu_resource.h"
#include "score/engine/music_font.h"

namespace {

// Pixels a picture paints.
int Inked(const QIcon& icon, QSize size) {
  const QImage image = icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
  int inked = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) inked += qAlpha(image.pixel(x, y)) > 64;
  return inked;
}

// Buttons the bars paint themselves: the voice buttons and the pen colour follow the settings;
// tile, crop, invert, brush and lines are drawings of the button strip.
bool PaintedByItsBar(unsigned id) {
  for (const unsigned painted : {33189u, 32839u, 33194u, 57651u, 32805u, 32771u, 99u, 98u, 33173u})
    if (id == painted) return true;
  return false;
}

TEST(ButtonIcons, EveryToolbarButtonHasARealPicture) {
  CheckMusicFont();
  ASSERT_TRUE(RegisterMusicFont());
  for (const unsigned bar : {128u, 134u, 131u, 133u, 244u, 901u, 16395u}) {
    for (const ToolbarButton& button : LoadToolbarResource(bar)) {
      if (!button.id || PaintedByItsBar(button.id)) continue;
      SCOPED_TRACE(testing::Message() << "toolbar " << bar << " button " << button.id);
      EXPECT_NE(ButtonFaceOf(button.id), ButtonFaceKind::kNone);
      const QIcon icon = ButtonIcon(button.id, QSize(16, 16));
      ASSERT_FALSE(icon.isNull());
      EXPECT_GT(Inked(icon, QSize(16, 16)), 6) << "a picture, not an empty cell";
    }
  }
}

// The standard actions take the desktop's icon of their freedesktop name.
TEST(ButtonIcons, StandardActionsUseTheIconTheme) {
  const struct {
    unsigned id;
    const char* name;
  } cases[] = {{57601, "document-open"}, {57603, "document-save"}, {57607, "document-print"},
               {57643, "edit-undo"},     {32872, "media-playback-start"}, {101, "zoom-in"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(ButtonFaceOf(c.id), ButtonFaceKind::kTheme);
    const QIcon icon = ButtonIcon(c.id, QSize(16, 16));
    EXPECT_EQ(icon.name(), c.name);
    EXPECT_GT(Inked(icon, QSize(16, 16)), 10) << "the theme has it";
  }
}

// A toolbar shows the button's own picture, not the strip's placeholder.
TEST(ButtonIcons, AToolbarShowsTheButtonsOwnPicture) {
  MainFrameBase frame;
  CommandToolBar bar(frame, 128, 57344, QSize(16, 15));
  QAction* open = bar.ButtonAction(57601);
  ASSERT_NE(open, nullptr);
  EXPECT_EQ(open->icon().name(), "document-open");
}

}  // namespace
