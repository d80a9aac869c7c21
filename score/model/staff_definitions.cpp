/*
 * Reads and changes the names, instrument links and voice records a part block holds for its
 * staves, along with the header's instrument table, channel counters, channel modes and solo pair.
 * Several operations exist twice: one takes a part block, the other a header and row, and finds
 * the block through RowPart, so that row must already stand in a part. The voice setters turn a
 * voice number into a range, and those for sound settings then copy each changed record to voices
 * with the same output and channel. Names, programs and transpositions come from the instrument
 * table unless the staff or voice has its own.
 */
#include "score/model/staff_definitions.h"

#include <algorithm>
#include <cstring>

#include "platform/resources.h"
#include "platform/text.h"
#include "score/model/block_cursor.h"
#include "score/model/model_services.h"

namespace {

constexpr int kVoices = 4;
constexpr unsigned kPianoStringId = 24737;

// Gives null when the row's cursor has not reached part depth; the row-based calls turn that into
// their 0 result.
uint8_t* RowPart(ScoreHeader* header, int row) {
  BlockCursor* c = CursorRow(header, row);
  return c && c->depth >= kDepthPart ? c->partBlock : nullptr;
}

bool ValidStaff(int staff) { return staff >= 0 && staff < kMaxStaves; }

// Unassigned voices hold 255 in both bytes and fail here. A pair that passes also keeps the index
// output * 16 + channel within 0 to 511.
bool RealPair(const uint8_t* v) { return v[voice_record::kOutput] < 32 && v[voice_record::kChannel] < 16; }

uint8_t* PartTable(uint8_t* part) { return part + part_block::kStaffTable; }

// Instrument index of a voice, named by its staff's table entry.
int VoiceInstrument(uint8_t* part, int staff, int voice) {
  return staff_table::Entry(PartTable(part), staff)[staff_table::kVoiceInstruments + voice];
}

// Clears the whole field first and copies at most size - 1 bytes, so the text ends in a zero and
// no old bytes remain behind it. Null text leaves the field empty.
void StoreText(uint8_t* field, size_t size, const char* text) {
  std::memset(field, 0, size);
  if (text) std::strncpy(reinterpret_cast<char*>(field), text, size - 1);
}

// The buffer must hold the full field size, since all size - 1 bytes are copied whatever the text
// length. A null buffer means the caller does not want this text.
void CopyText(char* out, const uint8_t* field, size_t size) {
  if (!out) return;
  std::memcpy(out, field, size - 1);
  out[size - 1] = 0;
}

// Calls fn(part block) for every part of the score.
template <typename Fn>
void ForEachPart(ScoreHeader* header, Fn fn) {
  for (int i = 0; i < header->partCount && i < kMaxParts; ++i) {
    // Each part is locked just for its own call, so fn must not keep the pointer. A part that
    // cannot be locked is skipped without an error.
    MemLockGuard part(header->parts[i]);
    if (part) fn(part.data());
  }
}

// Calls fn(voice record) for every voice of the range; 0 when the range cannot be formed.
template <typename Fn>
int ForVoiceRange(ScoreHeader* header, int row, int staff, int voice, Fn fn) {
  int first, last;
  if (!VoiceRange(header, row, staff, voice, &first, &last)) return 0;
  // Cannot be null here: VoiceRange has already refused a row without a part.
  uint8_t* part = RowPart(header, row);
  for (int v = first; v <= last; ++v) fn(PartVoiceRecord(part, staff, v));
  return 1;
}

// Sets a byte of every voice of the range where it differs, propagating the change.
int SetVoiceByte(ScoreHeader* header, int row, int staff, int voice, size_t field, int value) {
  return ForVoiceRange(header, row, staff, voice, [&](uint8_t* v) {
    // Also skips voices of the range that an earlier voice on the same output and channel has
    // already brought up to date through propagation.
    if (v[field] == static_cast<uint8_t>(value)) return;
    v[field] = static_cast<uint8_t>(value);
    ScorePropagateVoiceSettings(header, row, v);
  });
}

// Output and channel 255 fail RealPair, so changes to a reset record stay in that record until it
// gets a channel. The two unset flags are 1, which makes the instrument's program and
// transposition apply.
void ResetVoiceDefaults(uint8_t* v) {
  // output, channel, in use, program unset, program, mute, volume, pan, transposition unset, transposition
  const uint8_t defaults[kVoiceRecordSize] = {255, 255, 0, 1, 0, 0, 100, 0, 1, 0};
  std::memcpy(v, defaults, sizeof defaults);
}

bool SameInstrument(uint8_t* a, uint8_t* b) {
  using namespace instrument_table;
  // The texts are compared up to their terminator, the eight bytes from kProgram as raw bytes. The
  // entry number is left out, so the same instrument matches under a different index.
  return std::strncmp(reinterpret_cast<char*>(a + kName), reinterpret_cast<char*>(b + kName), kNameSize) == 0 &&
         std::strncmp(reinterpret_cast<char*>(a + kShortName), reinterpret_cast<char*>(b + kShortName),
                      kShortNameSize) == 0 &&
         std::memcmp(a + kProgram, b + kProgram, 8) == 0 && a[kFlag] == b[kFlag];
}

// Appends a copy of an entry's fields numbered with its new index (or `number`); the index.
int AppendEntry(uint8_t* table, uint8_t* from, int number) {
  using namespace instrument_table;
  // The caller must have checked that the table has room; nothing here stops a write past the last
  // entry.
  const int n = Count(table);
  uint8_t* e = Entry(table, n);
  std::memset(e, 0, kInstrumentEntrySize);
  Put16(e, kNumber, number < 0 ? n : number);
  // One copy covers both texts, which relies on the short name following the name directly.
  std::memcpy(e + kName, from + kName, kNameSize + kShortNameSize);
  std::memcpy(e + kProgram, from + kProgram, 8);
  e[kFlag] = from[kFlag];
  Put16(table, kCount, n + 1);
  return n;
}

QString FieldString(const uint8_t* field, size_t size) {
  return FromCp1252(FieldText(reinterpret_cast<const char*>(field), size));
}

}  // namespace

