/*
 * Runs the program's main window: its bars, its menu, its commands and its workspaces, numbered 0
 * to 4, each with its own bar arrangement. Activating a document window picks a menu and, by
 * document kind, a workspace; SwitchWorkspace files the present bar state under current_ and then
 * applies the new index's record, or the default visibility when that record is not valid. Create
 * loads the records and closeEvent writes them back. The constructor registers handlers before
 * Create makes the bars, so handlers test bars_ for null. Palettes are reached through optional
 * hooks.
 */
#include "app/main_frame.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <cstdio>

#include "shell/window_placement.h"
#include "app/control_bars.h"
#include "app/controller_commands.h"
#include "app/document_kinds.h"
#include "app/notation_app.h"
#include "app/playback_transport_service.h"
#include "settings/settings_records.h"
#include "app/shell_utilities.h"
#include "midi_views/playback_console.h"
#include "midi_views/transport_bar.h"
#include "platform/docview/doc_template.h"
#include "platform/docview/document.h"
#include "platform/docview/view.h"
#include "platform/profile.h"
#include "platform/resources.h"
#include "score/document/palette_manager.h"

namespace {
constexpr SettingId kWindowRect = 4;
constexpr unsigned kDefaultLayout = 184;
// Both arrays are indexed by workspace: workspace 2 keeps its bar state under the name in string
// 1014 and its valid flag in setting 1015.
constexpr unsigned kStateNames[CMainFrame::kWorkspaces] = {1010, 1012, 1014, 1016, 1018};
constexpr SettingId kValidFlags[CMainFrame::kWorkspaces] = {1011, 1013, 1015, 1017, 1019};
constexpr int kLeftStrip = 58;
constexpr unsigned kFrameMenu = 128;
constexpr unsigned kScoreMenu = 129;
constexpr unsigned kImageMenu = 130;
constexpr unsigned kSelectButton = 32855;
// Both ends belong to the range.
constexpr unsigned kFirstPalette = 16384, kLastPalette = 16394;
constexpr uint16_t kRecycleBit = 0x10;
constexpr uint32_t kFlatButtons = 0x100;
const QString kStateEntry = QStringLiteral("State");

// Default visibility per workspace, bars in CMainFrame::Bar order.
constexpr bool kDefaults[CMainFrame::kWorkspaces][CMainFrame::kBarCount] = {
    {true, true, true, false, false, true, false, true, false},
    {true, true, true, true, false, true, false, true, false},
    {true, true, true, false, false, true, true, true, false},
    {false, true, false, false, true, false, false, true, false},
    {false, false, false, false, false, false, false, true, true},
};

// Maps bar ids to slots of bars_ for GetControlBar; an id missing from this table cannot be found
// there.
constexpr struct {
  unsigned id;
  CMainFrame::Bar bar;
} kBarIds[] = {
    {16395, CMainFrame::kNavigator}, {128, CMainFrame::kMain},         {134, CMainFrame::kScore},
    {131, CMainFrame::kTextControllers}, {133, CMainFrame::kImage},    {1170, CMainFrame::kMiniConsole},
    {244, CMainFrame::kMidi},        {59393, CMainFrame::kStatus},     {901, CMainFrame::kPrintPreview},
};

// Each hook may be empty, so it is tested before every call in this file.
PaletteHooks g_paletteHooks;

// Reads the number out of an object name: "bar16390" gives 16390. Names without the prefix, or
// with something other than a number behind it, give 0, which lies outside the palette range.
unsigned PaletteIdOf(const QWidget* w) {
  const QString name = w->objectName();
  return name.startsWith(QLatin1String("bar")) ? name.mid(3).toUInt() : 0;
}

bool AnyDocumentHasView() {
  if (!theApp) return false;
  for (const auto& t : theApp->Docs().Templates())
    for (Document* doc : t->Documents())
      if (!doc->Views().empty()) return true;
  return false;
}
}  // namespace

PaletteHooks& ThePaletteHooks() { return g_paletteHooks; }

// An installed hook decides alone. Without it the id in the widget's name counts, or that of its
// first direct child, which covers a palette held inside a wrapper widget.
bool IsPaletteWindow(const QWidget* widget) {
  if (!widget) return false;
  if (g_paletteHooks.isPaletteWindow) return g_paletteHooks.isPaletteWindow(widget);
  auto inRange = [](unsigned id) { return id >= kFirstPalette && id <= kLastPalette; };
  if (inRange(PaletteIdOf(widget))) return true;
  const QWidget* child = widget->findChild<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
  return child && inRange(PaletteIdOf(child));
}

