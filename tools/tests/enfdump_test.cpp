// enfdump run as a program: it reads scores with the program's settings and services, and every
// page its text dump lists paints.
#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <QRegularExpression>

#include "shell/settings_load.h"
#include "settings/settings_profile.h"
#include "settings/settings_records.h"
#include "platform/profile.h"
#include "score/document/tests/enf_fixture.h"
#include "score/model/record_fields.h"
#include "score/model/record_kinds.h"
#include "score/model/staff_definitions.h"
#include "tools/tests/tool_run.h"

namespace {

// Runs enfdump on this test's profile and folders.
ToolRun RunEnfdump(const QStringList& args) { return RunTool(QStringLiteral(ORVANTA_ENFDUMP), args, 120000); }

// The value of field "+offset=" in the dump line of the first record with the tag; -1 when absent.
int DumpedField(const QString& dump, const char* tag, int offset) {
  // A record line is indented and holds a number, the tag and " len "; match() stops at the first
  // such line, so later records with the same tag are not looked at.
  const QRegularExpression line(QStringLiteral(R"(^ +\d+ %1 len .*$)").arg(QLatin1String(tag)),
                                QRegularExpression::MultilineOption);
  const QRegularExpressionMatch record = line.match(dump);
  if (!record.hasMatch()) return -1;
  // The space before the plus and the equals sign after the offset bound the number: offset 19
  // finds " +19=21" and gives 21, but passes over "+190=" and "+119=".
  const QRegularExpression field(QStringLiteral(R"( \+%1=(-?\d+))").arg(offset));
  const QRegularExpressionMatch value = field.match(record.captured(0));
  return value.hasMatch() ? value.captured(1).toInt() : -1;
}

// BuildPages works on the store and header of EnfFixture and returns with the part still open at
// the cursor, so a test can add records before it calls CursorLeavePart and writes the file. Its
// assertions end just the helper itself, which is why callers wrap it in ASSERT_NO_FATAL_FAILURE.
class Enfdump : public EnfFixture {
 protected:
  // One part of one staff on `pages` pages of one system, built as the ENF benchmark builds its
  // score: the score's page size is given, but no block has a page format of its own.
  void BuildPages(int pages) {
    // The three words are the number of staff kinds, then the lines and the height of kind 0: one
    // kind with 5 lines and height 40, as the tables test below sees them printed.
    Put16(header->staffKinds, 0, 1), Put16(header->staffKinds, 2, 5), Put16(header->staffKinds, 4, 40);
    // The page test depends on this size: 2000 by 3000 at zoom 10 must give an image of 200 by
    // 300.
    Put16(header->pageFormat, page_format::kWidth, 2000), Put16(header->pageFormat, page_format::kHeight, 3000);
    ASSERT_TRUE(ScoreInsertPart(store, header, kNextIndex, "Piano", "Pno."));
    uint8_t* table = header->rows[0].partBlock + part_block::kStaffTable;
    Put16(table, staff_table::kSet, 1);
    Put16(table, staff_table::kCount, 1);
    staff_table::Entry(table, 0)[staff_table::kId] = 1;
    for (int page = 0; page < pages; ++page) {
      ASSERT_TRUE(ScoreInsertPage(store, header, kNextIndex));
      ShortRect rect{};
      rect.Assign(100, 300, 1900, 580);
      ASSERT_TRUE(ScoreInsertSystem(store, header, kNextIndex, &rect));
      ASSERT_TRUE(SystemBuildStaves(header));
    }
  }
};

}  // namespace

