/*
 * Works on byte tables that the caller owns, reading and writing their fields at fixed offsets,
 * with a stored count deciding which entries are live. Instrument data comes from the user's
 * template text or, when that cannot be read, from a resource; the template reader and the line
 * formatter are a pair and must agree on field widths and order. A staff table entry names its
 * staff kind by index, so merging kind tables hands back an index map. Inserting and appending
 * staves also mends the group bits of the neighbours. The one state kept here between calls is the
 * MIDI name service slot.
 */
#include "score/engine/score_setup_tables.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QCoreApplication>
#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "settings/settings_records.h"
#include "platform/profile.h"
#include "platform/resources.h"
#include "platform/save_file.h"
#include "platform/service_slot.h"
#include "platform/text.h"
#include "score/model/score_blocks.h"
#include "score/model/staff_definitions.h"

namespace {

constexpr unsigned kInstrumentTableRes = 140;
// A system type is added to these bases to get the record id: type 3 loads staff kinds from 163,
// or from 183 for set 2. The bases lie 20 apart, which leaves room for the eight types.
constexpr unsigned kStaffKindsRes = 160, kStaffKindsA4Res = 180;
constexpr unsigned kStaffTableRes = 200, kStaffTableA4Res = 220;
constexpr unsigned kMarginsRes = 280;
// 2 bytes of count plus 16 kinds of 6 bytes each make 98.
constexpr int kStaffKindTableBytes = 98;
// The first and last bits together are 0x666; the mask of all group bits also takes in 0x111. Bits
// outside 0x777 in the same 16-bit word are not grouping and have to survive edits.
constexpr int kFirstOfGroup = 0x222, kLastOfGroup = 0x444, kAllGroupBits = 0x777;
// The field width is the longest text plus the two characters \0 that close it: 25 + 2 = 27 here,
// and 11 + 2 = 13 for the short name. Reader and writer both rely on this sum.
constexpr int kTemplateNameField = 27, kTemplateNameMax = 25;
constexpr int kTemplateShortField = 13, kTemplateShortMax = 11;
constexpr qint64 kTemplateFileLimit = 1 << 20;

// Clearing the buffer first means a short record leaves zeros behind it and a missing one leaves
// an all-zero table, whose count is 0. The result is 1 even then, so it cannot be used to detect a
// missing record.
int LoadRecordInto(unsigned id, void* buffer, size_t size) {
  std::memset(buffer, 0, size);
  const RcData rc = LoadRcData(id);
  if (rc) std::memcpy(buffer, rc.data, std::min(size, rc.size));
  return 1;
}

class NullMidiNames final : public MidiNameService {};
NullMidiNames g_nullMidiNames;
// Starts out with the null service, whose inherited methods return empty names, so the name
// formatters fall back to numbers. The null object is defined above the slot because the slot is
// built from it.
ServiceSlot<MidiNameService> g_midiNames{g_nullMidiNames};

// Parsing of one template line: a cursor over its bytes.
struct TemplateCursor {
  // Held by reference, so the line must outlive the cursor.
  const QByteArray& line;
  int pos = 0;

