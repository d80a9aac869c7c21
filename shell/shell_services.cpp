/*
 * Keeps one slot for each kind of service; the getters read the slot and the install functions
 * replace what it holds.
 */
#include "shell/shell_services.h"

#include "platform/service_slot.h"

namespace {

// The null objects stand before the slots that take them, so they are constructed first and
// destroyed last.
ShellFrameService g_nullFrame;
ScoreStoreService g_nullStores;
SettingsDefaultsService g_nullDefaults;
ServiceSlot<ShellFrameService> g_frame{g_nullFrame};
ServiceSlot<ScoreStoreService> g_stores{g_nullStores};
ServiceSlot<SettingsDefaultsService> g_defaults{g_nullDefaults};

}  // namespace

ShellFrameService& ShellFrame() { return g_frame.Get(); }
ShellFrameService* InstallShellFrame(ShellFrameService* service) { return g_frame.Install(service); }
ScoreStoreService& ScoreStores() { return g_stores.Get(); }
ScoreStoreService* InstallScoreStores(ScoreStoreService* service) { return g_stores.Install(service); }
SettingsDefaultsService& SettingsDefaults() { return g_defaults.Get(); }
SettingsDefaultsService* InstallSettingsDefaults(SettingsDefaultsService* service) {
  return g_defaults.Install(service);
}
