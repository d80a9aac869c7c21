/*
 * Runs a CScore against fake controller services and checks what it asks of them and in which
 * order. The fake service hands the score a tempo buffer and a graph manager that both write into
 * the service's one log string, so a single comparison covers the calls and their sequence. Tests
 * clear the log before the step they look at. Message boxes are answered by a fake that records
 * the text and sets the check box.
 */
#include <string>

#include "platform/resources.h"
#include "platform/testing/scoped_service.h"
#include "score/model/controller_graph.h"
#include "score/model/score.h"
#include "score/model/score_removal.h"
#include "score_fixture.h"

namespace {

class FakeTempoBuffer : public ControllerTempoBuffer {
 public:
  explicit FakeTempoBuffer(std::string* log) : log_(log) {}
  ~FakeTempoBuffer() override { *log_ += "buffer gone;"; }
  void AttachScore(CScore*, int rebuild) override { *log_ += "attach " + std::to_string(rebuild) + ";"; }
  // Set to false through lastBuffer to play an empty buffer.
  bool HasEntries() const override { return entries; }
  void ClearEntries() override { *log_ += "clear;"; }
  // Positive values count as a change and anything else does not; this decides whether an edit is
  // followed by "store;".
  int ApplyValue(int value) override { return value > 0; }
  void StoreEntries() override { *log_ += "store;"; }
  bool entries = true;

 private:
  std::string* log_;
};

class FakeGraphManager : public ControllerGraphManager {
 public:
  explicit FakeGraphManager(std::string* log) : log_(log) {}
  int RefreshPanes() override { return *log_ += "refresh;", 0; }
  void Detach() override { *log_ += "detach;"; }
  void StaffChanged(uint32_t address) override { *log_ += "staff " + std::to_string(address) + ";"; }
  int PaneCount() const override { return 2; }
  void ApplyPane(int i, CScore*, bool, bool) override {
    // Just the second of the two panes reports a change, so a caller that stops after pane 0
    // misses it.
    if (i == 1) changed = 1;
  }
  void RedrawPaneWindows() override { *log_ += "redraw;"; }

 private:
  std::string* log_;
};

class FakeGraphs : public ControllerGraphService {
 public:
  std::unique_ptr<ControllerTempoBuffer> CreateTempoBuffer(CScore*) override {
    auto buffer = std::make_unique<FakeTempoBuffer>(&log);
    // The score owns the buffer; this pointer is only good while that score lives.
    lastBuffer = buffer.get();
    return buffer;
  }
  std::unique_ptr<ControllerGraphManager> CreateGraphManager(CScore*) override {
    return std::make_unique<FakeGraphManager>(&log);
  }
  int ControllerMode() override { return mode; }
  std::string log;
  int mode = 0;
  FakeTempoBuffer* lastBuffer = nullptr;
};

class CheckingMessages : public RecordingMessages {
 public:
  int ShowMessageWithCheck(const QString& text, const QString& caption, unsigned buttons, const QString& check,
                           bool* checked) override {
    // The state of the box is recorded before the answer overwrites it, so the log shows what the
    // caller preset.
    shown << caption + "|" + text + "|" + check + (*checked ? " [x]" : " [ ]");
    lastButtons = buttons;
    *checked = answer;
    return kOk;
  }
  bool answer = true;
};

class ScoreControllersTest : public ScoreFixture {
 protected:
  FakeGraphs graphs;
  CheckingMessages checking;