  // A decimal integer with leading blanks and an optional sign ending right before the next comma;
  // false when the field is anything else or the value does not fit.
  bool NumberBeforeComma(int64_t lo, int64_t hi, int64_t* out) {
    const int comma = line.indexOf(',', pos);
    if (comma < 0) return false;
    const bool ok = ParseNumber(line.mid(pos, comma - pos), lo, hi, out);
    // The cursor moves past the comma even when the number is bad; callers give up on false, so
    // the position no longer matters then.
    pos = comma + 1;
    return ok;
  }
  // Takes blanks only in front: "  12" gives 12, while "12 ", "+" and an empty field are refused.
  // The output is written only on success.
  static bool ParseNumber(const QByteArray& field, int64_t lo, int64_t hi, int64_t* out) {
    int i = 0;
    while (i < field.size() && field[i] == ' ') ++i;
    bool negative = false;
    if (i < field.size() && (field[i] == '-' || field[i] == '+')) negative = field[i++] == '-';
    if (i >= field.size()) return false;
    int64_t value = 0;
    for (; i < field.size(); ++i) {
      if (field[i] < '0' || field[i] > '9') return false;
      value = value * 10 + (field[i] - '0');
      // Stops the sum long before int64_t could overflow on a long run of digits, and still lets
      // through every 32-bit value, signed or unsigned.
      if (value > 100000000000LL) return false;
    }
    if (negative) value = -value;
    if (value < lo || value > hi) return false;
    *out = value;
    return true;
  }
  bool SkipPast(char c) {
    const int at = line.indexOf(c, pos);
    if (at < 0) return false;
    pos = at + 1;
    return true;
  }
  // A quoted text of the template: at most `field` characters after the quote, cut at the last
  // backslash among them and to `keep` characters; continues after that backslash.
  bool QuotedText(int field, int keep, QByteArray* out) {
    const QByteArray window = line.mid(pos, field);
    // The last backslash is used, so a backslash inside the text itself is kept. This depends on
    // the window ending with the field, because a longer one could find a backslash of the next
    // text.
    const int slash = window.lastIndexOf('\\');
    if (slash < 0) return false;
    *out = window.left(std::min(slash, keep));
    pos += slash + 1;
    return true;
  }
};

struct TemplateEntry {
  QByteArray name, shortName;
  int program = 0, transposition = 0;
  uint32_t colour = 0;
  bool drum = false;
};

// Reads the fields in the order FormatInstrumentTemplateLine writes them. The entry may be partly
// filled when this returns false, so the caller must drop it.
bool ParseTemplateEntry(const QByteArray& line, int n, TemplateEntry* e) {
  TemplateCursor c{line};
  int64_t number = 0, program = 0, transposition = 0, colour = 0;
  // The number written in the line must equal its place in the file, so a missing, repeated or
  // reordered line makes the whole file fail.
  if (!c.NumberBeforeComma(0, 255, &number) || number != n) return false;
  // The cursor ends behind the closing backslash, so a comma inside the name cannot be taken for
  // the separator that is looked for next.
  if (!c.SkipPast('"') || !c.QuotedText(kTemplateNameField, kTemplateNameMax, &e->name)) return false;
  if (!c.SkipPast(',') || !c.SkipPast('"')) return false;
  if (!c.QuotedText(kTemplateShortField, kTemplateShortMax, &e->shortName) || !c.SkipPast(',')) return false;
  // After the transposition one field is skipped unread; the writer puts a 0 there. The colour may
  // be a signed or an unsigned 32-bit number, and the later cast makes -1 and 4294967295 the same
  // value.
  if (!c.NumberBeforeComma(std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max(), &program) ||
      !c.NumberBeforeComma(std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max(),
                           &transposition) ||
      !c.SkipPast(',') || !c.NumberBeforeComma(std::numeric_limits<int32_t>::min(), 0xFFFFFFFFLL, &colour))
    return false;
  // The line's last field: the drum flag (older files carry a literal 0 there).
  const QByteArray tail = line.trimmed();
  // The flag is found from the end, between the last two commas: in a line ending in "0, 1," the
  // search starts before the final comma, finds the one after the 0 and yields "1". A line without
  // a closing comma counts as no drum set.
  if (tail.endsWith(',')) {
    const int start = tail.lastIndexOf(',', tail.size() - 2) + 1;
    e->drum = tail.mid(start, tail.size() - 1 - start).trimmed() == "1";
  }
  e->program = static_cast<int>(program);
  e->transposition = static_cast<int>(transposition);
  e->colour = static_cast<uint32_t>(colour);
  return true;
}

// The lines of the file without their CR LF (a last line without a line end counts).
std::vector<QByteArray> SplitLines(const QByteArray& bytes) {
  std::vector<QByteArray> lines;
  int start = 0;
  // A line end at the very end of the file adds no empty line, but an empty line in the middle is
  // kept and later fails to parse as an entry.
  while (start < bytes.size()) {
    int end = bytes.indexOf('\n', start);
    if (end < 0) end = static_cast<int>(bytes.size());
    QByteArray line = bytes.mid(start, end - start);
    if (line.endsWith('\r')) line.chop(1);
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// Short text is padded with dots after its \0 until the part inside the quotes is `field`
// characters long. "Flute" becomes Flute\0 and 20 dots, 27 in all, which keeps QuotedText's fixed
// window inside this field. Longer text is cut to `longKeep` and gets no dots.
QByteArray QuotedTemplateText(const QByteArray& text, int keep, int field, int longKeep) {
  QByteArray out = "\"";
  if (text.size() > keep) {
    out += text.left(longKeep) + "\\0";
  } else {
    out += text + "\\0";
    while (out.size() - 1 < field) out += '.';
  }
  return out + "\"";
}

// A field that is full to its last byte has no NUL, so the scan is also bounded by the size.
QByteArray FieldBytes(const uint8_t* p, size_t size) {
  size_t n = 0;
  while (n < size && p[n]) ++n;
  return QByteArray(reinterpret_cast<const char*>(p), static_cast<qsizetype>(n));
}

void StoreField(uint8_t* p, size_t size, const QByteArray& text) {
  std::memset(p, 0, size);
  // At most size - 1 bytes are copied, so the cleared last byte stays as the terminating NUL.
  std::memcpy(p, text.constData(), std::min<size_t>(size - 1, static_cast<size_t>(text.size())));
}

int KindField(const uint8_t* kinds, int k, int field) { return Get16(kinds, staff_kinds::KindOffset(k) + field); }

// Adds without looking for an equal kind; callers that want no duplicates search first. Returns
// the new index, or -1 with the table untouched when it already has 16 kinds.
int AppendKind(uint8_t* kinds, int lines, int height, int spacing) {
  const int n = staff_kinds::Count(kinds);
  if (n >= kMaxStaffKinds) return -1;
  Put16(kinds, staff_kinds::KindOffset(n) + staff_kinds::kLines, lines);
  Put16(kinds, staff_kinds::KindOffset(n) + staff_kinds::kHeight, height);
  Put16(kinds, staff_kinds::KindOffset(n) + staff_kinds::kSpacing, spacing);
  Put16(kinds, 0, n + 1);
  return n;
}

int Groups(const uint8_t* entry) { return GetU16(entry, staff_table::kGroups); }
void SetGroups(uint8_t* entry, int groups) { Put16(entry, staff_table::kGroups, groups); }
void SetCount(uint8_t* table, int n) { Put16(table, staff_table::kCount, n); }
// A stored count outside the table is clamped, so loops over the entries stay within the buffer
// whatever the bytes say.
int TableCount(const uint8_t* table) {
  return std::clamp<int>(staff_table::Count(table), 0, static_cast<int>(staff_table::kMaxEntries));
}
const uint8_t* ConstEntry(const uint8_t* table, int i) {
  return table + staff_table::kEntries + staff_table::kEntrySize * static_cast<size_t>(i);
}
// Opens entry `index` by moving the later entries up; the count rises.
void ShiftEntriesUp(uint8_t* table, int index) {
  const int n = TableCount(table);
  std::memmove(staff_table::Entry(table, index + 1), staff_table::Entry(table, index),
               staff_table::kEntrySize * static_cast<size_t>(n - index));
  SetCount(table, n + 1);
}

}  // namespace

namespace staff_kinds {
int Count(const uint8_t* kinds) { return kinds ? std::clamp<int>(GetU16(kinds, 0), 0, kMaxStaffKinds) : 0; }
int Get(const uint8_t* kinds, int k, int field) { return KindField(kinds, k, field); }
}  // namespace staff_kinds

int LoadDefaultInstrumentTable(uint8_t* table) {
  return LoadRecordInto(kInstrumentTableRes, table, kInstrumentTableSize);
}

int LoadDefaultStaffKinds(uint8_t* kinds, int type, int set) {
  return LoadRecordInto((set == 2 ? kStaffKindsA4Res : kStaffKindsRes) + static_cast<unsigned>(type), kinds,
                        kStaffKindTableBytes);
}

int LoadDefaultStaffTable(uint8_t* table, int type, int set) {
  return LoadRecordInto((set == 2 ? kStaffTableA4Res : kStaffTableRes) + static_cast<unsigned>(type), table,
                        staff_table::kSize);
}

// The record holds four papers of 8 bytes each, so paper 2 is read from byte 8. A paper outside 1
// to 4 takes the nearest valid one, and only the margins of the page format change.
int LoadDefaultMargins(uint8_t* pageFormat, int type, int paper) {
  uint8_t margins[32];
  LoadRecordInto(kMarginsRes + static_cast<unsigned>(type), margins, sizeof margins);
  const size_t at = 8 * static_cast<size_t>(std::clamp(paper, 1, 4) - 1);
  Put16(pageFormat, page_format::kLeftMargin, Get16(margins, at));
  Put16(pageFormat, page_format::kTopMargin, Get16(margins, at + 2));
  Put16(pageFormat, page_format::kRightMargin, Get16(margins, at + 4));
  Put16(pageFormat, page_format::kBottomMargin, Get16(margins, at + 6));
  return 1;
}

int StaffKindSetOf(const uint8_t* pageFormat) { return Get16(pageFormat, page_format::kSetup) == 2 ? 2 : 1; }

QString InstrumentTemplatePath() {
  const QString folder = UserDataFolder();
  const QString path = folder + QStringLiteral("/instemp.def");
  // An existing user file is never overwritten. The application object is needed because
  // applicationDirPath depends on it. The path is returned whether or not the copy worked, so the
  // caller still has to handle a file that cannot be opened.
  if (!QFileInfo::exists(path) && QCoreApplication::instance()) {
    const QString shipped = QCoreApplication::applicationDirPath() + QStringLiteral("/resources/instemp.def");
    if (QFileInfo::exists(shipped) && QDir().mkpath(folder)) QFile::copy(shipped, path);
  }
  return path;
}

// Works in two passes: the header and every entry are parsed into memory first, and the table is
// written only once nothing can fail any more. That is what keeps it unchanged on a bad file.
bool ReadInstrumentTemplateFile(uint8_t* table, const QString& path) {
  using namespace instrument_table;
  if (!table) return false;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly) || file.size() > kTemplateFileLimit) return false;
  const std::vector<QByteArray> lines = SplitLines(file.readAll());
  if (lines.empty()) return false;
  // Line 1: count, A and B, each followed by a comma.
  TemplateCursor head{lines[0]};
  int64_t count = 0, a = 0, b = 0;
  if (!head.NumberBeforeComma(1, kMaxInstruments, &count) ||
      !head.NumberBeforeComma(std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max(), &a) ||
      !head.NumberBeforeComma(std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max(), &b))
    return false;
  // Lines after the announced entries are ignored; too few of them reject the file.
  if (static_cast<int64_t>(lines.size()) < count + 1) return false;
  std::vector<TemplateEntry> entries(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i)
    if (!ParseTemplateEntry(lines[static_cast<size_t>(i) + 1], i, &entries[static_cast<size_t>(i)])) return false;
  // Existing entries keep their numbers and flags; new ones start afresh.
  for (int i = 0; i < count; ++i) {
    // With 3 entries in the table and 5 in the file, entries 3 and 4 are initialised here, the
    // count rising one step at a time, while 0 to 2 only have their template fields replaced.
    if (i >= Count(table)) {
      Put16(table, kCount, i + 1);
      InstrumentTableInitEntry(table, i);
    }
    const TemplateEntry& t = entries[static_cast<size_t>(i)];
    uint8_t* e = Entry(table, i);
    StoreField(e + kName, kNameSize, t.name);
    StoreField(e + kShortName, kShortNameSize, t.shortName);
    Put16(e, kProgram, t.program);
    Put16(e, kTranspose, t.transposition);
    PutLE32(e, kColour, t.colour);
    if (t.drum) e[kFlag] = 1;
  }
  // Also shortens the table: one that had 8 entries ends with 5 when the file lists 5.
  Put16(table, kCount, static_cast<int>(count));
  Put16(table, kValueA, static_cast<int>(a));
  Put16(table, kValueB, static_cast<int>(b));
  return true;
}

