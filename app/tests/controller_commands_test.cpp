// The graphical controller display commands: mode, kind and pane heights.
#include "app/controller_commands.h"

#include <gtest/gtest.h>

#include "settings/settings_records.h"
#include "platform/docview/command_target.h"

namespace {

class ControllerFrame : public CommandTarget {
 public:
  ControllerFrame() {
    // Each id gets its own handler; the lambda copies id, since the loop variable is gone when the
    // command runs.
    for (const unsigned id : kControllerCommandIds) {
      OnCommand(id, [id] { RunControllerCommand(id); });
      OnUpdateCommand(id, [](CmdUI& ui) { UpdateControllerCommand(ui); });
    }
  }
};

class ControllerCommands : public testing::Test {
 protected:
  void SetUp() override {
    saved_ = theScoreViewSettings;
    // The callback refers to this fixture, so TearDown has to take it out before the fixture is
    // destroyed.
    SetControllerBarShower([this] { ++barsShown; });
  }
  void TearDown() override {
    theScoreViewSettings = saved_;
    SetControllerBarShower(nullptr);
  }
  static int Mode() { return theScoreViewSettings.controllerMode & 0x0F; }
  static int Kind() { return theScoreViewSettings.controllerMode & 0xF0; }
  ControllerFrame frame;
  int barsShown = 0;

 private:
  ScoreViewSettings saved_{};
};

}  // namespace

TEST_F(ControllerCommands, KindCommandsShowAndHideThePanes) {
  // The low four bits are the display mode, with 0 for hidden, and the high four the kind, 0x10
  // velocity or 0x20 tempo. Choosing velocity at 0x13 hides it, giving 0x10; at 0x12 it only
  // switches to Line View, 0x13; tempo at 0x11 changes the kind alone, giving 0x21.
  const struct {
    const char* name;
    uint8_t before;
    unsigned command;
    uint8_t after;
  } cases[] = {
      {"velocity from invisible: Line View", 0x10, 32988, 0x13},
      {"velocity twice: hidden", 0x13, 32988, 0x10},
      {"velocity from Filled View: Line View", 0x12, 32988, 0x13},
      {"tempo while invisible: Line View", 0x10, 32989, 0x23},
      {"tempo from background keeps the mode", 0x11, 32989, 0x21},
      {"velocity from tempo Filled View", 0x22, 32988, 0x12},
      {"a display mode", 0x10, 32982, 0x12},
      {"the same display mode", 0x12, 32982, 0x12},
  };
  for (const auto& c : cases) {
    theScoreViewSettings.controllerMode = c.before;
    ASSERT_TRUE(DispatchCommand(frame, c.command)) << c.name;
    EXPECT_EQ(theScoreViewSettings.controllerMode, c.after) << c.name;
    // Display commands are numbered from 32980 by mode: after 0x13 the one checked is 32983.
    const CmdUI mode = UpdateCommand(frame, 32980 + (c.after & 0x0F));
    EXPECT_EQ(mode.Check(), 1) << c.name;
    const CmdUI velocity = UpdateCommand(frame, 32988);
    EXPECT_EQ(velocity.Check(), (c.after & 0x0F) != 0 && (c.after & 0xF0) == 0x10 ? 1 : 0) << c.name;
  }
  // The commands in the loop may have shown the bar too, so the count starts again; 32983 then
  // adds one and 32981 none.
  barsShown = 0;
  theScoreViewSettings.controllerMode = 0x10;
  DispatchCommand(frame, 32983);
  DispatchCommand(frame, 32981);
  EXPECT_EQ(barsShown, 1) << "Filled View and Line View show the controllers' bar";
}

TEST_F(ControllerCommands, HeightsAreSeparateAndStayWithinTheirLimits) {
  // Velocity uses the low four bits of controllerHeights and tempo the high four, so from 0x66 the
  // loop goes through 0x65 down to 0x60 and leaves the tempo height alone.
  theScoreViewSettings.controllerHeights = 0x66;
  theScoreViewSettings.controllerMode = 0x13;
  EXPECT_FALSE(UpdateCommand(frame, 32968).Enabled()) << "already 6";
  EXPECT_EQ(IncreaseControllerHeight(), 0);
  for (int h = 5; h >= 0; --h) {
    EXPECT_TRUE(UpdateCommand(frame, 32969).Enabled());
    DispatchCommand(frame, 32969);
    EXPECT_EQ(theScoreViewSettings.controllerHeights, 0x60 | h);
  }
  EXPECT_FALSE(UpdateCommand(frame, 32969).Enabled()) << "at 0";
  EXPECT_EQ(DecreaseControllerHeight(), 0);
  theScoreViewSettings.controllerMode = 0x23;
  SetControllerHeight(9);
  EXPECT_EQ(theScoreViewSettings.controllerHeights, 0x60) << "capped at 6, the velocity pane kept";
  SetControllerHeight(2);
  EXPECT_EQ(theScoreViewSettings.controllerHeights, 0x20);
  // The result 1 goes with a change, here from 0x20 to 0x30; at the limits above it was 0.
  EXPECT_EQ(IncreaseControllerHeight(), 1);
  EXPECT_EQ(theScoreViewSettings.controllerHeights, 0x30);
  // Invisible panes: both disabled; no kind: nothing changes.
  theScoreViewSettings.controllerMode = 0x20;
  EXPECT_FALSE(UpdateCommand(frame, 32968).Enabled());
  EXPECT_FALSE(UpdateCommand(frame, 32969).Enabled());
  // A display mode without a kind: there is no pane whose height could change, so the stored 0x30
  // stays.
  theScoreViewSettings.controllerMode = 0x03;
  EXPECT_EQ(IncreaseControllerHeight(), 0);
  SetControllerHeight(1);
  EXPECT_EQ(theScoreViewSettings.controllerHeights, 0x30);
  EXPECT_TRUE(UpdateCommand(frame, 32990).Enabled() == false);
  theScoreViewSettings.controllerMode = 0x21;
  EXPECT_TRUE(UpdateCommand(frame, 32990).Enabled()) << "Update: background tempo panes only";
}
