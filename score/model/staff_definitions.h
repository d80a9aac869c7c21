// Staff definitions, voice records, the instrument table and the channel bookkeeping of a score.
// The operations taking a header and a row work on the part the row has entered; the Part...
// variants take a part block directly (dialogs edit copies of parts).
#pragma once

#include <cstdint>

#include <QString>

#include "score/model/score_store.h"

// Strides and field offsets are counted in bytes within raw uint8_t blocks. Each changes the
// layout of stored data, so a new value here means that every block already laid out with the old
// one is read wrongly.
constexpr int kStaffDefinitionSize = 146;
constexpr int kVoiceRecordSize = 10;
constexpr int kMaxInstruments = 256;
constexpr int kInstrumentEntrySize = 52;
constexpr int kVoiceAll = 255;

namespace staff_definition {
// The name fills bytes 2 to 129 and the abbreviation bytes 130 to 145, so the abbreviation ends
// flush with the 146-byte definition. The two bytes before the name hold the instrument.
constexpr size_t kInstrument = 0, kName = 2, kShortName = 130;
constexpr size_t kNameSize = 128, kShortNameSize = 16;
static_assert(kShortName + kShortNameSize == kStaffDefinitionSize);
}  // namespace staff_definition

namespace voice_record {
// Ten one-byte fields fill offsets 0 to 9, the whole of kVoiceRecordSize. No assertion ties them
// together here, so a field added at the end needs the record size raised by hand.
constexpr size_t kOutput = 0, kChannel = 1, kInUse = 2, kProgramUnset = 3, kProgram = 4, kMute = 5, kVolume = 6,
                 kPan = 7, kTransposeUnset = 8, kTranspose = 9;
}  // namespace voice_record

namespace instrument_table {
// Entries start after an 8-byte head, which makes the whole table 8 + 256 * 52 = 13320 bytes. The
// assertion below stops the build when kInstrumentTableSize disagrees.
constexpr size_t kCount = 0, kValueA = 2, kValueB = 4, kEntries = 8;
static_assert(kEntries + kMaxInstruments * kInstrumentEntrySize == kInstrumentTableSize);
// Entry fields.
constexpr size_t kNumber = 0, kName = 2, kShortName = 28, kProgram = 40, kTranspose = 42, kColour = 44, kFlag = 48;
// The name takes entry bytes 2 to 27 and the abbreviation bytes 28 to 39, right up to kProgram at
// 40. The setters' limits of 25 and 11 characters leave one byte of each field for the terminator.
constexpr size_t kNameSize = 26, kShortNameSize = 12;
// Returns a pointer into the table itself, so writes through it change the table. The index is not
// checked: the caller keeps i within 0 to 255. Entry 2, for example, starts at byte 8 + 2 * 52 =
// 112.
inline uint8_t* Entry(uint8_t* table, int i) {
  return table + kEntries + static_cast<size_t>(kInstrumentEntrySize) * static_cast<size_t>(i);
}
// Entry count clamped to 0..256.
int Count(const uint8_t* table);
}  // namespace instrument_table

uint8_t* PartStaffDefinition(uint8_t* part, int staff);
uint8_t* PartVoiceRecord(uint8_t* part, int staff, int voice);

// No buffer sizes are passed, so the caller must bring arrays with enough room for both texts. The
// fields of a staff definition are 128 and 16 bytes long.
int StaffGetNames(ScoreHeader* header, int row, int staff, char* name, char* shortName);
int StaffSetOwnNames(ScoreHeader* header, int row, int staff, const char* name, const char* shortName);
int StaffSetInstrument(ScoreHeader* header, int row, int staff, int instrument);
// A staff definition refers to its instrument, while the instrument's own data sit in a separate
// table. The part variants therefore need that table as an argument, next to the part block.
int PartStaffGetNames(uint8_t* part, int staff, uint8_t* instruments, char* name, char* shortName);
int PartStaffSetOwnNames(uint8_t* part, int staff, uint8_t* instruments, const char* name, const char* shortName);
int PartStaffSetInstrument(uint8_t* part, int staff, uint8_t* instruments, int instrument);
int PartStaffTableSetInstrument(uint8_t* part, int staff, uint8_t* instruments, int instrument);
QString GetInstrumentName(uint8_t* part, int staff, uint8_t* instruments);
QString GetInstrumentShortName(uint8_t* part, int staff, uint8_t* instruments);
void SetStaffNameFromString(ScoreHeader* header, int row, int staff, const QString& name);
void SetStaffShortNameFromString(ScoreHeader* header, int row, int staff, const QString& shortName);
// The table comes before the part here, the reverse of the PartStaff... functions. Both are plain
// uint8_t pointers, so swapped arguments compile without a warning.
void SetInstrumentNames(int staff, const QString& name, const QString& shortName, uint8_t* instruments, uint8_t* part);
void SetInstrumentShortName(int staff, const QString& shortName, uint8_t* instruments, uint8_t* part);

