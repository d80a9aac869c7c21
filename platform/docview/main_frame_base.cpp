/*
 * Runs the main window: builds menus from resources, sends commands on their way, and manages the
 * child windows of the MDI area. Menu items, accelerators and idle updates all work by numeric
 * command id. UpdateCommand asks for a command's state and DispatchCommand runs it, both starting
 * at this frame, whose OnCmdMsg tries the active child, then itself, then the application. Menu
 * actions live until the next SetMenuResource, so they are tracked through QPointer. Key presses
 * arrive through an application-wide event filter, ahead of the widget they are meant for.
 */
#include "platform/docview/main_frame_base.h"

#include <algorithm>
#include "platform/docview/view.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QMdiSubWindow>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QStyle>
#include <QTextEdit>

#include "platform/docview/app_base.h"
#include "platform/docview/doc_template.h"
#include "platform/docview/document.h"
#include "platform/docview/mdi_child_frame.h"
#include "platform/resources.h"

namespace {
constexpr unsigned kAppTitle = 57344;
constexpr unsigned kReady = 57345;

// Text entry keeps its keys: accelerators do not take them from an edit inside the frame.
bool TakesTyping(QWidget* w) {
  // A combo box counts only when it is editable, since a plain drop-down has no text to type. A
  // View decides for itself through TakesKeys().
  return qobject_cast<QLineEdit*>(w) || qobject_cast<QTextEdit*>(w) || qobject_cast<QPlainTextEdit*>(w) ||
         qobject_cast<QAbstractSpinBox*>(w) || (qobject_cast<QComboBox*>(w) && static_cast<QComboBox*>(w)->isEditable()) ||
         (qobject_cast<View*>(w) && static_cast<View*>(w)->TakesKeys());
}
}  // namespace

MainFrameBase::MainFrameBase(QWidget* parent) : QMainWindow(parent), mdiArea_(new QMdiArea(this)) {
  setCentralWidget(mdiArea_);
  mdiArea_->setObjectName(QStringLiteral("mdiArea"));
  // Installed on the application and not on this window, because key events go straight to the
  // focused child widget.
  qApp->installEventFilter(this);
  // The framework's own bar toggles: the status bar, and the main toolbar once a frame has one.
  OnCommand(ID_VIEW_STATUS_BAR, [this] { statusBar()->setHidden(!statusBar()->isHidden()); });
  // isHidden() tells whether the bar itself was hidden. isVisible() would also be false while the
  // whole frame is not shown, giving a wrong check mark.
  OnUpdateCommand(ID_VIEW_STATUS_BAR, [this](CmdUI& ui) { ui.SetCheck(!statusBar()->isHidden()); });
  OnCommand(ID_VIEW_TOOLBAR, [this] {
    if (QWidget* bar = MainToolBar()) bar->setHidden(!bar->isHidden());
  });
  // The toolbar is looked up on each update, as it may be created after this constructor; until
  // then the command is disabled.
  OnUpdateCommand(ID_VIEW_TOOLBAR, [this](CmdUI& ui) {
    QWidget* bar = MainToolBar();
    ui.Enable(bar != nullptr);
    ui.SetCheck(bar && !bar->isHidden());
  });
  // Window/New Window: one more frame on the active document; Tile.
  OnCommand(ID_WINDOW_NEW, [this] { OnWindowNew(); });
  OnUpdateCommand(ID_WINDOW_NEW, [this](CmdUI& ui) { ui.Enable(MDIGetActive() && MDIGetActive()->GetActiveDocument()); });
  OnCommand(ID_WINDOW_TILE_HORZ, [this] { mdiArea_->tileSubWindows(); });
  OnUpdateCommand(ID_WINDOW_TILE_HORZ, [this](CmdUI& ui) { ui.Enable(!mdiArea_->subWindowList().isEmpty()); });
  OnCommand(ID_WINDOW_CASCADE, [this] { CascadeChildFrames(); });
  OnUpdateCommand(ID_WINDOW_CASCADE, [this](CmdUI& ui) { ui.Enable(!mdiArea_->subWindowList().isEmpty()); });
  // Ctrl+Tab goes through every window in the order they were opened.
  mdiArea_->setActivationOrder(QMdiArea::CreationOrder);
  // Buttons of the bars follow their commands' state while the program is idle.
  idleUpdate_.setInterval(250);
  // Nothing is updated while the frame is hidden, which spares the command handlers needless
  // queries four times a second.
  connect(&idleUpdate_, &QTimer::timeout, this, [this] {
    if (isVisible()) UpdateCommandUI();
  });
  idleUpdate_.start();
}