// Clamping keeps loops inside the table whatever the block contains: a stored count of -3 reads as
// 0, and one above kMaxInstruments reads as kMaxInstruments.
int instrument_table::Count(const uint8_t* table) { return std::clamp<int>(Get16(table, kCount), 0, kMaxInstruments); }

// Does no range check; callers test the staff with ValidStaff or loop below kMaxStaves.
uint8_t* PartStaffDefinition(uint8_t* part, int staff) {
  return part + part_block::kStaffDefinitions + static_cast<size_t>(kStaffDefinitionSize) * static_cast<size_t>(staff);
}

// Each staff takes 40 bytes, so staff 2, voice 1 starts at 80 plus one record size past
// kVoiceRecords. Neither index is checked here.
uint8_t* PartVoiceRecord(uint8_t* part, int staff, int voice) {
  return part + part_block::kVoiceRecords + static_cast<size_t>(40 * staff + kVoiceRecordSize * voice);
}

// An index of -1 means the staff keeps its own texts; otherwise they are read from the table
// entry. The two sources have their own field sizes, so the buffers must fit either one. On a 0
// result the buffers are left untouched.
int PartStaffGetNames(uint8_t* part, int staff, uint8_t* instruments, char* name, char* shortName) {
  using namespace staff_definition;
  if (!part || !ValidStaff(staff)) return 0;
  const uint8_t* def = PartStaffDefinition(part, staff);
  const int index = Get16(def, kInstrument);
  if (index == -1) {
    CopyText(name, def + kName, kNameSize);
    CopyText(shortName, def + kShortName, kShortNameSize);
    return 1;
  }
  if (!instruments || index < 0 || index >= instrument_table::Count(instruments)) return 0;
  const uint8_t* e = instrument_table::Entry(instruments, index);
  CopyText(name, e + instrument_table::kName, instrument_table::kNameSize);
  CopyText(shortName, e + instrument_table::kShortName, instrument_table::kShortNameSize);
  return 1;
}

int PartStaffSetOwnNames(uint8_t* part, int staff, uint8_t* instruments, const char* name, const char* shortName) {
  using namespace staff_definition;
  if (!part || !ValidStaff(staff)) return 0;
  uint8_t* def = PartStaffDefinition(part, staff);
  const int index = Get16(def, kInstrument);
  if (index != -1) {
    // A link to an entry that does not exist is refused before anything is written, so the
    // definition stays as it was.
    if (!instruments || index < 0 || index >= instrument_table::Count(instruments)) return 0;
    // With just one text given, the other must be saved from the entry before the link is cut. For
    // a staff linked to "Violin" / "Vln.", setting the name "Solo" copies both texts, then
    // overwrites the first, giving "Solo" / "Vln.". With both given there is nothing to save.
    if (!name || !shortName) {
      const uint8_t* e = instrument_table::Entry(instruments, index);
      StoreText(def + kName, kNameSize, reinterpret_cast<const char*>(e + instrument_table::kName));
      StoreText(def + kShortName, kShortNameSize, reinterpret_cast<const char*>(e + instrument_table::kShortName));
    }
  }
  Put16(def, kInstrument, -1);
  if (name) StoreText(def + kName, kNameSize, name);
  if (shortName) StoreText(def + kShortName, kShortNameSize, shortName);
  return 1;
}

int PartStaffSetInstrument(uint8_t* part, int staff, uint8_t* instruments, int instrument) {
  using namespace staff_definition;
  if (!part || !instruments || !ValidStaff(staff)) return 0;
  if (instrument < 0 || instrument >= instrument_table::Count(instruments)) return 0;
  uint8_t* def = PartStaffDefinition(part, staff);
  // From here on the names come from the table, so the staff's own texts are wiped and cannot be
  // recovered by unlinking. The single memset relies on the two fields being adjacent.
  Put16(def, kInstrument, instrument);
  std::memset(def + kName, 0, kNameSize + kShortNameSize);
  return 1;
}

