// New scores and parts, system geometry, reflow of pages and the apply-to-all setters.
#include <QFile>
#include <QTextStream>
#include <limits>
#include <vector>

#include "score/engine/score_setup.h"
#include "score/engine/score_setup_tables.h"
#include "score/engine/staff_spacing.h"
#include "score/engine/tests/engine_fixture.h"
#include "settings/resource_data.h"
#include "settings/settings_records.h"
#include "score/model/shared_streams.h"
#include "score/model/spare_header.h"
#include "score/model/staff_definitions.h"

namespace {

// Answers every message box with a fixed button and records the texts.
class AnsweringMessages : public ScoreMessageService {
 public:
  explicit AnsweringMessages(int answer) : answer_(answer) {}
  // Each text is appended to `shown`, so a test can count the questions, while `lastButtons` keeps
  // the most recent call alone. The answer stays the same however often the code under test asks.
  int ShowMessage(const QString& text, const QString&, unsigned buttons) override {
    shown << text;
    lastButtons = buttons;
    return answer_;
  }
  QStringList shown;
  unsigned lastButtons = 0;

 private:
  int answer_;
};

// Tests set up a score in the fixture's `header` through `engine`, move row 0 to a place in it and
// read the blocks and rectangles found there. Reflow tests add `source`, an engine on a second
// header that holds the score while `header` is laid out again.
class ScoreSetupTest : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    // The document settings are global. They are saved first and then loaded from the resource, so
    // a test does not depend on values left behind by an earlier one.
    savedSettings_ = theScoreDocumentSettings;
    CResourceData(setting::kScoreDocument, &theScoreDocumentSettings, sizeof theScoreDocumentSettings);
    engine = std::make_unique<CScoreEngine>(store, header);
  }
  void TearDown() override {
    // Both engines go before the headers they were built on: `source` works on the spare header
    // freed two lines below, and the store itself has to last until the base class tears it down.
    source.reset();
    engine.reset();
    StoreFreeSpareHeader(store);
    theScoreDocumentSettings = savedSettings_;
    EngineFixture::TearDown();
  }

  // The score moves to the working copy (its streams shared), and the header is left empty for
  // the reflow, as a commit does.
  void MakeWorkingCopy() {
    // The failing asserts in this helper and the ones below leave only the helper, which is why
    // callers wrap them in ASSERT_NO_FATAL_FAILURE.
    ScoreHeader* spare = StoreAllocSpareHeader(store);
    ASSERT_NE(spare, nullptr);
    ASSERT_EQ(StoreFillSpareHeader(store), 1);
    // The tree may be released only once the spare header has been filled from it; the other way
    // round there would be nothing left to copy.
    StoreReleaseHeaderTree(store, header);
    source = std::make_unique<CScoreEngine>(store, spare);
  }

  // Row 0 on a part or a system.
  void EnterPart(int part) {
    // The reset brings row 0 back from whatever page, system or staff it stood on, so the part can
    // be entered from any earlier position.
    CursorReset(header, 0);
    ASSERT_TRUE(CursorEnterPart(header, 0, part));
  }
  void EnterSystem(int page, int system) {
    // Seeking goes down to staff 0, and leaving the staff again stops row 0 one level higher, on
    // the system, where its block and active staff table can be read.
    ASSERT_TRUE(CursorSeekStaff(header, 0, 0, page, system, 0, 0, false));
    CursorLeaveStaff(header, 0);
  }

  // A new score of a system type with n systems on its page.
  void NewScore(int type, int systems) {
    // Loading the defaults comes first because it fills `settings` for the type; the system count
    // would otherwise be at risk of being replaced. Tests that change the staff table or the
    // staves per system call the two functions themselves, with their changes in between.
    LoadNewScoreDefaults(settings, type);
    settings.systemsPerPage = systems;
    ASSERT_EQ(SetUpNewScore(*engine, settings), 1);
  }

  static QString RectText(const ShortRect* r) {
    // A missing rectangle becomes the word "none", so it shows up as a difference in the dump
    // instead of ending the test run.
    return r ? QStringLiteral("%1 %2 %3 %4").arg(r->left).arg(r->top).arg(r->right).arg(r->bottom) : "none";
  }
  static QString StaffTableText(const uint8_t* t) {
    QString s = QStringLiteral("table %1 %2 %3 %4:").arg(Get16(t, 0)).arg(Get16(t, 2)).arg(Get16(t, 4)).arg(Get16(t, 6));
    // Only the counted entries are printed, so bytes behind the last one cannot cause a mismatch.
    // The groups are in hexadecimal because each hex digit describes one kind of group: 0x303
    // reads as 3, 0, 3.
    for (int i = 0; i < staff_table::Count(t); ++i) {
      const uint8_t* e = t + staff_table::kEntries + staff_table::kEntrySize * i;
      s += QStringLiteral(" [%1 %2 %3 %4 %5 %6 0x%7]")
               .arg(e[0]).arg(e[1]).arg(e[2]).arg(e[3]).arg(e[4])
               .arg(Get16(e, staff_table::kDistance)).arg(GetU16(e, staff_table::kGroups), 0, 16);
    }
    return s;
  }
  static QString FormatText(const uint8_t* f) {
    QStringList v;
    for (int i = 0; i < 12; ++i) v << QString::number(Get16(f, 2 * i));
    return "format " + v.join(' ');
  }

  // Tables, header texts and every page, system and staff rectangle of the score.
  QStringList Dump() {
    // The walk uses row 0 itself and leaves it on the last part with no page entered. A caller
    // that needs a page, system or staff afterwards has to position the row again.
    QStringList out;
    QString kinds = "kinds";
    for (int k = 0; k < staff_kinds::Count(header->staffKinds); ++k)
      kinds += QStringLiteral(" (%1 %2 %3)")
                   .arg(staff_kinds::Get(header->staffKinds, k, 0))
                   .arg(staff_kinds::Get(header->staffKinds, k, 2))
                   .arg(staff_kinds::Get(header->staffKinds, k, 4));
    out << kinds << "score " + FormatText(header->pageFormat)
        << QStringLiteral("title '%1' composer '%2' tempo %3 beat %4")
               .arg(header->title).arg(header->composer).arg(header->tempo).arg(header->tempoBeat)
        << QStringLiteral("instruments %1").arg(instrument_table::Count(header->instruments));
    for (int part = 0; part < ScoreGetPartCount(header); ++part) {
      // Parts are entered from a reset row, whereas staves, systems and pages are each left before
      // the next one is entered. Dropping one of those leave calls would start the next step from
      // the wrong level.
      CursorReset(header, 0);
      CursorEnterPart(header, 0, part);
      const uint8_t* p = header->rows[0].partBlock;
      out << QStringLiteral("part %1 flags %2 type %3 clefs %4 options %5 name '%6'")
                 .arg(part).arg(p[0]).arg(p[1]).arg(p[2]).arg(p[part_block::kHeadingOptions])
                 .arg(reinterpret_cast<const char*>(p + part_block::kName))
          << StaffTableText(p + part_block::kStaffTable);
      for (int page = 0; page < CursorGetPageCount(header, 0); ++page) {
        CursorEnterPage(header, 0, page);
        out << QStringLiteral("page %1 ").arg(page) + FormatText(header->rows[0].pageBlock + page_block::kPageFormat);
        for (int s = 0; s < CursorGetSystemCount(header, 0); ++s) {
          CursorEnterSystem(header, 0, s);
          out << QStringLiteral(" system %1 ").arg(s) + RectText(CursorGetSystemRect(header, 0))
              << "  " + StaffTableText(CursorGetActiveStaffTable(header, 0));
          for (int i = 0; i < CursorGetStaffCount(header, 0); ++i) {
            CursorEnterStaff(header, 0, i);
            out << QStringLiteral("  staff %1 ").arg(i) + RectText(CursorGetStaffRect(header, 0));
            CursorLeaveStaff(header, 0);
          }
          CursorLeaveSystem(header, 0);
        }
        CursorLeavePage(header, 0);
      }
    }
    return out;
  }

  ::testing::AssertionResult MatchesGolden(const QStringList& dump, const QString& file, const char* about) {
    const QString path = QStringLiteral(ORVANTA_TEST_DATA "/") + file;
    // With the variable set, the golden file is written and then read back and compared like any
    // other, so such a run checks the new file against the dump it came from.
    if (qEnvironmentVariableIsSet("ORVANTA_WRITE_GOLDEN")) {
      // The file object lives in this block alone, so it is closed, and its text is on disk,
      // before the same path is opened for reading below.
      QFile out(path);
      if (!out.open(QIODevice::WriteOnly | QIODevice::Text)) return ::testing::AssertionFailure() << "cannot write";
      QTextStream(&out) << "# " << about << "\n" << dump.join('\n') << '\n';
    }
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly | QIODevice::Text)) return ::testing::AssertionFailure() << path.toStdString();
    QStringList golden;
    // Blank lines and lines starting with '#' are dropped from the golden text but not from the
    // dump, so a dump line must be neither.
    for (const QString& line : QString::fromUtf8(in.readAll()).split('\n'))
      if (!line.isEmpty() && !line.startsWith('#')) golden << line;
    if (golden == dump) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << dump.join('\n').toStdString();
  }

  // The x of a record appended to row 0's staff.
  int AddPoint(int kind, int left, int right) { return Append(kind, 18, {left, 0, right, 20}); }

  NewScoreSettings settings;
  std::unique_ptr<CScoreEngine> engine;
  std::unique_ptr<CScoreEngine> source;

 private:
  ScoreDocumentSettings savedSettings_{};
};

