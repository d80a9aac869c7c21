// Services of higher layers that the shell's common code calls: the main frame, the score model's
// current store and the builders of the drum and transposition defaults. Each is installed by its
// owner at start-up; until then a null service stands in (no window, nothing to do).
#pragma once

#include <QString>

class QWidget;
struct ScoreStore;
struct DrumKitSettings;
struct DrumSetSettings;
struct TransposeSettings;

class ShellFrameService {
 public:
  virtual ~ShellFrameService() = default;
  // The application's main window, parent of the shell's dialogs; nullptr before it exists.
  virtual QWidget* MainWindow() { return nullptr; }
  // Shows `text` in the status bar's message pane and repaints it at once.
  virtual void SetStatusText(const QString& text) { (void)text; }
  // The first entry of the recent-file list; empty when the list is empty.
  virtual QString MostRecentFile() { return {}; }
};

class ScoreStoreService {
 public:
  virtual ~ScoreStoreService() = default;
  virtual ScoreStore* GetCurrentScoreStore() { return nullptr; }
  virtual void SetCurrentScoreStore(ScoreStore* store) { (void)store; }
};

class SettingsDefaultsService {
 public:
  virtual ~SettingsDefaultsService() = default;
  // Fills the virtual drum kit's default key map into the record.
  virtual void BuildDefaultDrumKit(DrumKitSettings& record) { (void)record; }
  // Fills the default drum set into the record.
  virtual void BuildDefaultDrumSet(DrumSetSettings& record) { (void)record; }
  // Resets the transposition options to their defaults and stores them into the record.
  virtual void ResetTransposeOptions(TransposeSettings& record) { (void)record; }
};

// The installed services; never null. Installing returns the service installed before (nullptr for
// the null one); installing nullptr puts the null service back. The caller keeps ownership of what
// it installs.
ShellFrameService& ShellFrame();
ShellFrameService* InstallShellFrame(ShellFrameService* service);
ScoreStoreService& ScoreStores();
ScoreStoreService* InstallScoreStores(ScoreStoreService* service);
SettingsDefaultsService& SettingsDefaults();
SettingsDefaultsService* InstallSettingsDefaults(SettingsDefaultsService* service);