int PartStaffTableSetInstrument(uint8_t* part, int staff, uint8_t* instruments, int instrument) {
  return instruments ? PartStaffSetInstrument(part, staff, instruments, instrument) : 0;
}

int StaffGetNames(ScoreHeader* header, int row, int staff, char* name, char* shortName) {
  uint8_t* part = RowPart(header, row);
  return part ? PartStaffGetNames(part, staff, header->instruments, name, shortName) : 0;
}

int StaffSetOwnNames(ScoreHeader* header, int row, int staff, const char* name, const char* shortName) {
  uint8_t* part = RowPart(header, row);
  return part ? PartStaffSetOwnNames(part, staff, header->instruments, name, shortName) : 0;
}

int StaffSetInstrument(ScoreHeader* header, int row, int staff, int instrument) {
  uint8_t* part = RowPart(header, row);
  return part ? PartStaffSetInstrument(part, staff, header->instruments, instrument) : 0;
}

QString GetInstrumentName(uint8_t* part, int staff, uint8_t* instruments) {
  char name[staff_definition::kNameSize] = {};
  // A failed lookup gives an empty string, which looks the same as a staff whose name is empty.
  if (!PartStaffGetNames(part, staff, instruments, name, nullptr)) return {};
  return FromCp1252(name);
}

QString GetInstrumentShortName(uint8_t* part, int staff, uint8_t* instruments) {
  char shortName[staff_definition::kNameSize] = {};
  if (!PartStaffGetNames(part, staff, instruments, nullptr, shortName)) return {};
  return FromCp1252(shortName);
}

void SetStaffNameFromString(ScoreHeader* header, int row, int staff, const QString& name) {
  // The null short name tells PartStaffSetOwnNames to keep the present one, taking it from the
  // instrument if the staff was linked. The converted text lives until the end of the statement,
  // so its c_str() outlasts the call.
  if (header && row != -1) StaffSetOwnNames(header, row, staff, ToCp1252(name).c_str(), nullptr);
}

void SetStaffShortNameFromString(ScoreHeader* header, int row, int staff, const QString& shortName) {
  if (header && row != -1) StaffSetOwnNames(header, row, staff, nullptr, ToCp1252(shortName).c_str());
}

void SetInstrumentNames(int staff, const QString& name, const QString& shortName, uint8_t* instruments, uint8_t* part) {
  // Both texts are given, so nothing is carried over from a linked instrument. A failure is not
  // reported to the caller.
  PartStaffSetOwnNames(part, staff, instruments, ToCp1252(name).c_str(), ToCp1252(shortName).c_str());
}

void SetInstrumentShortName(int staff, const QString& shortName, uint8_t* instruments, uint8_t* part) {
  PartStaffSetOwnNames(part, staff, instruments, nullptr, ToCp1252(shortName).c_str());
}

void SetInstrumentName(uint8_t* table, int n, const QString& text) {
  // The limit is the table's capacity, not its count, so an entry can be written before it is
  // counted. The count is not raised here.
  if (!table || n < 0 || n >= kMaxInstruments) return;
  CopyToField(reinterpret_cast<char*>(instrument_table::Entry(table, n) + instrument_table::kName),
              instrument_table::kNameSize, ToCp1252(text));
}

void SetInstrumentAbbreviation(uint8_t* table, int n, const QString& text) {
  if (!table || n < 0 || n >= kMaxInstruments) return;
  CopyToField(reinterpret_cast<char*>(instrument_table::Entry(table, n) + instrument_table::kShortName),
              instrument_table::kShortNameSize, ToCp1252(text));
}

// Returns the index of the new entry, or -1 when the table is full. The table must not be null.
int AddInstrument(uint8_t* table) {
  const int n = instrument_table::Count(table);
  if (n >= kMaxInstruments) return -1;
  Put16(table, instrument_table::kCount, n + 1);
  InstrumentTableInitEntry(table, n);
  return n;
}

void InstrumentTableInitEntry(uint8_t* table, int n) {
  using namespace instrument_table;
  if (!table || n < 0 || n >= kMaxInstruments) return;
  uint8_t* e = Entry(table, n);
  // Zeroing leaves the program and transposition at 0 before the number and texts are set.
  std::memset(e, 0, kInstrumentEntrySize);
  Put16(e, kNumber, n);
  const std::string piano = LoadResString8(kPianoStringId);
  StoreText(e + kShortName, kShortNameSize, piano.c_str());
  // The name is copied from the short field just filled, so it is cut to kShortNameSize - 1
  // characters as well.
  StoreText(e + kName, kNameSize, reinterpret_cast<const char*>(e + kShortName));
}