TEST_F(ScoreSetupTest, NewPianoScoreMatchesGolden) {
  settings.title = "Sonatina";
  settings.composer = "Anon.";
  ASSERT_NO_FATAL_FAILURE(NewScore(1, 4));
  EXPECT_EQ(instrument_table::Count(header->instruments), 69);
  EXPECT_TRUE(MatchesGolden(Dump(), "new_piano_score.txt", "A new piano score of four systems on Letter paper."));
}

TEST_F(ScoreSetupTest, CustomTypeTakesTheKindsOfItsStaffCountAtTheCustomHeight) {
  LoadNewScoreDefaults(settings, 7);
  // The custom type starts with one staff in its table here, and the append reports 2 once the
  // second is in.
  ASSERT_EQ(PartStaffTableAppend(settings.staffTable, 2, true), 2);
  settings.lineSpacing = 80;
  settings.systemsPerPage = 2;
  settings.stavesPerSystem = 3;
  ASSERT_EQ(SetUpNewScore(*engine, settings), 1);
  // Setup writes the type it settled on back into the caller's settings, 2 in place of the 7
  // passed in, and the part block stores the same number.
  EXPECT_EQ(settings.systemType, 2);
  EXPECT_EQ(header->rows[0].partBlock[part_block::kSystemType], 2);
  EXPECT_EQ(staff_kinds::Count(header->staffKinds), 1);
  EXPECT_EQ(StaffKindHeight(header->staffKinds, 0), 80);
  // Reaching staff 2 of system 1 also proves that both systems exist and that each has the three
  // staves asked for, at least on the last one.
  ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 1, 2, 0, false));
  // A staff rectangle spans its height plus one unit: a kind of height 80 gives bottom - top = 81.
  EXPECT_EQ(CursorGetStaffRect(header, 0)->bottom - CursorGetStaffRect(header, 0)->top, 81);
}

