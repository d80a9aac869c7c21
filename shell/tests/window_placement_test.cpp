/*
 * Runs the window placement functions on real Qt widgets and compares the resulting geometry with
 * what the profile holds. Rectangles go through one setting id, and the fixture clears the profile
 * first, so a test can begin with the case where nothing is stored.
 */
#include <gtest/gtest.h>

#include <QDockWidget>
#include <QMainWindow>
#include <QTest>

#include "shell/window_placement.h"
#include "platform/profile.h"

namespace {

constexpr SettingId kZoomRect = 297;

class WindowPlacement : public testing::Test {
 protected:
  void SetUp() override { ProfileRemoveSection(QString()); }
};

}  // namespace

TEST_F(WindowPlacement, WorkAreaIsTheAvailableScreen) {
  const RECT work = GetWorkArea();
  EXPECT_FALSE(IsRectEmpty(work));
}

TEST_F(WindowPlacement, RestoreClipsToTheWorkArea) {
  const RECT work = GetWorkArea();
  QWidget window;
  window.setGeometry(40, 50, 200, 100);
  EXPECT_FALSE(RestoreWindowRect(kZoomRect, window));
  EXPECT_EQ(window.geometry(), QRect(40, 50, 200, 100)) << "nothing stored: unmoved";

  // The cases are built from the work area's edges, so they hold for different screen sizes. In
  // the second, a 100 wide rectangle starts 30 to the left of the edge, so 70 remain.
  const struct {
    const char* name;
    RECT stored;
    QRect expected;
  } cases[] = {
      {"inside", MakeRect(work.left + 10, work.top + 20, work.left + 110, work.top + 70),
       QRect(work.left + 10, work.top + 20, 100, 50)},
      {"partly off to the left", MakeRect(work.left - 30, work.top + 5, work.left + 70, work.top + 55),
       QRect(work.left, work.top + 5, 70, 50)},
      {"partly below", MakeRect(work.left, work.bottom - 20, work.left + 50, work.bottom + 40),
       QRect(work.left, work.bottom - 20, 50, 20)},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(WriteSettingRect(kZoomRect, c.stored));
    ASSERT_TRUE(RestoreWindowRect(kZoomRect, window)) << c.name;
    // The frame is compared, not the inner geometry, because the stored rectangle includes the
    // frame.
    EXPECT_EQ(window.frameGeometry(), c.expected) << c.name;
  }
}

TEST_F(WindowPlacement, SaveKeepsTheOldRectangleOfAMaximisedWindow) {
  QWidget window;
  window.setGeometry(30, 40, 300, 200);
  window.show();
  // The frame's size is settled by the window system once the window is shown, so wait before
  // saving it.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  ASSERT_TRUE(SaveWindowRect(kZoomRect, window));
  RECT stored;
  ASSERT_TRUE(GetSettingRect(kZoomRect, &stored));
  const QRect frame = window.frameGeometry();
  EXPECT_EQ(stored, MakeRect(frame.x(), frame.y(), frame.x() + frame.width(), frame.y() + frame.height()));

  window.showMaximized();
  EXPECT_FALSE(SaveWindowRect(kZoomRect, window));
  RECT after;
  ASSERT_TRUE(GetSettingRect(kZoomRect, &after));
  EXPECT_EQ(after, stored);
}

TEST_F(WindowPlacement, BarLayoutsRoundTripUnderTheirSection) {
  QMainWindow frame;
  auto* dock = new QDockWidget("Palette", &frame);
  // QMainWindow matches docks to a saved state by object name; without one the restore could not
  // place this dock.
  dock->setObjectName("palette");
  frame.addDockWidget(Qt::LeftDockWidgetArea, dock);
  EXPECT_FALSE(LoadBarStateById(1012, frame)) << "nothing stored yet";
  ASSERT_TRUE(SaveBarStateById(1012, frame));
  EXPECT_TRUE(ProfileSectionExists("ControlBars\\ToolBarENF"));

  // Moved to the other side first, so that a restore that did nothing would be noticed.
  frame.addDockWidget(Qt::RightDockWidgetArea, dock);
  ASSERT_EQ(frame.dockWidgetArea(dock), Qt::RightDockWidgetArea);
  ASSERT_TRUE(LoadBarStateById(1012, frame));
  EXPECT_EQ(frame.dockWidgetArea(dock), Qt::LeftDockWidgetArea);
}