// Looks up entry n of the other table and returns the first equal entry's index in this one. The
// result is -1 both for no match and for an n outside the other table.
int InstrumentTableFind(uint8_t* table, uint8_t* other, int n) {
  if (!table || !other || n < 0 || n >= instrument_table::Count(other)) return -1;
  uint8_t* wanted = instrument_table::Entry(other, n);
  for (int i = 0; i < instrument_table::Count(table); ++i)
    if (SameInstrument(instrument_table::Entry(table, i), wanted)) return i;
  return -1;
}

int InstrumentTableFindByProgram(uint8_t* table, int program) {
  if (!table) return -1;
  for (int i = 0; i < instrument_table::Count(table); ++i)
    if (Get16(instrument_table::Entry(table, i), instrument_table::kProgram) == program) return i;
  return -1;
}

int InstrumentTableAddUnique(uint8_t* table, uint8_t* other, int n) {
  const int found = InstrumentTableFind(table, other, n);
  // A negative result does not tell a missing match from a bad n, so n is tested again before its
  // entry is copied.
  if (found >= 0 || n < 0 || n >= instrument_table::Count(other)) return found;
  if (instrument_table::Count(table) >= kMaxInstruments) return -1;
  return AppendEntry(table, instrument_table::Entry(other, n), -1);
}

// Maps each source instrument to an entry of the score by name alone, ignoring case; program and
// short name are not compared. The result counts the entries that found no place, and is also 0
// when score or source is null.
int InstrumentTableMerge(ScoreHeader* score, uint8_t* source, int* map, uint8_t* overflow) {
  using namespace instrument_table;
  if (!score || !source) return 0;
  uint8_t* table = score->instruments;
  if (overflow) Put16(overflow, kCount, 0);
  // Only entries present before the merge are searched, so source entries do not match each other.
  // With three entries and "Flute" at 1, a source of Flute, Harp, Harp gives the map 1, 3, 4.
  const int existing = Count(table);
  int homeless = 0;
  for (int i = 0; i < Count(source); ++i) {
    uint8_t* entry = Entry(source, i);
    const QString name = FieldString(entry + kName, kNameSize);
    int found = -1;
    for (int j = 0; j < existing && found < 0; ++j)
      if (FieldString(Entry(table, j) + kName, kNameSize).compare(name, Qt::CaseInsensitive) == 0) found = j;
    if (found < 0 && Count(table) < kMaxInstruments) found = AppendEntry(table, entry, -1);
    if (found < 0) {
      ++homeless;
      // The overflow entry is numbered with its source index i, so it can be matched to map[i],
      // which holds -1. Entries that no longer fit the overflow table are still counted.
      if (overflow && Count(overflow) < kMaxInstruments) AppendEntry(overflow, entry, i);
    }
    if (map) map[i] = found;
  }
  return homeless;
}

int ScoreClampInstrumentIndexes(ScoreHeader* header) {
  if (!header) return 0;
  const int n = instrument_table::Count(header->instruments);
  bool changed = false;
  // An empty table leaves nothing to point at: the indexes are kept rather than divided by zero.
  auto clampByte = [&](uint8_t& b) {
    // Wraps instead of cutting to the last entry: with 4 instruments, index 9 becomes 1.
    if (n > 0 && b >= n) {
      b = static_cast<uint8_t>(b % n);
      changed = true;
    }
  };
  auto clampTable = [&](uint8_t* table) {
    // The count comes from the block itself, so it is limited before it is used as an index. The
    // same is done below for pages and systems.
    const int count = std::min<int>(staff_table::Count(table), kMaxStaves);
    for (int i = 0; i < count; ++i)
      for (int v = 0; v < kVoices; ++v) clampByte(staff_table::Entry(table, i)[staff_table::kVoiceInstruments + v]);
  };
  ForEachPart(header, [&](uint8_t* part) {
    // A part with any staff in its table makes the result 1, even if no index had to be altered.
    if (staff_table::Count(PartTable(part)) > 0) changed = true;
    for (int s = 0; s < kMaxStaves; ++s) {
      uint8_t* def = PartStaffDefinition(part, s);
      const int index = Get16(def, staff_definition::kInstrument);
      // -1 marks a staff with its own names and must survive; wrapping it would link the staff to
      // an instrument.
      if (n > 0 && index != -1 && index >= n) {
        Put16(def, staff_definition::kInstrument, index % n);
        changed = true;
      }
    }
    clampTable(PartTable(part));
    // Each system carries its own staff table besides the part's, so the walk goes down through
    // pages to systems. A block that cannot be locked is passed over and keeps its indexes.
    for (int p = 0; p < std::min<int>(GetU16(part, part_block::kPageCount), part_block::kMaxPages); ++p) {
      MemLockGuard page(GetHandle(part, part_block::kPages + 4 * static_cast<size_t>(p)));
      if (!page) continue;
      const int systems = std::min<int>(GetU16(page.data(), page_block::kSystemCount), page_block::kMaxSystems);
      for (int s = 0; s < systems; ++s) {
        MemLockGuard system(GetHandle(page.data(), page_block::kSystems + 4 * static_cast<size_t>(s)));
        if (system) clampTable(system.data() + system_block::kStaffTable);
      }
    }
  });
  return changed ? 1 : 0;
}