TEST_F(ScoreSetupTest, LastStaffSpacingReachesThePageBottom) {
  ASSERT_NO_FATAL_FAILURE(NewScore(1, 4));
  // System 3, staff 1 is the lowest staff of the page, with no staff below it to end its spacing,
  // so the page height less one takes that place.
  ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 3, 1, 0, false));
  RECT staff{}, spacing{};
  ASSERT_EQ(GetStaffSpacing(*engine, 0, &staff, &spacing), 1);
  EXPECT_EQ(spacing.bottom, Get16(header->pageFormat, page_format::kHeight) - 1);
  // The top is read now because the next seek moves row 0 to the staff above, whose bottom edge is
  // where the spacing must begin.
  const int top = CursorGetStaffRect(header, 0)->top;
  ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 3, 0, 0, false));
  EXPECT_EQ(spacing.top, CursorGetStaffRect(header, 0)->bottom);
  EXPECT_EQ(spacing.bottom - spacing.top, Get16(header->pageFormat, page_format::kHeight) - 1 - CursorGetStaffRect(header, 0)->bottom);
  EXPECT_GT(top, spacing.top);
}

TEST_F(ScoreSetupTest, FirstSystemIndentMovesTheStaffRecords) {
  ASSERT_NO_FATAL_FAILURE(NewScore(1, 4));
  std::vector<int> clefs;
  for (int s = 0; s < 4; ++s) {
    ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, s, 0, 0, false));
    // One record at x = 1000 goes on the top staff of each system. The returned offset counts
    // within that staff's stream, so row 0 must be back on the same staff before `Rec` is given
    // it.
    clefs.push_back(AddPoint(kKindVrte, 1000, 1040));
  }
  // Row 0 waits on system 2 while the indent is applied, which shows that the change lands on
  // system 0 and not on the system under the cursor.
  ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 2, 0, 0, false));
  const int margin = Get16(header->pageFormat, page_format::kLeftMargin);
  const int width = CursorGetStaffRect(header, 0)->right - CursorGetStaffRect(header, 0)->left;
  ASSERT_EQ(ApplyFirstSystemIndent(*engine, 32, 1.0), 1);
  for (int s = 0; s < 4; ++s) {
    ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, s, 0, 0, false));
    EXPECT_EQ(CursorGetSystemRect(header, 0)->left, margin + (s == 0 ? 300 : 0)) << s;
    EXPECT_EQ(CursorGetStaffRect(header, 0)->left, margin + (s == 0 ? 300 : 0)) << s;
    // One inch is 300 units, and the records of the indented staff are scaled to the width that
    // remains. On a staff 2000 units wide, x = 1000 would become 1000 * 1700 / 2000 = 850. The
    // other systems keep 1000.
    const int expected = s == 0 ? static_cast<int>(1000.0 * (width - 300) / width) : 1000;
    EXPECT_NEAR(Get16(Rec(clefs[static_cast<size_t>(s)]), record::kLeft), expected, 1) << s;
  }
  ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 0, 0, false));
  EXPECT_NEAR(GetFirstSystemIndent(*engine, 0), 1.0, 1e-9);
  ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 1, 0, 0, false));
  // A system other than the first has no such indent, and -1 tells that apart from an indent of
  // zero.
  EXPECT_EQ(GetFirstSystemIndent(*engine, 0), -1);
}

