/*
 * Keeps one installed pointer per service type and hands out a default-built object of that type
 * while none is installed. Getter and installer share the same function-local static, so
 * installing null brings the default object back.
 */
#include "app/common/shell_services.h"

namespace {

template <class Service>
Service*& Installed() {
  static Service* installed = nullptr;
  return installed;
}

template <class Service>
Service& Current() {
  static Service null;
  Service* s = Installed<Service>();
  return s ? *s : null;
}

}  // namespace

ShellFrameService& ShellFrame() { return Current<ShellFrameService>(); }
void InstallShellFrame(ShellFrameService* service) { Installed<ShellFrameService>() = service; }
ScoreStoreService& ScoreStores() { return Current<ScoreStoreService>(); }
void InstallScoreStores(ScoreStoreService* service) { Installed<ScoreStoreService>() = service; }
SettingsDefaultsService& SettingsDefaults() { return Current<SettingsDefaultsService>(); }
void InstallSettingsDefaults(SettingsDefaultsService* service) {
  Installed<SettingsDefaultsService>() = service;
}