// The pointer leads into the row's part block, so use it only while the row stays in that part.
// kVoiceAll is refused here; getters that accept it turn it into voice 0 first.
uint8_t* GetVoiceRecord(ScoreHeader* header, int row, int staff, int voice) {
  uint8_t* part = RowPart(header, row);
  if (!part || !ValidStaff(staff) || voice < 0 || voice >= kVoices) return nullptr;
  return PartVoiceRecord(part, staff, voice);
}

int PartVoiceRange(uint8_t* part, int staff, int voice, int* first, int* last) {
  if (!part || !ValidStaff(staff) || voice < 0) return 0;
  const int staves = staff_table::Count(PartTable(part));
  // A part with an empty staff table accepts any staff below kMaxStaves; otherwise the staff must
  // be in the table.
  if (staves > 0 && staff >= staves) return 0;
  int f = voice, l = voice;
  if (voice == kVoiceAll) {
    // The run of voices from voice 0 that have an output and a channel; all four when it is short.
    int run = -1;
    while (run + 1 < kVoices && RealPair(PartVoiceRecord(part, staff, run + 1))) ++run;
    f = 0;
    // run is the last voice of the unbroken series. With voices 0, 1 and 3 assigned it is 1,
    // giving the range 0 to 1; with voice 0 alone it is 0, and with none -1, and both widen to 0
    // to 3.
    l = run <= 0 ? kVoices - 1 : run;
  } else if (voice >= kVoices) {
    return 0;
  }
  if (first) *first = f;
  if (last) *last = l;
  return 1;
}

int VoiceRange(ScoreHeader* header, int row, int staff, int voice, int* first, int* last) {
  return PartVoiceRange(RowPart(header, row), staff, voice, first, last);
}

namespace {
// The record of a getter's voice (255 means voice 0).
uint8_t* GetterRecord(ScoreHeader* header, int row, int staff, int voice) {
  return GetVoiceRecord(header, row, staff, voice == kVoiceAll ? 0 : voice);
}
}  // namespace

int VoiceGetChannel(ScoreHeader* header, int row, int staff, int voice, int* port, int* channel) {
  const uint8_t* v = GetterRecord(header, row, staff, voice);
  if (!v) return 0;
  // The stored output is translated by the store's partner, while the channel is handed out as
  // stored. Either pointer may be null.
  if (port) *port = StorePartner(header).GetEnabledOutputPort(v[voice_record::kOutput]);
  if (channel) *channel = v[voice_record::kChannel];
  return 1;
}

int VoiceGetOutputPort(ScoreHeader* header, int row, int staff, int voice) {
  const uint8_t* v = GetterRecord(header, row, staff, voice);
  return v ? StorePartner(header).GetEnabledOutputPort(v[voice_record::kOutput]) : 0;
}

int VoiceGetChannelByte(ScoreHeader* header, int row, int staff, int voice) {
  const uint8_t* v = GetterRecord(header, row, staff, voice);
  // A missing record gives 0, the same as the first channel. VoiceGetChannel's return value tells
  // the two apart.
  return v ? v[voice_record::kChannel] : 0;
}

int VoiceIsActive(ScoreHeader* header, int row, int staff, int voice) {
  const uint8_t* v = GetterRecord(header, row, staff, voice);
  return v ? v[voice_record::kInUse] : 0;
}

int VoiceSetActive(ScoreHeader* header, int row, int staff, int voice, bool on) {
  return ForVoiceRange(header, row, staff, voice, [&](uint8_t* v) {
    using namespace voice_record;
    // Only a real change of the flag may touch the counter; switching the same voice on twice
    // would otherwise count it twice. Voices without a pair have no counter and are skipped.
    if (!RealPair(v) || (v[kInUse] != 0) == on) return;
    v[kInUse] = on ? 1 : 0;
    // One counter per output and channel: output 2, channel 9 is entry 41. It stops at 255 and at
    // 0 instead of wrapping round.
    uint8_t& usage = header->channelUsage[v[kOutput] * 16 + v[kChannel]];
    if (on && usage < 255) ++usage;
    if (!on && usage > 0) --usage;
  });
}

int VoiceGetProgram(int staff, int voice, uint8_t* instruments, uint8_t* part) {
  if (!part || !ValidStaff(staff) || voice < 0) return 0;
  if (voice == kVoiceAll) voice = 0;
  if (voice >= kVoices) return 0;
  const uint8_t* v = PartVoiceRecord(part, staff, voice);
  // The stored program byte means something only while the unset flag is 0. Otherwise the program
  // comes from the instrument that the part's staff table names for this voice, or is 0 if that
  // entry does not exist.
  if (v[voice_record::kProgramUnset] == 0) return v[voice_record::kProgram];
  const int instrument = VoiceInstrument(part, staff, voice);
  if (!instruments || instrument >= instrument_table::Count(instruments)) return 0;
  return Get16(instrument_table::Entry(instruments, instrument), instrument_table::kProgram);
}