CMainFrame::CMainFrame() {
  setObjectName(QStringLiteral("mainFrame"));
  statusBar_ = new CMainStatusBar(this);
  setStatusBar(statusBar_);
  AddBarToggle(32912, kNavigator);
  AddBarToggle(32799, kImage);
  AddBarToggle(32838, kScore);
  AddBarToggle(32930, kTextControllers);
  AddBarToggle(32935, kMiniConsole);
  AddBarToggle(32929, kMidi);
  AddBarToggle(34108, kPrintPreview);
  // Besides the check mark, this command's state depends on the workspace: it is enabled only in
  // workspace 4.
  OnUpdateCommand(34108, [this](CmdUI& ui) {
    ui.Enable(current_ == 4);
    ui.SetCheck(bars_[kPrintPreview] && !bars_[kPrintPreview]->isHidden());
  });
  // Commands that change the palettes as a whole drop the remembered replace bar first; toggling a
  // single palette does not.
  auto forget = [] {
    if (g_paletteHooks.forgetReplaceBar) g_paletteHooks.forgetReplaceBar();
  };
  OnCommandRange(kFirstPalette, kLastPalette, [](unsigned id) {
    if (g_paletteHooks.togglePaletteBar) g_paletteHooks.togglePaletteBar(id);
  });
  OnUpdateCommandRange(kFirstPalette, kLastPalette, [](CmdUI& ui) {
    ui.SetCheck(g_paletteHooks.isPaletteVisible && g_paletteHooks.isPaletteVisible(ui.Id()));
  });
  OnCommand(32897, [forget] {
    forget();
    if (g_paletteHooks.showPaletteBars) g_paletteHooks.showPaletteBars(true);
  });
  OnCommand(32898, [forget] {
    forget();
    if (g_paletteHooks.showPaletteBars) g_paletteHooks.showPaletteBars(false);
  });
  OnCommand(99, [forget] {
    theScoreViewSettings.flags ^= kRecycleBit;
    forget();
  });
  OnUpdateCommand(99, [](CmdUI& ui) { ui.SetCheck((theScoreViewSettings.flags & kRecycleBit) != 0); });
  OnCommand(33172, [] {
    if (g_paletteHooks.toggleOpenAtStartup) g_paletteHooks.toggleOpenAtStartup();
  });
  OnUpdateCommand(33172, [](CmdUI& ui) { ui.SetCheck(g_paletteHooks.openAtStartup && g_paletteHooks.openAtStartup()); });
  // Space plays the active score (or the current MIDI document); Refresh MIDI renders the score again.
  OnCommand(32922, [] { PlayPauseActiveDocument(); });
  OnCommand(32937, [] { RefreshActiveScoreMidi(); });
  for (const unsigned id : kControllerCommandIds) {
    OnCommand(id, [id] { RunControllerCommand(id); });
    OnUpdateCommand(id, [](CmdUI& ui) { UpdateControllerCommand(ui); });
  }
  // ToggleBar would hide a bar that is already showing, so it is called only for a hidden one.
  SetControllerBarShower([this] {
    if (bars_[kTextControllers] && bars_[kTextControllers]->isHidden()) ToggleBar(kTextControllers);
  });
  OnCommand(32877, [this] { OnViewResetWorkspace(); });
  OnCommand(32928, [this] { OnResetToolsAndPalettes(); });
  // These ids have an empty handler here; what the frame adds is their enabled state, taken from
  // transportEnabled_.
  OnCommandRange(1171, 1174, [](unsigned) {});
  OnUpdateCommandRange(1171, 1174, [this](CmdUI& ui) { ui.Enable(transportEnabled_); });
  // Status-bar panes: enabled by the active view's kind.
  auto pane = [this](unsigned id, unsigned mask) {
    // The mask combines document kind bits, so 33 (32 + 1) enables a pane for either of two kinds.
    OnUpdateCommand(id, [mask](CmdUI& ui) { ui.Enable(theApp && theApp->IsActiveViewKind(mask) != 0); });
  };
  pane(21, 31);
  pane(22, 63);
  pane(16, 33);
  pane(17, 33);
  pane(18, 33);
  // Panes are labels and get no command updates by themselves, so four times a second their update
  // handlers are asked and the tool text is refreshed.
  auto* panes = new QTimer(this);
  panes->setInterval(250);
  connect(panes, &QTimer::timeout, this, [this] {
    for (unsigned id : {21u, 22u, 16u, 17u, 18u})
      if (QLabel* p = statusBar_->Pane(id)) p->setEnabled(UpdateCommand(*this, id).Enabled());
    UpdateToolPane();
  });
  panes->start();
  connect(MdiArea(), &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* window) {
    if (!window) {
      // A null window also arrives when the MDI area merely loses its active window. The check
      // waits for the event loop, when a closing window has left the list, and only an empty list
      // brings back the frame menu.
      QTimer::singleShot(0, this, [this] {
        if (MdiArea()->subWindowList().isEmpty() && menu_ != kFrameMenu && SetMenuResource(kFrameMenu))
          menu_ = kFrameMenu;
        OnAllViewsClosed();
      });
      return;
    }
    // A frame that makes its views after it is shown has no active view yet: look again once it has.
    if (!ChooseMenuOfActiveView(false)) QTimer::singleShot(0, this, [this] { ChooseMenuOfActiveView(true); });
  });
}

