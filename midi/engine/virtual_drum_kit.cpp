/*
 * Turns computer keys into drum notes and sounds them or feeds them into a take. A toolkit key
 * becomes a virtual key, gets its Shift and Ctrl bits, and is looked up in `keyMap_`; `Sound` then
 * picks the recorder or the output port. `held_` remembers the note each pressed key started, by
 * virtual key without modifiers, so a release ends the right note even after Shift has gone up.
 * The map is a working copy of the settings table: edits reach the table only through
 * `StoreKeyTable`, and changes to the table reach a kit only through `RebuildKeyMap`.
 */
#include "midi/engine/virtual_drum_kit.h"

#include <algorithm>

#include "midi/engine/instrument_names.h"
#include "midi/engine/midi_recorder.h"
#include "platform/bytes.h"
#include "platform/resources.h"
#include "platform/timer_library.h"
#include "settings/settings_records.h"

namespace {

// Zero-based, so this is MIDI channel 10.
constexpr int kDrumChannel = 9;
constexpr int kKitVelocity = 85;
constexpr int kDrumNameSet = 7;
// A mark in the top byte of a packed message, above the status, pitch and velocity, which take up
// the lower three bytes.
constexpr uint32_t kInjectIntoRecording = 0x9Eu << 24;
constexpr unsigned kShiftName = 298, kCtrlName = 299;

struct KeyEntry {
  int qt;
  int vk;
};

// Keys of the main keyboard besides the letters, digits and function keys; shifted symbols are the
// keys that type them on a US layout.
constexpr KeyEntry kMainKeys[] = {
    {Qt::Key_Backspace, 0x08}, {Qt::Key_Tab, 0x09},        {Qt::Key_Backtab, 0x09},    {Qt::Key_Clear, 0x0C},
    {Qt::Key_Return, 0x0D},    {Qt::Key_Enter, 0x0D},      {Qt::Key_Shift, 0x10},      {Qt::Key_Control, 0x11},
    {Qt::Key_Alt, 0x12},       {Qt::Key_Pause, 0x13},      {Qt::Key_CapsLock, 0x14},   {Qt::Key_Escape, 0x1B},
    {Qt::Key_Space, 0x20},     {Qt::Key_PageUp, 0x21},     {Qt::Key_PageDown, 0x22},   {Qt::Key_End, 0x23},
    {Qt::Key_Home, 0x24},      {Qt::Key_Left, 0x25},       {Qt::Key_Up, 0x26},         {Qt::Key_Right, 0x27},
    {Qt::Key_Down, 0x28},      {Qt::Key_Print, 0x2C},      {Qt::Key_Insert, 0x2D},     {Qt::Key_Delete, 0x2E},
    {Qt::Key_NumLock, 0x90},   {Qt::Key_ScrollLock, 0x91}, {Qt::Key_ParenRight, '0'},  {Qt::Key_Exclam, '1'},
    {Qt::Key_At, '2'},         {Qt::Key_NumberSign, '3'},  {Qt::Key_Dollar, '4'},      {Qt::Key_Percent, '5'},
    {Qt::Key_AsciiCircum, '6'}, {Qt::Key_Ampersand, '7'},  {Qt::Key_Asterisk, '8'},    {Qt::Key_ParenLeft, '9'},
    {Qt::Key_Semicolon, 0xBA}, {Qt::Key_Colon, 0xBA},      {Qt::Key_Equal, 0xBB},      {Qt::Key_Plus, 0xBB},
    {Qt::Key_Comma, 0xBC},     {Qt::Key_Less, 0xBC},       {Qt::Key_Minus, 0xBD},      {Qt::Key_Underscore, 0xBD},
    {Qt::Key_Period, 0xBE},    {Qt::Key_Greater, 0xBE},    {Qt::Key_Slash, 0xBF},      {Qt::Key_Question, 0xBF},
    {Qt::Key_QuoteLeft, 0xC0}, {Qt::Key_AsciiTilde, 0xC0}, {Qt::Key_BracketLeft, 0xDB}, {Qt::Key_BraceLeft, 0xDB},
    {Qt::Key_Backslash, 0xDC}, {Qt::Key_Bar, 0xDC},        {Qt::Key_BracketRight, 0xDD}, {Qt::Key_BraceRight, 0xDD},
    {Qt::Key_Apostrophe, 0xDE}, {Qt::Key_QuoteDbl, 0xDE},
};

// Keys that the keypad gives with the keypad modifier; its other keys (arrows and the like with
// Num Lock off) are those of the main keyboard.
constexpr KeyEntry kKeypadKeys[] = {
    {Qt::Key_Asterisk, 0x6A}, {Qt::Key_Plus, 0x6B},  {Qt::Key_Comma, 0x6C},
    {Qt::Key_Minus, 0x6D},    {Qt::Key_Period, 0x6E}, {Qt::Key_Slash, 0x6F},
};

struct KeyName {
  int vk;
  const char* name;
};
// Only the names that `VirtualKeyName` does not build from a range; letters, digits, function keys
// and keypad digits are absent here on purpose.
constexpr KeyName kKeyNames[] = {
    {0x08, "Backspace"}, {0x09, "Tab"},         {0x0C, "Num 5"},     {0x0D, "Enter"},      {0x10, "Shift"},
    {0x11, "Ctrl"},      {0x12, "Alt"},         {0x13, "Pause"},     {0x14, "Caps Lock"},  {0x1B, "Esc"},
    {0x20, "Space"},     {0x21, "Page Up"},     {0x22, "Page Down"}, {0x23, "End"},        {0x24, "Home"},
    {0x25, "Left"},      {0x26, "Up"},          {0x27, "Right"},     {0x28, "Down"},       {0x2C, "Print Screen"},
    {0x2D, "Insert"},    {0x2E, "Delete"},      {0x6A, "Num *"},     {0x6B, "Num +"},      {0x6C, "Num ,"},
    {0x6D, "Num -"},     {0x6E, "Num ."},       {0x6F, "Num /"},     {0x90, "Num Lock"},   {0x91, "Scroll Lock"},
    {0xBA, ";"},         {0xBB, "="},           {0xBC, ","},         {0xBD, "-"},          {0xBE, "."},
    {0xBF, "/"},         {0xC0, "`"},           {0xDB, "["},         {0xDC, "\\"},         {0xDD, "]"},
    {0xDE, "'"},
};

// The default kit: the character typed by the key and its drum note.
constexpr struct {
  int qtKey;
  uint8_t note;
} kDefaultKeys[] = {
    {Qt::Key_Z, 35}, {Qt::Key_X, 36}, {Qt::Key_C, 38}, {Qt::Key_V, 40}, {Qt::Key_A, 41}, {Qt::Key_N, 42},
    {Qt::Key_M, 44}, {Qt::Key_F, 64}, {Qt::Key_S, 45}, {Qt::Key_Comma, 46}, {Qt::Key_D, 48}, {Qt::Key_J, 49},
    {Qt::Key_H, 51}, {Qt::Key_B, 54}, {Qt::Key_G, 63}, {Qt::Key_K, 81},
};

// Returns 0 when the key is not listed. No entry in either table has the code 0, so callers can
// take it as "none".
int Find(const KeyEntry* begin, const KeyEntry* end, int qtKey) {
  const KeyEntry* e = std::find_if(begin, end, [qtKey](const KeyEntry& k) { return k.qt == qtKey; });
  return e == end ? 0 : e->vk;
}

}  // namespace

