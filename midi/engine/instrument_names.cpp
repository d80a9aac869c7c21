/*
 * Turns program and drum-note numbers into display names, using one table of twelve sets, resource
 * strings and two editable lists. The public lookups go through ProgramName and DrumName, which
 * try the custom list or the set's resource range and then fall back to a number or an empty text.
 * The custom lists are global; at start-up they come from an INI-style file or, when it can't be
 * read, from sets 0 and 7. The setters don't touch the table, so a caller that edits drum names
 * must run UpdateCustomDrumRange afterwards.
 */
#include "midi/engine/instrument_names.h"

#include <QFile>
#include <QList>
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "settings/settings_records.h"
#include "platform/resources.h"
#include "platform/save_file.h"

// Rows must stay in set order because lookups index by set number. A first-string id of 0 means
// the set has no resource names for that kind. Sets 7 to 9 name 47 notes from 35, that is 35 to
// 81, so note 36 reads string 22302. The array is writable because UpdateCustomDrumRange rewrites
// the last row.
std::array<InstrumentNameSet, kNameSetCount> theInstrumentNameSets = {{
    {0, 20756, 22001, 0, 128, 0, 0, 0, true},
    {1, 20757, 22129, 0, 128, 0, 0, 0, true},
    {2, 20758, 22001, 0, 128, 0, 0, 0, true},
    {3, 20759, 22001, 0, 128, 0, 0, 0, true},
    {4, 20760, 0, 0, 0, 0, 0, 0, true},
    {5, 20761, 0, 0, 128, 0, 0, 0, true},
    {6, 20762, 22001, 0, 128, 0, 0, 0, true},
    {7, 20763, 22001, 0, 128, 22301, 35, 47, true},
    {8, 20764, 22001, 0, 128, 22301, 35, 47, true},
    {9, 20765, 22001, 0, 128, 22301, 35, 47, true},
    {10, 20766, 22001, 0, 128, 0, 0, 0, false},
    {11, 20767, 0, 0, 128, 0, 0, 128, true},
}};
std::array<std::string, 128> CustomProgramNames;
std::array<std::string, 128> CustomDrumNames;

namespace {

// Always terminates the text when it writes at all; a null buffer or a size below 1 gives 0. With
// size 4, "Piano" becomes "Pia" and the result is 3.
int CopyName(const std::string& text, char* buffer, int size) {
  if (!buffer || size < 1) return 0;
  const int length = std::min(static_cast<int>(text.size()), size - 1);
  std::memcpy(buffer, text.data(), static_cast<size_t>(length));
  buffer[length] = '\0';
  return length;
}

// Counts from one, so program 0 reads "1".
std::string Number(int n) { return std::to_string(static_cast<unsigned>(n + 1)); }

std::string ProgramName(int program, int set) {
  if (set == kCustomProgramSet) return program >= 0 && program < 128 ? CustomProgramNames[program] : std::string();
  // A true result also proves that set is a valid index, so the table needs no second bounds
  // check.
  if (SetNamesProgram(set, program)) {
    const InstrumentNameSet& s = theInstrumentNameSets[set];
    return LoadResString8(s.programFirstString + static_cast<unsigned>(program - s.programFirst));
  }
  return Number(program);
}

std::string DrumName(int note, int set) {
  if (set == kCustomDrumSet) return note >= 0 && note < 128 ? CustomDrumNames[note] : std::string();
  if (SetNamesDrum(set, note)) {
    const InstrumentNameSet& s = theInstrumentNameSets[set];
    return LoadResString8(s.drumFirstString + static_cast<unsigned>(note - s.drumFirst));
  }
  // Reached for notes outside the named range. A set number out of range gets the number, like a
  // set whose emptyFlag is false.
  if (set >= 0 && set < kNameSetCount && theInstrumentNameSets[set].emptyFlag) return {};
  return Number(note);
}

std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The keys of one INI section; later duplicates are ignored, as a profile reader finds the first.
void ReadSection(const QList<QByteArray>& lines, const char* section, std::array<std::string, 128>& names) {
  names.fill({});
  std::array<bool, 128> seen{};
  bool inside = false;
  for (QByteArray line : lines) {
    // Also removes the carriage return that splitting at '\n' leaves behind.
    line = line.trimmed();
    if (line.startsWith('[')) {
      const qsizetype close = line.indexOf(']');
      // A header without a closing bracket gives close = -1 and so ends the current section.
      inside = close > 0 && line.mid(1, close - 1).trimmed().compare(section, Qt::CaseInsensitive) == 0;
      continue;
    }
    const qsizetype equals = line.indexOf('=');
    if (!inside || equals <= 0) continue;
    bool number = false;
    const int key = line.left(equals).trimmed().toInt(&number);
    if (!number || key < 0 || key > 127 || seen[key]) continue;
    seen[key] = true;
    // The cut to 63 bytes comes before the trim, so blanks right after '=' use up part of the
    // length.
    names[key] = Trimmed(line.mid(equals + 1).left(kCustomNameLength).toStdString());
  }
}

}  // namespace