int VoiceGetEffectiveProgram(ScoreHeader* header, int row, int staff, int voice) {
  uint8_t* part = RowPart(header, row);
  return part ? VoiceGetProgram(staff, voice, header->instruments, part) : 0;
}

int VoiceSetProgram(ScoreHeader* header, int row, int staff, int voice, int program) {
  return ForVoiceRange(header, row, staff, voice, [&](uint8_t* v) {
    using namespace voice_record;
    // Both parts of the test are needed. A reset record has program 0 but is still unset, so
    // choosing program 0 must clear the flag even though the byte already matches.
    if (v[kProgramUnset] == 0 && v[kProgram] == program) return;
    v[kProgramUnset] = 0;
    v[kProgram] = static_cast<uint8_t>(program);
    ScorePropagateVoiceSettings(header, row, v);
  });
}

int PartVoiceSetProgram(int staff, int voice, int program, uint8_t* part) {
  int first, last;
  if (!PartVoiceRange(part, staff, voice, &first, &last)) return 0;
  for (int i = first; i <= last; ++i) {
    using namespace voice_record;
    uint8_t* v = PartVoiceRecord(part, staff, i);
    if (v[kProgramUnset] == 0 && v[kProgram] == program) continue;
    v[kProgramUnset] = 0;
    v[kProgram] = static_cast<uint8_t>(program);
    // Without a header, the change reaches voices on the same output and channel in this part
    // only; VoiceSetProgram reaches the other parts too.
    PartPropagateVoiceSettings(part, v);
  }
  return 1;
}

int VoiceSetMuteFlag(ScoreHeader* header, int row, int staff, int voice, bool mute) {
  return ForVoiceRange(header, row, staff, voice, [&](uint8_t* v) {
    using namespace voice_record;
    if ((v[kMute] != 0) != mute) {
      v[kMute] = mute ? 1 : 0;
      ScorePropagateVoiceSettings(header, row, v);
    }
    // Muting the soloed channel ends the solo, since otherwise the other voices would stay silent
    // for a channel that no longer sounds. This stands outside the change test, so it also applies
    // to a voice that was already muted. Unmuting leaves the solo alone.
    if (mute && v[kOutput] == header->soloOutput && v[kChannel] == header->soloChannel) {
      header->soloOutput = 255;
      header->soloChannel = 255;
    }
  });
}

int VoiceSetVolume(ScoreHeader* header, int row, int staff, int voice, int volume) {
  return SetVoiceByte(header, row, staff, voice, voice_record::kVolume, volume);
}

int VoiceSetPan(ScoreHeader* header, int row, int staff, int voice, int pan) {
  // The pan is signed but kept in a byte: -30 is stored as 226 and read back as -30.
  return SetVoiceByte(header, row, staff, voice, voice_record::kPan, pan);
}

int StaffSetPan(ScoreHeader* header, int row, int staff, int pan) {
  if (!RowPart(header, row) || !ValidStaff(staff)) return 0;
  uint8_t* part = RowPart(header, row);
  // Covers all four voices, whereas VoiceSetPan with kVoiceAll can stop at the end of the assigned
  // run.
  for (int v = 0; v < kVoices; ++v) {
    uint8_t* rec = PartVoiceRecord(part, staff, v);
    if (rec[voice_record::kPan] == static_cast<uint8_t>(pan)) continue;
    rec[voice_record::kPan] = static_cast<uint8_t>(pan);
    ScorePropagateVoiceSettings(header, row, rec);
  }
  return 1;
}

int VoiceSetOptionValue(ScoreHeader* header, int row, int staff, int voice, int semitones) {
  return ForVoiceRange(header, row, staff, voice, [&](uint8_t* v) {
    using namespace voice_record;
    // The stored byte is compared as signed: -12 is kept as 244 and would not equal semitones
    // without the cast. As with programs, an unset value must be written even if the number
    // matches.
    if (v[kTransposeUnset] == 0 && static_cast<int8_t>(v[kTranspose]) == semitones) return;
    v[kTransposeUnset] = 0;
    v[kTranspose] = static_cast<uint8_t>(semitones);
    ScorePropagateVoiceSettings(header, row, v);
  });
}

int PartVoiceUseInstrumentDefaults(int staff, int voice, uint8_t* part) {
  int first, last;
  if (!PartVoiceRange(part, staff, voice, &first, &last)) return 0;
  for (int i = first; i <= last; ++i) {
    using namespace voice_record;
    uint8_t* v = PartVoiceRecord(part, staff, i);
    if (v[kProgramUnset] != 0 && v[kTransposeUnset] != 0) continue;
    // Only the flags change. The old program and transposition bytes stay in the record but are
    // ignored while the flags are set.
    v[kProgramUnset] = 1;
    v[kTransposeUnset] = 1;
    if (RealPair(v)) PartPropagateVoiceSettings(part, v);
  }
  return 1;
}