// The mask keeps the virtual key within its 14 bits, so it cannot set the modifier bits by
// accident. 'A' with both modifiers is 0x41 + 0x4000 + 0x8000 = 0xC041.
VdkKeyCode MakeVdkKeyCode(int virtualKey, bool shift, bool ctrl) {
  return static_cast<VdkKeyCode>((virtualKey & kVdkKeyMask) | (shift ? kVdkShift : 0) | (ctrl ? kVdkCtrl : 0));
}

int VirtualKeyOfQtKey(int qtKey, int qtModifiers) {
  const bool keypad = qtModifiers & Qt::KeypadModifier;
  // Qt's codes for digits and letters equal their ASCII codes, as the virtual keys do, so they
  // pass unchanged. Keypad digits start at 0x60, which makes keypad 5 0x65.
  if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return keypad ? 0x60 + (qtKey - Qt::Key_0) : qtKey;
  if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return qtKey;
  // F12 is 0x70 + 11 = 0x7B, and F24 ends the range at 0x87.
  if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) return 0x70 + (qtKey - Qt::Key_F1);
  // The keypad table has to be asked first, since symbols such as plus are in both tables with
  // different codes. A key it lacks, such as Home with Num Lock off, falls through to the main
  // table.
  if (keypad)
    if (const int vk = Find(std::begin(kKeypadKeys), std::end(kKeypadKeys), qtKey)) return vk;
  return Find(std::begin(kMainKeys), std::end(kMainKeys), qtKey);
}