// Finds the bar by its object name, "bar" followed by the command id, among direct children only.
// Null when no such bar exists.
QWidget* MainFrameBase::MainToolBar() const {
  return findChild<QWidget*>(QStringLiteral("bar%1").arg(ID_VIEW_TOOLBAR), Qt::FindDirectChildrenOnly);
}

MainFrameBase::~MainFrameBase() {
  qApp->removeEventFilter(this);
  // Clears the application's pointer only if it still names this frame, so a frame registered
  // later is not lost.
  if (AppBase* app = AppBase::Get(); app && app->MainFrame() == this) app->SetMainFrame(nullptr);
}

// Menu and accelerators share one resource id. Without the menu resource it fails before anything
// has changed.
bool MainFrameBase::LoadFrame(unsigned resourceId) {
  if (!SetMenuResource(resourceId)) return false;
  accelerators_ = LoadAcceleratorResource(resourceId);
  setWindowTitle(LoadResString(kAppTitle));
  statusBar()->showMessage(LoadResString(kReady));
  return true;
}

bool MainFrameBase::SetMenuResource(unsigned id) {
  // Checked before clearing, so an unknown id leaves the current menu working.
  if (!HasMenuResource(id)) return false;
  menuBar()->clear();
  // Emptied before the rebuild, because CommandAction keeps an existing live entry and the ids
  // would stay tied to the old menu's actions.
  actions_.clear();
  // Later, not now: the old menu may be the one whose command brought the new menu.
  for (const QPointer<QObject>& object : menuObjects_)
    if (object) object->deleteLater();
  menuObjects_.clear();
  BuildMenu(nullptr, LoadMenuResource(id));
  return true;
}

// Calls itself for each popup. A null menu stands for the menu bar, where separators are dropped.
void MainFrameBase::BuildMenu(QMenu* menu, const std::vector<MenuResourceItem>& items) {
  for (const MenuResourceItem& item : items) {
    switch (item.kind) {
      case MenuResourceItem::Separator:
        if (menu) menu->addSeparator();
        break;
      case MenuResourceItem::Popup: {
        QMenu* popup = menu ? menu->addMenu(item.text) : menuBar()->addMenu(item.text);
        menuObjects_.emplace_back(popup);
        // The menu bar's Window menu lists the open windows below its own items.
        const bool windowMenu = !menu && QString(item.text).remove(QLatin1Char('&')) == QLatin1String("Window");
        // The state is refreshed each time the popup opens, so the user does not see a state left
        // from the last idle update. The window entries added afterwards carry no command id.
        connect(popup, &QMenu::aboutToShow, this, [this, popup, windowMenu] {
          UpdateMenu(popup);
          if (windowMenu) FillWindowList(popup);
        });
        BuildMenu(popup, item.children);
        break;
      }
      case MenuResourceItem::Item: {
        QAction* action = CommandAction(item.id, item.text);
        menuObjects_.emplace_back(action);
        if (menu) menu->addAction(action);
        else menuBar()->addAction(action);
        break;
      }
    }
  }
}

QAction* MainFrameBase::CommandAction(unsigned id, const QString& text) {
  auto* action = new QAction(text, menuBar());
  action->setData(id);
  action->setProperty("baseText", text);
  connect(action, &QAction::triggered, this, [this, id] {
    // A command is run only while its update allows it.
    if (UpdateCommand(*this, id).Enabled()) DispatchCommand(*this, id);
  });
  // The first action made for an id is the one Action() returns; a later one takes its place only
  // if the first has been destroyed. Further actions with the same id still work and are updated
  // as children of the menu bar.
  if (!actions_.count(id) || !actions_[id]) actions_[id] = action;
  return action;
}

// Null both for an unknown id and for an action already destroyed, since the map holds guarded
// pointers.
QAction* MainFrameBase::Action(unsigned id) const {
  const auto it = actions_.find(id);
  return it == actions_.end() ? nullptr : it->second.data();
}

void MainFrameBase::UpdateAction(QAction* action) {
  const unsigned id = action->data().toUInt();
  // Actions without a command id, such as the entries of the window list, are left as they are.
  if (!id) return;
  const CmdUI ui = UpdateCommand(*this, id);
  action->setEnabled(ui.Enabled());
  // Once checkable, an action stays checkable, and a later state of 0 just takes the mark away.
  action->setCheckable(ui.Check() != 0 || action->isCheckable());
  action->setChecked(ui.Check() != 0);
  // A handler that sets an empty text hides the item, and a non-empty text brings it back. With no
  // text set, wording and visibility stay unchanged.
  if (ui.Text()) {
    action->setText(*ui.Text());
    action->setVisible(!ui.Text()->isEmpty());
  }
}

// Submenus are skipped because each refreshes its own items when it opens.
void MainFrameBase::UpdateMenu(QMenu* menu) {
  for (QAction* action : menu->actions())
    if (!action->menu() && !action->isSeparator()) UpdateAction(action);
}

