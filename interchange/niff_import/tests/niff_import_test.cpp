// The import's score frame: resolution and scale, staff kinds, tables and groupings, instruments,
// title and text styles, the limits, options kept on failure, and the round trip of exported files.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <memory>

#include "interchange/niff/niff_exporter.h"
#include "interchange/niff/tests/niff_file_builder.h"
#include "interchange/niff_import/niff_importer.h"
#include "interchange/niff_import/tests/niff_import_harness.h"
#include "platform/resources.h"
#include "platform/testing/scoped_service.h"
#include "platform/testing/scratch_dir.h"
#include "platform/win_types.h"
#include "score/document/emf_score.h"
#include "score/document/testing/fixture_score.h"
#include "score/engine/score_setup_tables.h"
#include "score/model/block_cursor.h"
#include "score/model/layout_options.h"
#include "score/model/model_services.h"
#include "score/model/score_blocks.h"
#include "score/model/staff_definitions.h"
#include "score/model/text_style_list.h"

namespace {

using namespace niff_build;
using namespace niff_import_testing;

// Turns a rectangle into a vector so that one comparison covers it whole and a failure prints its
// numbers. The order is left, top, right, bottom, so index 1 is the top.
std::vector<int> RectValues(const ShortRect& r) { return {r.left, r.top, r.right, r.bottom}; }

// The base file of the tests: one page with one system of two staves, 100 high, with tops at 300
// and 600. It is returned by value, so each test alters its own copy. The expected numbers below
// are worked out from these sizes, so changing one here changes them too.
FileSpec TwoStaffSpec() {
  FileSpec f;
  PageSpec page;
  page.width = 2400, page.height = 3400;
  SystemSpec system;
  StaffSpec a, b;
  a.x = 200, a.y = 300, a.w = 2000, a.h = 100, a.id = 0;
  b.x = 200, b.y = 600, b.w = 2000, b.h = 100, b.id = 1;
  system.staves = {a, b};
  page.systems = {system};
  f.pages = {page};
  return f;
}

TEST(NiffImportStructure, ResolutionAndScaleOfPages) {
  struct Case {
    int standardUnits, absoluteUnits;
    int resolution;
    std::vector<int> staff;  // the first staff's rectangle in the score
  };
  // The staff of the file is (200, 300) sized 2000 x 100, on a page of 2400 x 3400.
  const Case cases[] = {
      {1, 300, 300, {200, 300, 2200, 400}},
      {1, 400, 400, {200, 300, 2200, 400}},
      {1, 600, 300, {100, 150, 1100, 200}},
      {3, 1, 300, {83, 125, 916, 167}},
      {2, 118, 300, {201, 301, 2208, 401}},
  };
  // Where the file's units differ from the score's resolution, the expected right edge is the
  // rounded left plus the rounded width, not the right edge scaled in one step. At 300/299, 200
  // becomes 201 and 2000 becomes 2007, which gives 2208, while 2200 scaled directly would give
  // 2207.
  for (const Case& c : cases) {
    FileSpec f = TwoStaffSpec();
    f.standardUnits = c.standardUnits, f.absoluteUnits = c.absoluteUnits;
    if (c.standardUnits == 3) {
      // Points: a page of 240 x 340 points with the staves scaled down by ten.
      f.pages[0].width = 240, f.pages[0].height = 340;
      // The division is exact: 200, 300, 2000 and 100 become 20, 30, 200 and 10 points. At 300
      // dots to 72 points, 20 gives 83 and 200 gives 833, hence the expected sides 83 and 916.
      for (StaffSpec& s : f.pages[0].systems[0].staves) s.x /= 10, s.y /= 10, s.w /= 10, s.h /= 10;
    }
    // Each case gets its own harness, since the checks read page 0 and the header's format, which
    // must come from this import alone.
    ImportHarness h;
    ASSERT_EQ(h.Import(Build(f)), 1) << c.absoluteUnits << " " << h.messages.texts.join("|").toStdString();
    const uint8_t* format = h.PageFormat(0);
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(Get16(format, page_format::kDpi), c.resolution) << c.absoluteUnits;
    EXPECT_EQ(Get16(h.header->pageFormat, page_format::kDpi), c.resolution) << "the first page sets the score's format";
    // StaffRect gives all zeros when the cursor cannot enter the staff, so a staff that was not
    // created shows up as a mismatch below.
    const ShortRect r = h.StaffRect(0, 0, 0);
    // Layout keeps the top and the height; the sides come from margins and indents.
    EXPECT_EQ(RectValues(r)[1], c.staff[1]) << c.absoluteUnits;
    EXPECT_EQ(r.left, c.staff[0]) << c.absoluteUnits;
    EXPECT_EQ(r.right, c.staff[2]) << c.absoluteUnits;
  }
}

TEST(NiffImportStructure, StaffKindsWithinFivePercentAreShared) {
  struct Case {
    int second;
    int kinds;
  };
  // The first staff is 100 high, so the cases lie 4 and 6 percent to either side of it. They hold
  // the limit between those values without testing 5 percent itself.
  for (const Case c : {Case{104, 1}, Case{96, 1}, Case{106, 2}, Case{94, 2}}) {
    FileSpec f = TwoStaffSpec();
    f.pages[0].systems[0].staves[1].h = c.second;
    ImportHarness h;
    ASSERT_EQ(h.Import(Build(f)), 1);
    EXPECT_EQ(staff_kinds::Count(h.header->staffKinds), c.kinds) << c.second;
    const uint8_t* table = h.SystemTable(0, 0);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(staff_table::Count(table), 2);
    const uint8_t* second = table + staff_table::kEntries + staff_table::kEntrySize;
    // Kinds are numbered from 0, so a shared kind is 0 and a kind of its own is 1.
    EXPECT_EQ(second[staff_table::kKind], c.kinds - 1) << c.second;
    // The height is stored as one less than in the file. A shared kind keeps the first staff's
    // height: a second staff of 104 reads 99, while one of 106 has its own kind and reads 105.
    EXPECT_EQ(staff_kinds::Get(h.header->staffKinds, second[staff_table::kKind], staff_kinds::kHeight),
              (c.kinds == 1 ? 100 : c.second) - 1);
  }
}

TEST(NiffImportStructure, TablesSpacingsAndIdentifiers) {
  FileSpec f = TwoStaffSpec();
  f.parts.push_back(PartSpec{"Violin", "Vl.", -2});
  f.pages[0].systems[0].staves[0].partId = 1;
  f.pages[0].systems[0].staves[1].partId = -1;  // no part tag
  f.pages[0].systems[0].staves[1].id = 40;       // outside the template: its position
  ImportHarness h;
  ASSERT_EQ(h.Import(Build(f)), 1);
  const uint8_t* table = h.SystemTable(0, 0);
  ASSERT_NE(table, nullptr);
  const uint8_t* first = table + staff_table::kEntries;
  const uint8_t* second = first + staff_table::kEntrySize;
  EXPECT_EQ(first[staff_table::kVoiceInstruments], 1);
  // A staff without a part tag reads as 0 here but as -1 in the part's staff definition below, so
  // the two places mark it differently.
  EXPECT_EQ(second[staff_table::kVoiceInstruments], 0);
  EXPECT_EQ(second[staff_table::kId], 1);
  // Distances: to the next staff's top, and after the page's last staff to the page's end.
  EXPECT_EQ(Get16(first, staff_table::kDistance), 600 - 399);
  // Distances count from a staff's last row, its top plus its height less one. The first staff
  // ends at 399, which leaves 201 to the next top; the second ends at 699, which leaves 2700 to
  // the end of the page.
  EXPECT_EQ(Get16(second, staff_table::kDistance), 3400 - 699 - 1);
  uint8_t* part = h.PartTable();
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(staff_table::Count(part), 2);
  // PartTable has just entered part 0 on row 0, so the row's block pointer is that part's.
  uint8_t* partBlock = h.header->rows[0].partBlock;
  EXPECT_EQ(Get16(PartStaffDefinition(partBlock, 0), staff_definition::kInstrument), 1);
  EXPECT_EQ(Get16(PartStaffDefinition(partBlock, 1), staff_definition::kInstrument), -1);
  const ShortRect r = h.StaffRect(0, 0, 1);
  EXPECT_EQ(RectValues(r), std::vector<int>({200, 600, 2200, 700}));
}

TEST(NiffImportStructure, GroupingsMergeIntoOneBrace) {
  FileSpec f = TwoStaffSpec();
  // The third staff is a copy of the second and keeps its sides and height; only its top and
  // identifier differ.
  StaffSpec c = f.pages[0].systems[0].staves[1];
  c.y = 900, c.id = 2;
  f.pages[0].systems[0].staves.push_back(c);
  // The chunk holds one byte for the type, then the first and last staff as big-endian 16-bit
  // numbers, both counted from 0.
  auto grouping = [](int type, int first, int last) {
    return Chunk("stfg", QByteArray(1, static_cast<char>(type)) + Be16(first) + Be16(last));
  };
  // The first two groupings overlap on staff 1, the third covers a single staff, and the last
  // names staff 7 although the system has only three. The import must still succeed with all four
  // present.
  f.pages[0].systems[0].groupings = grouping(2, 0, 1) + grouping(2, 1, 2) + grouping(3, 0, 0) + grouping(2, 1, 7);
  // A barline of the first staff that reaches the second.
  f.pages[0].systems[0].staves[0].content = Chunk("barl", QByteArray(1, 1) + QByteArray(1, 2) + Be16(1));
  ImportHarness h;
  ASSERT_EQ(h.Import(Build(f)), 1);
  const uint8_t* part = h.PartTable();
  ASSERT_NE(part, nullptr);
  std::vector<int> groups;
  for (int i = 0; i < 3; ++i) groups.push_back(GetU16(part + staff_table::kEntries + staff_table::kEntrySize * i, staff_table::kGroups));
  EXPECT_EQ(groups, std::vector<int>({0x300 | 0x70 | 0x3, 0x100 | 0x5, 0x500}));
}

TEST(NiffImportStructure, InstrumentsTitleAndTextStyles) {
  FileSpec f = TwoStaffSpec();
  f.parts = {PartSpec{std::string(30, 'a'), std::string(15, 'b'), 3}, PartSpec{std::string(30, 'c'), "C", -5}};
  f.info = {{"INAM", "First"}, {"IART", "Someone"}, {"INAM", "Second title"}};
  f.fonts = {{"Times New Roman", 240, 0}, {"Arial", 200, 7}, {"Arial", 200, 7}};
  ImportHarness h;
  const int stylesBefore = h.score->TextStyles().GetSize();
  ASSERT_EQ(h.Import(Build(f)), 1);
  ASSERT_EQ(instrument_table::Count(h.header->instruments), 2);
  uint8_t* e = instrument_table::Entry(h.header->instruments, 0);
  // Names that are too long are cut, not refused: 30 characters become 25 here, and 15 become 11
  // in the short name. Reading them as C strings also checks that the cut names are terminated.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(e + instrument_table::kName)), std::string(25, 'a'));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(e + instrument_table::kShortName)), std::string(11, 'b'));
  EXPECT_EQ(Get16(instrument_table::Entry(h.header->instruments, 1), instrument_table::kTranspose), -5);
  // INAM occurs twice in the file, and the later one wins.
  EXPECT_EQ(std::string(h.header->title), "Second title");
  EXPECT_EQ(std::string(h.header->composer), "Someone");
  EXPECT_EQ(h.header->rows[0].partBlock[part_block::kHeadingOptions], 3);
  // The same font twice is one style; each new one is appended.
  const std::vector<int>& map = h.importer->FontMap();
  // The map has one entry for each font of the file, repeated ones included, and each entry is an
  // index into the score's text styles. The harness keeps the importer alive after the import, so
  // the reference stays valid.
  ASSERT_EQ(map.size(), 3u);
  EXPECT_EQ(map[1], map[2]);
  EXPECT_GE(map[1], stylesBefore);
  LOGFONT font;
  // The style is a plain run of bytes, so the font is copied out instead of being read through a
  // cast pointer, which could be misaligned.
  std::memcpy(&font, h.score->TextStyles()[map[1]].data() + text_style::kFont, sizeof font);
  // The file's size of 200 becomes 10. In a LOGFONT a negative height means the height of the
  // characters, not of the cell.
  EXPECT_EQ(font.lfHeight, -10);
  EXPECT_EQ(font.lfWeight, 700);
  // The file's style value of 7 gives italic and underline here as well as the bold weight of 700
  // above.
  EXPECT_EQ(std::vector<int>({font.lfItalic, font.lfUnderline, font.lfCharSet}), std::vector<int>({1, 1, 1}));
  EXPECT_EQ(std::string(font.lfFaceName), "Arial");
}

// The score's part takes the name of the file's parts when they have one name; the title stands in
// the top margin (it stood at 0, above the page).
TEST(NiffImportStructure, ThePartIsNamedAndTheTitleStandsOnThePage) {
  const struct {
    std::vector<PartSpec> parts;
    const char *name, *shortName;
  } cases[] = {
      {{PartSpec{"Violin", "Vln.", 0}}, "Violin", "Vln."},
      {{PartSpec{"Piano", "Pno.", 0}, PartSpec{"Piano", "Pno.", 0}}, "Piano", "Pno."},
      {{PartSpec{"Flute", "Fl.", 0}, PartSpec{"Oboe", "Ob.", 0}}, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The two tops reach both sides of the limit: 300 - 250 is 50 and is raised to 100, while 900
    // - 250 gives 650.
    for (int top : {300, 900}) {
      FileSpec f = TwoStaffSpec();
      f.pages[0].systems[0].staves[0].y = top;
      f.pages[0].systems[0].staves[1].y = top + 300;
      f.parts = c.parts;
      f.info = {{"INAM", "Title"}};
      ImportHarness h;
      ASSERT_EQ(h.Import(Build(f)), 1);
      CursorReset(h.header, 0);
      ASSERT_TRUE(CursorEnterPart(h.header, 0, 0));
      const uint8_t* part = h.header->rows[0].partBlock;
      EXPECT_STREQ(reinterpret_cast<const char*>(part + part_block::kName), c.name);
      EXPECT_STREQ(reinterpret_cast<const char*>(part + part_block::kShortName), c.shortName);
      // As in a new score: 250 above the music, never nearer the page's top than 100.
      EXPECT_EQ(Get16(part, part_block::kHeadingY), std::max(100, top - 250)) << top;
    }
  }
}

TEST(NiffImportEntry, RefusedFilesLeaveTheOptionsAndTheScoreAlone) {
  // The setter returns the former options, which are put back at the end because they outlive the
  // harness and would carry over into other tests.
  const uint16_t before = SetScoreLayoutOptions(0x20);
  FileSpec limits = TwoStaffSpec();
  limits.pages[0].systems[0].staves[0].lines = 4;
  FileSpec version = TwoStaffSpec();
  version.version = "7";
  struct Case {
    FileSpec spec;
    unsigned message;
  };
  for (const Case& c : {Case{limits, 57368}, Case{version, 57363}}) {
    ImportHarness h;
    EXPECT_EQ(h.Import(Build(c.spec)), 0);
    ASSERT_EQ(h.messages.texts.size(), 1);
    // Only the text before %2 is compared, because what the importer puts in that place is not
    // known here. A message without %2 is compared whole, as section then returns the full string.
    const QString text = LoadResString(c.message).replace(QStringLiteral("%1"), h.dir.file(QStringLiteral("in.nif")));
    EXPECT_TRUE(h.messages.texts.front().startsWith(text.section(QStringLiteral("%2"), 0, 0))) << c.message;
    EXPECT_EQ(ScoreGetPartCount(h.header), 0);
    EXPECT_EQ(GetScoreLayoutOptions(), 0x20);
  }
  // An import that succeeds must keep the caller's options too.
  ImportHarness h;
  EXPECT_EQ(h.Import(Build(TwoStaffSpec())), 1);
  EXPECT_EQ(GetScoreLayoutOptions(), 0x20);
  SetScoreLayoutOptions(before);
}

// Pages, systems and staves of a score with their rectangles, row by row.
std::vector<std::vector<int>> Frame(ScoreHeader* h) {
  std::vector<std::vector<int>> out;
  CursorReset(h, 0);
  if (!CursorEnterPart(h, 0, 0)) return out;
  // Each loop ends at the first index the cursor cannot enter, so no counts are needed. The inner
  // levels are left again before the next index is tried.
  for (int p = 0; CursorEnterPage(h, 0, p); ++p) {
    const uint8_t* format = CursorGetPageFormat(h, 0);
    // A page gives a row of three numbers and a staff one of seven; the round trip tells them
    // apart by that size.
    out.push_back({p, Get16(format, page_format::kDpi), Get16(format, page_format::kWidth)});
    for (int s = 0; CursorEnterSystem(h, 0, s); ++s) {
      for (int t = 0; CursorEnterStaff(h, 0, t); ++t) {
        const ShortRect r = *CursorGetStaffRect(h, 0);
        out.push_back({p, s, t, r.left, r.top, r.right, r.bottom});
        CursorLeaveStaff(h, 0);
      }
      CursorLeaveSystem(h, 0);
    }
    CursorLeavePage(h, 0);
  }
  return out;
}

TEST(NiffImportRoundTrip, ExportedScoresComeBackInTheirShape) {
  struct Case {
    bool wide;
    int unitKind, unitCount;  // of the score's page format
    PageScaleRatio ratio;     // the file's units against the score's 300 dots per inch
  };
  // Centimetres of 118 units are 299 dots per inch; inches of 300 keep every coordinate.
  const Case cases[] = {{true, 2, 118, {300, 299}}, {false, 2, 118, {300, 299}}, {true, 3, 300, {1, 1}}};
  for (const Case& c : cases) {
    ScratchDir dir;
    std::vector<std::vector<int>> expected;
    {
      // This harness must be gone before the next one is made: the constructor sets the current
      // store and the destructor clears it, so overlapping harnesses would leave the later one
      // without a current store.
      ImportHarness built;
      ASSERT_TRUE(BuildFixtureScore(*built.score));
      Put16(built.header->pageFormat, page_format::kSetup, c.unitKind);
      Put16(built.header->pageFormat, page_format::kSetup6, c.unitCount);
      // The frame is taken as plain numbers, so it outlives the score it was read from.
      expected = Frame(built.header);
      for (std::vector<int>& row : expected) {
        if (row.size() == 3) {
          // Only the page's width is scaled; its resolution is expected back unchanged.
          row[2] = c.ratio.Scale(row[2]);
        } else {
          const NiffRect r = c.ratio.Scale(NiffRect{row[3], row[4], row[5], row[6]});
          row = {row[0], row[1], row[2], r.left, r.top, r.right, r.bottom};
        }
      }
      CNiffExporter exporter;
      // The exporter returns 0 on success, whereas the import returns 1.
      ASSERT_EQ(exporter.ExportNiffParts(*built.score, dir.file("song.nif"), c.wide, false, false, false), 0);
    }
    // The file is looked up in the directory, so the test does not depend on the name the exporter
    // gives it, only on there being exactly one.
    const QStringList files = QDir(dir.path()).entryList({QStringLiteral("*.nif")}, QDir::Files);
    ASSERT_EQ(files.size(), 1);
    ImportHarness h;
    NiffFileInfo info;
    ASSERT_EQ(h.ImportFile(dir.file(files.front()), &info), 1) << h.messages.texts.join("|").toStdString();
    EXPECT_TRUE(h.messages.texts.isEmpty());
    EXPECT_EQ(Frame(h.header), expected) << c.unitCount;
    EXPECT_EQ(info.version, c.wide ? "6b" : "6a");
  }
}

}  // namespace