bool ReadInstrumentTemplateFile(uint8_t* table) { return ReadInstrumentTemplateFile(table, InstrumentTemplatePath()); }

// The result must stay readable by ParseTemplateEntry: the quoted fields have fixed widths, the
// constant 0 after the transposition is the field the parser skips, and the comma after the drum
// flag is what lets it find the flag. Numbers are padded to three characters but never cut, so a
// large colour simply makes the line longer.
QByteArray FormatInstrumentTemplateLine(int n, const QByteArray& name, const QByteArray& shortName, int program,
                                        int transposition, uint32_t colour, bool drum) {
  QByteArray line(8, ' ');
  line += QByteArray::number(n).rightJustified(3, ' ') + ", ";
  line += QuotedTemplateText(name.left(kTemplateNameMax), kTemplateNameMax, kTemplateNameField, kTemplateNameMax) +
          ", ";
  line += QuotedTemplateText(shortName, kTemplateShortMax, kTemplateShortField, kTemplateShortMax) + ", ";
  line += QByteArray::number(program).rightJustified(3, ' ') + ", ";
  line += QByteArray::number(transposition).rightJustified(3, ' ') + ", 0, ";
  line += QByteArray::number(colour).rightJustified(3, ' ') + ", ";
  line += "\"\\000\", \"\\000\", ";
  line += drum ? "1," : "0,";
  return line;
}