// Returns false, with menu and workspace untouched, when no view is active and orFrameMenu is
// false; the caller then tries once more from the event loop with true, which falls back to the
// frame menu.
bool CMainFrame::ChooseMenuOfActiveView(bool orFrameMenu) {
  const unsigned kind = theApp ? theApp->IsActiveViewKind(doc_kind::kAll) : 0;
  if (!kind && !orFrameMenu) return false;
  // Score and image windows bring their own menus.
  unsigned menu = kind == doc_kind::kScore ? kScoreMenu : kind == doc_kind::kImage ? kImageMenu : kFrameMenu;
  // MIDI windows bring the menu of their template.
  if (kind == doc_kind::kMidiOverview) menu = kTemplateIds[1];
  else if (kind == doc_kind::kPianoRoll) menu = kTemplateIds[2];
  else if (kind == doc_kind::kEventList) menu = kTemplateIds[3];
  else if (kind == doc_kind::kKaraoke) menu = kTemplateIds[4];
  // menu_ changes only after the menu was really set, so a failed load is tried again at the next
  // activation.
  if (menu != menu_ && SetMenuResource(menu)) menu_ = menu;
  if (kind == doc_kind::kScore) SwitchWorkspaceForDocument(doc_kind::kScore);
  else if (kind & doc_kind::kMidi) SwitchWorkspaceForDocument(doc_kind::kMidi);
  else if (kind == doc_kind::kImage) SwitchWorkspaceForDocument(doc_kind::kImage);
  return true;
}

CMainFrame::~CMainFrame() {
  // The controller commands outlive the window: they no longer show its bar.
  SetControllerBarShower(nullptr);
}

void CMainFrame::AddBarToggle(unsigned command, Bar bar) {
  OnCommand(command, [this, bar] { ToggleBar(bar); });
  OnUpdateCommand(command, [this, bar](CmdUI& ui) { ui.SetCheck(bars_[bar] && !bars_[bar]->isHidden()); });
}

// isHidden tells whether the bar itself was hidden; isVisible would also be false while the frame
// is not yet shown, and the toggle would go wrong.
void CMainFrame::ToggleBar(Bar bar) {
  if (QWidget* w = bars_[bar]) w->setVisible(w->isHidden());
}

// Returns null for an unknown id and also for a bar that has not been made yet.
QWidget* CMainFrame::GetControlBar(unsigned id) {
  for (const auto& entry : kBarIds)
    if (entry.id == id) return bars_[entry.bar];
  return nullptr;
}

