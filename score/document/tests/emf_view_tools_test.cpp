// Palette tools clicked into the score pane: the click reaches the engine through the view's mouse
// path, the record is inserted on the staff under the mouse and the window shows it. Also the
// engine's side of the ENF reader.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <cstdlib>

#include "platform/docview/doc_template.h"
#include "platform/geometry.h"
#include "score/document/emf_frame.h"
#include "score/document/emf_score.h"
#include "score/document/emf_view.h"
#include "score/document/enf_engine_link.h"
#include "score/document/palette_engine_link.h"
#include "score/document/palette_manager.h"
#include "score/document/score_view_links.h"
#include "score/engine/music_font.h"
#include "score/engine/palette_dispatch.h"
#include "score/engine/palette_tools.h"
#include "score/engine/record_walk.h"
#include "score/model/block_cursor.h"
#include "score_doc_fixture.h"

namespace {

// The template and the palette state service are members, so they exist before SetUp runs and
// outlive TearDown. Each test chooses the edit mode and tool on the global thePaletteManager,
// which is reset on both sides so that no choice carries over to another test.
class ViewToolsTest : public ScoreDocTest {
 protected:
  void SetUp() override {
    ScoreDocTest::SetUp();
    CheckMusicFont();
    ASSERT_TRUE(RegisterMusicFont());
    thePaletteManager.Reset();
    host.bits = 0;
    // The tools' handlers, as the program installs them.
    InstallPaletteToolHandlers(true);
  }
  void TearDown() override {
    InstallPaletteToolHandlers(false);
    thePaletteManager.Reset();
    docTemplate.CloseAllDocuments();
    // Qt keeps deleteLater requests as posted events. Sending them here destroys the objects still
    // waiting for deletion while the base fixture's state exists, so this has to come before
    // ScoreDocTest::TearDown.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ScoreDocTest::TearDown();
  }
  CEMFView* OpenView() { return OpenFixtureView(docTemplate); }
  // Both points are in viewport pixels. Press and release are separate arguments, so a caller can
  // also make a drag.
  static void Click(CEMFView* view, QPoint client, QPoint release) {
    // The pointer comes over the staff first, which makes it the active staff.
    for (const auto& [type, at] : {std::pair{QEvent::MouseMove, client}, std::pair{QEvent::MouseButtonPress, client},
                                   std::pair{QEvent::MouseButtonRelease, release}}) {
      // Qt wants the button that caused the event and then the buttons held after it: left and
      // left for the press, left and none for the release, none and none for the move.
      QMouseEvent event(type, QPointF(at), QPointF(view->Viewport()->mapToGlobal(at)),
                        type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                        type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
      QApplication::sendEvent(view->Viewport(), &event);
    }
    // Work the click has posted, such as repaints, runs before the caller looks at the result.
    QApplication::processEvents();
  }
  // Counts on the stream that cursor row 0 stands on, so callers seek the staff with row 0 first.
  static int CountTag(ScoreHeader* header, const char* tag) {
    int n = 0;
    ForEachRecord(CursorStream(header, 0), 0, [&](int, uint8_t* rec) {
      n += TagIs(rec, tag);
      return true;
    });
    return n;
  }
  // A fixed pixel format lets two shots be compared by their pixels alone.
  static QImage Shot(CEMFView* view) { return view->Viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32); }

  DocTemplate docTemplate{129, [] { return new CEMFDoc; }, [] { return new CEMFFrame; }, [] { return new CEMFView; }};
  ScopedService<PaletteStateService> palette_{SetPaletteStateService, &ManagerPaletteState()};
};

TEST_F(ViewToolsTest, AClickWithAMarkToolInsertsItOnTheStaffUnderTheMouse) {
  CEMFView* view = OpenView();
  ASSERT_NE(view, nullptr);
  // At 100 %: a fresh profile opens at the smallest zoom, where two pixels leave the mark.
  view->SetZoom(9, nullptr, nullptr);
  CEMFScore* score = view->GetScore();
  ScoreHeader* header = score->GetHeader();
  // Above the first staff of the view's page, in window pixels.
  ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 0, 0, false));
  RECT staff{};
  ASSERT_TRUE(score->GetStaffRect(0, &staff));
  const POINT at = view->Scale().ScalePoint(staff.left + 300, staff.top - 30);
  // The scaled point is relative to the page, while Click takes viewport pixels, so the page
  // origin is subtracted. The offsets 300 and -30 were added before scaling and so are in score
  // units, not pixels.
  const QPoint click = QPoint(at.x, at.y) - view->GetPageOrigin();
  // The fixture score may already hold such marks, so the checks compare with this count and not
  // with fixed numbers.
  const int before = CountTag(header, "pedl");
  const QImage picture = Shot(view);

  thePaletteManager.SetFlags(palette::editModeMask, palette::kInsert);
  ASSERT_EQ(thePaletteManager.SelectTool(16532), 1);
  ASSERT_EQ(thePaletteManager.GetCurrentTool(), 16532);
  // Choosing a tool must not touch the document; otherwise the IsModified check after the click
  // would prove nothing.
  ASSERT_FALSE(view->GetDoc()->IsModified());
  Click(view, click, click);

  // The click runs engine code on the same header, so the cursor is placed again before counting.
  ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 0, 0, false));
  EXPECT_EQ(CountTag(header, "pedl"), before + 1);
  EXPECT_TRUE(view->GetDoc()->IsModified());
  EXPECT_NE(Shot(view), picture) << "the new mark is painted";

  // Delete by Group takes it away again at the same place.
  thePaletteManager.SetFlags(palette::editModeMask, palette::kDeleteByGroup);
  // The tool stays selected and only the mode has changed. Aiming two pixels right and down shows
  // that the mark is found without an exact hit.
  Click(view, click + QPoint(2, 2), click + QPoint(2, 2));
  ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 0, 0, false));
  EXPECT_EQ(CountTag(header, "pedl"), before);
}