QString VirtualKeyName(int virtualKey) {
  if ((virtualKey >= '0' && virtualKey <= '9') || (virtualKey >= 'A' && virtualKey <= 'Z')) return QString(QChar(virtualKey));
  if (virtualKey >= 0x60 && virtualKey <= 0x69) return QStringLiteral("Num %1").arg(virtualKey - 0x60);
  // Subtracting 0x6F counts from one: 0x70 gives F1 and 0x7B gives F12.
  if (virtualKey >= 0x70 && virtualKey <= 0x87) return QStringLiteral("F%1").arg(virtualKey - 0x6F);
  for (const KeyName& k : kKeyNames)
    if (k.vk == virtualKey) return QString::fromLatin1(k.name);
  return {};
}

QString FormatVdkKeyName(VdkKeyCode code) {
  QString name = VirtualKeyName(code & kVdkKeyMask);
  if (code & kVdkShift) name += QStringLiteral(" + ") + LoadResString(kShiftName);
  if (code & kVdkCtrl) name += QStringLiteral(" + ") + LoadResString(kCtrlName);
  return name;
}

QString FormatVdkDrumName(int note) {
  char name[64];
  if (LookupDrumName(note, name, sizeof name, kDrumNameSet) > 0) return QString::fromLatin1(name);
  // Shows the number counted from one, so an unnamed note 0 reads "- 1 -".
  return QStringLiteral("- %1 -").arg(note + 1);
}

CVirtualDrumKit::CVirtualDrumKit(CMidiRecorder* recorder) : recorder_(recorder) { RebuildKeyMap(); }

// Ends the notes of keys still held, which nothing could release once the kit is gone.
CVirtualDrumKit::~CVirtualDrumKit() { Disable(); }

// Turns the table round, from key by note to note by key. The loop runs upwards, so when notes 40
// and 50 both name Q, Q plays 50. Entries of 0 are skipped, which keeps code 0 out of the map.
void CVirtualDrumKit::RebuildKeyMap(const DrumKitSettings& table) {
  keyMap_.clear();
  for (int n = 0; n < 128; ++n)
    if (const VdkKeyCode key = GetLE16(table.bytes, 2 * static_cast<size_t>(n))) keyMap_[key] = static_cast<uint8_t>(n);
}

void CVirtualDrumKit::RebuildKeyMap() { RebuildKeyMap(theDrumKitSettings); }

// The table is cleared first, because only notes that have a key in the map are written and the
// old keys of the others would otherwise stay.
void CVirtualDrumKit::StoreKeyTable(DrumKitSettings& table) const {
  std::fill(std::begin(table.bytes), std::end(table.bytes), 0);
  for (const auto& [key, note] : keyMap_) PutLE16(table.bytes, 2 * size_t{note}, key);
}

void CVirtualDrumKit::StoreKeyTable() const { StoreKeyTable(theDrumKitSettings); }

void CVirtualDrumKit::SetDefaultKeys() {
  keyMap_.clear();
  // The keys go through the same translation as live key messages, so the comma is stored as 0xBC
  // and matches what a key press looks up.
  for (const auto& k : kDefaultKeys) keyMap_[MakeVdkKeyCode(VirtualKeyOfQtKey(k.qtKey, 0), false, false)] = k.note;
}

void CVirtualDrumKit::Enable(bool recordInjection, uint32_t outputMask) {
  on_ = true;
  recordInjection_ = recordInjection;
  // Keeps only the lowest set bit, by combining the mask with its two's complement: 0b110 gives
  // 0b010, and 0 stays 0.
  deviceMask_ = outputMask & (~outputMask + 1);
}