// Names go out as the bytes stored in the table, without character set conversion, just as the
// reader stores them. The table must not be null; WriteInstrumentTemplateFile checks that before
// calling.
QByteArray FormatInstrumentTemplateFile(const uint8_t* table) {
  using namespace instrument_table;
  const int count = Count(table);
  QByteArray out = QByteArray::number(count) + ", " + QByteArray::number(Get16(table, kValueA)) + ", " +
                   QByteArray::number(Get16(table, kValueB)) + ",\r\n";
  for (int i = 0; i < count; ++i) {
    const uint8_t* e = table + kEntries + static_cast<size_t>(kInstrumentEntrySize) * static_cast<size_t>(i);
    out += FormatInstrumentTemplateLine(i, FieldBytes(e + kName, kNameSize), FieldBytes(e + kShortName, kShortNameSize),
                                        Get16(e, kProgram), Get16(e, kTranspose), GetLE32(e, kColour), e[kFlag] != 0) +
           "\r\n";
  }
  return out;
}

bool WriteInstrumentTemplateFile(const uint8_t* table, const QString& path, QString* failure) {
  // A null table returns false without setting a failure text.
  if (!table) return false;
  QDir().mkpath(QFileInfo(path).absolutePath());
  return SaveBytes(path, FormatInstrumentTemplateFile(table), failure) == SaveStep::kNone;
}