// The order matters: the computed geometry is the fallback for RestoreWindowRect, and the bars
// must exist before a layout is saved or applied. False means the frame or a bar could not be
// made.
bool CMainFrame::Create() {
  const RECT work = GetWorkArea();
  setGeometry(work.left + kLeftStrip, work.top, work.right - work.left - kLeftStrip, work.bottom - work.top);
  if (!LoadFrame(128)) return false;
  RestoreWindowRect(kWindowRect, *this);
  setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowTabbedDocks);
  if (!CreateBars()) return false;
  // Taken before a workspace is applied, this is the untouched layout that OnResetToolsAndPalettes
  // later reads back.
  SaveBarStateById(kDefaultLayout, *this);
  LoadWorkspaceStates();
  // With current_ at -1 SaveWorkspaceState returns at once, so the records just loaded are not
  // overwritten by the state of the new bars.
  current_ = -1;
  SaveWorkspaceState();
  current_ = 0;
  // Applied directly, because SwitchWorkspace returns early when the index equals current_.
  ApplyWorkspace(0);
  RefreshNavigatorLayout();
  if (g_paletteHooks.createBars) g_paletteHooks.createBars(*this);
  if (g_paletteHooks.saveRestorePaletteState) g_paletteHooks.saveRestorePaletteState(0);
  SelectWorkspace(0);
  return true;
}

QToolBar* CMainFrame::MakeMiniConsole() {
  auto* bar = new QToolBar(LoadResString(110), this);
  // saveState and restoreState recognise a toolbar by its object name; renaming it would lose its
  // place in stored layouts.
  bar->setObjectName(QStringLiteral("bar1170"));
  auto* transport = new CTransportBar(bar);
  ConsoleKeyFilter() = [](QEvent* event) { return FilterKeyMessage(event); };
  ConvertMidiToEnfCommand() = [] {
    if (theApp) theApp->OnConvertMidiToEnf();
  };
  bar->addWidget(transport);
  // Docked at a side the bar takes its narrow shape.
  connect(bar, &QToolBar::orientationChanged, transport,
          [transport](Qt::Orientation o) { transport->SetWide(o == Qt::Horizontal); });
  return bar;
}

// The command bar first builds its actions, then each action gets a button in a grid and leaves
// the bar's own row. Removing an action does not delete it, so the buttons go on working.
QToolBar* CMainFrame::MakeNavigator() {
  auto* bar = new CommandToolBar(*this, 16395, 64, QSize(30, 40));
  // Two rows (two columns while docked at a side) of big buttons.
  auto* grid = new QWidget(bar);
  auto* layout = new QGridLayout(grid);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(1);
  std::vector<QToolButton*> buttons;
  for (QAction* action : bar->actions()) {
    if (action->isSeparator()) continue;
    auto* button = new QToolButton(grid);
    button->setDefaultAction(action);
    button->setIconSize(QSize(30, 40));
    button->setAutoRaise(true);
    buttons.push_back(button);
  }
  for (QAction* action : bar->actions()) bar->removeAction(action);
  // The buttons are captured by value because this function object stays connected after
  // MakeNavigator returns.
  auto place = [layout, buttons](Qt::Orientation orientation) {
    // Rounded up, so the first line takes the odd button: with 7 buttons half is 4, and button 5
    // goes to row 1, column 1, leaving rows of 4 and 3. With no buttons half is 0, but the loop
    // never divides by it.
    const int half = static_cast<int>(buttons.size() + 1) / 2;
    for (int i = 0; i < static_cast<int>(buttons.size()); ++i) {
      layout->removeWidget(buttons[i]);
      if (orientation == Qt::Horizontal) layout->addWidget(buttons[i], i / half, i % half);
      else layout->addWidget(buttons[i], i % half, i / half);
    }
  };
  bar->addWidget(grid);
  connect(bar, &QToolBar::orientationChanged, grid, place);
  // The signal reports only changes, so the first arrangement is made by hand, vertical to suit
  // the left dock area.
  place(Qt::Vertical);
  return bar;
}

