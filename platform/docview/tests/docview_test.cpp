/*
 * Tests the document/view framework as a whole: a real application object, main frame, template,
 * documents and views are wired together, and commands, menus, keys and window handling are driven
 * through them. Small subclasses register handlers that write their name and the command id to one
 * shared list, so a test can tell which target ran. Message boxes are answered by scripts queued
 * before the call that opens them. Qt events are delivered by hand, since no event loop runs
 * between the steps.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <memory>

#include "platform/docview/app_base.h"
#include "platform/docview/doc_template.h"
#include "platform/docview/document.h"
#include "platform/docview/main_frame_base.h"
#include "platform/docview/mdi_child_frame.h"
#include "platform/docview/view.h"
#include "platform/profile.h"
#include "platform/testing/scratch_dir.h"
#include "platform/ui/modal.h"

namespace {

// Shared by the tests and written by the handlers as "name:id". Framework empties it when made; a
// test that checks several cases clears it before each one.
std::vector<std::string> g_calls;

// A target whose handlers record their own name.
class Recorder : public CommandTarget {
 public:
  explicit Recorder(std::string name) : name_(std::move(name)) {}
  void Handle(unsigned id) {
    OnCommand(id, [this, id] { g_calls.push_back(name_ + ":" + std::to_string(id)); });
  }
  void Update(unsigned id, bool enable) { OnUpdateCommand(id, [enable](CmdUI& ui) { ui.Enable(enable); }); }
  using CommandTarget::OnCommand;
  using CommandTarget::OnCommandRange;
  using CommandTarget::OnUpdateCommand;

 private:
  std::string name_;
};

class TestDoc : public Document {
 public:
  // Notes the path and then lets the base class save, so the tests see both that a save was asked
  // for and what it did to the document.
  bool OnSaveDocument(const QString& path) override {
    saves.push_back(path);
    return Document::OnSaveDocument(path);
  }
  void Handle(unsigned id) {
    OnCommand(id, [id] { g_calls.push_back("document:" + std::to_string(id)); });
  }
  std::vector<QString> saves;
};

class TestView : public View {
 public:
  void Handle(unsigned id) {
    OnCommand(id, [id] { g_calls.push_back("view:" + std::to_string(id)); });
  }
};

class TestApp : public AppBase {
 public:
  void Handle(unsigned id) {
    OnCommand(id, [id] { g_calls.push_back("app:" + std::to_string(id)); });
  }
};

class TestFrame : public MainFrameBase {
 public:
  void Handle(unsigned id) {
    OnCommand(id, [id] { g_calls.push_back("frame:" + std::to_string(id)); });
  }
};

// An application with one template (string 129 is not needed: titles come from "Untitled").
struct Framework {
  TestApp app;
  TestFrame* frame = new TestFrame;
  DocTemplate* docTemplate = nullptr;
  Framework() {
    app.SetMainFrame(frame);
    auto t = std::make_unique<DocTemplate>(
        0, [] { return new TestDoc; }, [] { return new MdiChildFrame; }, [] { return new TestView; });
    docTemplate = t.get();
    app.AddDocTemplate(std::move(t));
    g_calls.clear();
  }
  // The documents go first, while the frame that holds their windows still exists, and `app` is
  // destroyed after this body. The last line carries out pending deleteLater calls, which would
  // otherwise wait for an event loop and reach into the next test.
  ~Framework() {
    app.Docs().CloseAllDocuments();
    delete frame;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // The cast holds because the template's factory makes nothing but TestDoc. Pending events are
  // delivered before the return, so callers find the new window shown and active.
  TestDoc* NewDoc() {
    auto* doc = static_cast<TestDoc*>(docTemplate->OpenDocumentFile(QString()));
    QCoreApplication::processEvents();
    return doc;
  }
};

// Queue it before the call that opens the box. The cast needs the dialog to be a message box
// offering `button`, because QMessageBox::button gives null for one it does not have.
void AnswerBox(QMessageBox::StandardButton button) {
  PushModalScript([button](QDialog& d) { static_cast<QMessageBox&>(d).button(button)->click(); });
}

}  // namespace

TEST(CommandRouting, TheFirstTargetOfTheChainWinsAndUnhandledCommandsAreDisabled) {
  Framework f;
  TestDoc* doc = f.NewDoc();
  ASSERT_NE(doc, nullptr);
  auto* view = static_cast<TestView*>(doc->FirstView());
  ASSERT_EQ(f.frame->GetActiveView(), view);
  // Neighbours in the chain share an id: view and document 1, document and frame 2, frame and
  // application 3. A swap of any two neighbours would therefore make another name appear; 4
  // reaches the end and 5 finds nobody.
  view->Handle(1);
  doc->Handle(1);
  doc->Handle(2);
  f.frame->Handle(2);
  f.frame->Handle(3);
  f.app.Handle(3);
  f.app.Handle(4);
  const struct {
    unsigned id;
    const char* ran;  // nullptr: nothing handles it
  } cases[] = {{1, "view:1"}, {2, "document:2"}, {3, "frame:3"}, {4, "app:4"}, {5, nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    g_calls.clear();
    EXPECT_EQ(DispatchCommand(*f.frame, c.id), c.ran != nullptr);
    // Compares the whole list, so a second target running after the first would fail as well.
    EXPECT_EQ(g_calls, c.ran ? std::vector<std::string>{c.ran} : std::vector<std::string>{});
    EXPECT_EQ(UpdateCommand(*f.frame, c.id).Enabled(), c.ran != nullptr) << "enabled exactly when handled";
  }
}

TEST(CommandRouting, WithinOneTargetTheFirstEntryWinsAndAddingAgainReplaces) {
  Recorder target("t");
  // Registered first and covering 15, so it takes that id before the single entry added next. For
  // 30 the later handler replaces the earlier one instead of standing behind it.
  target.OnCommandRange(10, 20, [](unsigned id) { g_calls.push_back("range:" + std::to_string(id)); });
  target.Handle(15);  // after the range: never reached
  target.Handle(30);
  target.OnCommand(30, [] { g_calls.push_back("again:30"); });
  g_calls.clear();
  // 0 has no entry and must leave no record, which is why three dispatches give two calls.
  for (unsigned id : {15u, 30u, 0u}) DispatchCommand(target, id);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"range:15", "again:30"}));
}

TEST(CommandRouting, UpdateHandlersDecideOverTheHandlersPresence) {
  Recorder target("t");
  target.Handle(1);
  target.Update(1, false);
  target.Update(2, true);  // no command handler, but its update enables it
  // No command handler here either: the check mark and the text come from the update handler
  // alone. A text that was never set would read as "" and fail the comparison.
  target.OnUpdateCommand(3, [](CmdUI& ui) {
    ui.SetCheck(1);
    ui.SetText("Three");
  });
  // Command 1 has a handler and is still disabled, command 2 has none and is still enabled: the
  // update handler's word counts in both directions.
  EXPECT_FALSE(UpdateCommand(target, 1).Enabled());
  EXPECT_TRUE(UpdateCommand(target, 2).Enabled());
  const CmdUI three = UpdateCommand(target, 3);
  EXPECT_EQ(three.Check(), 1);
  EXPECT_EQ(three.Text().value_or(""), "Three");
}

TEST(MainFrame, MenuActionsFollowTheRouteAndDisabledCommandsDoNotRun) {
  Framework f;
  ASSERT_TRUE(f.frame->LoadFrame(128));
  f.app.Handle(57664);
  QAction* about = f.frame->Action(57664);
  QAction* thru = f.frame->Action(22452);
  ASSERT_TRUE(about && thru);
  // The handler for 57664 was added after LoadFrame, so the actions take their state from the
  // route again before it is checked.
  f.frame->UpdateCommandUI();
  EXPECT_TRUE(about->isEnabled());
  EXPECT_FALSE(thru->isEnabled()) << "no handler";
  about->trigger();
  // QAction::trigger does nothing on a disabled action, so only the first of the two may leave a
  // record.
  thru->trigger();
  EXPECT_EQ(g_calls, std::vector<std::string>{"app:57664"});
  // The framework's own toggle of the status bar.
  QAction* statusBar = f.frame->Action(ID_VIEW_STATUS_BAR);
  ASSERT_NE(statusBar, nullptr);
  // Each pass checks the state and then flips it: on at the start, off after the first trigger, on
  // again after the second.
  for (const bool shown : {true, false, true}) {
    f.frame->UpdateCommandUI();
    EXPECT_EQ(statusBar->isChecked(), shown);
    statusBar->trigger();
  }
  EXPECT_FALSE(f.frame->Action(ID_VIEW_TOOLBAR)->isEnabled()) << "no main toolbar yet";
}

TEST(MainFrame, ASwappedMenuBarLeavesNoOldPopupsBehind) {
  Framework f;
  ASSERT_TRUE(f.frame->LoadFrame(128));
  // Objects given to deleteLater stay children of the menu bar until the event is delivered, so
  // they are flushed before counting; otherwise old popups would be counted although already on
  // their way out.
  auto count = [&f] {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return std::make_pair(f.frame->menuBar()->findChildren<QMenu*>().size(),
                          f.frame->menuBar()->findChildren<QAction*>().size());
  };
  const auto frameMenu = count();
  ASSERT_TRUE(f.frame->SetMenuResource(129));
  const auto scoreMenu = count();
  // The counts of the first visit to each menu are the measure. Popups or actions left over from a
  // swap would add up from round to round and break the equality.
  for (int round = 0; round < 3; ++round) {
    ASSERT_TRUE(f.frame->SetMenuResource(128));
    EXPECT_EQ(count(), frameMenu) << round;
    ASSERT_TRUE(f.frame->SetMenuResource(129));
    EXPECT_EQ(count(), scoreMenu) << round;
  }
  EXPECT_NE(f.frame->Action(16384), nullptr);
}

TEST(MainFrame, AcceleratorsRunTheirCommands) {
  Framework f;
  ASSERT_TRUE(f.frame->LoadFrame(128));
  // Only these two commands get a handler. Shift+Del and Ctrl+X are two keys for the same command
  // 57635, and the comma is matched by the text of the event.
  f.app.Handle(22441);
  f.app.Handle(57635);
  const struct {
    QKeyEvent event;
    bool consumed;
    const char* ran;
  } cases[] = {
      {QKeyEvent(QEvent::KeyPress, Qt::Key_Comma, Qt::NoModifier, ","), true, "app:22441"},
      {QKeyEvent(QEvent::KeyPress, Qt::Key_Delete, Qt::ShiftModifier), true, "app:57635"},
      {QKeyEvent(QEvent::KeyPress, Qt::Key_X, Qt::ControlModifier), true, "app:57635"},
      {QKeyEvent(QEvent::KeyPress, Qt::Key_9, Qt::ControlModifier), false, nullptr},  // disabled: not taken
      {QKeyEvent(QEvent::KeyPress, Qt::Key_W, Qt::NoModifier, "w"), false, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.event.key());
    g_calls.clear();
    // The return value tells whether the key is used up; a key that is not must also run nothing.
    EXPECT_EQ(f.frame->TranslateAccelerator(c.event), c.consumed);
    EXPECT_EQ(g_calls, c.ran ? std::vector<std::string>{c.ran} : std::vector<std::string>{});
  }
}

// Yes saves and clears the modified flag. No lets the caller go on without saving and the document
// stays modified. Cancel returns false, which tells the caller to stop.
TEST(Documents, SaveModifiedAsksAndFollowsTheAnswer) {
  const struct {
    QMessageBox::StandardButton answer;
    bool result;
    bool saved;
  } cases[] = {
      {QMessageBox::Yes, true, true}, {QMessageBox::No, true, false}, {QMessageBox::Cancel, false, false}};
  ScratchDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    // A new framework for each answer, so that the saves and the modified flag of one case do not
    // carry over into the next.
    Framework f;
    TestDoc* doc = f.NewDoc();
    ASSERT_NE(doc, nullptr);
    // The name in the question comes from this path, and the changed flag set next is what makes
    // SaveModified ask at all.
    doc->SetPathName(dir.file("song.enf"), false);
    doc->SetModifiedFlag();
    ClearModalLog();
    AnswerBox(c.answer);
    EXPECT_EQ(doc->SaveModified(), c.result);
    // Checked with ASSERT because front() on an empty log would be invalid.
    ASSERT_EQ(ModalLog().size(), 1);
    EXPECT_TRUE(ModalLog().front().endsWith("Save changes to song.enf?")) << ModalLog().front().toStdString();
    EXPECT_EQ(doc->saves.size(), c.saved ? 1u : 0u);
    EXPECT_EQ(doc->IsModified(), !c.saved);
  }
  // Drops answers that were queued but not used, so that they do not answer a box of a later test.
  ClearModalScripts();
}

TEST(Documents, ClosingTheLastFrameAsksAndACancelKeepsTheDocument) {
  Framework f;
  TestDoc* doc = f.NewDoc();
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->GetTitle(), "Untitled");
  doc->SetModifiedFlag();
  // The document's only frame, so closing it means closing the document, and the question has to
  // come first.
  MdiChildFrame* frame = doc->FirstView()->GetParentFrame();
  AnswerBox(QMessageBox::Cancel);
  EXPECT_FALSE(frame->close());
  // After the cancel the document must still be listed, and the same frame is closed again with
  // the other answer.
  ASSERT_EQ(f.docTemplate->Documents().size(), 1u);
  AnswerBox(QMessageBox::No);
  EXPECT_TRUE(frame->close());
  // Carries out the deletions put off during the close, so the lists are looked at after the
  // document and its window are gone.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(f.docTemplate->Documents().empty());
  EXPECT_EQ(f.app.Docs().GetOpenDocumentCount(), 0);
  ClearModalScripts();
}

TEST(Documents, NewWindowAddsAViewOfTheActiveDocument) {
  Framework f;
  f.frame->show();
  EXPECT_FALSE(UpdateCommand(*f.frame, ID_WINDOW_NEW).Enabled()) << "no window";
  TestDoc* doc = f.NewDoc();
  ASSERT_NE(doc, nullptr);
  ASSERT_TRUE(UpdateCommand(*f.frame, ID_WINDOW_NEW).Enabled());
  // The command goes through the main frame as a menu choice would. It gives the same document a
  // second view in a second window, and no second document.
  EXPECT_TRUE(DispatchCommand(*f.frame, ID_WINDOW_NEW));
  QCoreApplication::processEvents();
  EXPECT_EQ(doc->Views().size(), 2u);
  EXPECT_EQ(f.frame->MdiArea()->subWindowList().size(), 2);
  // Only shows that tiling is handled while windows are open; their places are not checked.
  EXPECT_TRUE(DispatchCommand(*f.frame, ID_WINDOW_TILE_HORZ));
}

// The main frame on a 1600 x 1000 screen with its MDI area laid out.
void ShowOnTheScreen(Framework& f) {
  f.frame->setGeometry(0, 0, 1600, 1000);
  f.frame->show();
  QCoreApplication::processEvents();
}

// Windows opened one after another cascade inside the visible area, each one title bar below and
// right of the last, and start again at the top left before one would leave the area.
TEST(ChildFrames, NewWindowsCascadeInsideTheVisibleArea) {
  Framework f;
  ShowOnTheScreen(f);
  const QRect area(QPoint(0, 0), f.frame->MdiArea()->viewport()->size());
  // Windows take three quarters of the area, so one 1000 wide leaves 250 for the cascade to move
  // in. A much smaller area would send the windows back to the corner too soon to show anything.
  ASSERT_GT(area.width(), 1000);
  std::vector<QRect> placed;
  for (int i = 0; i < 8; ++i) {
    ASSERT_NE(f.NewDoc(), nullptr);
    QMdiSubWindow* frame = f.frame->MdiArea()->activeSubWindow();
    ASSERT_NE(frame, nullptr);
    placed.push_back(frame->geometry());
  }
  for (size_t i = 0; i < placed.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(area.contains(placed[i])) << "wholly on screen";
    EXPECT_EQ(placed[i].size(), area.size() * 3 / 4);
    if (i == 0) {
      EXPECT_EQ(placed[i].topLeft(), QPoint(0, 0));
    } else {
      // Either the same positive step right and down from the window before, or a new start at the
      // corner.
      const QPoint step = placed[i].topLeft() - placed[i - 1].topLeft();
      EXPECT_TRUE((step.x() > 0 && step.x() == step.y()) || placed[i].topLeft() == QPoint(0, 0)) << "cascaded";
    }
  }
  // The loop above would also accept windows that all lie at the corner; this makes sure they do
  // not.
  EXPECT_NE(placed.back().topLeft(), placed.front().topLeft()) << "the cascade went on";
}

// A second window opened from the same active window does not land on the first one.
TEST(ChildFrames, TwoWindowsOpenedFromOneCascadeApart) {
  Framework f;
  ShowOnTheScreen(f);
  ASSERT_NE(f.NewDoc(), nullptr);
  QMdiArea* area = f.frame->MdiArea();
  QMdiSubWindow* anchor = area->activeSubWindow();
  std::vector<QPoint> placed;
  for (int i = 0; i < 2; ++i) {
    // The window just opened has become the active one, so the anchor is activated again to give
    // both windows the same starting point.
    area->setActiveSubWindow(anchor);
    ASSERT_NE(f.NewDoc(), nullptr);
    ASSERT_NE(area->activeSubWindow(), anchor);
    placed.push_back(area->activeSubWindow()->geometry().topLeft());
  }
  // Measured instead of fixed, since the title bar height depends on the style. With a step of 24
  // the anchor is at (0,0), the first window at (24,24) and the second at (48,48).
  const QPoint step = placed[0] - anchor->geometry().topLeft();
  ASSERT_GT(step.x(), 0);
  EXPECT_EQ(placed[1], placed[0] + step) << "one more step: neither hides the other";
}

// With the active window maximised a new one opens maximised too, and the first is maximised
// again when it comes back: the user's choice holds.
TEST(ChildFrames, AMaximisedWindowKeepsTheAreaMaximised) {
  Framework f;
  ShowOnTheScreen(f);
  ASSERT_NE(f.NewDoc(), nullptr);
  QMdiSubWindow* first = f.frame->MdiArea()->activeSubWindow();
  first->showMaximized();
  // Lets the maximised state settle before the next window is made, which takes its own state from
  // the active one.
  QCoreApplication::processEvents();
  ASSERT_NE(f.NewDoc(), nullptr);
  QMdiSubWindow* second = f.frame->MdiArea()->activeSubWindow();
  ASSERT_NE(second, first);
  EXPECT_TRUE(second->isMaximized());
  f.frame->MdiArea()->setActiveSubWindow(first);
  QCoreApplication::processEvents();
  EXPECT_TRUE(first->isMaximized());
  // Restored, the new window has its cascaded place inside the area.
  second->showNormal();
  const QRect area(QPoint(0, 0), f.frame->MdiArea()->viewport()->size());
  // The frame gets its normal geometry before it is maximised, so restoring it gives a size and
  // place within the area.
  EXPECT_TRUE(area.contains(second->geometry()));
}

// The Window menu lists the open windows numbered in the order they were opened, the active one
// checked; choosing one activates it. Ctrl+Tab goes round all of them, Ctrl+Shift+Tab back.
TEST(ChildFrames, TheWindowListAndCtrlTabReachEveryWindow) {
  Framework f;
  ShowOnTheScreen(f);
  std::vector<QMdiSubWindow*> frames;
  for (const char* title : {"Prelude", "Fugue", "Chorale"}) {
    Document* doc = f.NewDoc();
    ASSERT_NE(doc, nullptr);
    frames.push_back(f.frame->MdiArea()->activeSubWindow());
    // The title is set on the frame itself, and the list below is expected to show it behind the
    // window's number.
    frames.back()->setWindowTitle(title);
  }
  QMenu menu;
  menu.addAction("Tile");
  f.frame->FillWindowList(&menu);
  f.frame->FillWindowList(&menu);  // made again, not added twice
  QStringList texts;
  QAction* checked = nullptr;
  for (QAction* a : menu.actions()) {
    // Separators have no text of their own to compare, so the one between "Tile" and the windows
    // is left out.
    if (a->isSeparator()) continue;
    texts << a->text();
    if (a->isChecked()) checked = a;
  }
  EXPECT_EQ(texts, (QStringList{"Tile", "&1 Prelude", "&2 Fugue", "&3 Chorale"}));
  ASSERT_NE(checked, nullptr);
  EXPECT_EQ(checked->text(), "&3 Chorale");
  // Index 0 is "Tile" and 1 the separator, so 2 is "&1 Prelude", the window opened first.
  menu.actions()[2]->trigger();
  QCoreApplication::processEvents();
  EXPECT_EQ(f.frame->MdiArea()->activeSubWindow(), frames[0]);

  auto ctrlTab = [&](Qt::KeyboardModifiers mods) {
    QWidget* focus = f.frame->MdiArea()->activeSubWindow()->widget();
    // Qt reports Shift+Tab as Key_Backtab, not as Key_Tab with Shift. The event goes to the view
    // inside the active window, where a typed key would arrive.
    QKeyEvent press(QEvent::KeyPress, (mods & Qt::ShiftModifier) ? Qt::Key_Backtab : Qt::Key_Tab, mods);
    QCoreApplication::sendEvent(focus, &press);
    QCoreApplication::processEvents();
    return f.frame->MdiArea()->activeSubWindow();
  };
  // The menu choice left the first window active, so the way is 0 to 1 to 2 and round to 0; one
  // step back from there gives 2 again.
  EXPECT_EQ(ctrlTab(Qt::ControlModifier), frames[1]);
  EXPECT_EQ(ctrlTab(Qt::ControlModifier), frames[2]);
  EXPECT_EQ(ctrlTab(Qt::ControlModifier), frames[0]) << "round to the first";
  EXPECT_EQ(ctrlTab(Qt::ControlModifier | Qt::ShiftModifier), frames[2]);

  // Cascade: in the order opened, one title bar apart, as large as the area leaves them.
  frames[1]->showMaximized();
  // One window is maximised at this point, and cascading has to restore it before its place can
  // count.
  EXPECT_TRUE(DispatchCommand(*f.frame, ID_WINDOW_CASCADE));
  QCoreApplication::processEvents();
  const QRect area(QPoint(0, 0), f.frame->MdiArea()->viewport()->size());
  const int step = frames[1]->geometry().left() - frames[0]->geometry().left();
  EXPECT_GT(step, 0);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_FALSE(frames[static_cast<size_t>(i)]->isMaximized());
    // Three windows need two steps of room. In an area of 1600 by 900 with a step of 24 each is
    // 1552 by 852, and the last, at (48,48), ends exactly at the area's edge.
    EXPECT_EQ(frames[static_cast<size_t>(i)]->geometry(),
              QRect(i * step, i * step, area.width() - 2 * step, area.height() - 2 * step));
  }
}

TEST(Documents, OpeningAnOpenPathActivatesItsDocumentAndAMissingFileIsReported) {
  ScratchDir dir;
  const QString path = dir.file("a.enf");
  {
    // In a block of its own, so that the file is written and closed before the application opens
    // it.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
  }
  Framework f;
  Document* first = f.app.OpenDocumentFile(path);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetTitle(), "a.enf");
  // Where file names are case-sensitive no such file exists, so the answer can only come from the
  // documents already open.
  EXPECT_EQ(f.app.OpenDocumentFile(dir.file("A.ENF")), first) << "the same path in other case";
  EXPECT_EQ(f.app.Docs().GetOpenDocumentCount(), 1);
  ClearModalLog();
  EXPECT_EQ(f.app.OpenDocumentFile(dir.file("missing.enf")), nullptr);
  ASSERT_EQ(ModalLog().size(), 1);
  EXPECT_TRUE(ModalLog().front().contains("missing.enf"));
}

TEST(RecentFiles, MostRecentFirstWithoutDuplicatesKeptAcrossRestarts) {
  RecentFileList list(4);
  // "/B" takes out "/b" and goes to the front in its new spelling, giving /B, /c, /a. "/d" fills
  // the fourth place and "/e" pushes out "/a".
  for (const char* path : {"/a", "/b", "/c", "/B", "/d", "/e"}) list.Add(path);
  EXPECT_EQ(list.Files(), (QStringList{"/e", "/d", "/B", "/c"}));
  list.WriteList();
  // Closed between writing and reading, as between two runs of the program, so that the second
  // list depends on what was stored.
  CloseProfile();
  RecentFileList next(4);
  next.ReadList();
  EXPECT_EQ(next.Files(), list.Files());
  // The stored list shrinks from four to three. If the old File4 were left behind, the third list
  // would end with "/c" twice.
  next.Remove(0);
  next.WriteList();
  CloseProfile();
  RecentFileList third(4);
  third.ReadList();
  EXPECT_EQ(third.Files(), (QStringList{"/d", "/B", "/c"}));
}

TEST(MenuResources, ParsesNestingAndReportsBadLines) {
  // Two lines are wrong on purpose: the key "Nonsense+Q" and the ITEM inside the toolbar. The
  // doubled backslash puts a written \t into the text, which the parser itself has to turn into a
  // tab.
  const MenuResources r = ParseMenuResources(
      "MENU 7\n"
      "  POPUP \"&File\"\n"
      "    ITEM \"&Open...\\tCtrl+O\" 57601\n"
      "    SEPARATOR\n"
      "    POPUP \"Sub\"\n"
      "      ITEM \"Deep\" 5\n"
      "    ITEM \"Exit\" 57665\n"
      "  ITEM \"Top\" 9\n"
      "ACCELERATORS 7\n"
      "  CHAR \",\" 22441\n"
      "  Ctrl+Shift+F5 96\n"
      "  Nonsense+Q 1\n"
      "TOOLBAR 7\n"
      "  BUTTON 57601\n"
      "  SEPARATOR\n"
      "      ITEM \"Orphan\"\n");
  ASSERT_EQ(r.menus.size(), 1u);
  const auto& bar = r.menus[0].second;
  ASSERT_EQ(bar.size(), 2u);
  // Open, the separator, Sub and Exit: the last comes after a deeper line and must return to the
  // File popup, not stay in Sub.
  ASSERT_EQ(bar[0].children.size(), 4u);
  EXPECT_EQ(bar[0].children[0].text, "&Open...\tCtrl+O");
  EXPECT_EQ(bar[0].children[1].kind, MenuResourceItem::Separator);
  EXPECT_EQ(bar[0].children[2].children[0].id, 5u);
  EXPECT_EQ(bar[0].children[3].id, 57665u);
  EXPECT_EQ(bar[1].id, 9u);
  // The unreadable key adds a problem but no entry, and the lines around it are kept.
  ASSERT_EQ(r.accelerators[0].second.size(), 2u);
  EXPECT_EQ(r.accelerators[0].second[0].character, QChar(','));
  EXPECT_EQ(r.accelerators[0].second[1].key,
            QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_F5));
  EXPECT_EQ(r.toolbars[0].second.size(), 2u);
  EXPECT_EQ(r.problems.size(), 2) << r.problems.join('\n').toStdString();
  // Checks the program's own menu files too, so a bad line or an id used twice there fails this
  // test.
  EXPECT_TRUE(MenuResourceProblems().isEmpty()) << MenuResourceProblems().join('\n').toStdString();
}