// Unlike the mark test, this one keeps the zoom the view opens with; the click position follows
// from the view's scale.
TEST_F(ViewToolsTest, AClickWithTheNoteToolPutsANoteOnTheStaff) {
  CEMFView* view = OpenView();
  ASSERT_NE(view, nullptr);
  CEMFScore* score = view->GetScore();
  ScoreHeader* header = score->GetHeader();
  ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 0, 0, false));
  RECT staff{};
  ASSERT_TRUE(score->GetStaffRect(0, &staff));
  const int stemsBefore = CountTag(header, "stem");
  // On the middle line, in the rest of the third measure.
  const POINT at = view->Scale().ScalePoint(staff.left + 1560, (staff.top + staff.bottom) / 2);
  const QPoint click = QPoint(at.x, at.y) - view->GetPageOrigin();
  thePaletteManager.SetFlags(palette::editModeMask, palette::kInsert);
  ASSERT_EQ(thePaletteManager.SelectTool(16402), 1);
  ASSERT_EQ(thePaletteManager.GetCurrentTool(), 16402) << "a half note, not the default quarter";
  Click(view, click, click);
  ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 0, 0, false));
  EXPECT_EQ(CountTag(header, "stem"), stemsBefore + 1);
  EXPECT_TRUE(view->GetDoc()->IsModified());
}

// The same tool stays selected for both calls, so the first refusal comes from the select mode and
// the second, in insert mode, from the right button.
TEST_F(ViewToolsTest, ClicksOutsideAnEditModeAreLeftToTheView) {
  CEMFView* view = OpenView();
  ASSERT_NE(view, nullptr);
  thePaletteManager.SetFlags(palette::editModeMask, palette::kSelect);
  ASSERT_EQ(thePaletteManager.SelectTool(16532), 1);
  EXPECT_FALSE(view->OnToolMouse(true, QPoint(100, 100), Qt::LeftButton));
  thePaletteManager.SetFlags(palette::editModeMask, palette::kInsert);
  EXPECT_FALSE(view->OnToolMouse(true, QPoint(100, 100), Qt::RightButton));
  EXPECT_FALSE(view->GetDoc()->IsModified());
}

TEST(EngineEnfLink, LegacyCurvesBowAwayFromTheSideTheirEndsLieOn) {
  struct Case {
    ShortPoint first, second;
    bool endOnTop;
    int sign;  // of the inner points' y against the ends
  };
  // Swapping the ends must not change the sign: it depends on endOnTop alone, whichever way the
  // curve runs.
  const Case cases[] = {
      {{0, 0}, {120, 0}, true, 1},   {{0, 0}, {120, 0}, false, -1},
      {{120, 0}, {0, 0}, true, 1},   {{120, 0}, {0, 0}, false, -1},
  };
  for (const Case& c : cases) {
    ShortPoint a{}, b{};
    LegacyCurveInnerPoints(c.first, c.second, c.endOnTop, &a, &b, true);
    // Both ends have y 0, so the sign of an inner point's y tells the side the curve bows to. A
    // flat curve gives 0 and fails, as each case expects 1 or -1.
    EXPECT_EQ(a.y > 0 ? 1 : a.y < 0 ? -1 : 0, c.sign) << c.first.x << " " << c.endOnTop;
    EXPECT_EQ(b.y > 0 ? 1 : b.y < 0 ? -1 : 0, c.sign);
    // Distances are absolute so that the check also holds from right to left: with the first end
    // at 120, inner points at 90 and 30 would give 30 < 90.
    EXPECT_LT(std::abs(a.x - c.first.x), std::abs(b.x - c.first.x)) << "a lies next to the first end";
  }
}

}  // namespace