// Bars are added in the order they should stand in their area. Each starts hidden; apart from the
// navigator and the status bar, showing them is left to ApplyWorkspace.
bool CMainFrame::CreateBars() {
  const bool flat = theApplicationSettings.flags & kFlatButtons;
  auto style = [flat](QToolBar* bar) {
    bar->setMovable(true);
    bar->setProperty("flatButtons", flat);
    bar->hide();
  };
  QToolBar* console = MakeMiniConsole();
  bars_[kMiniConsole] = console;
  addToolBar(Qt::TopToolBarArea, console);

  auto* main = new CommandToolBar(*this, 128, 65, QSize(16, 15));
  main->setObjectName(QStringLiteral("bar%1").arg(ID_VIEW_TOOLBAR));
  if (QAction* select = main->ButtonAction(kSelectButton)) select->setVisible(false);
  RemoveRedundantToolbarSeparators(main);
  bars_[kMain] = main;
  addToolBar(Qt::TopToolBarArea, main);

  scoreBar_ = new CVoiceToolBar(*this);
  scoreBar_->SetVoiceButtons(1, (theScoreViewSettings.flags & 0x3) != 0);
  bars_[kScore] = scoreBar_;
  addToolBar(Qt::TopToolBarArea, scoreBar_);

  auto* midi = new CommandToolBar(*this, 244, 113, QSize(16, 15));
  bars_[kMidi] = midi;
  auto* text = new CommandToolBar(*this, 131, 95, QSize(16, 15));
  bars_[kTextControllers] = text;
  addToolBar(Qt::TopToolBarArea, text);
  addToolBar(Qt::TopToolBarArea, midi);

  imageBar_ = new CColorToolBar(*this);
  if (!imageBar_->CreateWidthCombo()) return false;
  bars_[kImage] = imageBar_;
  addToolBar(Qt::TopToolBarArea, imageBar_);

  QToolBar* navigator = MakeNavigator();
  bars_[kNavigator] = navigator;
  addToolBar(Qt::LeftToolBarArea, navigator);

  bars_[kStatus] = statusBar_;

  auto* preview = new CommandToolBar(*this, 901, 63029, QSize(60, 15));
  preview->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  preview->setIconSize(QSize(16, 16));
  bars_[kPrintPreview] = preview;
  addToolBar(Qt::TopToolBarArea, preview);

  // The cast leaves out the status bar, which shares the array but is no QToolBar.
  for (QWidget* w : bars_)
    if (auto* bar = qobject_cast<QToolBar*>(w)) style(bar);
  navigator->setVisible(theApplicationSettings.runCount == 0);
  statusBar_->show();
  return true;
}

// A record is valid only if its flag is set and its state can be read; otherwise the workspace
// starts from the defaults.
void CMainFrame::LoadWorkspaceStates() {
  for (int i = 0; i < kWorkspaces; ++i) {
    records_[i] = {};
    records_[i].valid = GetSettingInt(kValidFlags[i]) != 0;
    if (records_[i].valid && !ProfileGetBinary(LoadResString(kStateNames[i]), kStateEntry, &records_[i].state))
      records_[i].valid = false;
  }
}

// An invalid record writes just its flag. An older state may stay in the profile, but loading
// checks the flag first and ignores it.
void CMainFrame::StoreWorkspaceStates() {
  for (int i = 0; i < kWorkspaces; ++i) {
    WriteSettingInt(kValidFlags[i], records_[i].valid ? 1 : 0);
    if (records_[i].valid) ProfileWriteBinary(LoadResString(kStateNames[i]), kStateEntry, records_[i].state);
  }
}

void CMainFrame::SaveWorkspaceState() {
  if (current_ < 0 || current_ >= kWorkspaces) return;
  records_[current_].valid = true;
  records_[current_].state = saveState();
}