// In the custom set an empty entry counts as unnamed; the other sets test a half-open range.
bool SetNamesProgram(int set, int program) {
  if (set < 0 || set >= kNameSetCount) return false;
  if (set == kCustomProgramSet) return program >= 0 && program < 128 && !CustomProgramNames[program].empty();
  const InstrumentNameSet& s = theInstrumentNameSets[set];
  return s.programFirstString && s.programCount > 0 && program >= s.programFirst &&
         program < s.programFirst + s.programCount;
}

bool SetNamesDrum(int set, int note) {
  if (set < 0 || set >= kNameSetCount) return false;
  if (set == kCustomDrumSet) return note >= 0 && note < 128 && !CustomDrumNames[note].empty();
  const InstrumentNameSet& s = theInstrumentNameSets[set];
  return s.drumFirstString && s.drumCount > 0 && note >= s.drumFirst && note < s.drumFirst + s.drumCount;
}

int LookupProgramName(int program, char* buffer, int size, int set) {
  return CopyName(ProgramName(program, set), buffer, size);
}

int LookupDrumName(int note, char* buffer, int size, int set) { return CopyName(DrumName(note, set), buffer, size); }

// Relies on the title ids running in step with the set numbers, as in the table: set 3 gives
// 20759. The caller must pass 0 to 11.
int LoadNameSetTitle(char* buffer, int size, int set) {
  return CopyName(LoadResString8(20756u + static_cast<unsigned>(set)), buffer, size);
}

QString ProgramNameText(int program, int set) { return QString::fromLatin1(ProgramName(program, set)); }
QString DrumNameText(int note, int set) { return QString::fromLatin1(DrumName(note, set)); }

// The mask keeps the note within 0 to 127. Set 11 goes straight to its list, so an unnamed key
// there stays blank instead of showing a note name such as "C#-5" for 61.
QString KeyLabelText(int note, int set) {
  static const char* const kNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
  const int n = note & 0x7F;
  if (set == kCustomDrumSet || SetNamesDrum(set, n)) return DrumNameText(n, set);
  if (set >= 0 && set < kNameSetCount && !theInstrumentNameSets[set].emptyFlag) return QString::asprintf("%3u", unsigned(n));
  return QString::asprintf("%s-%d", kNames[n % 12], n / 12);
}

void SetCustomProgramName(int index, const std::string& text) {
  if (index >= 0 && index < 128) CustomProgramNames[index] = text.substr(0, kCustomNameLength);
}

void SetCustomDrumName(int index, const std::string& text) {
  if (index >= 0 && index < 128) CustomDrumNames[index] = text.substr(0, kCustomNameLength);
}

// The range spans gaps: names at 35 and 40 alone give first 35 and count 6.
void UpdateCustomDrumRange() {
  int lowest = -1, highest = -1;
  for (int i = 0; i < 128; ++i) {
    if (CustomDrumNames[i].empty()) continue;
    if (lowest < 0) lowest = i;
    highest = i;
  }
  if (lowest < 0) return;
  theInstrumentNameSets[kCustomDrumSet].drumFirst = lowest;
  theInstrumentNameSets[kCustomDrumSet].drumCount = highest - lowest + 1;
}

void BuildDefaultCustomNames() {
  for (int i = 0; i < 128; ++i) {
    CustomProgramNames[i] = ProgramName(i, 0).substr(0, kCustomNameLength);
    CustomDrumNames[i] = DrumName(i, 7).substr(0, kCustomNameLength);
  }
  UpdateCustomDrumRange();
}

int WriteCustomNamesFile(int programSet, int drumSet, const QString& path) {
  QByteArray text = "[InstrumentNames]\r\n";
  // Every key is written, also with an empty value, so the file describes the full list. Passing
  // sets 5 and 11 saves the user's own names.
  for (int i = 0; i < 128; ++i) text += QByteArray::number(i) + '=' + QByteArray::fromStdString(ProgramName(i, programSet)) + "\r\n";
  text += "[DrumNames]\r\n";
  for (int i = 0; i < 128; ++i) text += QByteArray::number(i) + '=' + QByteArray::fromStdString(DrumName(i, drumSet)) + "\r\n";
  if (SaveBytes(path, text) != SaveStep::kNone) return 0;
  theInstrNamesFile = path;
  return 1;
}

int ReadCustomNamesFile(const QString& path) {
  QFile file(path);
  if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) return 0;
  // At most 1 MiB is read. Both failure checks come before the lists are cleared, so a failed read
  // leaves them whole.
  const QByteArray bytes = file.read(1 << 20);
  if (file.error() != QFileDevice::NoError) return 0;
  const QList<QByteArray> lines = bytes.split('\n');
  ReadSection(lines, "InstrumentNames", CustomProgramNames);
  ReadSection(lines, "DrumNames", CustomDrumNames);
  UpdateCustomDrumRange();
  theInstrNamesFile = path;
  return 1;
}

void LoadCustomInstrumentNames(const QString& path) {
  if (!ReadCustomNamesFile(path)) BuildDefaultCustomNames();
}
