#include "app/shell_utilities.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <memory>

#include "app/command_event.h"
#include "app/global_objects.h"
#include "app/notation_app.h"
#include "app/startup_services.h"
#include "platform/docview/doc_template.h"
#include "platform/docview/document.h"
#include "platform/docview/main_frame_base.h"
#include "platform/docview/mdi_child_frame.h"
#include "platform/docview/view.h"
#include "platform/testing/scoped_service.h"

namespace {

std::vector<std::string> g_seen;

// The command id is stored as the action's data; the text is the same number, which only makes a
// menu readable.
QAction* Item(QMenu* menu, unsigned id) {
  QAction* action = menu->addAction(QString::number(id));
  action->setData(id);
  return action;
}

// Keys that no earlier stage takes end up here. The base handler isn't called, so the recorded
// line is the only effect of the key.
class ScoreView : public View {
 public:
  unsigned ViewKind() const override { return 1; }

 protected:
  void keyPressEvent(QKeyEvent* event) override { g_seen.push_back("score view " + std::to_string(event->key())); }
};

// The three flags are the answers the key filter asks for. The table below sets them anew for each
// case, and the other methods record what the filter chose to do.
struct KeyFilterMidiDoc : CurrentMidiDocService {
  bool open = false, drumKit = false, stepEntry = false;
  bool HasCurrentMidDoc() override { return open; }
  bool DrumKitActive() override { return drumKit; }
  void PlayDrumKey(int key, int, bool, bool down) override {
    g_seen.push_back((down ? "drum on " : "drum off ") + std::to_string(key));
  }
  bool StepEntryActive() override { return stepEntry; }
  // The first number tells the kinds of input apart: in the table below, key presses arrive as 0
  // and a menu command as 3. Ctrl and keypad are written out after the key because both change
  // what a key means in step entry.
  void SendStepEntryKey(int type, int key, int modifiers) override {
    const bool ctrl = modifiers & Qt::ControlModifier, keypad = modifiers & Qt::KeypadModifier;
    g_seen.push_back("step " + std::to_string(type) + " " + std::to_string(key) + (ctrl ? " ctrl" : "") +
                     (keypad ? " keypad" : ""));
  }
  void Rewind() override { g_seen.push_back("rewind"); }
  void PlayPause() override { g_seen.push_back("play"); }
};

class KeyApp : public CNotationApp {
 public:
  KeyApp() {
    // The handler for the command that Ctrl+Z stands for in the frame's accelerators. It shows
    // that the key was turned into a command and carried out, not passed on.
    OnCommand(57643, [] { g_seen.push_back("undo"); });
  }
};

}  // namespace