// An indent wider than the system (typed, or from a damaged file) stops at the system's right edge.
TEST_F(ScoreSetupTest, FirstSystemIndentStaysWithinTheSystem) {
  ASSERT_NO_FATAL_FAILURE(NewScore(1, 2));
  const int margin = Get16(header->pageFormat, page_format::kLeftMargin);
  // At 300 units to the inch, 1e3 gives 300,000, beyond 16 bits, and 1e7 gives 3,000,000,000,
  // beyond a signed 32-bit integer. Infinity and NaN cannot be converted to an integer at all, so
  // the limit has to be applied before any conversion.
  for (const double inches : {1e3, 1e7, 1e12, std::numeric_limits<double>::infinity(), -5.0,
                              std::numeric_limits<double>::quiet_NaN()}) {
    SCOPED_TRACE(inches);
    ASSERT_EQ(ApplyFirstSystemIndent(*engine, 32, inches), 1);
    ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 0, 0, false));
    const ShortRect* system = CursorGetSystemRect(header, 0);
    // An oversized indent leaves the system one unit wide. NaN compares false with `inches > 0`,
    // so it shares the expectation of the negative value: no indent, with the left edge on the
    // margin.
    EXPECT_EQ(system->left, inches > 0 ? system->right - 1 : margin);
    EXPECT_EQ(CursorGetStaffRect(header, 0)->left, system->left);
    // Going back to zero gives the next value a full-width system to start from.
    ASSERT_EQ(ApplyFirstSystemIndent(*engine, 32, 0.0), 1);
  }
}

