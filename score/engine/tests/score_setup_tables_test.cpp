// Default set-up tables, the instrument template file, staff kind tables and staff table edits.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstring>
#include <vector>

#include "platform/testing/scoped_service.h"
#include "score/engine/score_setup_tables.h"
#include "score/model/score_store.h"
#include "score/model/staff_definitions.h"

namespace {

using Table = std::vector<uint8_t>;

// Returns a fresh table on each call, so a test can change its copy without affecting another.
Table DefaultInstruments() {
  Table t(kInstrumentTableSize);
  LoadDefaultInstrumentTable(t.data());
  return t;
}

// Reads up to the first NUL, so the name field must hold a terminator. Tests that fill the whole
// field read it back through the file first.
QByteArray Name(Table& t, int i) {
  return QByteArray(reinterpret_cast<const char*>(instrument_table::Entry(t.data(), i) + instrument_table::kName));
}
QByteArray ShortName(Table& t, int i) {
  return QByteArray(reinterpret_cast<const char*>(instrument_table::Entry(t.data(), i) + instrument_table::kShortName));
}

// Spot-checks the first and last entries and some between them, including negative transpositions,
// which must survive the 16-bit read with their sign.
TEST(SetupTablesTest, DefaultInstrumentTableHoldsTheSixtyNineEntries) {
  Table t = DefaultInstruments();
  EXPECT_EQ(instrument_table::Count(t.data()), 69);
  EXPECT_EQ(Get16(t.data(), instrument_table::kValueB), 7);
  struct Case {
    int n;
    const char* name;
    const char* shortName;
    int program, transposition;
    uint32_t colour;
  };
  const Case cases[] = {{0, "PianoR", "PiaR", 0, 0, 0},           {7, "Accordian", "Acdn", 21, 0, 0xAAAAAA},
                        {20, "Bass Sax (Bb)", "BsSax", 67, -14, 224}, {40, "Trumper (A)", "TrpA", 56, -3, 233},
                        {48, "Cntra Bass Tuba", "CntTub", 58, -12, 0xAAAAFF}, {68, "Drum", "Drum", 118, 0, 0}};
  for (const Case& c : cases) {
    uint8_t* e = instrument_table::Entry(t.data(), c.n);
    // An entry stores its own position; the template reader refuses a file whose numbers break
    // this rule.
    EXPECT_EQ(Get16(e, instrument_table::kNumber), c.n);
    EXPECT_EQ(Name(t, c.n), c.name);
    EXPECT_EQ(ShortName(t, c.n), c.shortName);
    EXPECT_EQ(Get16(e, instrument_table::kProgram), c.program) << c.name;
    EXPECT_EQ(Get16(e, instrument_table::kTranspose), c.transposition) << c.name;
    EXPECT_EQ(GetLE32(e, instrument_table::kColour), c.colour) << c.name;
  }
}

// Loads the default kind table and staff table for each pair of type and set. The set alone can
// change the spacing: type 0 has distance 205 in set 1 and 220 in set 2. With one staff the first
// and last entry are the same, so both distances agree.
TEST(SetupTablesTest, StaffKindsAndTablesOfEachSystemTypeAndSet) {
  struct Case {
    int type, set, height, staves, systems, firstDistance, lastDistance, firstInstrument;
  };
  const Case cases[] = {{0, 1, 100, 1, 8, 205, 205, 49}, {0, 2, 100, 1, 8, 220, 220, 49},
                        {1, 1, 95, 2, 5, 150, 220, 0},   {5, 2, 89, 2, 5, 155, 215, 49},
                        {6, 1, 85, 3, 3, 179, 260, 4},   {7, 1, 100, 2, 4, 175, 240, 0}};
  for (const Case& c : cases) {
    // Neither buffer is cleared first, so the loaders themselves must write every field checked
    // below.
    uint8_t kinds[kStaffKindTableSize];
    uint8_t table[staff_table::kSize];
    LoadDefaultStaffKinds(kinds, c.type, c.set);
    LoadDefaultStaffTable(table, c.type, c.set);
    EXPECT_EQ(staff_kinds::Count(kinds), 1);
    EXPECT_EQ(StaffKindHeight(kinds, 0), c.height) << c.type;
    EXPECT_EQ(staff_table::Count(table), c.staves);
    EXPECT_EQ(Get16(table, staff_table::kSet), c.systems);
    EXPECT_EQ(Get16(staff_table::Entry(table, 0), staff_table::kDistance), c.firstDistance) << c.type;
    EXPECT_EQ(Get16(staff_table::Entry(table, c.staves - 1), staff_table::kDistance), c.lastDistance) << c.type;
    EXPECT_EQ(staff_table::Entry(table, 0)[staff_table::kVoiceInstruments + 3], c.firstInstrument);
    // Ids count up from 0, so the last staff's id is one less than the number of staves.
    EXPECT_EQ(staff_table::Entry(table, c.staves - 1)[staff_table::kId], c.staves - 1);
  }
}

// Gives each test its own temporary folder and a template path inside it, with helpers to write
// raw file bytes and build well-formed entry lines.
class InstrumentTemplateTest : public ::testing::Test {
 protected:
  // Opening with WriteOnly truncates, so each call replaces the previous file. The QFile closes on
  // return, which flushes the bytes before a reader opens the path.
  void Write(const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  static QByteArray Line(int n, const char* name, const char* shortName = "Sh") {
    return FormatInstrumentTemplateLine(n, name, shortName, 40 + n, -2, 0x102030) + "\r\n";
  }
  QTemporaryDir dir;
  // Members are initialised in the order they are declared, so dir must stay above path, whose
  // initialiser uses it.
  QString path = dir.filePath("instemp.def");
};

// A refused file must leave the table byte for byte as it was. Some cases fail only after good
// lines, as when the second of three lines has number 2 instead of 1, so the reader cannot leave
// earlier entries stored once a later one fails.
TEST_F(InstrumentTemplateTest, MalformedFilesAreRefusedAndLeaveTheTable) {
  const QByteArray three = Line(0, "A") + Line(1, "B") + Line(2, "C");
  struct Case {
    const char* what;
    QByteArray bytes;
  };
  const Case cases[] = {
      {"count 0", "0, 0, 7,\r\n"},
      {"negative count", "-3, 0, 7,\r\n" + three},
      {"count above 256", "300, 0, 7,\r\n" + three},
      {"number not its position", "3, 0, 7,\r\n" + Line(0, "A") + Line(2, "B") + Line(2, "C")},
      {"truncated file", "3, 0, 7,\r\n" + Line(0, "A") + Line(1, "B")},
      {"line cut inside the name", "1, 0, 7,\r\n        0, \"Abc"},
      {"text for a number", "1, 0, 7,\r\n" + Line(0, "A").replace("40,", "xx,")},
      {"program out of range", "1, 0, 7,\r\n" + Line(0, "A").replace(" 40,", " 99999,")},
      {"empty file", ""},
  };
  for (const Case& c : cases) {
    ASSERT_NO_FATAL_FAILURE(Write(c.bytes));
    Table t = DefaultInstruments();
    const Table before = t;
    EXPECT_FALSE(ReadInstrumentTemplateFile(t.data(), path)) << c.what;
    EXPECT_EQ(t, before) << c.what;
  }
  // A missing file is refused in the same way as a malformed one.
  QFile::remove(path);
  Table t = DefaultInstruments();
  EXPECT_FALSE(ReadInstrumentTemplateFile(t.data(), path)) << "missing file";
}

// The header holds the count and two values, so "3, 4, 9" shrinks the table from 69 entries to 3
// and stores 4 and 9.
TEST_F(InstrumentTemplateTest, CountThreeReplacesTheFirstEntriesAndKeepsTheirNumbers) {
  ASSERT_NO_FATAL_FAILURE(Write("3, 4, 9,\r\n" + Line(0, "Alpha") + Line(1, "Beta") + Line(2, "Gamma")));
  Table t = DefaultInstruments();
  // The lines written below hold 0 in the flag field, and a 0 there leaves the table's flag alone,
  // so this 5 must survive the read.
  instrument_table::Entry(t.data(), 1)[instrument_table::kFlag] = 5;
  ASSERT_TRUE(ReadInstrumentTemplateFile(t.data(), path));
  EXPECT_EQ(instrument_table::Count(t.data()), 3);
  EXPECT_EQ(Get16(t.data(), instrument_table::kValueA), 4);
  EXPECT_EQ(Get16(t.data(), instrument_table::kValueB), 9);
  EXPECT_EQ(Name(t, 1), "Beta");
  EXPECT_EQ(Get16(instrument_table::Entry(t.data(), 2), instrument_table::kProgram), 42);
  EXPECT_EQ(Get16(instrument_table::Entry(t.data(), 2), instrument_table::kTranspose), -2);
  EXPECT_EQ(GetLE32(instrument_table::Entry(t.data(), 2), instrument_table::kColour), 0x102030u);
  EXPECT_EQ(instrument_table::Entry(t.data(), 1)[instrument_table::kFlag], 5);
  EXPECT_EQ(Get16(instrument_table::Entry(t.data(), 1), instrument_table::kNumber), 1);
}

// A name keeps at most 25 bytes and a short name 11, since the last byte of each field is kept for
// the NUL. The 30-byte name is therefore cut to 25 and the 12-byte short name to 11. Bytes above
// 0x7F count as one each and pass through unchanged.
TEST_F(InstrumentTemplateTest, LongNamesAreCutAndHighBytesKept) {
  const QByteArray thirty = "ABCDEFGHIJKLMNOPQRSTUVWXYZ1234";
  const QByteArray twelve = "Short\xe9nameXY";
  ASSERT_NO_FATAL_FAILURE(Write("2, 0, 7,\r\n" + Line(0, thirty.constData(), twelve.constData()) + Line(1, "Caf\xe9", "\xfc")));
  // The cut is made while formatting, so the file already holds the shortened name and its
  // terminator.
  EXPECT_TRUE(Line(0, thirty.constData(), twelve.constData()).contains("\"" + thirty.left(25) + "\\0\""));
  Table t(kInstrumentTableSize);
  ASSERT_TRUE(ReadInstrumentTemplateFile(t.data(), path));
  EXPECT_EQ(Name(t, 0), thirty.left(25));
  EXPECT_EQ(ShortName(t, 0), twelve.left(11));
  EXPECT_EQ(Name(t, 1), "Caf\xe9");
  EXPECT_EQ(ShortName(t, 1), "\xfc");
  // Entries the table did not hold start from the new-entry defaults.
  EXPECT_EQ(Get16(instrument_table::Entry(t.data(), 1), instrument_table::kNumber), 1);
}

TEST_F(InstrumentTemplateTest, WrittenTableReadsBackTheSame) {
  Table t = DefaultInstruments();
  ASSERT_TRUE(WriteInstrumentTemplateFile(t.data(), path));
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray bytes = f.readAll();
  EXPECT_TRUE(bytes.startsWith("69, 0, 7,\r\n        "));
  // Names are padded to the field size with dots after the terminator: 11 characters, one NUL and
  // 14 dots make 26 bytes, and 4 + 1 + 7 make 12 for the short name. Colours are written in
  // decimal.
  EXPECT_TRUE(bytes.contains("\r\n         40, \"Trumper (A)\\0..............\", \"TrpA\\0.......\",  56,  -3, 0, "
                             "233, \"\\000\", \"\\000\", 0,\r\n"));
  Table back(kInstrumentTableSize);
  ASSERT_TRUE(ReadInstrumentTemplateFile(back.data(), path));
  // Compares whole tables, so a field missing from the file format shows up here, even one no
  // other test looks at.
  EXPECT_EQ(back, t);
}

// Points the data folder at the temporary directory, so the user's own template is neither read
// nor overwritten. It then tries a missing file, a good one and a malformed one in turn.
TEST_F(InstrumentTemplateTest, LoadInstrumentTableUsesTheUserFileElseTheDefault) {
  const QByteArray data = qgetenv("XDG_DATA_HOME");
  qputenv("XDG_DATA_HOME", dir.path().toUtf8());
  ASSERT_EQ(InstrumentTemplatePath(), dir.path() + "/Orvanta/instemp.def");
  Table t(kInstrumentTableSize);
  EXPECT_EQ(LoadInstrumentTable(t.data()), 1);
  EXPECT_EQ(instrument_table::Count(t.data()), 69);
  // Opening a QFile for writing does not create folders, so the parent must exist before Write
  // runs.
  ASSERT_TRUE(QDir().mkpath(dir.path() + "/Orvanta"));
  // From here on Write targets the file that LoadInstrumentTable looks for.
  path = InstrumentTemplatePath();
  ASSERT_NO_FATAL_FAILURE(Write("1, 0, 7,\r\n" + Line(0, "Mine")));
  EXPECT_EQ(LoadInstrumentTable(t.data()), 1);
  EXPECT_EQ(instrument_table::Count(t.data()), 1);
  EXPECT_EQ(Name(t, 0), "Mine");
  ASSERT_NO_FATAL_FAILURE(Write("-1, 0, 7,\r\n"));
  // The table still holds the single entry from the good file; a count of 69 shows that the
  // refused file brought the defaults back.
  LoadInstrumentTable(t.data());
  EXPECT_EQ(instrument_table::Count(t.data()), 69);
  EXPECT_EQ(LoadInstrumentTable(nullptr), 0);
  qputenv("XDG_DATA_HOME", data);
}

// Notes the bank of each request and knows one program and one drum. The empty string it returns
// otherwise means no name, which makes the formatter fall back to a number.
class RecordingNames : public MidiNameService {
 public:
  QString ProgramName(int bank, int program) override {
    asked.push_back(bank);
    return program == 1 ? QStringLiteral("Bright") : QString();
  }
  QString DrumName(int bank, int key) override {
    asked.push_back(bank);
    return key == 36 ? QString(70, 'k') : QString();
  }
  std::vector<int> asked;
};

TEST(SetupTablesTest, ProgramAndDrumNames) {
  // No service is set yet, so the text is the fallback, counted from 1: program 4 shows as 5.
  EXPECT_EQ(FormatProgramName(4, 0), "- 5 -");
  RecordingNames names;
  // names is declared before scoped and so is destroyed after it, which keeps the service alive
  // while it is installed.
  ScopedService<MidiNameService> scoped(SetMidiNameService, &names);
  EXPECT_EQ(FormatProgramName(1, 2), "Bright");
  // The service answers with 70 characters, and the formatter cuts them to 64.
  EXPECT_EQ(FormatDrumName(36, 3).size(), 64);
  EXPECT_EQ(FormatDrumName(37, 9), "- 38 -");
  // Program bank 2 and drum bank 9 reach the service unchanged, but a drum request with bank 3
  // asks for bank 7.
  EXPECT_EQ(names.asked, (std::vector<int>{2, 7, 9}));
}

// A kind table holding the given (lines, height) kinds with spacing 0.
std::vector<uint8_t> Kinds(std::initializer_list<std::pair<int, int>> kinds) {
  std::vector<uint8_t> t(kStaffKindTableSize);
  // An equal kind is found instead of added, so the pairs must differ if table indexes are to
  // match list positions.
  for (auto [lines, height] : kinds) EXPECT_GE(StaffKindTableFindOrAdd(t.data(), lines, height, 0), 0);
  return t;
}

TEST(SetupTablesTest, StaffKindTableOperations) {
  std::vector<uint8_t> full = Kinds({{5, 92}, {5, 100}});
  // Fills indexes 2 to 15 with one-line kinds of heights 10 to 23, reaching the limit of 16.
  for (int h = 0; h < 14; ++h) StaffKindTableFindOrAdd(full.data(), 1, 10 + h, 0);
  ASSERT_EQ(staff_kinds::Count(full.data()), 16);
  EXPECT_EQ(StaffKindTableFindOrAdd(full.data(), 5, 77, 0), -1);
  // A full table still finds kinds it already holds; only adding fails.
  EXPECT_EQ(StaffKindTableFindOrAdd(full.data(), 5, 100, 0), 1);
  EXPECT_EQ(StaffKindTableFindOrAdd(full.data(), 0, 100, 0), -1);
  EXPECT_EQ(StaffKindTableAddDefault(full.data()), -1);
  // -1 matches any value, so this finds the first one-line kind, at index 2.
  EXPECT_EQ(StaffKindTableFind(full.data(), 1, -1, -1), 2);
  // Height 97 is 3 from 100 and 5 from 92, so kind 1 wins. Height 96 is 4 from both, and the tie
  // goes to the lower index. The line count must match, so no kind serves 4 lines.
  EXPECT_EQ(FindNearestStaffKind(full.data(), 97, 5), 1);
  EXPECT_EQ(FindNearestStaffKind(full.data(), 96, 5), 0);
  EXPECT_EQ(FindNearestStaffKind(full.data(), 96, 4), -1);

  // Overflow kinds go to the nearest kind within a quarter of the tallest height (25).
  std::vector<uint8_t> source = Kinds({{5, 100}, {5, 90}, {5, 60}});
  int map[16];
  std::vector<uint8_t> unplaced(kStaffKindTableSize);
  // Height 100 is present, 90 lies 2 from 92 and maps to kind 0, and 60 lies 32 from 92, beyond
  // the limit. That kind maps to -1 and is copied to the unplaced table.
  EXPECT_EQ(StaffKindTableMerge(full.data(), source.data(), map, unplaced.data()), 1);
  EXPECT_EQ(map[0], 1);
  EXPECT_EQ(map[1], 0);
  EXPECT_EQ(map[2], -1);
  EXPECT_EQ(staff_kinds::Count(unplaced.data()), 1);
  EXPECT_EQ(StaffKindHeight(unplaced.data(), 0), 60);

  std::vector<uint8_t> room = Kinds({{5, 100}});
  // With free slots the missing kinds are added at the end instead, so nothing is left over and
  // the unplaced table may be null.
  EXPECT_EQ(StaffKindTableMerge(room.data(), source.data(), map, nullptr), 0);
  EXPECT_EQ(map[2], 2);
  EXPECT_EQ(StaffKindTablesDiffer(room.data(), source.data()), 0);
  Put16(room.data(), staff_kinds::KindOffset(0) + staff_kinds::kSpacing, 30);
  // The comparison by value ignores spacing, so the changed 30 does not count as a difference.
  EXPECT_EQ(StaffKindTablesDifferByValue(room.data(), source.data()), 0);
  Put16(room.data(), staff_kinds::KindOffset(2) + staff_kinds::kHeight, 61);
  EXPECT_EQ(StaffKindTablesDiffer(room.data(), source.data()), 1);
}

// A part staff table of n staves grouped as one barline group.
std::vector<uint8_t> StaffTableOf(int n) {
  std::vector<uint8_t> t(staff_table::kSize);
  for (int i = 0; i < n; ++i) {
    EXPECT_EQ(PartStaffTableAppend(t.data(), i, true), i);
    staff_table::Entry(t.data(), i)[staff_table::kId] = static_cast<uint8_t>(i);
  }
  // Distances are set in a second pass because appending a staff also rewrites the distance of the
  // staff before it.
  for (int i = 0; i < n; ++i) Put16(staff_table::Entry(t.data(), i), staff_table::kDistance, 100 + i);
  return t;
}

// A table holds at most 36 staves, and a refused edit must not change a byte. Three of the calls
// report the refusal with -1, but StaffTableInsertFromTables returns 0.
TEST(SetupTablesTest, StaffTableEditsRefuseAThirtySeventhStaff) {
  std::vector<uint8_t> full = StaffTableOf(36);
  const std::vector<uint8_t> before = full;
  std::vector<uint8_t> other = StaffTableOf(2);
  EXPECT_EQ(PartStaffTableAppend(full.data(), 36, true), -1);
  EXPECT_EQ(PartStaffTableInsert(full.data(), 3, 3), -1);
  EXPECT_EQ(PartStaffTableInsertFrom(full.data(), 3, other.data(), 0), -1);
  EXPECT_EQ(StaffTableInsertFromTables(full.data(), 3, other.data(), other.data(), 1), 0);
  EXPECT_EQ(full, before);
}

TEST(SetupTablesTest, StaffTableEdits) {
  std::vector<uint8_t> t = StaffTableOf(3);
  Put16(staff_table::Entry(t.data(), 0), staff_table::kGroups, 0x3);
  Put16(staff_table::Entry(t.data(), 1), staff_table::kGroups, 0x1);
  Put16(staff_table::Entry(t.data(), 2), staff_table::kGroups, 0x5);
  // Removal renumbers the positions from 0 but leaves the ids, so the remaining staves keep ids 1
  // and 2.
  EXPECT_EQ(StaffTableRemove(t.data(), 0), 0);
  EXPECT_EQ(staff_table::Count(t.data()), 2);
  EXPECT_EQ(staff_table::Entry(t.data(), 0)[staff_table::kPosition], 0);
  EXPECT_EQ(staff_table::Entry(t.data(), 1)[staff_table::kPosition], 1);
  EXPECT_EQ(staff_table::Entry(t.data(), 0)[staff_table::kId], 1);
  // Two staves are left, so index 2 is just past the end.
  EXPECT_EQ(StaffTableRemove(t.data(), 2), -1);

  // Appending extends the last staff's groups; inserting joins both neighbours'.
  EXPECT_EQ(PartStaffTableAppend(t.data(), 2, true), 2);
  EXPECT_EQ(GetU16(staff_table::Entry(t.data(), 1), staff_table::kGroups), 0x1);
  EXPECT_EQ(GetU16(staff_table::Entry(t.data(), 2), staff_table::kGroups), 0x5);
  // The last staff's values move to the new last staff: 102 and groups 0x5 now sit at index 2. The
  // former last staff ends with 101 and 0x1, the same as the staff before it.
  EXPECT_EQ(Get16(staff_table::Entry(t.data(), 1), staff_table::kDistance), 101);
  EXPECT_EQ(Get16(staff_table::Entry(t.data(), 2), staff_table::kDistance), 102);
  EXPECT_EQ(PartStaffTableInsert(t.data(), 0, 9), 0);
  EXPECT_EQ(staff_table::Count(t.data()), 4);
  // The given position is stored as passed, even though it does not match the index.
  EXPECT_EQ(staff_table::Entry(t.data(), 0)[staff_table::kPosition], 9);
  EXPECT_EQ(GetU16(staff_table::Entry(t.data(), 0), staff_table::kGroups), 0x1);
  EXPECT_EQ(StaffTableFindById(t.data(), 2), 2);

  std::vector<uint8_t> ids = StaffTableOf(3);
  std::vector<uint8_t> source = StaffTableOf(2);
  // The incoming staff takes id 1, and the old ids 1 and 2 move up to 2 and 3, so ids stay unique.
  ASSERT_EQ(StaffTableInsertFromTables(ids.data(), 1, source.data(), source.data(), 1), 1);
  const int expected[] = {0, 1, 2, 3};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(staff_table::Entry(ids.data(), i)[staff_table::kId], expected[i]) << i;
  // With false, ids above 2 move down by one, so 3 becomes 2.
  StaffTableRenumber(ids.data(), 2, false);
  EXPECT_EQ(staff_table::Entry(ids.data(), 3)[staff_table::kId], 2);
  // Ids above 0 move up by one, opening a gap after 0: id 1 becomes 2.
  StaffTableShiftAfter(ids.data(), 0);
  EXPECT_EQ(staff_table::Entry(ids.data(), 1)[staff_table::kId], 2);

  std::vector<uint8_t> kinds = Kinds({{5, 40}});
  // Each staff adds its height and the distance below it, giving 281. With true the last distance
  // is left out, giving 180, and without a kind table the height is 0.
  EXPECT_EQ(StaffTableHeight(StaffTableOf(2).data(), kinds.data(), false), 40 + 100 + 40 + 101);
  EXPECT_EQ(StaffTableHeight(StaffTableOf(2).data(), kinds.data(), true), 40 + 100 + 40);
  EXPECT_EQ(StaffTableHeight(StaffTableOf(2).data(), nullptr, true), 0);
}

}  // namespace

TEST_F(InstrumentTemplateTest, GoldenLineAndAwkwardNamesRoundTrip) {
  Table t = DefaultInstruments();
  // Piece 0 is the header, so entry 2 is piece 3. Splitting at the line feed leaves the carriage
  // return at the end of the expected text.
  EXPECT_EQ(FormatInstrumentTemplateFile(t.data()).split('\n').at(3),
            QByteArray("          2, \"Electric Piano\\0...........\", \"ElPiano\\0....\",   4,   0, 0, 4210752, "
                       "\"\\000\", \"\\000\", 0,\r"));
  // Each case pairs the bytes put in the table with those expected back. Quotes, commas and
  // backslashes also have a meaning in the file format, so they must not end a field early or
  // merge with the \0 that follows a name.
  const struct {
    const char* what;
    QByteArray name, shortName, readName, readShort;
  } cases[] = {
      {"quotes", "Say \"hi\"", "\"q\"", "Say \"hi\"", "\"q\""},
      {"backslashes", "A\\B\\C", "x\\y", "A\\B\\C", "x\\y"},
      {"trailing backslash", "Organ\\", "Org\\", "Organ\\", "Org\\"},
      {"commas", "Flute, alto", "Fl,a", "Flute, alto", "Fl,a"},
      {"bytes above 0x7F", "Fl\xf6te \xe0 bec", "\xc9t\xe9", "Fl\xf6te \xe0 bec", "\xc9t\xe9"},
      {"26 and 12 characters", QByteArray(26, 'n'), QByteArray(12, 'a'), QByteArray(25, 'n'), QByteArray(11, 'a')},
      {"25 and 11 characters", QByteArray(25, 'm'), QByteArray(11, 'b'), QByteArray(25, 'm'), QByteArray(11, 'b')},
      {"empty", "", "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Table one(kInstrumentTableSize);
    AddInstrument(one.data());
    uint8_t* e = instrument_table::Entry(one.data(), 0);
    // The fields as a table holds them: up to their size, without a NUL when full.
    std::memset(e + instrument_table::kName, 0, instrument_table::kNameSize);
    std::memset(e + instrument_table::kShortName, 0, instrument_table::kShortNameSize);
    // The limit keeps the copy inside the 26-byte field; a name of 26 fills it and leaves no NUL,
    // so the writer cannot rely on one.
    std::memcpy(e + instrument_table::kName, c.name.constData(), std::min<size_t>(c.name.size(), 26));
    std::memcpy(e + instrument_table::kShortName, c.shortName.constData(), std::min<size_t>(c.shortName.size(), 12));
    ASSERT_TRUE(WriteInstrumentTemplateFile(one.data(), path));
    Table back(kInstrumentTableSize);
    ASSERT_TRUE(ReadInstrumentTemplateFile(back.data(), path));
    EXPECT_EQ(Name(back, 0), c.readName);
    EXPECT_EQ(ShortName(back, 0), c.readShort);
    // The getter returns a QString, and converting it to Latin-1 must give the same bytes,
    // including those above 0x7F.
    EXPECT_EQ(InstrumentTemplateGetName(back.data(), 0).toLatin1(), c.readName);
  }
}

TEST_F(InstrumentTemplateTest, DrumTemplatesRoundTripAndOldFilesReadAsBefore) {
  Table t = DefaultInstruments();
  instrument_table::Entry(t.data(), 68)[instrument_table::kFlag] = 1;
  ASSERT_TRUE(WriteInstrumentTemplateFile(t.data(), path));
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray bytes = f.readAll();
  f.close();
  // Entry 68 is the last line of the file, so the end of the file shows its flag.
  EXPECT_TRUE(bytes.endsWith("\"\\000\", \"\\000\", 1,\r\n")) << "the drum flag ends the line";
  Table back(kInstrumentTableSize);
  ASSERT_TRUE(ReadInstrumentTemplateFile(back.data(), path));
  EXPECT_EQ(instrument_table::Entry(back.data(), 68)[instrument_table::kFlag], 1);
  EXPECT_EQ(instrument_table::Entry(back.data(), 67)[instrument_table::kFlag], 0);
  // An older file holds 0 there: the flags of the table read into stay as they are.
  Table older = DefaultInstruments();
  // Reading can set a flag but not clear it: a 1 in the file is stored, while a 0 leaves the
  // table's value, so this 1 must outlast a file full of zeros.
  instrument_table::Entry(older.data(), 5)[instrument_table::kFlag] = 1;
  ASSERT_NO_FATAL_FAILURE(Write(FormatInstrumentTemplateFile(DefaultInstruments().data())));
  ASSERT_TRUE(ReadInstrumentTemplateFile(older.data(), path));
  EXPECT_EQ(instrument_table::Entry(older.data(), 5)[instrument_table::kFlag], 1);
  EXPECT_EQ(instrument_table::Entry(older.data(), 68)[instrument_table::kFlag], 0);
  // The display texts of the entries' sounds, without names: "- n -".
  EXPECT_EQ(FormatTemplateProgramName(back.data(), 2), "- 5 -");
  // Entry 68 has program 118, shown as 119 because the fallback text counts from 1.
  EXPECT_EQ(FormatTemplateDrumName(back.data(), 68), "- 119 -");
  EXPECT_EQ(InstrumentTemplateGetShortName(back.data(), 2), "ElPiano");
}
