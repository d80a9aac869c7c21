// The MDI main frame of the framework: the MDI area with the child frames, the menu bar and the
// accelerators of its resource id, the status bar, dropped files, and the last two links of the
// command route (its own handlers, then the application's).
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QTimer>
#include <map>
#include <vector>

#include "platform/docview/command_target.h"
#include "platform/docview/menu_resource.h"

class QAction;
class QKeyEvent;
class QMdiArea;
class QMenu;
class MdiChildFrame;
class View;

class MainFrameBase : public QMainWindow, public CommandTarget {
  Q_OBJECT

 public:
  explicit MainFrameBase(QWidget* parent = nullptr);
  ~MainFrameBase() override;

  // Menu, accelerators, caption (string 57344) and status bar ("Ready"); false when the menu
  // resource is missing.
  virtual bool LoadFrame(unsigned resourceId);
  void DragAcceptFiles(bool accept = true) { setAcceptDrops(accept); }

  QMdiArea* MdiArea() const { return mdiArea_; }
  MdiChildFrame* MDIGetActive() const;
  // Adds a new child frame, to be placed from the active one when it is first shown.
  void AddChildFrame(MdiChildFrame* frame);
  // The Window menu's list of the open windows, numbered in the order they were opened, the active
  // one checked; choosing one activates it. Made again each time the menu opens.
  void FillWindowList(QMenu* menu);
  // Ctrl+Tab and Ctrl+Shift+Tab: the next or previous window in that order, round.
  void CycleChildFrames(bool forward);
  // Window/Cascade: the shown windows, in the order they were opened, each a title bar below and
  // right of the one before, as large as the area leaves them; the active one stays active.
  void CascadeChildFrames();
  // Window/New Window: another frame on the active frame's document; null when none was made.
  MdiChildFrame* OnWindowNew();
  View* GetActiveView() const;

  // The action of a command id in the menu bar (or registered by a toolbar); null when none.
  QAction* Action(unsigned id) const;
  // Makes an action that runs the command through the route and takes its state from it.
  QAction* CommandAction(unsigned id, const QString& text);
  // Runs every action's update through the route.
  void UpdateCommandUI();
  void UpdateAction(QAction* action);
  // The accelerator table: true when the key matched an enabled command, which then ran; a
  // disabled one leaves the key to the focus window.
  bool TranslateAccelerator(const QKeyEvent& event);
  bool HasAccelerators() const { return !accelerators_.empty(); }
  // Replaces the menu bar with the menu resource `id` (a template's own menu).
  bool SetMenuResource(unsigned id);
  // The main toolbar: the frame's child named "bar59392", toggled by View/Toolbar.
  QWidget* MainToolBar() const;
  // Shows `text` in the status bar's message pane.
  void SetMessageText(const QString& text);

  // The program's frame keeps its control bars and workspaces: a bar by its id (null when none),
  // the switch to workspace `type` (0 to 4), and the workspace of a document kind (1 score, 30
  // MIDI, 32 image). The framework's frame has none of them.
  virtual QWidget* GetControlBar(unsigned id) { (void)id; return nullptr; }
  virtual void SwitchWorkspace(int type, bool flag) { (void)type, (void)flag; }
  virtual void SelectWorkspace(unsigned documentKind) { (void)documentKind; }

  // Active child frame, the frame itself, then the application.
  bool OnCmdMsg(unsigned id, Pass pass, CmdUI* ui) override;

 protected:
  // Asks to save every modified document and closes them all; a cancel keeps the frame open.
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildMenu(QMenu* menu, const std::vector<MenuResourceItem>& items);
  void UpdateMenu(QMenu* menu);

  QMdiArea* mdiArea_;
  std::map<unsigned, QPointer<QAction>> actions_;
  // The popups and items of the current menu bar, deleted when another menu replaces it.
  std::vector<QPointer<QObject>> menuObjects_;
  std::vector<AcceleratorEntry> accelerators_;
  QTimer idleUpdate_;
};
