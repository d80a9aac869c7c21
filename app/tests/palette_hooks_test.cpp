/*
 * Drives the palette bars through commands dispatched to the main frame and reads the result back
 * from the shared palette manager. The hooks are installed before the frame is created, and
 * creating the frame is what brings the bars into being; when the frame is destroyed the manager
 * has neither bars nor frame. Stored bar settings are removed first and the manager is reset last,
 * so no test starts from another's layout.
 */
#include "app/palette_hooks.h"

#include <gtest/gtest.h>

#include <QMenu>

#include "app/main_frame.h"
#include "app/notation_app.h"
#include "platform/docview/command_target.h"
#include "platform/profile.h"
#include "score/document/palette_bar.h"
#include "score/document/palette_manager.h"

namespace {

class PaletteHooksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ProfileRemoveSection(QStringLiteral("ControlBars"));
    InstallPaletteHooks();
    frame_ = std::make_unique<CMainFrame>();
    ASSERT_TRUE(frame_->Create());
    app_.SetMainFrame(frame_.get());
  }
  void TearDown() override {
    app_.SetMainFrame(nullptr);
    frame_.reset();
    RemovePaletteHooks();
    thePaletteManager.Reset();
  }
  int ShownPalettes() const {
    int shown = 0;
    // Needs a living frame: GetBar gives null once the frame is gone, and the result is used here
    // without a check.
    for (int id = palette::kFirstBar; id < palette::kFirstBar + palette::kBarCount; ++id)
      shown += thePaletteManager.GetBar(id)->isHidden() ? 0 : 1;
    return shown;
  }
  CNotationApp app_;
  std::unique_ptr<CMainFrame> frame_;
};

TEST_F(PaletteHooksTest, FrameCommandsReachThePalettes) {
  ASSERT_NE(thePaletteManager.GetBar(16384), nullptr);
  EXPECT_EQ(thePaletteManager.GetFrame(), frame_.get());
  EXPECT_EQ(ShownPalettes(), 0);
  EXPECT_TRUE(DispatchCommand(*frame_, 32897));  // Show All
  EXPECT_EQ(ShownPalettes(), 10);
  EXPECT_TRUE(DispatchCommand(*frame_, 32898));  // Hide All
  EXPECT_EQ(ShownPalettes(), 0);
  EXPECT_TRUE(DispatchCommand(*frame_, 16391));
  EXPECT_FALSE(thePaletteManager.GetBar(16391)->isHidden());
  EXPECT_TRUE(IsPaletteWindow(thePaletteManager.GetBar(16391)));
  EXPECT_FALSE(IsPaletteWindow(frame_.get()));
}

TEST_F(PaletteHooksTest, BarsGoWithTheFrame) {
  frame_.reset();
  EXPECT_EQ(thePaletteManager.GetBar(16384), nullptr);
  EXPECT_EQ(thePaletteManager.GetFrame(), nullptr);
  EXPECT_EQ(thePaletteManager.SelectTool(16403), 1);  // no frame left to touch
}

}  // namespace