TEST_F(ScoreSetupTest, NormalizePartBracketsBracesAGroupedPair) {
  LoadNewScoreDefaults(settings, 4);
  ASSERT_NO_FATAL_FAILURE(NewScore(4, 2));
  ASSERT_NO_FATAL_FAILURE(EnterPart(0));
  ASSERT_EQ(NormalizePartBrackets(*engine), 1);
  const uint8_t* part = engine->GetPartStaffTable(0);
  // The lowest digit is the barline group and the highest the brace; 3 marks the first staff of a
  // group and 5 the last. 0x303 and 0x505 therefore join the two staves by barline and brace, with
  // no bracket in the middle digit.
  EXPECT_EQ(GetU16(part + staff_table::kEntries, staff_table::kGroups), 0x303);
  EXPECT_EQ(GetU16(part + staff_table::kEntries + staff_table::kEntrySize, staff_table::kGroups), 0x505);
  // The call was made on the part, yet the table of each system must carry the new groups as well.
  for (int s = 0; s < 2; ++s) {
    ASSERT_NO_FATAL_FAILURE(EnterSystem(0, s));
    const uint8_t* t = CursorGetActiveStaffTable(header, 0);
    EXPECT_EQ(GetU16(t + staff_table::kEntries + staff_table::kEntrySize, staff_table::kGroups), 0x505);
  }
}

TEST_F(ScoreSetupTest, DefaultStaffKindOnAFullKindTableChangesNothing) {
  ASSERT_NO_FATAL_FAILURE(NewScore(1, 2));
  // The heights 50 to 64 all differ from the piano's 95, so each call adds a kind instead of
  // finding one, until the table holds its 16.
  for (int h = 0; staff_kinds::Count(header->staffKinds) < 16; ++h)
    StaffKindTableFindOrAdd(header->staffKinds, 4, 50 + h, 0);
  // The raw bytes are kept beside the dump because the dump prints only some values of each kind,
  // and a refused call must leave the whole table as it was.
  const std::vector<uint8_t> kinds(header->staffKinds, header->staffKinds + kStaffKindTableSize);
  const QStringList before = Dump();
  EXPECT_EQ(ApplyDefaultStaffKind(*engine), 0);
  EXPECT_EQ(std::vector<uint8_t>(header->staffKinds, header->staffKinds + kStaffKindTableSize), kinds);
  EXPECT_EQ(Dump(), before);
  // With room the kind is added and every table takes it with distances 200 and 300.
  Put16(header->staffKinds, 0, 15);
  // Lowering the count to 15 gives up the last filler kind, so the new kind takes index 15, the
  // value expected in the staff entries below.
  EXPECT_EQ(ApplyDefaultStaffKind(*engine), 1);
  ASSERT_NO_FATAL_FAILURE(EnterSystem(0, 1));
  const uint8_t* t = CursorGetActiveStaffTable(header, 0);
  EXPECT_EQ(t[staff_table::kEntries + staff_table::kKind], 15);
  EXPECT_EQ(Get16(t + staff_table::kEntries, staff_table::kDistance), 200);
  EXPECT_EQ(Get16(t + staff_table::kEntries + staff_table::kEntrySize, staff_table::kDistance), 300);
}

TEST_F(ScoreSetupTest, ApplyToAllSetters) {
  ASSERT_NO_FATAL_FAILURE(NewScore(1, 2));
  // An offset means something only within its own staff's stream, so the system is stored with it
  // and the check can seek there first.
  struct Placed {
    int system, offset;
  };
  std::vector<Placed> slurs, ends, dynamics;
  for (int s = 0; s < 2; ++s) {
    ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, s, 1, 0, false));
    const int slur = Append(kKindSlur, 42, {10, 0, 90, 20});
    // A slur and its end on the same system share one number, 7 on system 0 and 8 on system 1.
    Put16(Rec(slur), 16, 7 + s);
    const int end = Append(kKindSlurEnd, 42, {100, 0, 190, 20});
    Put16(Rec(end), 16, 7 + s);
    const int dyn = Append(kKindDyns, 18, {10, 0, 30, 20});
    Rec(dyn)[16] = static_cast<uint8_t>(3 + s);
    slurs.push_back({s, slur});
    ends.push_back({s, end});
    dynamics.push_back({s, dyn});
  }
  EXPECT_EQ(ApplyToAllSlurs(*engine, 3, 0), 0);
  // The last argument selects by the byte at 16: system 1 holds 4 and gets 99, while system 0
  // holds 3 and keeps its 0.
  EXPECT_EQ(ApplyToAllDynamics(*engine, 99, 4), 0);
  for (int s = 0; s < 2; ++s) {
    ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, s, 1, 0, false));
    // With a last argument of 0 the byte becomes the value 3 with the top bit set, 0x83, in slur
    // starts and ends alike.
    EXPECT_EQ(Rec(slurs[static_cast<size_t>(s)].offset)[19], 0x83);
    EXPECT_EQ(Rec(ends[static_cast<size_t>(s)].offset)[19], 0x83);
    EXPECT_EQ(Rec(dynamics[static_cast<size_t>(s)].offset)[17], s == 1 ? 99 : 0);
  }
  // A last argument of 1 writes the plain 3, so the bit set by the previous call must be gone
  // again. For these setters 0 is the expected result, unlike the 1 returned by most setup calls
  // here.
  EXPECT_EQ(ApplyToAllSlurs(*engine, 3, 1), 0);
  ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 1, 0, false));
  EXPECT_EQ(Rec(ends[0].offset)[19], 3);
}