// The expected values are not written down but read from the settings this process loads from the
// same profile, so the test also holds for the defaults, whatever they are.
TEST_F(Enfdump, OlderFilesTakeTheFieldsTheyLackFromTheProgramsSettings) {
  // Version 289: stems lack bytes +32..+35 (settings 104-107), slurs byte +19 (setting 99).
  MiniEnf m;
  m.version = 289;
  m.records.Append(RecordHead(289, "stem", 36)).B(4).B(0).B(0x10).B(3).B(0).B(0);
  m.records.B(22).B(23).B(24).B(25).B(26).B(27).B(128).B(30).B(29);
  for (const char* tag : {"slur", "slu-"}) {
    m.records.Append(RecordHead(289, tag, 42)).W(7).B(0);
    for (int v : {10, 0, 20, 5, 30, 5, 40, 0}) m.records.W(v);
    m.records.W(0).W(0);
  }
  // The sum of the lengths given to the three record heads, 120; it has to change along with them.
  m.recordsEnd = 36 + 42 + 42;
  const QString path = Save(m.Build().Data());

  const struct {
    const char* name;
    bool stored;  // the profile holds a score document record; otherwise its defaults stand
  } cases[] = {{"stored settings", true}, {"default settings", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears what the case before left behind; otherwise the default case would still run on the
    // stored record.
    ProfileRemoveSection(QString());
    if (c.stored) {
      uint8_t record[sizeof(ScoreDocumentSettings)] = {};
      // The values differ from one another, 21 and 11 to 14, so a field filled from the wrong
      // setting shows up.
      record[99] = 21;
      for (int i = 0; i < 4; ++i) record[104 + i] = static_cast<uint8_t>(11 + i);
      WriteSettingBinary(setting::kScoreDocument, record, sizeof record);
    }
    // The tool reads the profile in a process of its own, so the record has to be written out
    // before it starts.
    SyncProfile();
    LoadSettings();  // what the program fills in
    const auto* settings = reinterpret_cast<const uint8_t*>(&theScoreDocumentSettings);
    if (c.stored) {
      // Shows that the stored record was really loaded; if it were not, both sides could agree on
      // the defaults and the case would prove nothing.
      ASSERT_EQ(settings[104], 11);
    }

    const ToolRun r = RunEnfdump({path});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Stem byte 32 + i pairs with setting 104 + i: for i = 2, byte +34 takes setting 106, which is
    // 13 in the stored case.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(DumpedField(r.out, "stem", 32 + i), settings[104 + i]) << "stem +" << 32 + i;
    EXPECT_EQ(DumpedField(r.out, "slur", 19), settings[99]);
    EXPECT_EQ(DumpedField(r.out, "slu-", 19), settings[99]);
  }
  ProfileRemoveSection(QString());
  SyncProfile();
}

TEST_F(Enfdump, EveryPageTheDumpListsPaints) {
  ASSERT_NO_FATAL_FAILURE(BuildPages(3));
  // BuildPages leaves its last page and system open at the cursor, so they are left before the
  // score is written.
  CursorLeavePart(header, 0);
  const QString path = dir.file("pages.enf");
  {
    CEMFScore score(store);
    ASSERT_EQ(score.WriteEnf(path), 1);
  }

  const ToolRun dump = RunEnfdump({path});
  ASSERT_EQ(dump.exitCode, 0) << dump.err.toStdString();
  const int listed = static_cast<int>(dump.out.count(QRegularExpression(QStringLiteral(R"(^  page \d+ )"),
                                                                      QRegularExpression::MultilineOption)));
  // Fixes the count before the loop relies on it: with no page listed, the loop would paint none
  // and go straight to the refusal.
  ASSERT_EQ(listed, 3);
  // Runs one page past the end: pages 1 to 3 must paint, and page 4 must be refused with exit code
  // 1 and a message.
  for (int page = 1; page <= listed + 1; ++page) {
    SCOPED_TRACE(page);
    const QString png = dir.file(QStringLiteral("page%1.png").arg(page));
    const ToolRun r = RunEnfdump({"--png", png, "--page", QString::number(page), "--zoom", "10", path});
    if (page > listed) {
      EXPECT_EQ(r.exitCode, 1);
      EXPECT_TRUE(r.err.contains(QStringLiteral("the score has no page %1\n").arg(page))) << r.err.toStdString();
      continue;
    }
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(QImage(png).size(), QSize(200, 300)) << "the score's page size";
  }
}

TEST_F(Enfdump, ErrorCheckListsEveryWrongMeasure) {
  ASSERT_NO_FATAL_FAILURE(BuildPages(1));
  ASSERT_TRUE(CursorEnterStaff(header, 0, 0));
  // 4/4: three quarters, four, five.
  int x = 20, measure = 2;
  // Appends a record at the end of the staff's stream, so the order of the calls is the order in
  // the file. The length is kept in one byte and must stay below 256. Each record gets a box 10
  // wide, and x moves on by 20 so that the boxes don't overlap.
  auto add = [&](int kind, int length) {
    CursorSeekRecord(header, 0, StreamSendOffset(CursorStream(header, 0)));
    uint8_t* rec = CursorInsertRecord(header, 0, length, kind);
    rec[record::kLength] = static_cast<uint8_t>(length);
    record::Extent(rec)->Assign(x, 0, x + 10, 40);
    x += 20;
    return rec;
  };
  uint8_t* time = add(kKindTmsg, time_sig::kSize);
  time[time_sig::kNumerator] = time[time_sig::kDenominator] = 4;
  // Against 4/4 the first measure is a quarter short, the second is right and the third is a
  // quarter long.
  for (int quarters : {3, 4, 5}) {
    for (int q = 0; q < quarters; ++q) {
      // Each beat is a column that announces one stem, then that stem, then its note.
      add(kKindVrte, column::kSize)[column::kStemCount] = 1;
      uint8_t* stem = add(kKindStem, stem::kSize);
      stem[stem::kDuration] = 4;
      stem[stem::kFlags] = 0x18;
      add(kKindNote, note::kSize)[note::kStep] = 132;
    }
    // The bar line carries the number of the measure that follows it: the one closing measure 1
    // holds 2, the next ones 3 and 4.
    Put16(add(kKindBarl, barline::kSize), barline::kMeasure, measure++);
  }
  CursorLeavePart(header, 0);
  const QString path = dir.file("checked.enf");
  {
    CEMFScore score(store);
    ASSERT_EQ(score.WriteEnf(path), 1);
  }
  const ToolRun run = RunEnfdump({QStringLiteral("--error-check"), path});
  // Wrong measures are a result and not a failure, so the exit code stays 0.
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  EXPECT_EQ(run.out, QStringLiteral("part 1 staff 1 measure 1 voices 1 short\n"
                                    "part 1 staff 1 measure 3 voices 1 long\n"
                                    "2 wrong measures\n"));
}

TEST_F(Enfdump, TablesPrintTheTempoThePageFormatsAndTheIndents) {
  header->tempo = 90;
  header->tempoBeat = 4;
  Put16(header->staffKinds, 0, 1), Put16(header->staffKinds, 2, 5), Put16(header->staffKinds, 4, 40);
  const int letter[] = {1, 1, 1, 3, 300, 3, 2550, 3300, 210, 90, 150, 120};
  // Fills the format word by word: i = 6 puts 2550 at byte 12, which the dump prints as the width.
  for (int i = 0; i < 12; ++i) Put16(header->pageFormat, 2 * i, letter[i]);
  for (int part = 0; part < 2; ++part) {
    ASSERT_TRUE(ScoreInsertPart(store, header, kNextIndex, part ? "Violin" : "Piano", ""));
    uint8_t* table = header->rows[0].partBlock + part_block::kStaffTable;
    Put16(table, staff_table::kCount, 1);
    ASSERT_TRUE(ScoreInsertPage(store, header, kNextIndex));
    ShortRect rect{};
    // The indent is the system's left edge less the left margin of 150, at 300 dots an inch: part
    // 0 gives 0.00 and part 1 gives (300 - 150) / 300 = 0.50.
    rect.Assign(static_cast<int16_t>(150 + 150 * part), 300, 2000, 580);  // part 1 half an inch in
    ASSERT_TRUE(ScoreInsertSystem(store, header, kNextIndex, &rect));
    ASSERT_TRUE(SystemBuildStaves(header));
    CursorLeaveSystem(header, 0);
    CursorLeavePage(header, 0);
    if (part == 1) {
      // The part's format, copied to its page.
      uint8_t a4[page_format::kSize];
      // Starting from the score's format keeps its resolution and margins, so the expected A4 line
      // differs from the letter line just in paper, orientation, width and height.
      std::memcpy(a4, header->pageFormat, sizeof a4);
      Put16(a4, page_format::kSetup, 2), Put16(a4, page_format::kSetup4, 2);
      Put16(a4, page_format::kWidth, 3514), Put16(a4, page_format::kHeight, 2485);
      ASSERT_TRUE(CursorSetPageFormat(header, 0, a4));
      CursorLeavePage(header, 0);
    }
  }
  CursorLeavePart(header, 0);
  // The first instrument stays as AddInstrument makes it and shows the default values in the dump;
  // the second is changed through the index returned for it.
  AddInstrument(header->instruments);
  const int drums = AddInstrument(header->instruments);
  SetInstrumentName(header->instruments, drums, QStringLiteral("Drum Kit"));
  uint8_t* kit = instrument_table::Entry(header->instruments, drums);
  Put16(kit, instrument_table::kTranspose, -2);
  // Stored with the low byte first, as FF 00 00 00, and printed as the number 0000FF.
  PutLE32(kit, instrument_table::kColour, 0x0000FF);
  kit[instrument_table::kFlag] = 1;
  const QString path = dir.file("tables.enf");
  {
    CEMFScore score(store);
    ASSERT_EQ(score.WriteEnf(path), 1);
  }

  const ToolRun r = RunEnfdump({"--tables", path});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  const QString letterLine = "set 1 paper 1 orientation 1 resolution 300 width 2550 height 3300 margins top 210 "
                             "bottom 90 left 150 right 120";
  const QString a4Line = "set 1 paper 2 orientation 2 resolution 300 width 3514 height 2485 margins top 210 "
                         "bottom 90 left 150 right 120";
  // Pins the dump down to the first staff table heading; what follows is checked more loosely
  // below, with the staff ids left open.
  EXPECT_TRUE(r.out.startsWith("tempo 90  beat 4\n"
                   "score page format " + letterLine + "\n"
                   "part 0 \"Piano\"  first system indent 0.00 in\n"
                   "  part page format " + letterLine + "\n"
                   "  page 0 page format " + letterLine + "\n"
                   "part 1 \"Violin\"  first system indent 0.50 in\n"
                   "  part page format " + a4Line + "\n"
                   "  page 0 page format " + a4Line + "\n"
                   "instruments 2  program names 0  drum names 0\n"
                   "    0 \"Piano\" \"Piano\" sound 0 transposition 0 colour 000000 drum 0\n"
                   "    1 \"Drum Kit\" \"Piano\" sound 0 transposition -2 colour 0000FF drum 1\n"
                   "staff kinds 1\n"
                   "  kind 0: lines 5 height 40 line distance 0\n"
                   "part 0 staff table\n"))
      << r.out.toStdString();
  EXPECT_TRUE(r.out.contains("  page 0 system 0 staff table\n    staff 0: id "));
  EXPECT_EQ(RunEnfdump({"--tables", "--save", "x.enf", path}).exitCode, 2) << "one kind of output at a time";
}