// The buffer needs defined contents before the call, because the template reader looks at the
// table's count and keeps parts of its existing entries. The default record replaces the whole
// table.
int LoadInstrumentTable(uint8_t* table) {
  if (!table) return 0;
  if (!ReadInstrumentTemplateFile(table)) LoadDefaultInstrumentTable(table);
  return 1;
}

QString InstrumentTemplateGetName(const uint8_t* table, int n) {
  const uint8_t* e = table + instrument_table::kEntries + static_cast<size_t>(kInstrumentEntrySize) * n;
  return FromCp1252(FieldText(reinterpret_cast<const char*>(e + instrument_table::kName), instrument_table::kNameSize));
}

QString InstrumentTemplateGetShortName(const uint8_t* table, int n) {
  const uint8_t* e = table + instrument_table::kEntries + static_cast<size_t>(kInstrumentEntrySize) * n;
  return FromCp1252(
      FieldText(reinterpret_cast<const char*>(e + instrument_table::kShortName), instrument_table::kShortNameSize));
}

// Value A of the table header serves as the bank for program names; FormatTemplateDrumName uses
// value B for drum names.
QString FormatTemplateProgramName(const uint8_t* table, int n) {
  const uint8_t* e = table + instrument_table::kEntries + static_cast<size_t>(kInstrumentEntrySize) * n;
  return FormatProgramName(Get16(e, instrument_table::kProgram), Get16(table, instrument_table::kValueA));
}

QString FormatTemplateDrumName(const uint8_t* table, int n) {
  const uint8_t* e = table + instrument_table::kEntries + static_cast<size_t>(kInstrumentEntrySize) * n;
  return FormatDrumName(Get16(e, instrument_table::kProgram), Get16(table, instrument_table::kValueB));
}

// Clears the whole record first, so fields not set here are 0. A later LoadDefaultMargins replaces
// the uniform margins with those of a system type.
void PageFormatInitDefault(uint8_t* pageFormat) {
  const ScoreDocumentSettings& s = theScoreDocumentSettings;
  std::memset(pageFormat, 0, page_format::kSize);
  Put16(pageFormat, page_format::kSetMarker, 1);
  Put16(pageFormat, page_format::kSetup, s.pageType);
  Put16(pageFormat, page_format::kSetup4, s.pageOrientation);
  Put16(pageFormat, page_format::kSetup6, s.pageCarried[0]);
  Put16(pageFormat, page_format::kSetup10, s.pageCarried[1]);
  Put16(pageFormat, page_format::kDpi, s.pageResolution);
  Put16(pageFormat, page_format::kWidth, s.pageWidth);
  Put16(pageFormat, page_format::kHeight, s.pageHeight);
  for (size_t m : {page_format::kTopMargin, page_format::kBottomMargin, page_format::kLeftMargin,
                   page_format::kRightMargin})
    Put16(pageFormat, m, 100);
}

int DepthCodeIndex(int depth) {
  for (int i = 0; i < 5; ++i)
    if (DepthCodeAt(i) == depth) return i;
  return -1;
}

// Each step doubles the code: index 3 gives 16 << 3 = 128. DepthCodeIndex searches through this
// function, so the two stay inverse to each other.
int DepthCodeAt(int index) { return index >= 0 && index < 5 ? 16 << index : -1; }