// Palettes are children of the same window, so restoreState can change them too. Their visibility
// is noted before and put back after, which keeps a workspace switch from opening or closing
// palettes.
void CMainFrame::RestoreBarState(const QByteArray& state) {
  std::vector<std::pair<QWidget*, bool>> palettes;
  for (QWidget* w : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
    if (IsPaletteWindow(w)) palettes.push_back({w, !w->isHidden()});
  restoreState(state);
  for (auto& [w, visible] : palettes) w->setVisible(visible);
  statusBar_->show();
}

// The result is saved at once under current_, not under index, so callers must set current_ to
// index first; otherwise another workspace's record is overwritten.
void CMainFrame::ApplyDefaultVisibility(int index) {
  for (int bar = 0; bar < kBarCount; ++bar)
    if (bars_[bar]) bars_[bar]->setVisible(kDefaults[index][bar]);
  statusBar_->show();
  SaveWorkspaceState();
}

void CMainFrame::ApplyWorkspace(int index) {
  if (records_[index].valid) RestoreBarState(records_[index].state);
  else ApplyDefaultVisibility(index);
  // The image workspace shows its toolbar even if the saved state had it hidden.
  if (index == 3 && bars_[kImage]) bars_[kImage]->show();
}

// Without force, a change from 4 to 1 is refused, so activating a score leaves workspace 4 in
// place. The old state is saved while current_ still names it; an index out of range then ends the
// call with the workspace unchanged.
void CMainFrame::SwitchWorkspace(int index, bool force) {
  if (index == current_) return;
  if (!force && current_ == 4 && index == 1) return;
  SaveWorkspaceState();
  if (index < 0 || index >= kWorkspaces) return;
  current_ = index;
  ApplyWorkspace(index);
  RefreshNavigatorLayout();
}

void CMainFrame::SelectWorkspace(unsigned documentKind) {
  if (documentKind == doc_kind::kScore) SwitchWorkspace(1, false);
  else if (documentKind == doc_kind::kMidi) SwitchWorkspace(2, false);
  else if (documentKind == doc_kind::kImage) SwitchWorkspace(3, false);
}

void CMainFrame::RefreshNavigatorLayout() {
  if (auto* bar = qobject_cast<QToolBar*>(bars_[kNavigator])) bar->updateGeometry();
}

void CMainFrame::UpdateToolPane() {
  const bool score = theApp && theApp->IsActiveViewKind(doc_kind::kScore);
  statusBar_->SetToolText(score ? thePaletteManager.StateText() : QString());
}

void CMainFrame::OnAllViewsClosed() {
  // Going on needs either no sub-windows or no document with a view, so a mere loss of activation
  // keeps the workspace.
  if (!MdiArea()->subWindowList().isEmpty() && AnyDocumentHasView()) return;
  if (current_ == 0) return;
  SaveWorkspaceState();
  current_ = 0;
  ApplyWorkspace(0);
  RefreshNavigatorLayout();
}

void CMainFrame::OnViewResetWorkspace() {
  if (g_paletteHooks.forgetReplaceBar) g_paletteHooks.forgetReplaceBar();
  const RECT work = GetWorkArea();
  // A maximized or minimized window is returned to normal first, so that the geometry set next
  // takes effect.
  showNormal();
  setGeometry(work.left + kLeftStrip, work.top, work.right - work.left - kLeftStrip, work.bottom - work.top);
  if (theApp && theApp->CountOpenDocuments(doc_kind::kScore) > 0) {
    if (g_paletteHooks.loadDefaultBarLayout) g_paletteHooks.loadDefaultBarLayout();
    if (g_paletteHooks.saveRestoreBarLayout) g_paletteHooks.saveRestoreBarLayout(0);
  }
}

// Clearing the records makes ApplyWorkspace use the default visibility. Setting current_ to -1
// gets past the equal-index test and stops SwitchWorkspace from saving the present bars first:
// from workspace 2, index keeps 2 and the switch goes from -1 back to 2.
void CMainFrame::OnResetToolsAndPalettes() {
  OnViewResetWorkspace();
  QByteArray state;
  if (ProfileGetBinary(LoadResString(kDefaultLayout), kStateEntry, &state)) RestoreBarState(state);
  for (WorkspaceRecord& r : records_) r.valid = false;
  const int index = current_;
  current_ = -1;
  SwitchWorkspace(index, false);
}

// With an empty list the window just comes to the front.
void CMainFrame::OpenInstanceFiles(const QStringList& files) {
  if (isMinimized()) showNormal();
  raise();
  activateWindow();
  const bool trace = qEnvironmentVariableIsSet("ORVANTA_TRACE_HANDOFF");
  if (trace) {
    std::printf("hand-off: %d file(s)\n", static_cast<int>(files.size()));
    for (const QString& file : files) std::printf("hand-off: %s\n", file.toLocal8Bit().constData());
    std::fflush(stdout);
  }
  for (const QString& file : files)
    if (theApp) theApp->OpenDocumentFile(file);
}

// The current workspace is captured first, since StoreWorkspaceStates writes the records and not
// the live bars. This happens before the base class handles the event, while the bars are still in
// place.
void CMainFrame::closeEvent(QCloseEvent* event) {
  SaveWorkspaceState();
  StoreWorkspaceStates();
  SaveWindowRect(kWindowRect, *this);
  if (theApp && theApp->CountOpenDocuments(doc_kind::kScore) > 0 && g_paletteHooks.saveRestoreBarLayout)
    g_paletteHooks.saveRestoreBarLayout(1);
  if (g_paletteHooks.saveRestorePaletteState) g_paletteHooks.saveRestorePaletteState(1);
  MainFrameBase::closeEvent(event);
}
