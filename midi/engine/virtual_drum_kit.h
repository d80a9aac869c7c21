// The virtual drum kit: the computer keyboard as drum pads. Each key, alone or with Shift and/or
// Ctrl, can be given one drum note; while the kit is on a pressed key sounds its drum on channel 10
// with velocity 85 (fed into a running recording instead when the kit was switched on for it) and
// its release ends that note. The keys are one program-wide table, the "VDK" setting: 128 key
// codes, entry n the key of drum note n (0 none).
//
// Keys are Windows virtual-key codes, which the table stores: our own table turns the toolkit's
// keys into them (US layout: letters, digits, punctuation as the OEM keys, the keypad, function and
// editing keys) and names them ("Z", ",", "Num 5").
#pragma once

#include <QString>
#include <cstdint>
#include <unordered_map>
#include <vector>

struct DrumKitSettings;
class CMidiRecorder;

// Bits 0-13 the virtual key, bit 14 Shift, bit 15 Ctrl.
using VdkKeyCode = uint16_t;
constexpr VdkKeyCode kVdkShift = 0x4000, kVdkCtrl = 0x8000, kVdkKeyMask = 0x3FFF;
VdkKeyCode MakeVdkKeyCode(int virtualKey, bool shift, bool ctrl);

// Virtual keys the kit and its dialog name.
namespace vdk_key {
constexpr int kEscape = 0x1B, kShift = 0x10, kControl = 0x11, kMenu = 0x12, kF10 = 0x79, kA = 0x41;
}

// The virtual key of a toolkit key (Qt::Key) with its modifiers (Qt::KeyboardModifiers: the keypad
// modifier picks the keypad's keys; a shifted symbol is its key on a US layout); 0 when none.
int VirtualKeyOfQtKey(int qtKey, int qtModifiers);
// The key's name ("Z", ",", "Num 5", "F1", "Space"); "" for a key without one.
QString VirtualKeyName(int virtualKey);
// The key's name, then " + Shift" and " + Ctrl" as its bits say.
QString FormatVdkKeyName(VdkKeyCode code);
// The General MIDI drum name of the note (drum set 7), else "- n -" with the note + 1.
QString FormatVdkDrumName(int note);

// One row of the kit's definition: a drum note and its key.
struct DrumKeyRow {
  int note = 0;
  VdkKeyCode key = 0;
  bool operator==(const DrumKeyRow&) const = default;
};

class CVirtualDrumKit {
 public:
  // Off, its keys from the "VDK" table. A document's kit gets its recorder, into whose running
  // take the keys go when the kit was switched on for recording.
  explicit CVirtualDrumKit(CMidiRecorder* recorder = nullptr);
  ~CVirtualDrumKit();
  CVirtualDrumKit(const CVirtualDrumKit&) = delete;
  CVirtualDrumKit& operator=(const CVirtualDrumKit&) = delete;

  // The key map from a table (a later note overwrites an earlier one with the same key), and the
  // table from the map.
  void RebuildKeyMap(const DrumKitSettings& table);
  void RebuildKeyMap();
  void StoreKeyTable(DrumKitSettings& table) const;
  void StoreKeyTable() const;
  // The keys of the default kit (z 35 ... k 81).
  void SetDefaultKeys();

  // On; keys go into a running recording when `recordInjection` is set; the notes sound on the
  // lowest port of `outputMask` (a document's output device mask; 0 none).
  void Enable(bool recordInjection, uint32_t outputMask);
  // Off; the notes of keys still held end.
  void Disable();
  bool IsOn() const { return on_; }
  uint32_t deviceMask() const { return deviceMask_; }

  // A key pressed (ignored while it repeats or is held) or released: the drum note of the key
  // with its Shift and Ctrl starts, and the release ends the note its key started, whatever the
  // modifiers are by then.
  void OnKeyDown(int virtualKey, bool shift, bool ctrl, bool repeat);
  void OnKeyUp(int virtualKey);
  // A toolkit key message (Qt key and modifiers): key-downs go to OnKeyDown, key-ups to OnKeyUp.
  // Always true: the kit uses every key message up.
  bool PreTranslateKey(int qtKey, int qtModifiers, bool autoRepeat, bool down);

  // The note of a key code; 0 when it has none.
  int NoteOfKey(VdkKeyCode key) const;
  // Between the map and the definition dialog's rows (in no particular order).
  std::vector<DrumKeyRow> FillKeyList() const;
  void ReadKeyList(const std::vector<DrumKeyRow>& rows);

 private:
  void Sound(int note, bool on);

  bool on_ = false;
  bool recordInjection_ = false;
  uint32_t deviceMask_ = 0;
  std::unordered_map<VdkKeyCode, uint8_t> keyMap_;
  std::unordered_map<int, uint8_t> held_;  // virtual key -> note it sounds
  CMidiRecorder* recorder_;
};

// The "VDK" table of the default kit, as the first start builds it.
void ResetDrumKitSettings(DrumKitSettings& table);
