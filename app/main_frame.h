// The program's main frame: its nine control bars, one bar layout per workspace (no document,
// score, MIDI, image, print preview) switched with the active view's kind, Revert and Reset of
// the layout, the bars' toggles, and the files a second start hands over.
#pragma once

#include <QByteArray>
#include <QStringList>
#include <array>
#include <functional>
#include <map>

#include "platform/docview/main_frame_base.h"

class CColorToolBar;
class CMainStatusBar;
class CVoiceToolBar;
class QToolBar;

// Where the palette bars attach to the frame. The palette manager fills these; an empty one does
// nothing (isPaletteVisible answers false, isPaletteWindow checks the palettes' bar ids).
struct PaletteHooks {
  std::function<void(MainFrameBase&)> createBars;       // creates the bars and loads their state
  std::function<void(bool)> showPaletteBars;            // Show All (true) and Hide All (false)
  std::function<void(unsigned)> togglePaletteBar;       // commands 16384-16394
  std::function<bool(unsigned)> isPaletteVisible;
  std::function<void()> forgetReplaceBar;
  std::function<void()> loadDefaultBarLayout;           // the palettes' default places made current
  std::function<void(int)> saveRestoreBarLayout;        // 0 apply the places, 1 capture them
  std::function<void(int)> saveRestorePaletteState;     // 0 load, 1 save
  std::function<bool()> openAtStartup;
  std::function<void()> toggleOpenAtStartup;
  std::function<bool(const QWidget*)> isPaletteWindow;
};
PaletteHooks& ThePaletteHooks();
// A bar whose object name, or whose first child's, is one of the palettes' bar ids 16384-16394.
bool IsPaletteWindow(const QWidget* widget);

class CMainFrame : public MainFrameBase {
  Q_OBJECT

 public:
  // Bar ids (GetControlBar) in table order of the default visibility.
  enum Bar { kNavigator, kMain, kScore, kTextControllers, kImage, kMiniConsole, kMidi, kStatus, kPrintPreview, kBarCount };
  static constexpr int kWorkspaces = 5;

  CMainFrame();
  ~CMainFrame() override;

  // Default placement, menu 128, the bars and the workspaces; false when a step failed.
  bool Create();

  QWidget* GetControlBar(unsigned id) override;
  void SwitchWorkspace(int index, bool force) override;
  void SelectWorkspace(unsigned documentKind) override;
  void SaveWorkspaceState();
  int CurrentWorkspace() const { return current_; }
  bool WorkspaceValid(int index) const { return index >= 0 && index < kWorkspaces && records_[index].valid; }

  void OnViewResetWorkspace();
  void OnResetToolsAndPalettes();
  // The files of a second start: the window comes forward and each file is opened.
  void OpenInstanceFiles(const QStringList& files);
  // Falls back to workspace 0 when no document has a view left.
  void OnAllViewsClosed();
  // The status bar's tool pane: the edit mode and tool while a score view is active, else empty.
  void UpdateToolPane();
  // The menu and workspace of the active window's view; false (nothing changed) when it has no
  // view yet, unless the frame's own menu is to stand then.
  bool ChooseMenuOfActiveView(bool orFrameMenu);

  CVoiceToolBar* ScoreToolBar() const { return scoreBar_; }
  CColorToolBar* ImageToolBar() const { return imageBar_; }
  CMainStatusBar* MainStatusBar() const { return statusBar_; }
  // The Mini Console's transport controls (enabled by the playback console).
  void EnableTransportControls(bool enable) { transportEnabled_ = enable; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  struct WorkspaceRecord {
    bool valid = false;
    QByteArray state;
  };
  bool CreateBars();
  QToolBar* MakeNavigator();
  QToolBar* MakeMiniConsole();
  void LoadWorkspaceStates();
  void StoreWorkspaceStates();
  void ApplyWorkspace(int index);
  void ApplyDefaultVisibility(int index);
  // Restores a dock state without touching the palettes.
  void RestoreBarState(const QByteArray& state);
  void RefreshNavigatorLayout();
  void ToggleBar(Bar bar);
  void AddBarToggle(unsigned command, Bar bar);

  std::array<QWidget*, kBarCount> bars_{};
  CVoiceToolBar* scoreBar_ = nullptr;
  CColorToolBar* imageBar_ = nullptr;
  CMainStatusBar* statusBar_ = nullptr;
  std::array<WorkspaceRecord, kWorkspaces> records_;
  int current_ = -1;
  bool transportEnabled_ = false;
  unsigned menu_ = 128;
};