int VoiceIsDrumChannel(int staff, int voice, uint8_t* part) {
  if (!part || !ValidStaff(staff) || voice < 0) return 0;
  if (voice == kVoiceAll) voice = 0;
  if (voice >= kVoices) return 0;
  // Channels count from 0, so 9 is MIDI channel 10, the General MIDI percussion channel.
  return PartVoiceRecord(part, staff, voice)[voice_record::kChannel] == 9;
}

int VoiceGetPlaybackSettings(ScoreHeader* header, int row, int staff, int voice, VoicePlaybackSettings* out) {
  using namespace voice_record;
  uint8_t* part = RowPart(header, row);
  const uint8_t* v = GetterRecord(header, row, staff, voice);
  if (!v || !out) return 0;
  // The record lookup has already taken 255 as voice 0. The instrument lookup and the silence and
  // solo tests below do not, so the number itself must be changed as well.
  if (voice == kVoiceAll) voice = 0;
  int instrument = VoiceInstrument(part, staff, voice);
  // An index outside the table falls back to the first instrument here, while VoiceGetProgram
  // answers 0 in that case.
  if (instrument >= instrument_table::Count(header->instruments)) instrument = 0;
  const uint8_t* e = instrument_table::Entry(header->instruments, instrument);
  out->output = v[kOutput];
  out->channel = v[kChannel];
  out->program = v[kProgramUnset] ? Get16(e, instrument_table::kProgram) : v[kProgram];
  out->transposition = v[kTransposeUnset] ? static_cast<int8_t>(e[instrument_table::kTranspose])
                                          : static_cast<int8_t>(v[kTranspose]);
  out->volume = v[kVolume];
  out->pan = static_cast<int8_t>(v[kPan]);
  out->silenced = VoiceIsSilenced(header, row, staff, voice);
  // Silence wins: a muted voice on the solo channel is reported as silenced and not as soloed.
  out->soloed = out->silenced ? 0 : VoiceIsSoloed(header, row, staff, voice);
  return 1;
}

int PartResetVoices(ScoreHeader* header, int row) {
  uint8_t* part = RowPart(header, row);
  if (!part) return 0;
  for (int s = 0; s < kMaxStaves; ++s)
    for (int v = 0; v < kVoices; ++v) ResetVoiceDefaults(PartVoiceRecord(part, s, v));
  if ((part[part_block::kFlags] & 0x08) && staff_table::Count(PartTable(part)) == 2) {
    // In a flagged part with two staves, even staves get pan 30 and odd ones -30. The records past
    // the second staff are filled in the same pattern.
    for (int s = 0; s < kMaxStaves; ++s)
      for (int v = 0; v < kVoices; ++v)
        PartVoiceRecord(part, s, v)[voice_record::kPan] = static_cast<uint8_t>(s % 2 == 0 ? 30 : -30);
  }
  return 1;
}

// Resets part after part through cursor row 3, which loses its place and ends outside any part. A
// part that fails makes the result 0, but the remaining parts are still reset.
int ScoreResetVoices(ScoreHeader* header) {
  if (!header) return 0;
  int ok = 1;
  for (int i = 0; i < header->partCount; ++i) {
    if (!CursorEnterPart(header, 3, i) || !PartResetVoices(header, 3)) ok = 0;
  }
  CursorLeavePart(header, 3);
  ScoreResetChannelModes(header);
  return ok;
}

int ScoreResetVoiceRecords(ScoreHeader* header) {
  if (!header) return 0;
  ScoreResetChannelModes(header);
  // Output, channel and in-use flag are left alone, so the channel usage counters still fit the
  // records. PartResetVoices, by contrast, also drops the channel assignments.
  ForEachPart(header, [](uint8_t* part) {
    using namespace voice_record;
    for (int s = 0; s < kMaxStaves; ++s) {
      for (int i = 0; i < kVoices; ++i) {
        uint8_t* v = PartVoiceRecord(part, s, i);
        v[kProgramUnset] = 1;
        v[kProgram] = 0;
        v[kMute] = 0;
        v[kVolume] = 100;
        v[kPan] = 0;
        v[kTransposeUnset] = 1;
        v[kTranspose] = 0;
      }
    }
  });
  header->soloOutput = 255;
  header->soloChannel = 255;
  return 1;
}

int ScoreResetChannels(ScoreHeader* header) {
  if (!header) return 0;
  header->searchOutput = 0;
  header->searchChannel = 0;
  header->searchDirection = 0;
  // The counters are cleared together with the in-use flags below; clearing one without the other
  // would make VoiceSetActive count from a wrong base.
  std::memset(header->channelUsage, 0, sizeof header->channelUsage);
  header->soloOutput = 255;
  header->soloChannel = 255;
  ForEachPart(header, [](uint8_t* part) {
    for (int s = 0; s < kMaxStaves; ++s) {
      for (int i = 0; i < kVoices; ++i) {
        uint8_t* v = PartVoiceRecord(part, s, i);
        v[voice_record::kOutput] = 255;
        v[voice_record::kChannel] = 255;
        v[voice_record::kInUse] = 0;
      }
    }
  });
  return 1;
}