MidiNameService& MidiNames() { return g_midiNames.Get(); }
MidiNameService* SetMidiNameService(MidiNameService* service) { return g_midiNames.Install(service); }

// Programs count from 0 but are shown from 1, so an unnamed program 0 appears as "- 1 -".
QString FormatProgramName(int program, int bank) {
  const QString name = MidiNames().ProgramName(bank, program).left(64);
  return name.isEmpty() ? QStringLiteral("- %1 -").arg(program + 1) : name;
}

QString FormatDrumName(int key, int bank) {
  const QString name = MidiNames().DrumName(bank < 7 ? 7 : bank, key).left(64);
  return name.isEmpty() ? QStringLiteral("- %1 -").arg(key + 1) : name;
}

// Returns the first match. A null table counts as empty and gives -1.
int StaffKindTableFind(const uint8_t* kinds, int lines, int height, int spacing) {
  for (int k = 0; k < staff_kinds::Count(kinds); ++k)
    if ((lines < 0 || KindField(kinds, k, staff_kinds::kLines) == lines) &&
        (height < 0 || KindField(kinds, k, staff_kinds::kHeight) == height) &&
        (spacing < 0 || KindField(kinds, k, staff_kinds::kSpacing) == spacing))
      return k;
  return -1;
}

int StaffKindTableFindOrAdd(uint8_t* kinds, int lines, int height, int spacing) {
  // Values below 1 are refused because a negative one would act as a wildcard in the search and
  // match an unrelated kind.
  if (!kinds || lines < 1 || height < 1) return -1;
  const int found = StaffKindTableFind(kinds, lines, height, spacing);
  return found >= 0 ? found : AppendKind(kinds, lines, height, spacing);
}

// Five lines have four gaps, and 4 times the spacing of 25 gives the height of 100. A new kind is
// added even if the table already has the same one.
int StaffKindTableAddDefault(uint8_t* kinds) { return kinds ? AppendKind(kinds, 5, 100, 25) : -1; }

// Only kinds with exactly this line count are considered; -1 if there are none. On a tie the
// earlier kind wins: for height 90, a kind of 80 listed before one of 100 is chosen.
int FindNearestStaffKind(const uint8_t* kinds, int height, int lines) {
  int best = -1;
  for (int k = 0; k < staff_kinds::Count(kinds); ++k) {
    if (KindField(kinds, k, staff_kinds::kLines) != lines) continue;
    if (best < 0 || std::abs(KindField(kinds, k, staff_kinds::kHeight) - height) <
                        std::abs(KindField(kinds, best, staff_kinds::kHeight) - height))
      best = k;
  }
  return best;
}

// Kinds are compared index by index, so the same kinds in another order count as different. Two
// null tables are equal.
int StaffKindTablesDiffer(const uint8_t* kinds, const uint8_t* other) {
  if (staff_kinds::Count(kinds) != staff_kinds::Count(other)) return 1;
  for (int k = 0; k < staff_kinds::Count(kinds); ++k)
    if (KindField(kinds, k, staff_kinds::kLines) != KindField(other, k, staff_kinds::kLines) ||
        KindField(kinds, k, staff_kinds::kHeight) != KindField(other, k, staff_kinds::kHeight))
      return 1;
  return 0;
}

int StaffKindTablesDifferByValue(const uint8_t* kinds, const uint8_t* otherCopy) {
  return StaffKindTablesDiffer(kinds, otherCopy);
}