void CVirtualDrumKit::Disable() {
  // Keys still held when the kit goes off would never see their release.
  for (const auto& [key, note] : held_) StopNote(kDrumChannel, note, 0);
  // With the list empty, a second call sends nothing more, so the destructor can follow an earlier
  // `Disable`.
  held_.clear();
  on_ = false;
}

// The route is chosen anew for every message: a take counts as running while the recorder has a
// buffer.
void CVirtualDrumKit::Sound(int note, bool on) {
  if (recordInjection_ && recorder_ && recorder_->buffer()) {
    const uint32_t status = on ? 0x90 : 0x80;
    // The status carries channel index 0, not the drum channel, so a take gets the note on the
    // view's own channel. Note 38 starting is 0x9E552690: the mark, velocity 85, pitch 38 and
    // status 0x90.
    MidiMessage(kInjectIntoRecording | status | uint32_t(note) << 8 | uint32_t{kKitVelocity} << 16, 0);
  } else if (on) {
    StartNote(kDrumChannel, note, kKitVelocity, deviceMask_);
  } else {
    StopNote(kDrumChannel, note, 0);
  }
}

void CVirtualDrumKit::OnKeyDown(int virtualKey, bool shift, bool ctrl, bool repeat) {
  // Checking `held_` as well as the repeat flag catches a second key-down that arrives without the
  // flag, which would otherwise strike the drum again.
  if (!on_ || repeat || held_.count(virtualKey)) return;
  const int note = NoteOfKey(MakeVdkKeyCode(virtualKey, shift, ctrl));
  // Note 0 means the key has no drum. Such a key is not put in `held_`, so its release is ignored
  // too.
  if (!note) return;
  // The note itself is stored, not looked up again on release, so a change of modifiers or of the
  // key map in between cannot leave it sounding.
  held_[virtualKey] = static_cast<uint8_t>(note);
  Sound(note, true);
}

void CVirtualDrumKit::OnKeyUp(int virtualKey) {
  if (!on_) return;
  const auto held = held_.find(virtualKey);
  if (held == held_.end()) return;
  // Copied before the erase, which makes the iterator invalid.
  const int note = held->second;
  held_.erase(held);
  Sound(note, false);
}

bool CVirtualDrumKit::PreTranslateKey(int qtKey, int qtModifiers, bool autoRepeat, bool down) {
  const int key = VirtualKeyOfQtKey(qtKey, qtModifiers);
  // Key repeat can arrive as pairs of release and press, both flagged as repeats. Dropping the
  // flagged releases keeps the drum from ending and striking again while the key is down.
  if (down) OnKeyDown(key, qtModifiers & Qt::ShiftModifier, qtModifiers & Qt::ControlModifier, autoRepeat);
  else if (!autoRepeat) OnKeyUp(key);
  return true;
}

int CVirtualDrumKit::NoteOfKey(VdkKeyCode key) const {
  // Uses `find`, since indexing would add an entry for every unknown key.
  const auto it = keyMap_.find(key);
  return it == keyMap_.end() ? 0 : it->second;
}

std::vector<DrumKeyRow> CVirtualDrumKit::FillKeyList() const {
  std::vector<DrumKeyRow> rows;
  rows.reserve(keyMap_.size());
  for (const auto& [key, note] : keyMap_) rows.push_back({note, key});
  return rows;
}

// The rows replace the whole map. As with the table, a later row wins over an earlier one with the
// same key, and the note is cut to 0 to 127.
void CVirtualDrumKit::ReadKeyList(const std::vector<DrumKeyRow>& rows) {
  keyMap_.clear();
  for (const DrumKeyRow& row : rows)
    if (row.key) keyMap_[row.key] = static_cast<uint8_t>(row.note & 0x7F);
}

void ResetDrumKitSettings(DrumKitSettings& table) {
  // The constructor loads the program-wide table into this temporary kit, but `SetDefaultKeys`
  // clears that again, so the result does not depend on the current settings.
  CVirtualDrumKit kit;
  kit.SetDefaultKeys();
  kit.StoreKeyTable(table);
}