TEST_F(ScoreSetupTest, InsertScorePartMapsTablesOrReportsAFullInstrumentTable) {
  ASSERT_NO_FATAL_FAILURE(NewScore(1, 2));
  NewScoreSettings part;
  LoadNewScoreDefaults(part, 6);
  EXPECT_EQ(InsertScorePart(*engine, part), 1);
  // The insertion rewrites the staff table of the caller's own settings, so its kind and
  // instrument numbers afterwards refer to the tables of the score.
  const uint8_t* e = part.staffTable + staff_table::kEntries;
  EXPECT_EQ(e[staff_table::kVoiceInstruments], 4);
  EXPECT_EQ(e[staff_table::kKind], 1);  // height 85 added after the piano's 95
  EXPECT_EQ(staff_kinds::Count(header->staffKinds), 2);

  // A full table without "womens voices" (compared without regard to case).
  for (int i = instrument_table::Count(header->instruments); i < kMaxInstruments; ++i) AddInstrument(header->instruments);
  // The 14 bytes are the 13 letters and the closing zero. Only the final Z makes the name differ,
  // since case is ignored; with the table full the missing instrument cannot be added either, and
  // the insertion returns 0.
  std::memcpy(instrument_table::Entry(header->instruments, 66) + instrument_table::kName, "WOMENS VOICEZ", 14);
  LoadNewScoreDefaults(part, 4);
  EXPECT_EQ(InsertScorePart(*engine, part), 0);
}

TEST_F(ScoreSetupTest, ReflowOfTwelveSystemsMatchesGolden) {
  // The working copy: one page holding all twelve systems of a piano score.
  ASSERT_NO_FATAL_FAILURE(NewScore(1, 12));
  ASSERT_NO_FATAL_FAILURE(MakeWorkingCopy());
  AnsweringMessages answers(1);
  // The previous message service comes back when `scoped` ends. `answers` is declared before it
  // and so outlives the time it is installed.
  ScopedService<ScoreMessageService> scoped(SetScoreMessageService, &answers);
  PositionHint hint;
  hint.Reset(0);
  ASSERT_EQ(ReflowPages(*engine, *source, &hint), 1);
  EXPECT_TRUE(answers.shown.isEmpty());
  EXPECT_TRUE(MatchesGolden(Dump(), "reflow_twelve_systems.txt", "Twelve piano systems reflowed onto pages."));
  ASSERT_NO_FATAL_FAILURE(EnterPart(0));
  // Five systems fit on a page, so twelve are spread as 5, 5 and 2.
  EXPECT_EQ(CursorGetPageCount(header, 0), 3);
}

TEST_F(ScoreSetupTest, SystemTallerThanThePageAsksOnceAndCancelEndsWithZero) {
  LoadNewScoreDefaults(settings, 1);
  settings.systemsPerPage = 3;
  // The distance below the first staff alone is 4000 units, which makes each system higher than
  // the page.
  Put16(staff_table::Entry(settings.staffTable, 0), staff_table::kDistance, 4000);
  ASSERT_EQ(SetUpNewScore(*engine, settings), 1);
  ASSERT_NO_FATAL_FAILURE(MakeWorkingCopy());
  // The answer 2 stands for Cancel, so the reflow has to stop at its first question.
  AnsweringMessages answers(2);
  ScopedService<ScoreMessageService> scoped(SetScoreMessageService, &answers);
  EXPECT_EQ(ReflowPages(*engine, *source, nullptr), 0);
  ASSERT_EQ(answers.shown.size(), 1);
  EXPECT_EQ(answers.shown[0],
            "Page number 1:\n\nSystem height is greater then page height.\nIf OK is selected, page will be enlarged.");
  EXPECT_EQ(answers.lastButtons, 0x31u);
  ASSERT_NO_FATAL_FAILURE(EnterPart(0));
  ASSERT_TRUE(CursorEnterPage(header, 0, 0));
  // Cancelling does not empty the header again: the page under way stays, holding one system and
  // already enlarged beyond 4000 units.
  EXPECT_EQ(CursorGetSystemCount(header, 0), 1);
  EXPECT_GT(Get16(header->rows[0].pageBlock + page_block::kPageFormat, page_format::kHeight), 4000);
}