// The first pass maps each source kind to an equal one, ignoring spacing, or appends it with
// spacing 0. Kinds that find the table full wait for a second pass, which accepts a close height
// instead. The map needs a slot for each source kind, and `unplaced` must already hold a valid
// count because kinds are appended to it.
int StaffKindTableMerge(uint8_t* kinds, const uint8_t* source, int* map, uint8_t* unplaced) {
  if (!kinds || !source) return 0;
  int overflow[kMaxStaffKinds];
  int overflowCount = 0;
  for (int i = 0; i < staff_kinds::Count(source); ++i) {
    const int lines = KindField(source, i, staff_kinds::kLines), height = KindField(source, i, staff_kinds::kHeight);
    int at = StaffKindTableFind(kinds, lines, height, -1);
    if (at < 0) at = AppendKind(kinds, lines, height, 0);
    if (at < 0) overflow[overflowCount++] = i;
    if (map) map[i] = at;
  }
  if (overflowCount == 0) return 0;
  int tallest = 0;
  for (int k = 0; k < staff_kinds::Count(kinds); ++k)
    tallest = std::max(tallest, KindField(kinds, k, staff_kinds::kHeight));
  // A substitute must have the same line count and differ by less than a quarter of the tallest
  // height. With a tallest kind of 100 the limit is 25: height 80 may use a kind of 100, height 75
  // may not.
  const int threshold = tallest / 4;
  int homeless = 0;
  for (int o = 0; o < overflowCount; ++o) {
    const int i = overflow[o];
    const int lines = KindField(source, i, staff_kinds::kLines), height = KindField(source, i, staff_kinds::kHeight);
    int best = -1, bestDiff = 0;
    for (int k = 0; k < staff_kinds::Count(kinds); ++k) {
      if (KindField(kinds, k, staff_kinds::kLines) != lines) continue;
      const int diff = std::abs(KindField(kinds, k, staff_kinds::kHeight) - height);
      if (diff < threshold && (best < 0 || diff < bestDiff)) best = k, bestDiff = diff;
    }
    if (map) map[i] = best;
    if (best < 0) {
      ++homeless;
      if (unplaced) AppendKind(unplaced, lines, height, 0);
    }
  }
  return homeless;
}

// A first entry gets fixed defaults; later ones copy the last entry, so the new staff takes over
// its kind, id and instruments. Returns the new index, or -1 when the table is full.
int PartStaffTableAppend(uint8_t* table, int position, bool copyDistance) {
  using namespace staff_table;
  const int n = TableCount(table);
  if (n >= static_cast<int>(kMaxEntries)) return -1;
  uint8_t* e = Entry(table, n);
  if (n == 0) {
    e[kFlag] = 0;
    e[kPosition] = static_cast<uint8_t>(position);
    e[kKind] = 0;
    std::memset(e + kVoiceInstruments, 0, 4);
    Put16(e, kDistance, 100);
    SetGroups(e, Groups(e) & ~kAllGroupBits);
  } else {
    uint8_t* last = Entry(table, n - 1);
    std::memcpy(e, last, kEntrySize);
    e[kPosition] = static_cast<uint8_t>(position);
    // The new staff joins the group of the previous last one: the old entry stops being the end of
    // the group, and the copy keeps the end bit but is not a start.
    SetGroups(last, Groups(last) & ~kLastOfGroup);
    SetGroups(e, Groups(e) & ~kFirstOfGroup);
    // The former last staff is now an inner one and takes the distance of the staff above it,
    // while the new staff keeps the old final distance. Distances 120, 120, 200 become 120, 120,
    // 120, 200.
    if (n >= 2 && copyDistance) Put16(last, kDistance, Get16(Entry(table, n - 2), kDistance));
  }
  SetCount(table, n + 1);
  return n;
}

int PartStaffTableInsert(uint8_t* table, int index, int position) {
  using namespace staff_table;
  const int n = TableCount(table);
  if (n >= static_cast<int>(kMaxEntries)) return -1;
  if (index >= n) {
    PartStaffTableAppend(table, position, true);
    return index;
  }
  index = std::max(index, 0);
  // The opened entry is still a copy of the one moved up, so its kind and instruments come from
  // the staff below, while distance and id are taken from the staff above if there is one.
  ShiftEntriesUp(table, index);
  uint8_t* e = Entry(table, index);
  e[kPosition] = static_cast<uint8_t>(position);
  if (index > 0) {
    uint8_t* above = Entry(table, index - 1);
    SetGroups(above, Groups(above) & ~kLastOfGroup);
    SetGroups(e, Groups(e) & ~kFirstOfGroup);
    Put16(e, kDistance, Get16(above, kDistance));
    e[kId] = above[kId];
  }
  // Clearing these bits puts the new staff inside a group with its neighbours: only an insertion
  // at index 0 keeps the start bits, which then pass from the old first staff to the new one.
  SetGroups(e, Groups(e) & ~kLastOfGroup);
  uint8_t* below = Entry(table, index + 1);
  SetGroups(below, Groups(below) & ~kFirstOfGroup);
  return index;
}