TEST(ShellPaths, FileAndFolderParts) {
  // The edge cases are the last two rows. For "/a.enf" the folder is empty without its separator
  // but "/" with it, and a path that ends in a separator has no file part.
  const struct {
    const char* path;
    const char* file;
    const char* folder;
    const char* folderWithSeparator;
  } cases[] = {
      {"/scores/a.enf", "a.enf", "/scores", "/scores/"},
      {"a.enf", "a.enf", "", ""},
      {"/a.enf", "a.enf", "", "/"},
      {"/scores/", "", "/scores", "/scores/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(GetFileNamePart(c.path), c.file);
    EXPECT_EQ(GetFolderPart(c.path, false), c.folder);
    EXPECT_EQ(GetFolderPart(c.path, true), c.folderWithSeparator);
  }
}

// Command 2 is in both File > Scan and Help. Searched from the bar, File comes first and Scan is
// the answer; searched from Help, the answer is Help itself.
TEST(ShellMenus, TheMenuHoldingACommandIsFoundDepthFirst) {
  QMenuBar bar;
  QMenu* file = bar.addMenu("File");
  Item(file, 1);
  QMenu* scan = file->addMenu("Scan");
  Item(scan, 2);
  QMenu* interface = scan->addMenu("Interface");
  Item(interface, 3);
  Item(file, 4);
  QMenu* help = bar.addMenu("Help");
  Item(help, 2);  // found in File first
  file->addSeparator();
  const struct {
    unsigned id;
    // 99 is in no menu. 0 is a case of its own: separators and submenu entries carry no data,
    // which Qt reads as the number 0, so a search for 0 must not stop at one of them.
    QMenu* menu;
  } cases[] = {{1, file}, {2, scan}, {3, interface}, {4, file}, {0, nullptr}, {99, nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(FindMenuContainingCommand(&bar, c.id), c.menu);
  }
  EXPECT_EQ(FindMenuContainingCommand(help, 2), help);
}

TEST(ShellToolbars, RedundantSeparatorsGo) {
  // '|' a separator, 'h' a hidden button, letters buttons.
  const struct {
    const char* before;
    const char* after;
  } cases[] = {
      {"|a|b|", "a|b"}, {"a||b", "a|b"}, {"a|||b", "a|b"}, {"a|h|b", "a|hb"},
      {"||", ""},       {"a|b", "a|b"},  {"h|a", "ha"},    {"a|h", "ah"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before);
    QToolBar bar;
    for (const char* p = c.before; *p; ++p) {
      if (*p == '|') {
        bar.addSeparator();
      } else {
        QAction* a = bar.addAction(QString(QChar(*p)));
        a->setVisible(*p != 'h');
      }
    }
    RemoveRedundantToolbarSeparators(&bar);
    std::string after;
    // The hidden buttons are still among the toolbar's actions, so the h stays in the expected
    // text; only separators may disappear.
    for (QAction* a : bar.actions()) after += a->isSeparator() ? "|" : a->text().toStdString();
    EXPECT_EQ(after, c.after);
  }
}

TEST(KeyFilter, KeysGoToTheDrumKitTheAcceleratorsTheStepEntryTheTransportOrTheScoreView) {
  KeyApp app;
  // The template supplies the document, its frame and the view, so that opening a document below
  // gives the main frame an active score view to receive keys.
  app.AddDocTemplate(std::make_unique<DocTemplate>(
      0, [] { return new Document; }, [] { return new MdiChildFrame; }, [] { return new ScoreView; }));
  auto* frame = new MainFrameBase;
  ASSERT_TRUE(frame->LoadFrame(128));
  app.SetMainFrame(frame);
  frame->show();
  ASSERT_NE(app.Docs().Templates().front()->OpenDocumentFile(QString()), nullptr);
  // Several cases expect the key to reach the score view, which needs an active one.
  ASSERT_NE(frame->GetActiveView(), nullptr);
  KeyFilterMidiDoc midi;

  auto press = [](int key, Qt::KeyboardModifiers mods = Qt::NoModifier, QString text = {}) {
    return std::make_unique<QKeyEvent>(QEvent::KeyPress, key, mods, text);
  };
  // Each event is built by a function when its case runs, so every case gets a fresh one. The rows
  // also fix who goes first: Ctrl+Z is undo even while step entry is on, whereas Ctrl+Right, which
  // no accelerator takes, goes to step entry. The drum kit takes both the press and the release of
  // a key. The expected numbers are Qt key codes, such as 65 for A and 16777236 for the right
  // arrow.
  const struct {
    const char* name;
    bool open, drumKit, stepEntry;
    std::function<std::unique_ptr<QEvent>()> event;
    bool consumed;
    std::vector<std::string> seen;
  } cases[] = {
      {"space without a MIDI document", false, false, false, [&] { return press(Qt::Key_Space, {}, " "); }, true,
       {"score view 32"}},
      {"space plays the MIDI document", true, false, false, [&] { return press(Qt::Key_Space, {}, " "); }, true,
       {"play"}},
      {"comma rewinds", true, false, false, [&] { return press(Qt::Key_Comma, {}, ","); }, true, {"rewind"}},
      {"drum kit takes the key down", true, true, false, [&] { return press(Qt::Key_A, {}, "a"); }, true,
       {"drum on 65"}},
      {"drum kit takes the key up", true, true, false,
       [] { return std::make_unique<QKeyEvent>(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier); }, true,
       {"drum off 65"}},
      {"accelerator", true, false, true, [&] { return press(Qt::Key_Z, Qt::ControlModifier); }, true, {"undo"}},
      {"step entry keypad key", true, false, true, [&] { return press(Qt::Key_4, Qt::KeypadModifier, "4"); }, true,
       {"step 0 52 keypad"}},
      {"step entry Ctrl+Right", true, false, true, [&] { return press(Qt::Key_Right, Qt::ControlModifier); }, true,
       {"step 0 16777236 ctrl"}},
      {"step entry command", true, false, true, [] { return std::make_unique<CommandEvent>(315); }, true,
       {"step 3 315"}},
      {"step entry off", true, false, false, [] { return std::make_unique<CommandEvent>(315); }, false, {}},
      {"other key to the score view", true, false, false, [&] { return press(Qt::Key_Q, {}, "q"); }, true,
       {"score view 81"}},
      {"key up without a drum kit", false, false, false,
       [] { return std::make_unique<QKeyEvent>(QEvent::KeyRelease, Qt::Key_Q, Qt::NoModifier); }, false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    midi.open = c.open;
    midi.drumKit = c.drumKit;
    midi.stepEntry = c.stepEntry;
    // Emptied before the filter runs, so the list holds just this case's calls; a case that isn't
    // consumed must leave it empty.
    g_seen.clear();
    const std::unique_ptr<QEvent> event = c.event();
    EXPECT_EQ(FilterKeyMessage(event.get(), &midi), c.consumed);
    EXPECT_EQ(g_seen, c.seen);
  }
  // The documents' windows live inside the main frame, so they are closed before the frame is
  // deleted.
  app.Docs().CloseAllDocuments();
  delete frame;
}

namespace {
// A main frame that records what reaches its workspace and bar accessors.
class WorkspaceFrame : public MainFrameBase {
 public:
  // Answering with the frame itself lets the test tell by address that the request came here, and
  // 129 shows that an unknown id still gives null.
  QWidget* GetControlBar(unsigned id) override { return id == 128 ? this : nullptr; }
  void SwitchWorkspace(int type, bool flag) override { g_seen.push_back("switch " + std::to_string(type) + " " + std::to_string(flag)); }
  void SelectWorkspace(unsigned kind) override { g_seen.push_back("select " + std::to_string(kind)); }
};
}  // namespace

TEST(ShellFrame, WorkspaceAndBarRequestsReachTheMainFrameWhenThereIsOne) {
  CNotationApp app;
  g_seen.clear();
  // The same three requests are made twice. Without a main window they must do nothing and return
  // null; once the frame is set they arrive as "switch 3 1" and "select 32".
  app.SetFrameWorkspace(3, true);
  SwitchWorkspaceForDocument(32);
  EXPECT_EQ(app.GetControlBar(128), nullptr);
  EXPECT_TRUE(g_seen.empty()) << "no main window: nothing";
  WorkspaceFrame frame;
  app.SetMainFrame(&frame);
  app.SetFrameWorkspace(3, true);
  SwitchWorkspaceForDocument(32);
  EXPECT_EQ(app.GetControlBar(128), &frame);
  EXPECT_EQ(app.GetControlBar(129), nullptr);
  EXPECT_EQ(g_seen, (std::vector<std::string>{"switch 3 1", "select 32"}));
  // The frame was declared after the application and is destroyed before it, so the application
  // has to let go of the pointer first.
  app.SetMainFrame(nullptr);
}

namespace {
std::vector<std::string> g_objects;
// A plain function, as the hook carries no data of its own, hence the global list. "+" marks a
// construction and "-" a destruction.
void RecordObject(const char* name, bool constructed) { g_objects.push_back((constructed ? "+" : "-") + std::string(name)); }
}  // namespace

TEST(GlobalObjects, ConstructedInOrderAndDestroyedInReverse) {
  const std::vector<GlobalObject>& list = GlobalObjects();
  // Strictly rising, so two objects can't share a place and leave their order open.
  for (size_t i = 1; i < list.size(); ++i) EXPECT_LT(list[i - 1].order, list[i].order);
  // The previous hook is kept and put back once the objects are gone, so later tests aren't
  // recorded here.
  const GlobalObjectHook previous = SetGlobalObjectHook(RecordObject);
  g_objects.clear();
  ConstructGlobalObjects();
  ASSERT_NE(theApp, nullptr);
  DestroyGlobalObjects();
  SetGlobalObjectHook(previous);
  EXPECT_EQ(theApp, nullptr);
  // One entry for building and one for destroying each object. The loop below indexes the list on
  // the strength of this size, so a mismatch ends the test.
  ASSERT_EQ(g_objects.size(), 2 * list.size());
  for (size_t i = 0; i < list.size(); ++i) {
    EXPECT_EQ(g_objects[i], std::string("+") + list[i].name);
    // Counts back from the end: with three objects the list has six entries, and object 0 is built
    // at index 0 and destroyed at index 5, object 2 at 2 and 3.
    EXPECT_EQ(g_objects[2 * list.size() - 1 - i], std::string("-") + list[i].name);
  }
  // The application object has to be there before the other objects are built and until the last
  // of them is gone.
  EXPECT_EQ(g_objects.front(), "+theApp");
  EXPECT_EQ(g_objects.back(), "-theApp");
}
