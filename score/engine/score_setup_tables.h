// The tables a new score or part starts from: the default instrument table, the staff kinds and
// staff tables of the eight system types (two sets: A4 paper and the others), the instrument
// template file the user may keep instead of the default instrument table, and the operations on
// staff kind tables and staff tables.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

// System types 0-7 of the new-score set-up; 7 is the custom system.
constexpr int kSystemTypeCount = 8;
constexpr int kCustomSystemType = 7;
constexpr int kMaxStaffKinds = 16;

// StaffKindTable: a 16-bit count, then 16 kinds of (line count, height, spacing), 16 bits each.
namespace staff_kinds {
constexpr int kLines = 0, kHeight = 2, kSpacing = 4;
inline int KindOffset(int k) { return 2 + 6 * k; }
int Count(const uint8_t* kinds);  // clamped to 0..16
int Get(const uint8_t* kinds, int k, int field);
}  // namespace staff_kinds

// Resource loaders: the buffer is zero-filled and receives as much of the record as fits. 1.
int LoadDefaultInstrumentTable(uint8_t* table);
int LoadDefaultStaffKinds(uint8_t* kinds, int type, int set);
int LoadDefaultStaffTable(uint8_t* table, int type, int set);
// Margins (left, top, right, bottom) of a system type for paper type 1-4 into a PageFormat.
int LoadDefaultMargins(uint8_t* pageFormat, int type, int paper);
// The staff kind set of a page format: 2 when its 16-bit value at byte 2 is 2 (A4), else 1.
int StaffKindSetOf(const uint8_t* pageFormat);

// "instemp.def" in the user's data folder ($XDG_DATA_HOME/Orvanta), seeded from a shipped copy.
QString InstrumentTemplatePath();
// Reads a template file into the table. False, the table unchanged, when the file is missing or
// malformed in any line, number or length.
bool ReadInstrumentTemplateFile(uint8_t* table, const QString& path);
bool ReadInstrumentTemplateFile(uint8_t* table);
// One entry line (without its line end) as the template dialog writes it; the last field is the
// drum flag (1 a drum set; 0 leaves the flag of the entry read into as it is).
QByteArray FormatInstrumentTemplateLine(int n, const QByteArray& name, const QByteArray& shortName, int program,
                                        int transposition, uint32_t colour, bool drum = false);
// The whole file for a table (CR LF lines).
QByteArray FormatInstrumentTemplateFile(const uint8_t* table);
// Writes the table as a template file through a save file; false with the reason on failure.
bool WriteInstrumentTemplateFile(const uint8_t* table, const QString& path, QString* failure = nullptr);
// The template file, else the default table; 0 for a null table, else 1.
int LoadInstrumentTable(uint8_t* table);

// Entry n of an instrument table (n is not checked against the count): its name and abbreviation
// up to their NUL, and its sound's display name in the table's program or drum name set.
QString InstrumentTemplateGetName(const uint8_t* table, int n);
QString InstrumentTemplateGetShortName(const uint8_t* table, int n);
QString FormatTemplateProgramName(const uint8_t* table, int n);
QString FormatTemplateDrumName(const uint8_t* table, int n);

// PageFormat: set marker 1, paper, orientation, the carried fields, resolution, width and height
// from the remembered new-score settings, and all four margins 100.
void PageFormatInitDefault(uint8_t* pageFormat);
// Depth codes 16, 32, 64, 128, 256 by index 0-4; -1 for anything else.
int DepthCodeIndex(int depth);
int DepthCodeAt(int index);

// Program and drum names of the MIDI name sets; the null service knows no names.
class MidiNameService {
 public:
  virtual ~MidiNameService() = default;
  // Empty when the bank has no name for it.
  virtual QString ProgramName(int /*bank*/, int /*program*/) { return {}; }
  virtual QString DrumName(int /*drumBank*/, int /*key*/) { return {}; }
};
MidiNameService& MidiNames();
MidiNameService* SetMidiNameService(MidiNameService* service);

// The program's name (at most 64 characters), or "- n -" with program + 1.
QString FormatProgramName(int program, int bank);
// The key's drum name in the bank (bank 7 for any bank below 7), or "- n -" with key + 1.
QString FormatDrumName(int key, int bank);

// Staff kinds. A negative argument of Find matches any value.
int StaffKindTableFind(const uint8_t* kinds, int lines, int height, int spacing);
int StaffKindTableFindOrAdd(uint8_t* kinds, int lines, int height, int spacing);
int StaffKindTableAddDefault(uint8_t* kinds);
int FindNearestStaffKind(const uint8_t* kinds, int height, int lines);
// 1 when the counts differ or a kind differs in line count or height (spacing not compared).
int StaffKindTablesDiffer(const uint8_t* kinds, const uint8_t* other);
int StaffKindTablesDifferByValue(const uint8_t* kinds, const uint8_t* otherCopy);
// Merges source kinds into kinds; map[i] is each source kind's index there (-1 unplaced); the
// unplaced kinds go to `unplaced` (a StaffKindTable) when given. Returns the count unplaced.
int StaffKindTableMerge(uint8_t* kinds, const uint8_t* source, int* map, uint8_t* unplaced);

// Staff table editing; the grouping flags' first-of-group bits are 0x222, last-of-group 0x444.
int PartStaffTableAppend(uint8_t* table, int position, bool copyDistance);
int PartStaffTableInsert(uint8_t* table, int index, int position);
int PartStaffTableInsertFrom(uint8_t* table, int index, const uint8_t* other, int otherIndex);
int StaffTableInsertFromTables(uint8_t* table, int index, const uint8_t* first, const uint8_t* second, int id);
int StaffTableRemove(uint8_t* table, int n);
void StaffTableRenumber(uint8_t* table, int index, bool inserting);
void StaffTableShiftAfter(uint8_t* table, int index);
int StaffTableFindById(const uint8_t* table, int id);
// Sum of each entry's distance and its kind's height, less the last distance when asked.
int StaffTableHeight(const uint8_t* table, const uint8_t* kinds, bool withoutLastDistance);