int ScoreResetChannelModes(ScoreHeader* header) {
  if (!header) return 0;
  // 'P' is the default mode, and ScoreGetChannelMode also answers it for a null header or an index
  // outside 0 to 31.
  std::memset(header->channelModes, 'P', sizeof header->channelModes);
  header->channelModeFlag = 0;
  return 1;
}

int ScoreGetChannelMode(const ScoreHeader* header, int n) {
  return header && n >= 0 && n < 32 ? header->channelModes[n] : 'P';
}

int ScoreSetChannelMode(ScoreHeader* header, int n, char mode) {
  if (!header || n < 0 || n >= 32) return 0;
  header->channelModes[n] = mode;
  return 1;
}

int ScoreGetChannelModeFlag(const ScoreHeader* header) { return header ? header->channelModeFlag : 0; }

int ScoreSetChannelModeFlag(ScoreHeader* header, int value) {
  if (!header) return 0;
  header->channelModeFlag = static_cast<uint8_t>(value);
  return 1;
}

// Spreads the staves of two- and three-staff parts across the stereo field; parts with another
// staff count keep their pans. Each setting also reaches voices on the same channel, so if two
// staves share one, the last value wins: both end at -64.
int ScoreSetKeyboardPans(ScoreHeader* header) {
  if (!header) return 0;
  for (int i = 0; i < header->partCount; ++i) {
    if (!CursorEnterPart(header, 3, i)) continue;
    const int staves = staff_table::Count(PartTable(header->rows[3].partBlock));
    if (staves == 2) {
      StaffSetPan(header, 3, 0, 64);
      StaffSetPan(header, 3, 1, -64);
    } else if (staves == 3) {
      StaffSetPan(header, 3, 0, 0);
      StaffSetPan(header, 3, 1, 64);
      StaffSetPan(header, 3, 2, -64);
    }
  }
  CursorLeavePart(header, 3);
  return 1;
}

int PartPropagateVoiceSettings(uint8_t* part, const uint8_t* record) {
  if (!part || !record || !RealPair(record)) return 0;
  // The record usually lies in this same part and is itself overwritten in the loop. The copy
  // keeps the source apart from the target, as memcpy requires.
  uint8_t copy[kVoiceRecordSize];
  std::memcpy(copy, record, sizeof copy);
  int matched = 0;
  for (int s = 0; s < kMaxStaves; ++s) {
    for (int i = 0; i < kVoices; ++i) {
      uint8_t* v = PartVoiceRecord(part, s, i);
      if (v[voice_record::kOutput] != copy[voice_record::kOutput] ||
          v[voice_record::kChannel] != copy[voice_record::kChannel])
        continue;
      // The whole record is copied, not just the field that changed, so voices on one output and
      // channel end up identical. The result tells whether at least one voice matched.
      std::memcpy(v, copy, sizeof copy);
      matched = 1;
    }
  }
  return matched;
}

int ScorePropagateVoiceSettings(ScoreHeader* header, int row, const uint8_t* record) {
  if (!record || !RealPair(record)) return 0;
  uint8_t copy[kVoiceRecordSize];
  std::memcpy(copy, record, sizeof copy);
  // With a single part, the block the row already holds is used directly. With more, every part is
  // visited, because voices in different parts can share a channel.
  if (ScoreGetPartCount(header) <= 1) {
    PartPropagateVoiceSettings(RowPart(header, row), copy);
    return 1;
  }
  ForEachPart(header, [&](uint8_t* part) { PartPropagateVoiceSettings(part, copy); });
  return 1;
}

int VoiceIsSoloed(ScoreHeader* header, int row, int staff, int voice) {
  const uint8_t* v = GetVoiceRecord(header, row, staff, voice);
  // RealPair is needed because an unassigned voice and an unset solo both hold 255 and would
  // otherwise match.
  return v && RealPair(v) && v[voice_record::kOutput] == header->soloOutput &&
         v[voice_record::kChannel] == header->soloChannel;
}

int VoiceIsSilenced(ScoreHeader* header, int row, int staff, int voice) {
  const uint8_t* v = GetVoiceRecord(header, row, staff, voice);
  if (!v) return 0;
  // Mute is tested first and silences a voice whatever the solo says. After that, a solo on output
  // 0, channel 3 silences a voice on channel 4 and lets one on channel 3 sound.
  if (v[voice_record::kMute]) return 1;
  const bool soloSet = header->soloOutput != 255 && header->soloChannel != 255;
  return soloSet && !(v[voice_record::kOutput] == header->soloOutput && v[voice_record::kChannel] == header->soloChannel);
}
