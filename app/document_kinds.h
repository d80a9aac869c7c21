// The six document templates' kind bits, the file-extension rule that picks one, and where File
// Open starts (filter and folder) for the active view's kind.
#pragma once

#include <QString>
#include <cstdint>

#include "settings/settings_profile.h"

namespace doc_kind {
constexpr unsigned kScore = 1;
constexpr unsigned kMidiOverview = 2;
constexpr unsigned kPianoRoll = 4;
constexpr unsigned kEventList = 8;
constexpr unsigned kKaraoke = 16;
constexpr unsigned kImage = 32;
constexpr unsigned kMidi = 30;
constexpr unsigned kAll = 63;
}  // namespace doc_kind

// Mode bits of the application word that the shell itself reads or sets.
namespace app_bits {
constexpr uint32_t kPresetOpenFilter = 0x4;
constexpr uint32_t kGoToPart = 0x100;
constexpr uint32_t kGoToPage = 0x200;
constexpr uint32_t kNiffImport = 0x8000;
}  // namespace app_bits

// The template resource ids in registration order; bit i is 1 << i.
constexpr unsigned kTemplateIds[6] = {129, 20753, 20483, 20752, 266, 130};

// The kind bit of a file by its name's extension (1 score, 2 MIDI, 32 image for everything else);
// a dot in a folder name or at the start of the name does not count.
unsigned DocumentKindOfPath(const QString& path);

// Where File Open starts: the filter index (1-based) and the folder setting (0: no folder).
struct OpenDialogStart {
  int filterIndex = 1;
  SettingId folderSetting = 0;
};
// `viewKind` is the active view's kind bit, 0 without an active view. A set preset bit is cleared
// and the stored index taken; otherwise an active view chooses the index and it is stored.
OpenDialogStart ChooseOpenDialogStart(uint32_t& modeBits, unsigned viewKind, uint8_t& storedIndex);