int PartStaffTableInsertFrom(uint8_t* table, int index, const uint8_t* other, int otherIndex) {
  using namespace staff_table;
  const int n = TableCount(table);
  if (n >= static_cast<int>(kMaxEntries) || !other || otherIndex < 0 || otherIndex >= TableCount(other)) return -1;
  if (index >= n) {
    // The position passed here does not last, since the whole entry is overwritten below. The
    // append is used for its effect on the former last entry, whose end-of-group bits and distance
    // are adjusted.
    index = PartStaffTableAppend(table, TableCount(other), true);
  } else {
    index = std::max(index, 0);
    ShiftEntriesUp(table, index);
  }
  std::memcpy(Entry(table, index), ConstEntry(other, otherIndex), kEntrySize);
  return index;
}

// Copies the entry with this id from the first table, or from the second if the first lacks it.
// Returns 1 on success and 0 with the table unchanged otherwise.
int StaffTableInsertFromTables(uint8_t* table, int index, const uint8_t* first, const uint8_t* second, int id) {
  using namespace staff_table;
  if (!table || !first || !second || index < 0) return 0;
  const int n = TableCount(table);
  if (index > n || n >= static_cast<int>(kMaxEntries)) return 0;
  const uint8_t* source = nullptr;
  int at = StaffTableFindById(first, id);
  if (at >= 0) {
    source = ConstEntry(first, at);
  } else if ((at = StaffTableFindById(second, id)) >= 0) {
    source = ConstEntry(second, at);
  }
  if (!source) return 0;
  uint8_t copy[kEntrySize];
  // Copied before the shift because the source may lie in `table` itself and would then move.
  std::memcpy(copy, source, kEntrySize);
  ShiftEntriesUp(table, index);
  std::memcpy(Entry(table, index), copy, kEntrySize);
  bool firstKept = false;
  // Makes room in the numbering: the first entry in table order with this id keeps it, and others
  // with the same or a higher id go up by one. Inserting id 1 into 0, 1, 2 gives 0, 1, 1, 2 and
  // then 0, 1, 2, 3.
  for (int i = 0; i <= n; ++i) {
    uint8_t* e = Entry(table, i);
    if (e[kId] == id && !firstKept) {
      firstKept = true;
      continue;
    }
    if (e[kId] >= id) ++e[kId];
  }
  return 1;
}

// Closes the gap, clears the freed last entry and renumbers positions from 0. Ids are not touched;
// StaffTableRenumber can close a gap in those.
int StaffTableRemove(uint8_t* table, int n) {
  using namespace staff_table;
  const int count = TableCount(table);
  if (n < 0 || n >= count) return -1;
  std::memmove(Entry(table, n), Entry(table, n + 1), kEntrySize * static_cast<size_t>(count - n - 1));
  std::memset(Entry(table, count - 1), 0, kEntrySize);
  SetCount(table, count - 1);
  for (int i = 0; i < count - 1; ++i) Entry(table, i)[kPosition] = static_cast<uint8_t>(i);
  return n;
}

// Inserting raises ids from `index` up and so frees that id. Otherwise ids above `index` drop by
// one, which expects id `index` to be gone already: 0, 2, 3 with index 1 becomes 0, 1, 2.
void StaffTableRenumber(uint8_t* table, int index, bool inserting) {
  for (int i = 0; i < TableCount(table); ++i) {
    uint8_t& id = staff_table::Entry(table, i)[staff_table::kId];
    if (inserting && id >= index) ++id;
    if (!inserting && id > index) --id;
  }
}

// Unlike StaffTableRenumber when inserting, an entry with id `index` keeps it, so the id freed is
// index + 1.
void StaffTableShiftAfter(uint8_t* table, int index) {
  for (int i = 0; i < TableCount(table); ++i) {
    uint8_t& id = staff_table::Entry(table, i)[staff_table::kId];
    if (id > index) ++id;
  }
}

int StaffTableFindById(const uint8_t* table, int id) {
  if (!table) return -1;
  for (int i = 0; i < TableCount(table); ++i)
    if (ConstEntry(table, i)[staff_table::kId] == id) return i;
  return -1;
}

// Two staves with distance 100 and kind height 100 each give 400, or 300 without the last
// distance. A null table of either sort gives 0.
int StaffTableHeight(const uint8_t* table, const uint8_t* kinds, bool withoutLastDistance) {
  if (!kinds || !table) return 0;
  const int n = TableCount(table);
  int height = 0;
  for (int i = 0; i < n; ++i) {
    const uint8_t* e = ConstEntry(table, i);
    height += Get16(e, staff_table::kDistance) + StaffKindHeight(kinds, e[staff_table::kKind]);
  }
  if (withoutLastDistance && n > 0) height -= Get16(ConstEntry(table, n - 1), staff_table::kDistance);
  return height;
}