TEST(BracketFlagsTest, SystemStavesTakeTheGroupsOfTheirPartStaves) {
  // Part: a bracket over staves 0-2 and a brace over 3-4; barline group over all five.
  const int part[5] = {0x033, 0x011, 0x051, 0x301, 0x505};
  struct Case {
    const char* what;
    std::vector<int> shown;     // part staves the system shows
    std::vector<int> expected;  // the system staves' groups
  };
  // In each hex digit 1 marks a member, and adding 2 or 4 makes it the first or the last, so 7 is
  // a group of one staff. With staff 3 hidden, staff 4 is alone in its brace but still ends the
  // barline group: 0x505 becomes 0x705.
  const std::vector<Case> cases = {
      {"all shown", {0, 1, 2, 3, 4}, {0x033, 0x011, 0x051, 0x301, 0x505}},
      {"last of the bracket hidden", {0, 1, 3, 4}, {0x033, 0x051, 0x301, 0x505}},
      {"first of the bracket hidden", {1, 2, 4}, {0x033, 0x051, 0x705}},
      {"bracket cut after its first staff", {0}, {0x077}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> partTable(staff_table::kSize), system(staff_table::kSize);
    Put16(partTable.data(), staff_table::kCount, 5);
    for (int i = 0; i < 5; ++i) {
      // System entries are matched to part entries by this identifier, not by position, which is
      // what lets a system leave staves out.
      staff_table::Entry(partTable.data(), i)[staff_table::kId] = static_cast<uint8_t>(i);
      Put16(staff_table::Entry(partTable.data(), i), staff_table::kGroups, part[i]);
    }
    Put16(system.data(), staff_table::kCount, static_cast<int>(c.shown.size()));
    for (size_t j = 0; j < c.shown.size(); ++j) {
      staff_table::Entry(system.data(), static_cast<int>(j))[staff_table::kId] = static_cast<uint8_t>(c.shown[j]);
      // Every system entry starts as 0x777, so a digit that is not rewritten would show up in the
      // comparison.
      Put16(staff_table::Entry(system.data(), static_cast<int>(j)), staff_table::kGroups, 0x777);
    }
    EXPECT_EQ(CopyBracketFlags(partTable.data(), system.data()), 1);
    std::vector<int> got;
    for (size_t j = 0; j < c.shown.size(); ++j)
      got.push_back(GetU16(staff_table::Entry(system.data(), static_cast<int>(j)), staff_table::kGroups));
    EXPECT_EQ(got, c.expected) << c.what;
  }
}

TEST_F(ScoreSetupTest, SystemSpaceGoesToTheNeighbourOnImagePages) {
  ASSERT_NO_FATAL_FAILURE(NewScore(1, 3));
  ASSERT_NO_FATAL_FAILURE(EnterSystem(0, 1));
  EXPECT_EQ(GiveSystemSpaceToNeighbour(*engine, 4), 2);
  EXPECT_EQ(GiveSystemSpaceToNeighbour(*engine, 0), 1);  // no page image
  EXPECT_FALSE(HasPageText(*engine, 0));
  std::memcpy(header->rows[0].pageBlock + page_block::kText, "page1.tif", 10);
  EXPECT_TRUE(HasPageText(*engine, 0));
  // Both staves count with the distance below them: 95 + 150 + 95 + 220 = 560.
  const int height = 95 + 150 + 95 + 220;
  EXPECT_EQ(GiveSystemSpaceToNeighbour(*engine, 0), 0);
  EXPECT_EQ(CursorGetSystemIndex(header, 0), 1);
  ASSERT_NO_FATAL_FAILURE(EnterSystem(0, 0));
  // A system with another above it gives its space to the last staff distance of that system: 220
  // + 560 = 780.
  EXPECT_EQ(Get16(staff_table::Entry(CursorGetActiveStaffTable(header, 0), 1), staff_table::kDistance), 220 + height);
  // System 0 has none above it, so its space goes to the top margin of the page. It now measures
  // 95 + 150 + 95 + 780 = 1120, which takes the margin from 400 to 1520.
  EXPECT_EQ(GiveSystemSpaceToNeighbour(*engine, 0), 0);
  // System 0 now holds the space of system 1 below its last staff as well.
  EXPECT_EQ(Get16(header->rows[0].pageBlock + page_block::kPageFormat, page_format::kTopMargin), 400 + 2 * height);
  // System 2 can still be entered, so the earlier calls moved space without removing a system.
  ASSERT_NO_FATAL_FAILURE(EnterSystem(0, 2));
  EXPECT_EQ(GiveSystemSpaceToNeighbour(*engine, 0), 1);  // the last system
}

TEST_F(ScoreSetupTest, StaffIdentifiersAndPartSelection) {
  ASSERT_NO_FATAL_FAILURE(NewScore(1, 3));
  ASSERT_NO_FATAL_FAILURE(EnterSystem(0, 1));
  staff_table::Entry(CursorGetActiveStaffTable(header, 0), 1)[staff_table::kId] = 9;
  EXPECT_TRUE(IsStaffIdUsedElsewhere(*engine, 0, 1));
  // The last argument names the system left out of the search. Identifier 9 occurs on system 1
  // alone, so it counts as used elsewhere from system 0 but not from system 1.
  EXPECT_FALSE(IsStaffIdUsedElsewhere(*engine, 9, 1));
  EXPECT_TRUE(IsStaffIdUsedElsewhere(*engine, 9, 0));
  // The search has to put row 0 back on the system it came from.
  EXPECT_EQ(CursorGetSystemIndex(header, 0), 1);
  EXPECT_EQ(SetPartSelected(*engine, 0, true), 1);
  EXPECT_EQ(header->rows[0].partBlock[0] & 0x80, 0x80);
  EXPECT_EQ(header->rows[0].systemBlock[0] & 0x80, 0x80);
  EXPECT_EQ(SetPartSelected(*engine, 0, false), 1);
  EXPECT_EQ(header->rows[0].systemBlock[0] & 0x80, 0);
}

TEST_F(ScoreSetupTest, ReflowHintResetsThePageOfItsTargetSystem) {
  ASSERT_NO_FATAL_FAILURE(NewScore(1, 12));
  ASSERT_NO_FATAL_FAILURE(EnterPart(0));
  ASSERT_TRUE(CursorEnterPage(header, 0, 0));
  std::memcpy(header->rows[0].pageBlock + page_block::kText, "scan.tif", 9);
  Put16(header->rows[0].pageBlock, page_block::kNumber, 4);
  // The page text and number are set before this step, so they are part of the score that the
  // reflow reads from.
  ASSERT_NO_FATAL_FAILURE(MakeWorkingCopy());
  PositionHint hint;
  hint.Reset(1);
  hint.targetPart = 0;
  hint.targetSystem = 5;
  hint.targetValue = 333;
  ASSERT_EQ(ReflowPages(*engine, *source, &hint), 1);
  EXPECT_EQ(hint.partCounter, 0);
  // The counters end on the indexes of the last part and system handled, and 11 is the last of
  // twelve counted from 0.
  EXPECT_EQ(hint.systemCounter, 11);
  ASSERT_NO_FATAL_FAILURE(EnterPart(0));
  std::vector<int> tops;
  for (int page = 0; page < CursorGetPageCount(header, 0); ++page) {
    ASSERT_TRUE(CursorEnterPage(header, 0, page));
    tops.push_back(Get16(header->rows[0].pageBlock + page_block::kPageFormat, page_format::kTopMargin));
    CursorLeavePage(header, 0);
  }
  // Five systems fit a page; system 5 starts page 1, whose top margin becomes 4 x 95.
  ASSERT_GE(tops.size(), 2u);
  EXPECT_EQ(tops[0], 400);
  EXPECT_EQ(tops[1], 380);
}

}  // namespace