 private:
  // Members are destroyed in reverse order, so the installers go before the fakes they point to.
  // The base fixture installs its own message service earlier, and this one takes its place.
  ScopedService<ControllerGraphService> graphsInstalled_{SetControllerGraphService, &graphs};
  ScopedService<ScoreMessageService> checkingInstalled_{SetScoreMessageService, &checking};
};

TEST_F(ScoreControllersTest, LifetimeAndTempoEdits) {
  {
    // The inner block ends the score's life before the last check, which looks at the calls made
    // by its destruction.
    CScore score(store, header);
    EXPECT_EQ(graphs.log, "attach 1;refresh;") << "the buffer is attached with rebuild at construction";
    EXPECT_EQ(score.TextStyles().GetSize(), 5) << "the built-in styles";
    EXPECT_EQ(&score.Controllers().GraphManager() != nullptr, true);
    EXPECT_EQ(score.Controllers().GraphManager().score, &score);
    graphs.log.clear();
    EXPECT_EQ(score.ApplyTempoGraphEdit(3), 1);
    EXPECT_EQ(graphs.log, "attach 0;store;");
    graphs.log.clear();
    EXPECT_EQ(score.ApplyTempoGraphEdit(0), 0);
    EXPECT_EQ(graphs.log, "attach 0;") << "nothing changed, nothing stored";
    // With no entries even the value 3, which was stored above, gives 0. The log is checked once
    // for both calls below: the edit still attaches, and clearing adds nothing.
    graphs.lastBuffer->entries = false;
    graphs.log.clear();
    EXPECT_EQ(score.ApplyTempoGraphEdit(3), 0);
    score.ClearTempoTable();
    EXPECT_EQ(graphs.log, "attach 0;") << "an empty buffer is not cleared";
    EXPECT_EQ(score.ApplyControllerEdits(nullptr), 1);
    // The call returned 1 because of pane 1, yet the flag reads 0 again, so it must be reset
    // within the call.
    EXPECT_EQ(score.Controllers().GraphManager().changed, 0);
    graphs.log.clear();
  }
  EXPECT_EQ(graphs.log, "refresh;buffer gone;detach;");
}

TEST_F(ScoreControllersTest, StaleTempoGraphWarning) {
  // The warning appears only in mode 0x21 while it is enabled. Leaving the box checked turns it
  // off for later; unchecking it keeps it on.
  const struct {
    int mode;
    bool enabled, answer;
    bool shown, enabledAfter;
  } cases[] = {
      {0x21, true, true, true, false},  {0x21, true, false, true, true}, {0x21, false, true, false, false},
      {0x11, true, true, false, true},  {0x22, true, true, false, true}, {0x00, true, true, false, true},
  };
  CScore score(store, header);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    graphs.mode = c.mode;
    graphs.SetTempoWarningEnabled(c.enabled);
    checking.answer = c.answer;
    checking.shown.clear();
    score.WarnTempoGraphStale();
    ASSERT_EQ(checking.shown.size(), c.shown ? 1 : 0);
    EXPECT_EQ(graphs.TempoWarningEnabled(), c.enabledAfter);
    if (c.shown) {
      EXPECT_EQ(checking.shown[0], LoadResString(57344) + "|" + LoadResString(122) + "|" + LoadResString(124) + " [x]");
      EXPECT_TRUE(checking.shown[0].contains("Graphical controller of tempo in background may need update."));
      EXPECT_EQ(checking.lastButtons, 0x40u);
    }
  }
}

TEST_F(ScoreControllersTest, StaffChangesReachThePanesInTheirModes) {
  ASSERT_NO_FATAL_FAILURE(BuildScore(1, 1, 1, 2));
  ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 1, 0, false));
  CScore score(store, header);
  // A velocity edit is told only in mode 0x11, not in 0x21; other edits are told in the modes
  // ending in 2 or 3.
  const struct {
    int mode;
    bool velocityEdit, told;
  } cases[] = {{0x11, true, true},   {0x11, false, false}, {0x12, false, true}, {0x13, false, true},
               {0x12, true, false},  {0x21, true, false},  {0x22, false, true}, {0x23, false, true}};
  for (const auto& c : cases) {
    graphs.mode = c.mode;
    graphs.log.clear();
    score.NotifyStaffChanged(0, c.velocityEdit);
    // The cursor stands on staff index 1 of part, page and system 0, which gives address 1. That
    // staff's identifier is 2, so the number told is not the identifier.
    EXPECT_EQ(graphs.log, c.told ? "staff 1;" : "") << std::hex << c.mode << " " << c.velocityEdit;
  }
  EXPECT_EQ(score.SetPageNumberValue(0, 12), 0);
  // The setter returns the value it replaces, here the 12 set just before.
  EXPECT_EQ(score.SetPageNumberValue(0, 3), 12);
  graphs.log.clear();
  score.SetShowActiveStaff(1);
  score.SetShowActiveStaff(0);
  // One redraw for two calls means the flag was already 1 at the start.
  EXPECT_EQ(graphs.log, "redraw;") << "redrawn only when the flag changes";
}

}  // namespace