void MainFrameBase::UpdateCommandUI() {
  for (auto& [id, action] : actions_)
    if (action) UpdateAction(action);
  // The map holds one action per id, so this second pass reaches the items that repeat an id.
  for (QAction* action : menuBar()->findChildren<QAction*>())
    if (action->data().toUInt()) UpdateAction(action);
}

bool MainFrameBase::TranslateAccelerator(const QKeyEvent& event) {
  // The keypad flag is dropped, so a digit on the keypad matches the same entry as one in the main
  // row.
  const QKeyCombination pressed(event.modifiers() & ~Qt::KeypadModifier, Qt::Key(event.key()));
  for (const AcceleratorEntry& entry : accelerators_) {
    // Key entries compare the whole combination. Character entries compare the typed text, so case
    // matters, and Shift is allowed because it has already shaped the character; Ctrl and Alt rule
    // them out.
    const bool match = entry.character.isNull() ? entry.key == pressed
                                                : (!event.text().isEmpty() && event.text()[0] == entry.character &&
                                                   !(event.modifiers() & (Qt::ControlModifier | Qt::AltModifier)));
    if (!match) continue;
    // A disabled command leaves the key to the window that has the focus.
    if (!UpdateCommand(*this, entry.id).Enabled()) return false;
    DispatchCommand(*this, entry.id);
    return true;
  }
  return false;
}

void MainFrameBase::SetMessageText(const QString& text) { statusBar()->showMessage(text); }

// The MDI area reports no active window while another top-level window, such as a dialog, has the
// activation. The current window then stands in, so commands still find their document.
MdiChildFrame* MainFrameBase::MDIGetActive() const {
  return qobject_cast<MdiChildFrame*>(mdiArea_->activeSubWindow() ? mdiArea_->activeSubWindow()
                                                                  : mdiArea_->currentSubWindow());
}

void MainFrameBase::AddChildFrame(MdiChildFrame* frame) {
  // Read before addSubWindow, since adding a window can change which one is active.
  MdiChildFrame* active = MDIGetActive();
  frame->SetCascadeAnchor(active, active && active->isMaximized());
  mdiArea_->addSubWindow(frame);
}

void MainFrameBase::FillWindowList(QMenu* menu) {
  // Removes the entries of the last opening, recognised by their property, or the list would grow
  // each time. actions() returns a copy, so removing inside the loop is fine.
  for (QAction* action : menu->actions())
    if (action->property("windowList").toBool()) {
      menu->removeAction(action);
      action->deleteLater();
    }
  const QList<QMdiSubWindow*> windows = mdiArea_->subWindowList(QMdiArea::CreationOrder);
  if (windows.isEmpty()) return;
  QAction* separator = menu->addSeparator();
  separator->setProperty("windowList", true);
  QMdiSubWindow* active = mdiArea_->activeSubWindow() ? mdiArea_->activeSubWindow() : mdiArea_->currentSubWindow();
  for (int i = 0; i < windows.size(); ++i) {
    QMdiSubWindow* window = windows[i];
    // "&1 title" up to 9; the later ones without a mnemonic.
    const QString number = i < 9 ? QStringLiteral("&%1 ").arg(i + 1) : QStringLiteral("%1 ").arg(i + 1);
    // An ampersand in a title is doubled so that it shows as a character and does not become a
    // mnemonic: a third window titled "R&D" is listed as "&3 R&&D".
    QAction* item = menu->addAction(number + QString(window->windowTitle()).replace(QLatin1Char('&'), QStringLiteral("&&")));
    item->setProperty("windowList", true);
    item->setCheckable(true);
    item->setChecked(window == active);
    // Guarded, because the window may be closed between filling the menu and the click.
    QPointer<QMdiSubWindow> target(window);
    connect(item, &QAction::triggered, this, [this, target] {
      if (target) mdiArea_->setActiveSubWindow(target);
    });
  }
}

