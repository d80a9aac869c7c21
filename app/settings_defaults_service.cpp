/*
 * Hands the settings load one object that fills a record with defaults by passing it to the drum
 * kit, drum set or transposition code.
 */
#include "app/settings_defaults_service.h"

#include "midi/engine/virtual_drum_kit.h"
#include "playback/drum_set.h"
#include "score/document/transpose_options.h"
#include "settings/settings_records.h"
#include "shell/shell_services.h"

namespace {

class ProgramDefaults final : public SettingsDefaultsService {
 public:
  void BuildDefaultDrumKit(DrumKitSettings& record) override { ResetDrumKitSettings(record); }
  void BuildDefaultDrumSet(DrumSetSettings& record) override { DrumSetDefault(record.bytes); }
  // A newly constructed options object writes its initial state into the record.
  void ResetTransposeOptions(TransposeSettings& record) override { CTransposeOptions().SaveToSettings(record); }
};

}  // namespace

SettingsDefaultsService& ProgramSettingsDefaults() {
  // Built on the first call and kept until exit; callers must not delete it.
  static ProgramDefaults defaults;
  return defaults;
}
