#include "app/settings_defaults_service.h"

#include "score/document/transpose_options.h"
#include "settings/settings_records.h"
#include "shell/shell_services.h"

namespace {

class ProgramDefaults final : public SettingsDefaultsService {
 public:
  void ResetTransposeOptions(TransposeSettings& record) override { CTransposeOptions().SaveToSettings(record); }
};

}  // namespace

SettingsDefaultsService& ProgramSettingsDefaults() {
  static ProgramDefaults defaults;
  return defaults;
}