int AddInstrument(uint8_t* table);
// The name (at most 25 characters) or abbreviation (at most 11) of entry n, the text cut to fit;
// nothing for a null table or an index outside 0..255.
void SetInstrumentName(uint8_t* table, int n, const QString& text);
void SetInstrumentAbbreviation(uint8_t* table, int n, const QString& text);
void InstrumentTableInitEntry(uint8_t* table, int n);
int InstrumentTableFind(uint8_t* table, uint8_t* other, int n);
int InstrumentTableFindByProgram(uint8_t* table, int program);
int InstrumentTableAddUnique(uint8_t* table, uint8_t* other, int n);
int InstrumentTableMerge(ScoreHeader* score, uint8_t* source, int* map, uint8_t* overflow);
int ScoreClampInstrumentIndexes(ScoreHeader* header);

uint8_t* GetVoiceRecord(ScoreHeader* header, int row, int staff, int voice);
int VoiceRange(ScoreHeader* header, int row, int staff, int voice, int* first, int* last);
int PartVoiceRange(uint8_t* part, int staff, int voice, int* first, int* last);
int VoiceGetChannel(ScoreHeader* header, int row, int staff, int voice, int* port, int* channel);
int VoiceGetOutputPort(ScoreHeader* header, int row, int staff, int voice);
int VoiceGetChannelByte(ScoreHeader* header, int row, int staff, int voice);
int VoiceIsActive(ScoreHeader* header, int row, int staff, int voice);
int VoiceSetActive(ScoreHeader* header, int row, int staff, int voice, bool on);
int VoiceGetEffectiveProgram(ScoreHeader* header, int row, int staff, int voice);
// The same order as SetInstrumentNames: staff and voice first, then the table, then the part.
int VoiceGetProgram(int staff, int voice, uint8_t* instruments, uint8_t* part);
int VoiceSetProgram(ScoreHeader* header, int row, int staff, int voice, int program);
int PartVoiceSetProgram(int staff, int voice, int program, uint8_t* part);
int VoiceSetMuteFlag(ScoreHeader* header, int row, int staff, int voice, bool mute);
int VoiceSetVolume(ScoreHeader* header, int row, int staff, int voice, int volume);
int VoiceSetPan(ScoreHeader* header, int row, int staff, int voice, int pan);
int VoiceSetOptionValue(ScoreHeader* header, int row, int staff, int voice, int semitones);
int StaffSetPan(ScoreHeader* header, int row, int staff, int pan);
int PartVoiceUseInstrumentDefaults(int staff, int voice, uint8_t* part);
int VoiceIsDrumChannel(int staff, int voice, uint8_t* part);

// A voice's settings as plain ints. Silenced and soloed have no byte of their own in a voice
// record, which stores only a mute byte; solo belongs to an (output, channel) pair, so these two
// can't be read from one record alone.
struct VoicePlaybackSettings {
  int output, channel, program, silenced, soloed, volume, pan, transposition;
};
int VoiceGetPlaybackSettings(ScoreHeader* header, int row, int staff, int voice, VoicePlaybackSettings* out);

int PartResetVoices(ScoreHeader* header, int row);
int ScoreResetVoices(ScoreHeader* header);
int ScoreResetVoiceRecords(ScoreHeader* header);
int ScoreResetChannels(ScoreHeader* header);
int ScoreResetChannelModes(ScoreHeader* header);
int ScoreGetChannelMode(const ScoreHeader* header, int n);
int ScoreSetChannelMode(ScoreHeader* header, int n, char mode);
int ScoreGetChannelModeFlag(const ScoreHeader* header);
int ScoreSetChannelModeFlag(ScoreHeader* header, int value);
int ScoreSetKeyboardPans(ScoreHeader* header);

// Voices sharing an (output, channel) pair share their settings; solo state of a pair.
int PartPropagateVoiceSettings(uint8_t* part, const uint8_t* voiceRecord);
int ScorePropagateVoiceSettings(ScoreHeader* header, int row, const uint8_t* voiceRecord);
int VoiceIsSoloed(ScoreHeader* header, int row, int staff, int voice);
int VoiceIsSilenced(ScoreHeader* header, int row, int staff, int voice);
