/*
 * Tests the shared progress dialog through its free functions, with fakes in place of the main
 * frame and the score store. Each test opens one or more levels, moves the bar and closes them;
 * the fixture closes what is left, because the current dialog is global and would carry over to
 * the next test. Posted messages, timers and synthetic input show what the dialog lets through
 * while it pumps. The fakes record the status texts and the current store for the checks.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "shell/progress_dialog.h"
#include "shell/shell_services.h"
#include "platform/testing/scoped_service.h"
#include "platform/window_message.h"

namespace {

struct FakeFrame : ShellFrameService {
  QStringList status;
  // Runs inside the status update, which lets a test make something happen in the middle of an
  // opening or closing.
  std::function<void()> onStatus;
  void SetStatusText(const QString& text) override {
    status << text;
    if (onStatus) onStatus();
  }
};

struct FakeStores : ScoreStoreService {
  ScoreStore* current = nullptr;
  ScoreStore* GetCurrentScoreStore() override { return current; }
  void SetCurrentScoreStore(ScoreStore* store) override { current = store; }
};

// Counts the window messages delivered to it; other custom events are ignored.
struct Counter : QObject {
  int messages = 0;
  void customEvent(QEvent* e) override {
    if (AsWindowMessage(e)) ++messages;
  }
};

// Counts the keys and mouse presses that reach it.
struct InputCounter : QWidget {
  int keys = 0, clicks = 0;
  void keyPressEvent(QKeyEvent*) override { ++keys; }
  void mousePressEvent(QMouseEvent*) override { ++clicks; }
};

class Progress : public testing::Test {
 protected:
  void TearDown() override {
    // CloseProgress returns 1 for each level it closes and 0 when no dialog is left, which ends
    // the loop.
    while (CloseProgress()) {
    }
  }
  // The user presses Cancel while the next pump runs.
  static void CancelSoon() {
    // A zero timer fires only when events are processed, so the click lands inside the next pump
    // and not here. The dialog may be gone by then, hence the test for null.
    QTimer::singleShot(0, [] {
      if (theProgressDlg) theProgressDlg->CancelButton()->click();
    });
  }
  FakeFrame frame;
  FakeStores stores;
  // Declared after the fakes and so destroyed before them: the services are uninstalled while the
  // fakes still exist.
  ScopedService<ShellFrameService> frameInstalled_{InstallShellFrame, &frame};
  ScopedService<ScoreStoreService> storesInstalled_{InstallScoreStores, &stores};
};

}  // namespace

TEST_F(Progress, NestedOperationsShareOneDialog) {
  ASSERT_TRUE(OpenProgress(0, true));
  // Kept to prove that the nested opening and the inner close leave the same window in place.
  CProgressDlg* dialog = theProgressDlg;
  // Id 0 on a new dialog gives this default text, since there is no earlier text to keep.
  EXPECT_EQ(dialog->Text(), "Time consuming operation, please wait...");
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
  EXPECT_EQ(SetProgressPos(500), 1);
  EXPECT_EQ(OpenProgress(57345, true), 1);
  EXPECT_EQ(theProgressDlg, dialog);
  EXPECT_EQ(GetProgressPos(), 0) << "a nested opening starts the bar again";
  EXPECT_EQ(dialog->Text(), "Ready");
  EXPECT_EQ(SetProgressPos(1500), 1);
  EXPECT_EQ(GetProgressPos(), 1000) << "positions are kept in 0..1000";
  EXPECT_EQ(OffsetProgressPos(-300), 1);
  EXPECT_EQ(GetProgressPos(), 700);

  EXPECT_EQ(CloseProgress(), 1);
  ASSERT_EQ(theProgressDlg, dialog) << "the outer operation still holds it";
  // Closing the inner level sets the bar back to 0 and to its full range for the outer operation.
  EXPECT_EQ(GetProgressPos(), 0);
  EXPECT_EQ(dialog->Bar()->minimum(), 0);
  EXPECT_EQ(dialog->Bar()->maximum(), 1000);
  EXPECT_EQ(CloseProgress(), 1);
  EXPECT_EQ(theProgressDlg, nullptr);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(frame.status.last(), "Ready");
  EXPECT_EQ(CloseProgress(), 0);
}

TEST_F(Progress, CallsWithoutADialogReturnZero) {
  EXPECT_EQ(SetProgressPos(1), 0);
  EXPECT_EQ(OffsetProgressPos(1), 0);
  EXPECT_EQ(StepProgress(), 0);
  EXPECT_EQ(SetProgressText("x"), 0);
  EXPECT_EQ(GetProgressPos(), 0);
  EXPECT_EQ(SetProgressStep(5), 0);
  EXPECT_EQ(SetProgressRange(0, 10), 0);
}

TEST_F(Progress, StepsAndRange) {
  OpenProgress(0, false);
  EXPECT_EQ(SetProgressStep(250), 10) << "the default step";
  EXPECT_EQ(StepProgress(), 1);
  EXPECT_EQ(StepProgress(), 1);
  EXPECT_EQ(GetProgressPos(), 500);
  EXPECT_EQ(SetProgressRange(100, 200), 1);
  EXPECT_EQ(SetProgressPos(150), 1);
  SetProgressStep(30);
  StepProgress();
  EXPECT_EQ(GetProgressPos(), 180);
  StepProgress();
  // The excess is carried over: 180 + 30 = 210 is 10 past the end at 200, so the bar stands at 100
  // + 10 = 110.
  EXPECT_EQ(GetProgressPos(), 110) << "past the end the bar starts over";
}

TEST_F(Progress, TextIsMirroredToTheStatusBar) {
  OpenProgress(57344, true);
  EXPECT_EQ(frame.status.last(), "Orvanta 3.4 Vellora Edition");
  EXPECT_EQ(SetProgressText("Reading page 2"), 1);
  EXPECT_EQ(theProgressDlg->Text(), "Reading page 2");
  EXPECT_EQ(frame.status.last(), "Reading page 2");
  OpenProgress(0, true);
  EXPECT_EQ(theProgressDlg->Text(), "Reading page 2") << "id 0 keeps the text";
}

TEST_F(Progress, OnlyACancellableDialogPumps) {
  Counter target;
  for (bool cancellable : {false, true}) {
    SCOPED_TRACE(cancellable ? "cancellable" : "not cancellable");
    OpenProgress(0, cancellable);
    // Asks for visibility relative to the dialog, so the answer does not depend on the dialog
    // itself being on screen.
    EXPECT_EQ(theProgressDlg->CancelButton()->isVisibleTo(theProgressDlg), cancellable);
    EXPECT_EQ(theProgressDlg->Icon()->isVisibleTo(theProgressDlg), !cancellable);
    target.messages = 0;
    // The message waits in the queue until someone pumps, so the count after SetProgressPos tells
    // whether that call did.
    PostWindowMessage(&target, 0x506);
    EXPECT_EQ(SetProgressPos(10), 1);
    EXPECT_EQ(target.messages, cancellable ? 1 : 0);
    CloseProgress();
    // Delivers the message that the round without pumping left behind, before the next round
    // resets the count.
    QCoreApplication::processEvents();
  }
}

TEST_F(Progress, CancelReachesEveryNestedOperation) {
  OpenProgress(0, true);
  OpenProgress(0, true);
  CancelSoon();
  // The pump inside this call runs the click, which ends the dialog for both levels at once.
  EXPECT_EQ(SetProgressPos(10), 0) << "the inner operation sees the cancel";
  EXPECT_EQ(theProgressDlg, nullptr);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(frame.status.last(), "Ready");
  EXPECT_EQ(CloseProgress(), 0);
  EXPECT_EQ(StepProgress(), 0) << "and so does the outer one";
  // Both operations still call CloseProgress after a cancel, and each gets 0.
  EXPECT_EQ(CloseProgress(), 0);

  // A later operation gets a new dialog.
  ASSERT_EQ(OpenProgress(0, true), 1);
  EXPECT_NE(theProgressDlg, nullptr);
  CloseProgress();
}

TEST_F(Progress, NestedOpeningAfterTheWindowWentAwayIsACancel) {
  OpenProgress(0, true);
  // The QPointer turns null by itself, as if the window had been destroyed from outside while the
  // operation still ran.
  delete theProgressDlg.data();
  // The outer level is still open, so no new dialog is made for the nested one. Once CloseProgress
  // has been called, an opening works again.
  EXPECT_EQ(OpenProgress(0, true), 0);
  EXPECT_EQ(CloseProgress(), 0);
  EXPECT_EQ(OpenProgress(0, true), 1);
  CloseProgress();
}

TEST_F(Progress, ClosingRestoresTheCurrentScoreStore) {
  // The store addresses are made up; they are only compared and never dereferenced.
  auto* before = reinterpret_cast<ScoreStore*>(0x1000);
  stores.current = before;
  OpenProgress(0, true);
  // Something run by the window's destruction makes another store current.
  frame.onStatus = [this] { stores.current = reinterpret_cast<ScoreStore*>(0x2000); };
  CloseProgress();
  EXPECT_EQ(stores.current, before);
}

TEST_F(Progress, OtherWindowsGetNoInputWhileOpen) {
  InputCounter other;
  other.resize(100, 100);
  other.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
  QWindow* window = other.windowHandle();

  // Shows first that input reaches the window, so that unchanged counts later mean it was blocked.
  QTest::keyClick(window, Qt::Key_A);
  QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(10, 10));
  ASSERT_EQ(other.keys, 1);
  ASSERT_EQ(other.clicks, 1);

  OpenProgress(0, true);
  QTest::keyClick(window, Qt::Key_A);
  QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(10, 10));
  // Pumps once, so that input still waiting in the queue would be delivered and counted.
  EXPECT_EQ(SetProgressPos(1), 1);
  EXPECT_EQ(other.keys, 1);
  EXPECT_EQ(other.clicks, 1);
  CloseProgress();

  QTest::keyClick(window, Qt::Key_A);
  EXPECT_EQ(other.keys, 2) << "input flows again after the operation";
}

TEST_F(Progress, MenuCommandsDoNotRunWhileOpen) {
  QWidget frame;
  QAction command("Open", &frame);
  command.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
  // An application-wide shortcut works from any active window of the program, which is why the
  // keys are sent to the dialog as well as to the frame.
  command.setShortcutContext(Qt::ApplicationShortcut);
  frame.addAction(&command);
  int runs = 0;
  QObject::connect(&command, &QAction::triggered, [&] { ++runs; });
  frame.show();
  frame.activateWindow();
  // Shortcuts need an active window; without one the first key press would prove nothing.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
  QTest::keyClick(frame.windowHandle(), Qt::Key_O, Qt::ControlModifier);
  ASSERT_EQ(runs, 1);

  OpenProgress(0, true);
  QTest::keyClick(frame.windowHandle(), Qt::Key_O, Qt::ControlModifier);
  QTest::keyClick(theProgressDlg->windowHandle(), Qt::Key_O, Qt::ControlModifier);
  EXPECT_EQ(SetProgressPos(1), 1);
  EXPECT_EQ(runs, 1);
  CloseProgress();
}