// Hidden and minimised windows keep their place. In a room of 800 by 600 with a step of 30, fits
// is min(13, 10) = 10. Five windows give 4 offsets and a size of 680 by 480, so the last one, at
// (120, 120), ends exactly at the corner. Twelve windows give 10 offsets and 500 by 300, and the
// twelfth starts again at (0, 0).
void MainFrameBase::CascadeChildFrames() {
  QList<QMdiSubWindow*> windows;
  for (QMdiSubWindow* window : mdiArea_->subWindowList(QMdiArea::CreationOrder))
    if (window->isVisible() && !window->isMinimized()) windows << window;
  if (windows.isEmpty()) return;
  // A maximised window keeps its buttons in the menu bar: back to normal first, and the frame laid
  // out again, so that the room is the area the cascaded windows get.
  for (QMdiSubWindow* window : windows)
    if (window->isMaximized()) window->showNormal();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  // The area without scroll bars: a window that stands out of it now shows them, and the cascade
  // leaves none.
  const QSize room = mdiArea_->maximumViewportSize();
  const int step = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, windows.front());
  // Each window a title bar below and right of the one before, all as large as the area leaves
  // them, but never smaller than half of it: further windows start again at the top left.
  const int fits = std::max(1, std::min((room.width() / 2) / std::max(step, 1), (room.height() / 2) / std::max(step, 1)));
  const int offsets = std::min<int>(static_cast<int>(windows.size()) - 1, fits);
  const QSize size(room.width() - offsets * step, room.height() - offsets * step);
  // Remembered because the loop raises every window in turn; activating it again at the end brings
  // it back to the front.
  QMdiSubWindow* active = mdiArea_->activeSubWindow();
  for (int i = 0; i < windows.size(); ++i) {
    QMdiSubWindow* window = windows[i];
    const int k = i % (offsets + 1);
    window->setGeometry(QRect(QPoint(k * step, k * step), size));
    window->raise();
  }
  if (active) mdiArea_->setActiveSubWindow(active);
}

void MainFrameBase::CycleChildFrames(bool forward) {
  if (mdiArea_->subWindowList().size() < 2) return;
  if (forward) mdiArea_->activateNextSubWindow();
  else mdiArea_->activatePreviousSubWindow();
}

// The new frame gets its own view of the same document, and both windows are then numbered. Null
// when there is no active frame, document or template, or when no frame could be made.
MdiChildFrame* MainFrameBase::OnWindowNew() {
  MdiChildFrame* active = MDIGetActive();
  Document* document = active ? active->GetActiveDocument() : nullptr;
  DocTemplate* docTemplate = document ? document->GetDocTemplate() : nullptr;
  MdiChildFrame* frame = docTemplate ? docTemplate->CreateNewFrame(document) : nullptr;
  if (frame) docTemplate->InitialUpdateFrame(frame, document, true);
  return frame;
}

View* MainFrameBase::GetActiveView() const {
  MdiChildFrame* frame = MDIGetActive();
  return frame ? frame->GetActiveView() : nullptr;
}

// The order is precedence: a handler in the active child hides one for the same id here, and this
// frame's hides the application's.
bool MainFrameBase::OnCmdMsg(unsigned id, Pass pass, CmdUI* ui) {
  if (MdiChildFrame* frame = MDIGetActive())
    if (frame->OnCmdMsg(id, pass, ui)) return true;
  if (HandleOwn(id, pass, ui)) return true;
  AppBase* app = AppBase::Get();
  return app && app->OnCmdMsg(id, pass, ui);
}

void MainFrameBase::closeEvent(QCloseEvent* event) {
  // The save question for every modified document; a cancel keeps the program open.
  if (AppBase* app = AppBase::Get()) {
    // All questions come before any closing, as CloseAllDocuments asks nothing. A cancel therefore
    // leaves every document open, though those already answered with Yes stay saved.
    if (!app->Docs().SaveAllModified()) {
      event->ignore();
      return;
    }
    app->Docs().CloseAllDocuments();
  }
  QMainWindow::closeEvent(event);
}

void MainFrameBase::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void MainFrameBase::dropEvent(QDropEvent* event) {
  QStringList paths;
  // Only local files are taken; other URLs are skipped, and a drop holding nothing else is not
  // accepted.
  for (const QUrl& url : event->mimeData()->urls())
    if (url.isLocalFile()) paths << url.toLocalFile();
  if (paths.isEmpty()) return;
  event->acceptProposedAction();
  activateWindow();
  if (AppBase* app = AppBase::Get())
    for (const QString& path : paths) app->OpenDocumentFile(path);
}

bool MainFrameBase::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
    auto* widget = static_cast<QWidget*>(watched);
    const auto* key = static_cast<QKeyEvent*>(event);
    // The filter sees the keys of all windows in the program, so this test keeps dialogs and other
    // top-level windows out.
    if (widget->window() == this && (key->modifiers() & Qt::ControlModifier) &&
        (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)) {
      // Shift+Tab usually arrives as Key_Backtab, so forward means Key_Tab without Shift. The
      // check stands before the typing test, so Ctrl+Tab changes windows even from an edit field,
      // and the key is consumed even with fewer than two windows.
      CycleChildFrames(key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier));
      return true;
    }
    // A true result keeps the key from the widget. With a typing widget, no matching entry or a
    // disabled command, the event goes on as usual.
    if (widget->window() == this && !TakesTyping(widget) && TranslateAccelerator(*static_cast<QKeyEvent*>(event)))
      return true;
  }
  return QMainWindow::eventFilter(watched, event);
}
