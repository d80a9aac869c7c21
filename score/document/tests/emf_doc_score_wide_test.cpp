// Transpose, Arrange Systems, Page Setup, Instrument Templates, the system merges and the header
// setters, each command driven through scripted dialogs and a scripted transposer.
#include <cstring>
#include <functional>
#include <vector>

#include <QFile>

#include "platform/bytes.h"
#include "platform/resources.h"
#include "score/document/staff_restructure.h"
#include "score/document/structure_dialogs.h"
#include "score/engine/row_guard.h"
#include "score/engine/score_setup.h"
#include "score/engine/score_setup_tables.h"
#include "score/model/block_cursor.h"
#include "score/model/staff_definitions.h"
#include "score/model/score_removal.h"
#include "score/model/staff_stream.h"
#include "score/model/undo_journal.h"
#include "score_doc_fixture.h"

namespace {

// Answers the structure dialogs without showing them. Each method first notes what the command put
// into the request, then writes the scripted answer over it, so a test can check both directions
// of the exchange.
class ScriptedStructureDialogs : public StructureDialogsService {
 public:
  bool RunTransposeSheet(TransposeRequest& request) override {
    ++transposeShown;
    // Copied before the answer changes the request, so the tests see the values the command
    // offered.
    shownTranspose = request;
    // Scope 0 is the whole score; an answer can still choose another scope below.
    request.scope = 0;
    if (transposeAnswer) transposeAnswer(request);
    return transposeOk;
  }
  int RunArrangeSystemsDialog(ArrangeSystemsRequest& request) override {
    shownGap = request.gap;
    request.value = arrangeValue;
    return arrangeChoice;
  }
  bool RunPageSetupDialog(PageSetupRequest& request) override {
    // Noted before the Cancel check, so the indent on offer is known even when the dialog is
    // refused.
    shownIndent = request.indent;
    if (!pageSetupOk) return false;
    Put16(request.format, page_format::kWidth, pageWidth);
    // The page setup test finds this 2 again in the stored defaults.
    Put16(request.format, page_format::kSetup, 2);
    request.scopeIndex = scopeIndex;
    request.indentIndex = indentIndex;
    return true;
  }
  bool RunInstrumentTemplatesDialog(CEMFScore*, std::vector<uint8_t>& instruments, int) override {
    // Lowers just the count and leaves the table's entries in place, which is enough to make
    // higher indexes invalid.
    Put16(instruments.data(), instrument_table::kCount, instrumentCount);
    return true;
  }
  int transposeShown = 0;
  bool transposeOk = true;
  TransposeRequest shownTranspose;
  std::function<void(TransposeRequest&)> transposeAnswer;
  // Choice 2 is the dialog's Cancel, so a test that sets no choice changes nothing.
  int arrangeChoice = 2, arrangeValue = 0, shownGap = -1;
  bool pageSetupOk = true;
  int scopeIndex = 0, indentIndex = 0;
  uint16_t pageWidth = 2400;
  double shownIndent = -2;
  uint16_t instrumentCount = 2;
};

// Changes one note (as a transposition would) and answers as scripted.
class ScriptedTransposer : public ScoreTransposerService {
 public:
  // The pairing pass wanders off with row 0; the transposition finds it back.
  void PairTies(CScoreEngine& score) override {
    ++pairings;
    // Puts row 0 on the second system's second staff, so the transposition sees the right place
    // only if the command moves the row back in between.
    CursorSeekStaff(score.Bind(), 0, 0, 0, 1, 1, 0, false);
  }
  TransposeResult TransposeScore(CScoreEngine& score, const TransposeRange& asked) override {
    range = asked;
    // Taken on entry, before the change below, to show where row 0 stands when the transposition
    // starts.
    rowStaff = CursorGetStaffIndex(score.Bind(), 0);
    rowSystem = CursorGetSystemIndex(score.Bind(), 0);
    ScoreHeader* h = score.Bind();
    // Row 3 does the editing, so row 0 is not moved by it.
    if (change && CursorSeekStaff(h, 3, 0, 0, 0, 0, 0, false)) {
      // The first record after the staff's beginning moves right.
      uint8_t* s = CursorStream(h, 3);
      // The length of the record at offset 0 is also the offset of the record after it. A missing
      // stream gives null and no change.
      uint8_t* rec = s ? StreamRecordAt(s, StreamRecordAt(s, 0)[record::kLength]) : nullptr;
      // Moving one record by 5 is enough to make the score's bytes differ, which is how the tests
      // tell a kept change from one taken back.
      if (rec) Put16(rec, record::kLeft, static_cast<uint16_t>(Get16(rec, record::kLeft) + 5));
    }
    return result;
  }
  TransposeResult result = TransposeResult::kDone;
  TransposeRange range;
  // Switched off where a test looks at the range alone or where the transposition is to fail
  // without having touched the score.
  bool change = true;
  int pairings = 0, rowStaff = -1, rowSystem = -1;
};

class ScoreWide : public ScoreDocTest {
 protected:
  CEMFDoc* OpenFixture() { return Open(WriteFixture()); }
  // `pages` pages of `systems` piano systems each.
  CEMFDoc* OpenDense(int systems, int pages) {
    // Builds the score in a store of its own, writes it to a file and opens that file, so the
    // document starts out as any opened score does.
    ScoreStore* store = ScoreStoreCreate();
    bool ok = false;
    {
      // The inner block ends the score object before the store it works on is destroyed.
      CEMFScore score(store);
      score.SetScoreHeader(ScoreStoreInit(store));
      ok = BuildDenseScore(score, systems, pages) && score.WriteEnf(dir.file("Dense.enf")) == 1;
    }
    ScoreStoreDestroy(store);
    EXPECT_TRUE(ok);
    return ok ? Open(dir.file("Dense.enf")) : nullptr;
  }
  static ScoreHeader* H(CEMFDoc* doc) { return doc->GetScore()->GetHeader(); }
  // Points into the system's own block, reached through row 1, or is null when the system cannot
  // be reached. Fetch it again after a command, since the command may replace the block.
  static uint8_t* SystemTable(CEMFDoc* doc, int page, int system) {
    ScoreHeader* h = H(doc);
    return CursorSeekStaff(h, 1, 0, page, system, 0, 0, false) ? CursorRow(h, 1)->systemBlock + system_block::kStaffTable
                                                               : nullptr;
  }
  // The distance stored with the last staff is the space below the system. It is read as signed,
  // so a negative distance is not taken for a large one.
  static int Gap(uint8_t* table) {
    const int n = staff_table::Count(table);
    return static_cast<int16_t>(Get16(staff_table::Entry(table, n - 1), staff_table::kDistance));
  }
  static int Systems(CEMFDoc* doc) {
    ScoreHeader* h = H(doc);
    return CursorEnterPart(h, 1, 0) && CursorEnterPage(h, 1, 0) ? CursorGetSystemCount(h, 1) : -1;
  }

  ScriptedStructureDialogs scripted;
  ScriptedTransposer transposer;
  // The installers come after the two services, so they are destroyed before them.
  ScopedService<StructureDialogsService> dialogsOn{SetStructureDialogsService, &scripted};
  ScopedService<ScoreTransposerService> transposerOn{SetScoreTransposerService, &transposer};
};

TEST_F(ScoreWide, TransposeOutcomes) {
  struct Case {
    TransposeResult result;
    bool changed;  // the score stays transposed
    int entries;   // journal entries added (a whole-score step records the score before and after)
    bool message;  // 24744 shown
  };
  const Case cases[] = {
      {TransposeResult::kDone, true, 2, false},
      {TransposeResult::kSignatureConflict, false, 0, true},
      {TransposeResult::kFailed, false, 0, false},
      // Cancelled half way: taken back like a conflict, without the message.
      {TransposeResult::kCancelled, false, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.result));
    ClearModalLog();
    CEMFDoc* doc = OpenFixture();
    ASSERT_NE(doc, nullptr);
    doc->SetModifiedFlag(false);
    const QByteArray before = Bytes(doc);
    // The journal is compared by its growth, so entries made while opening do not matter.
    const int entries = UndoEntryCount(doc->GetStore());
    transposer.result = c.result;
    // A conflict and a cancelled run have already changed a note when they return, so the command
    // has to take it back. A failure returns with the score untouched.
    transposer.change = c.result != TransposeResult::kFailed;
    ASSERT_TRUE(CursorSeekStaff(doc->GetScore()->GetHeader(), 0, 0, 0, 0, 0, 0, false));
    // Opening the score may have paired ties already; the counter is to show this command alone.
    transposer.pairings = 0;
    ASSERT_TRUE(DispatchCommand(*doc, kCmdEditTranspose));
    EXPECT_EQ(transposer.pairings, 1) << "the ties are paired first";
    // The pairing pass left row 0 on system 1, staff 1, so 0 and 0 mean that the command put it
    // back.
    EXPECT_EQ(std::make_pair(transposer.rowSystem, transposer.rowStaff), std::make_pair(0, 0)) << "row 0 is kept";
    EXPECT_EQ(Bytes(doc) != before, c.changed);
    EXPECT_EQ(UndoEntryCount(doc->GetStore()), entries + c.entries);
    EXPECT_EQ(doc->IsModified(), c.changed);
    EXPECT_EQ(LastMessage().contains("unify signatures"), c.message);
    // A conflict leaves nothing to redo.
    EXPECT_EQ(StoreCanRedo(doc->GetStore()), 0);
    if (c.changed) {
      ASSERT_TRUE(DispatchCommand(*doc, kCmdEditUndo));
      // The two entries form one step: a single undo brings back the exact bytes.
      EXPECT_EQ(Bytes(doc), before);
      EXPECT_NE(StoreCanRedo(doc->GetStore()), 0);
    }
    docs.clear();
  }
  // Cancel: nothing runs.
  CEMFDoc* doc = OpenFixture();
  ASSERT_NE(doc, nullptr);
  scripted.transposeOk = false;
  const QByteArray before = Bytes(doc);
  doc->OnEditTranspose();
  EXPECT_EQ(Bytes(doc), before);
  // Four outcomes and this cancelled one: the sheet came up once for each command.
  EXPECT_EQ(scripted.transposeShown, 5);
}

TEST_F(ScoreWide, TheTransposeSheetsChoicesBecomeTheTransposersRange) {
  // The fixture: a piano part in G major, row 0 on the treble staff of the first system.
  const struct {
    const char* name;
    std::function<void(TransposeRequest&)> answer;
    // In the range, -1 for the measures, the staff or the voice means no restriction, as for the
    // whole score. The selection is passed as staff -2 with both measures at -1 when no measures
    // are selected.
    int first, last, staff, voice, mode, startKey, newKey, a, b;
  } cases[] = {
      {"key mode over the whole score", [](TransposeRequest& r) { r.mode = 1, r.values[0] = 2, r.values[1] = 1; },
       -1, -1, -1, -1, 1, 1, 2, 1, 1},
      {"pitch mode, measures 2 to 3 of the bass's second voice",
       [](TransposeRequest& r) {
         // The sheet counts staves and voices one higher than the range does: staff 2 and voice 2
         // arrive as 1 and 1. The typed measures 2 and 3 pass through unchanged.
         r.scope = 2, r.typedFirst = 2, r.typedLast = 3, r.staff = 1 + 1, r.voice = 2;
         r.mode = 2, r.values[1] = 2, r.values[2] = -3;
       },
       2, 3, 1, 1, 2, 1, 0, -3, 2},
      {"clef mode an octave down, the selection without selected measures",
       [](TransposeRequest& r) { r.scope = 1, r.mode = 0, r.values[0] = 2, r.values[3] = -1; },
       -1, -1, -2, -1, 0, 1, 1, 2, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CEMFDoc* doc = OpenFixture();
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(CursorSeekStaff(doc->GetScore()->GetHeader(), 0, 0, 0, 0, 0, 0, false));
    // Just the range is of interest here, so the score is left as it is.
    transposer.change = false;
    scripted.transposeAnswer = c.answer;
    doc->OnEditTranspose();
    // One sharp, the fixture's G major, is what the sheet offers before the scripted answer is
    // written.
    EXPECT_EQ(scripted.shownTranspose.key, 1);
    EXPECT_EQ(scripted.shownTranspose.clef, 1);
    EXPECT_EQ(scripted.shownTranspose.firstMeasure, 1);
    EXPECT_EQ(scripted.shownTranspose.lastMeasure, 5);
    EXPECT_EQ(scripted.shownTranspose.currentStaffId, doc->GetScore()->GetStaffId(0, 0));
    const TransposeRange& r = transposer.range;
    EXPECT_EQ(std::make_pair(r.firstMeasure, r.lastMeasure), std::make_pair(c.first, c.last));
    EXPECT_EQ(r.staff, c.staff);
    EXPECT_EQ(r.voice, c.voice);
    EXPECT_EQ(r.mode, c.mode);
    EXPECT_EQ(r.startKey, c.startKey);
    EXPECT_EQ(r.newKey, c.newKey);
    EXPECT_EQ(std::make_pair(r.a, r.b), std::make_pair(c.a, c.b));
    EXPECT_EQ(r.oldClef, 1);
    docs.clear();
  }
}

// The G-major fixture, row 0 where opening leaves it or above the staves: the sheet starts on G
// major, and D major then transposes from one sharp to two (it once started on C, and D gave A).
TEST_F(ScoreWide, TransposeStartsOnTheScoresKeyWhereverRowZeroStands) {
  const struct {
    const char* name;
    int depth;  // row 0 left to this depth; -1 as opening leaves it
  } cases[] = {{"as opened", -1}, {"at the score", kDepthScore}, {"at the part", kDepthPart}, {"on a system", kDepthSystem}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CEMFDoc* doc = OpenFixture();
    ASSERT_NE(doc, nullptr);
    ScoreHeader* h = doc->GetScore()->GetHeader();
    if (c.depth >= 0) {
      // Goes down to the second system first and then up to the wanted depth, so row 0 stands
      // above a staff and has none to read a key from.
      ASSERT_TRUE(CursorSeekStaff(h, 0, 0, 0, 1, 0, 0, false));
      ASSERT_TRUE(CursorLeaveTo(h, 0, c.depth));
    }
    // Measured after the row is placed and before the command, so that the comparison below also
    // covers the case left as opened.
    const int depth = CursorGetDepth(h, 0);
    transposer.change = false;
    // The new key of two sharps must be passed on beside a start key of one; a start key of 0
    // would ask for a different interval.
    scripted.transposeAnswer = [](TransposeRequest& r) { r.mode = 1, r.values[0] = 2, r.values[1] = 1; };
    doc->OnEditTranspose();
    EXPECT_EQ(scripted.shownTranspose.key, 1);
    EXPECT_EQ(scripted.shownTranspose.clef, 1);
    EXPECT_EQ(transposer.range.startKey, 1);
    EXPECT_EQ(transposer.range.newKey, 2);
    EXPECT_EQ(CursorGetDepth(h, 0), depth) << "row 0 stays where it stood";
    docs.clear();
  }
}

TEST_F(ScoreWide, TransposeTextIsTheTransposeMessage) {
  // The outcome test looks for "unify signatures" in the last message, and this text holds those
  // words.
  EXPECT_EQ(LoadResString(24744), "Transposition failed. Try to unify signatures first and then try again.");
  EXPECT_EQ(LoadResString(261), "Transposition, please wait...");
  EXPECT_NE(LoadResString(26760), LoadResString(24744));
}

TEST_F(ScoreWide, ArrangeFixedSpacingAndOnePerPage) {
  CEMFDoc* doc = OpenDense(4, 2);
  ASSERT_NE(doc, nullptr);
  // Kept for both undo checks and for the cancelled command at the end.
  const QByteArray before = Bytes(doc);
  scripted.arrangeChoice = kArrangeFixedSpacing;
  scripted.arrangeValue = 77;
  ASSERT_TRUE(DispatchCommand(*doc, kCmdEditArrangeSystems));
  for (int page = 0; page < 2; ++page)
    for (int system = 0; system < 4; ++system) EXPECT_EQ(Gap(SystemTable(doc, page, system)), 77);
  // The part's own staff table takes the spacing as well. Row 1 still stands in the part from the
  // last SystemTable call.
  EXPECT_EQ(Gap(CursorRow(H(doc), 1)->partBlock + part_block::kStaffTable), 77);
  ASSERT_TRUE(DispatchCommand(*doc, kCmdEditUndo));
  EXPECT_EQ(Bytes(doc), before);

  scripted.arrangeChoice = kArrangeSystemsPerPage;
  scripted.arrangeValue = 1;
  ASSERT_TRUE(DispatchCommand(*doc, kCmdEditArrangeSystems));
  const uint8_t* format = CursorGetPageFormat(H(doc), 1);
  // The height left for systems is the page height less its top and bottom margins.
  const int free = Get16(format, page_format::kHeight) - Get16(format, page_format::kTopMargin) -
                   Get16(format, page_format::kBottomMargin);
  // Systems stay on their pages and only the gaps change, which is why page 1 still has a third
  // system to look at.
  uint8_t* t = SystemTable(doc, 1, 2);
  // With one system per page the gap takes up the rest of the page. A piano system has two staves,
  // so 2 + 2 = 4 is added to its height before it is subtracted from the free height.
  EXPECT_EQ(Gap(t), free - (StaffTableHeight(t, H(doc)->staffKinds, true) + staff_table::Count(t) + 2));
  ASSERT_TRUE(DispatchCommand(*doc, kCmdEditUndo));
  EXPECT_EQ(Bytes(doc), before);
  // Cancel changes nothing.
  scripted.arrangeChoice = 2;
  ASSERT_TRUE(DispatchCommand(*doc, kCmdEditArrangeSystems));
  EXPECT_EQ(Bytes(doc), before);
}

TEST_F(ScoreWide, ArrangeThreeAPageOnPagesOfFour) {
  CEMFDoc* doc = OpenDense(4, 2);
  ASSERT_NE(doc, nullptr);
  scripted.arrangeChoice = kArrangeSystemsPerPage;
  scripted.arrangeValue = 3;
  // Measured before the command, so the expected gaps come from the tables as they were opened.
  uint8_t* t = SystemTable(doc, 0, 0);
  const int unit = StaffTableHeight(t, H(doc)->staffKinds, true) + staff_table::Count(t) + 2;
  const uint8_t* format = CursorGetPageFormat(H(doc), 1);
  const int free = Get16(format, page_format::kHeight) - Get16(format, page_format::kTopMargin) -
                   Get16(format, page_format::kBottomMargin);
  ASSERT_TRUE(DispatchCommand(*doc, kCmdEditArrangeSystems));
  // Groups: page 0's first three; page 0's fourth with page 1's first two; page 1's last two.
  const int spread3 = (free - 3 * unit) / 3 - 1, spread2 = (free - 2 * unit) - 1;
  const struct {
    int page, system, gap;
  } expected[] = {{0, 0, spread3}, {0, 1, spread3}, {0, 2, spread3}, {0, 3, spread3},
                  {1, 0, spread3}, {1, 1, spread3}, {1, 2, spread2}, {1, 3, spread2}};
  // The fourth system of page 0 opens the second group, so groups run on across the page boundary.
  for (const auto& e : expected) EXPECT_EQ(Gap(SystemTable(doc, e.page, e.system)), e.gap) << e.page << e.system;
  // The part's table ends up with the gap of the last group.
  EXPECT_EQ(Gap(CursorRow(H(doc), 1)->partBlock + part_block::kStaffTable), spread2);
}

TEST_F(ScoreWide, ArrangeOverflowKeepsTheGapsSoFar) {
  CEMFDoc* doc = OpenDense(4, 2);
  ASSERT_NE(doc, nullptr);
  // Page 1 holds less than four systems.
  ScoreHeader* h = H(doc);
  ASSERT_TRUE(CursorSeekStaff(h, 1, 0, 1, 0, 0, 0, false));
  uint8_t format[page_format::kSize];
  // Worked on as a copy, because the format is handed over whole and the one in the score should
  // change through CursorSetPageFormat.
  std::memcpy(format, CursorGetPageFormat(h, 1), sizeof format);
  Put16(format, page_format::kHeight, 900);
  // The seek left row 1 inside a staff. It goes back up to the page first, since the format
  // belongs to the page.
  CursorLeaveStaff(h, 1);
  CursorLeaveTo(h, 1, kDepthPage);
  ASSERT_TRUE(CursorSetPageFormat(h, 1, format));
  // Taken after the page was made shorter, so undo is measured against the shortened page and not
  // the opened file.
  const QByteArray before = Bytes(doc);
  const int entries = UndoEntryCount(doc->GetStore());
  const int oldGap = Gap(SystemTable(doc, 1, 3));
  scripted.arrangeChoice = kArrangeSystemsPerPage;
  scripted.arrangeValue = 4;
  ASSERT_TRUE(DispatchCommand(*doc, kCmdEditArrangeSystems));
  EXPECT_EQ(ModalLog().join('\n').contains("Too many systems per page"), true);
  // Stopping half way still makes one journal step, so the gaps already set can be undone
  // together.
  EXPECT_EQ(UndoEntryCount(doc->GetStore()), entries + 1);
  const int first = Gap(SystemTable(doc, 0, 0));
  // Page 0 was arranged before page 1 proved too short, so its four systems share one new gap.
  for (int system = 1; system < 4; ++system) EXPECT_EQ(Gap(SystemTable(doc, 0, system)), first);
  // The last system of the short page was not reached and keeps its distance.
  EXPECT_EQ(Gap(SystemTable(doc, 1, 3)), oldGap);
  ASSERT_TRUE(DispatchCommand(*doc, kCmdEditUndo));
  EXPECT_EQ(Bytes(doc), before);
}

TEST_F(ScoreWide, PageSetupByScope) {
  CEMFDoc* doc = OpenFixture();
  ASSERT_NE(doc, nullptr);
  // A second part is needed to tell the two scopes apart.
  ASSERT_TRUE(DispatchCommand(*doc, kCmdScorePartInsertAfter));
  ASSERT_EQ(ScoreGetPartCount(H(doc)), 2);
  // Looks through row 1, because row 0 names the current part for the command and must not move.
  auto widthOfPart = [&](int part) {
    ScoreHeader* h = H(doc);
    return CursorSeekStaff(h, 1, part, 0, 0, 0, 0, false) ? Get16(CursorGetPageFormat(h, 1), page_format::kWidth) : -1;
  };
  const int otherWidth = widthOfPart(0);
  struct Case {
    // Scope 1 changes the part row 0 stands in, scope 0 the whole score. The two widths differ
    // from each other, so a value left from the first case cannot pass in the second.
    int scope;
    uint16_t width;
    bool otherChanged;
  } cases[] = {{1, 2300, false}, {0, 2200, true}};
  for (const Case& c : cases) {
    // The current part is part 1. The undo at the end of each case restores the score, so the row
    // is placed again.
    ASSERT_TRUE(CursorSeekStaff(H(doc), 0, 1, 0, 0, 0, 0, false));
    const QByteArray before = Bytes(doc);
    scripted.scopeIndex = c.scope;
    scripted.pageWidth = c.width;
    // Cleared so that the check for 0x20 below sees just what this command does.
    host.bits = 0;
    ASSERT_TRUE(DispatchCommand(*doc, kCmdFilePageSetup));
    EXPECT_EQ(widthOfPart(1), c.width);
    EXPECT_EQ(widthOfPart(0), c.otherChanged ? c.width : otherWidth);
    EXPECT_EQ(host.bits & 0x20u, 0u);
    const auto* defaults = reinterpret_cast<const uint8_t*>(&theScoreDocumentSettings);
    // The accepted format also goes into the settings: the width at byte 24, and at byte 18 the 2
    // that the scripted dialog wrote.
    EXPECT_EQ(Get16(defaults, 24), c.width);
    EXPECT_EQ(defaults[18], 2);
    ASSERT_TRUE(DispatchCommand(*doc, kCmdEditUndo));
    EXPECT_EQ(Bytes(doc), before);
  }
}

TEST_F(ScoreWide, PageSetupIndentList) {
  CEMFDoc* doc = OpenFixture();
  ASSERT_NE(doc, nullptr);
  ASSERT_TRUE(CursorSeekStaff(H(doc), 0, 0, 0, 0, 0, 0, false));
  // Gives the first system an indent other than zero, so that choice 0, which keeps it, can be
  // told from choice 1, which removes it.
  ASSERT_TRUE(ApplyFirstSystemIndent(*doc->GetScore(), 32, 1.5));
  const struct {
    int index;
    double inches;
  } cases[] = {{0, 1.5}, {1, 0.0}, {4, 1.5}, {5, 2.0}};
  // The cases build on one another without undo: 1.5 is kept, then set to 0.0, then to 1.5 again
  // and last to 2.0. The order matters for the shown indent checked after the loop.
  for (const auto& c : cases) {
    scripted.indentIndex = c.index;
    scripted.pageWidth = 2480;
    ASSERT_TRUE(DispatchCommand(*doc, kCmdFilePageSetup));
    ScoreHeader* h = H(doc);
    // Row 3 is placed on the first system here because GetSystemIndent reads the system its row
    // stands on.
    ASSERT_TRUE(CursorSeekStaff(h, 3, 0, 0, 0, 0, 0, false));
    EXPECT_NEAR(GetSystemIndent(*doc->GetScore(), 3), c.inches, 0.01) << c.index;
  }
  // The dialog was shown the indent in force before the last change.
  EXPECT_NEAR(scripted.shownIndent, 1.5, 0.01);
}

TEST_F(ScoreWide, ShrunkInstrumentTableLeavesNoIndexBeyondIt) {
  CEMFDoc* doc = OpenFixture();
  ASSERT_NE(doc, nullptr);
  ScoreHeader* h = H(doc);
  // The count is raised directly, so index 4, written below, is still in range before the command
  // runs.
  Put16(h->instruments, instrument_table::kCount, 5);
  for (int system = 0; system < 2; ++system) {
    uint8_t* t = SystemTable(doc, 0, system);
    for (int k = 0; k < staff_table::Count(t); ++k) staff_table::Entry(t, k)[staff_table::kVoiceInstruments + 1] = 4;
  }
  const QByteArray before = Bytes(doc);
  // The scripted dialog lowers the count to 2, so 1 is the highest index a staff may still use.
  ASSERT_TRUE(DispatchCommand(*doc, kCmdEditInstrumentTemplates));
  for (int system = 0; system < 2; ++system) {
    uint8_t* t = SystemTable(doc, 0, system);
    for (int k = 0; k < staff_table::Count(t); ++k)
      for (int at = 0; at < 8; ++at)
        if (at == 0 || at >= static_cast<int>(staff_table::kVoiceInstruments)) {
          EXPECT_LT(staff_table::Entry(t, k)[at], 2) << system << " " << k << " " << at;
        }
  }
  // Undo has to bring back the larger count together with the indexes that depend on it.
  ASSERT_TRUE(DispatchCommand(*doc, kCmdEditUndo));
  EXPECT_EQ(Bytes(doc), before);
}

TEST_F(ScoreWide, HeaderSettersKeepTheirFields) {
  CEMFDoc* doc = OpenFixture();
  ASSERT_NE(doc, nullptr);
  CEMFScore* score = doc->GetScore();
  const std::string sixty(60, 'x');
  // 60 characters are cut to 47 and a closing zero, so a long title cannot run on into the next
  // field. The part name below is cut the same way, from 200 to 127.
  score->SetTitle(sixty.c_str());
  EXPECT_EQ(std::strlen(H(doc)->title), 47u);
  score->SetComposer("Anon");
  EXPECT_STREQ(H(doc)->composer, "Anon");
  // The part setters work on the part their row stands in, so row 0 is placed before they are
  // called.
  ASSERT_TRUE(CursorSeekStaff(H(doc), 0, 0, 0, 0, 0, 0, false));
  const std::string long200(200, 'n');
  score->SetPartName(0, long200.c_str());
  EXPECT_EQ(std::strlen(reinterpret_cast<const char*>(score->GetRowPartBlock(0) + part_block::kName)), 127u);
  score->SetPartByte(0, 0x5A);
  EXPECT_EQ(score->GetRowPartBlock(0)[part_block::kHeadingOptions], 0x5A);
  EXPECT_EQ(score->GetStaffCount(0), 2);
  // Row 1 stands on a part with no system entered, so there is no staff count or system block to
  // give: -1 and null.
  CursorLeaveTo(H(doc), 1, kDepthPart);
  EXPECT_EQ(score->GetStaffCount(1), -1);
  EXPECT_EQ(score->GetRowSystemBlock(1), nullptr);
}

TEST_F(ScoreWide, MergeNextSystemJoinsTheStaves) {
  CEMFDoc* doc = OpenDense(2, 1);
  ASSERT_NE(doc, nullptr);
  ASSERT_EQ(Systems(doc), 2);
  // Merging the last system does nothing.
  ASSERT_TRUE(CursorSeekStaff(H(doc), 0, 0, 0, 1, 0, 0, false));
  const QByteArray before = Bytes(doc);
  // There is no system below to join, so the call returns 0 and leaves every byte in place.
  EXPECT_EQ(doc->MergeNextSystem(), 0);
  EXPECT_EQ(Bytes(doc), before);
  ASSERT_TRUE(CursorSeekStaff(H(doc), 0, 0, 0, 0, 0, 0, false));
  const QByteArray unmerged = Bytes(doc);
  // Makes sure that the staff to be merged has barlines before the merge is tried on it.
  const int barlines = restructure::CountStaffBarlines(*doc->GetScore(), 0);
  ASSERT_GT(barlines, 0);
  const int entries = UndoEntryCount(doc->GetStore());
  ASSERT_EQ(doc->MergeNextSystem(), 1) << LastMessage().toStdString();
  EXPECT_EQ(UndoEntryCount(doc->GetStore()), entries + 1);
  EXPECT_EQ(Systems(doc), 1);
  ASSERT_TRUE(CursorSeekStaff(H(doc), 1, 0, 0, 0, 0, 0, false));
  // The two staves of the second system are added below the two of the first: 2 + 2 = 4.
  EXPECT_EQ(CursorGetStaffCount(H(doc), 1), 4);
  // The joined staves hold notes.
  int stems = 0;
  // Staff 2, counted from 0, is the first of the joined staves and must have brought its notes
  // along.
  ASSERT_TRUE(CursorSeekStaff(H(doc), 1, 0, 0, 0, 2, 0, false));
  uint8_t* s = CursorStream(H(doc), 1);
  // Steps from record to record by the stored length. A length of zero would never move on, so it
  // ends the walk; a null stream is skipped altogether.
  for (int at = 0; s && at <= StreamSendOffset(s);) {
    const uint8_t* rec = StreamRecordAt(s, at);
    if (rec[record::kLength] == 0) break;
    // A record begins with its four-letter tag, which has no closing zero, so exactly four bytes
    // are compared.
    stems += std::memcmp(rec, "stem", 4) == 0;
    at += rec[record::kLength];
  }
  EXPECT_GT(stems, 0);
  ASSERT_TRUE(DispatchCommand(*doc, kCmdEditUndo));
  EXPECT_EQ(Bytes(doc), unmerged);
}

TEST_F(ScoreWide, LaterPageImageAsksForArrangingAndKeepsPlaces) {
  QFile image(dir.file("page2.tif"));
  ASSERT_TRUE(image.open(QIODevice::WriteOnly));
  image.write("II*");
  image.close();
  // The same steps run without and with an image on page 1, so each expectation is also checked
  // the other way round.
  for (const bool withImage : {false, true}) {
    SCOPED_TRACE(withImage);
    host.posted.clear();
    CEMFDoc* doc = OpenDense(2, 2);
    ASSERT_NE(doc, nullptr);
    ScoreHeader* h = H(doc);
    if (withImage) {
      ASSERT_TRUE(CursorSeekStaff(h, 1, 0, 1, 0, 0, 0, false));
      const QByteArray path = dir.file("page2.tif").toLocal8Bit();
      // The + 1 copies the closing zero with the path.
      std::memcpy(PageGetText(h, 1), path.constData(), static_cast<size_t>(path.size()) + 1);
    }
    // The command works on page 0, before the page that has the image.
    ASSERT_TRUE(CursorSeekStaff(h, 0, 0, 0, 0, 0, 0, false));
    ASSERT_TRUE(DispatchCommand(*doc, kCmdSystemInsertBelow));
    EXPECT_EQ(host.posted == std::vector<unsigned>{kCmdEditArrangeSystems}, withImage);
    // Removing the page's first system gives its height to the top margin when a later page
    // shows an image; the systems after it keep their places.
    h = H(doc);
    ASSERT_TRUE(CursorSeekStaff(h, 0, 0, 0, 0, 0, 0, false));
    // Margin, rectangle and gap are read before the removal, because the system they describe is
    // gone afterwards.
    const int top = Get16(CursorGetPageFormat(h, 0), page_format::kTopMargin);
    const ShortRect* rect = CursorGetSystemRect(h, 0);
    ASSERT_NE(rect, nullptr);
    uint8_t* t = CursorRow(h, 0)->systemBlock + system_block::kStaffTable;
    // The distance the following systems would move up: a system from 300 to 500 with a gap of 80
    // takes 200 + 80 = 280. The top margin has to grow by as much to hold them in place.
    const int height = rect->bottom - rect->top + Gap(t);
    ASSERT_TRUE(DispatchCommand(*doc, kCmdSystemRemove));
    ASSERT_TRUE(CursorSeekStaff(H(doc), 1, 0, 0, 0, 0, 0, false));
    EXPECT_EQ(Get16(CursorGetPageFormat(H(doc), 1), page_format::kTopMargin), withImage ? top + height : top);
    docs.clear();
  }
}

TEST_F(ScoreWide, NewStaffTakesTheOpeningSignsOfTheStaffAbove) {
  const struct {
    bool markAbove;  // the staff above's definition has the signature mark
    int clefs;
  } cases[] = {{true, 1}, {false, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.markAbove);
    CEMFDoc* doc = OpenFixture();
    ASSERT_NE(doc, nullptr);
    ScoreHeader* h = H(doc);
    ASSERT_TRUE(CursorSeekStaff(h, 0, 0, 0, 0, 1, 0, false));
    const uint8_t* oldTable = CursorRow(h, 0)->systemBlock + system_block::kStaffTable;
    // The ids of the two staves before the insertion; the new staff is found later as the one
    // whose id is neither of these.
    const std::vector<int> oldIds = {oldTable[staff_table::kEntries + staff_table::kId],
                                     oldTable[staff_table::kEntries + staff_table::kEntrySize + staff_table::kId]};
    ASSERT_TRUE(DispatchCommand(*doc, kCmdStaffInsertBelow));
    // The staff showing the new definition, emptied of what the insertion gave it.
    h = H(doc);
    // Counts the records with a tag in one staff of the first system, through row 1 so that row 0
    // keeps its place. A staff that cannot be reached gives -1, which no expected count equals.
    auto count = [&](int staff, const char* tag) {
      int n = 0;
      if (!CursorSeekStaff(h, 1, 0, 0, 0, staff, 0, false)) return -1;
      uint8_t* s = CursorStream(h, 1);
      for (int at = 0; at <= StreamSendOffset(s);) {
        const uint8_t* rec = StreamRecordAt(s, at);
        if (rec[record::kLength] == 0) break;
        n += std::memcmp(rec, tag, 4) == 0;
        at += rec[record::kLength];
      }
      return n;
    };
    ASSERT_TRUE(CursorSeekStaff(h, 0, 0, 0, 0, 0, 0, false));
    const uint8_t* table = CursorRow(h, 0)->systemBlock + system_block::kStaffTable;
    auto id = [&](int k) { return table[staff_table::kEntries + staff_table::kEntrySize * k + staff_table::kId]; };
    int fresh = -1;
    // Starts at 1, since a staff inserted below another cannot be the topmost.
    for (int k = 1; k < 3 && fresh < 0; ++k)
      if (id(k) != oldIds[0] && id(k) != oldIds[1]) fresh = k;
    ASSERT_GT(fresh, 0);
    ASSERT_TRUE(CursorSeekStaff(h, 0, 0, 0, 0, fresh, 0, false));
    uint8_t* s = CursorStream(h, 0);
    // The first record stays, so its length is the offset from which the staff is emptied.
    const int first = StreamRecordAt(s, 0)[record::kLength];
    if (StreamSendOffset(s) > first) {
      // The removal works from the row's current record, so the row is moved behind the first
      // record before the bytes up to the end are taken out.
      ASSERT_TRUE(CursorSeekRecord(h, 0, first));
      ASSERT_NE(StreamRemoveBytes(h, 0, StreamSendOffset(s) - first), nullptr);
    }
    ASSERT_EQ(count(fresh, "clef"), 0);
    uint8_t newMarks[36] = {}, signatureMarks[36] = {};
    // Both arrays are indexed by staff id and not by position, so the marks go in through id().
    newMarks[id(fresh)] = 1;
    signatureMarks[id(0)] = 1;
    // This is the one input that differs between the cases: the staff directly above either has
    // the signature mark or lacks it.
    signatureMarks[id(fresh - 1)] = c.markAbove;
    doc->FillNewStaffOpenings(newMarks, signatureMarks);
    const int clefs = count(fresh, "clef");
    EXPECT_EQ(clefs, c.clefs);
    // The mark is passed on together with the signs, and stays off when the staff above has none.
    EXPECT_EQ(signatureMarks[id(fresh)], c.markAbove ? 1 : 0);
    docs.clear();
  }
}

class IndentedNewScore : public ScoreDialogsService {
 public:
  bool RunNewScoreDialog(NewScoreSettings& settings) override {
    shownTitle = settings.title;
    shownComposer = settings.composer;
    settings.stavesPerSystem = 2;
    settings.firstSystemIndent = indent;
    const uint16_t a4[] = {1, 1, 1, 0, 300, 0, 2480, 3508, 150, 150, 100, 100};
    // Each of the twelve values is one 16-bit word at byte 2 * i: the seventh, 2480, goes to byte
    // 12.
    for (size_t i = 0; i < 12; ++i) Put16(settings.pageFormat, 2 * i, a4[i]);
    // The settings are filled in on Cancel too, so a caller that ignored the result would be
    // noticed.
    return ok;
  }
  int indent = 3;
  bool ok = true;
  QString shownTitle, shownComposer;
};

class RenderLog : public ScoreMidiService {
 public:
  // Counts the calls, which shows whether a command had the playback rendered again.
  void RenderScorePlayback(ScoreHeader*, int, int) override { ++renders; }
  int renders = 0;
};

TEST_F(ScoreWide, PartInsertionIndentCancelAndLimit) {
  IndentedNewScore newScore;
  RenderLog log;
  ScopedService<ScoreDialogsService> newScoreOn(SetScoreDialogsService, &newScore);
  ScopedService<ScoreMidiService> logOn(SetScoreMidiService, &log);
  CEMFDoc* doc = OpenFixture();
  ASSERT_NE(doc, nullptr);
  const QByteArray before = Bytes(doc);
  const int entries = UndoEntryCount(doc->GetStore());
  // Cancel: nothing changes and nothing is rendered.
  newScore.ok = false;
  // Opening the score may already have rendered it, so the count starts again just before the
  // command.
  log.renders = 0;
  ASSERT_TRUE(DispatchCommand(*doc, kCmdScorePartInsertAfter));
  EXPECT_EQ(log.renders, 0);
  EXPECT_EQ(Bytes(doc), before);
  // After with indent 3: the new part's first system stands 1 inch in (the indent list steps by
  // half an inch: choice n is (n - 1) x 0.5 inch, as Page Setup applies it).
  newScore.ok = true;
  ASSERT_TRUE(CursorSeekStaff(H(doc), 0, 0, 0, 0, 0, 0, false));
  ASSERT_TRUE(DispatchCommand(*doc, kCmdScorePartInsertAfter));
  ASSERT_EQ(ScoreGetPartCount(H(doc)), 2);
  // The cancelled command left no entry, so the part inserted here is the first one added.
  EXPECT_EQ(UndoEntryCount(doc->GetStore()), entries + 1);
  EXPECT_GT(log.renders, 0);
  // Row 3 goes to the new part, which has index 1 because it was inserted after part 0.
  ASSERT_TRUE(CursorSeekStaff(H(doc), 3, 1, 0, 0, 0, 0, false));
  EXPECT_NEAR(GetSystemIndent(*doc->GetScore(), 3), 1.0, 0.01);
  // The dialog showed the score's own title and composer, which stay.
  EXPECT_EQ(newScore.shownTitle, QString::fromLatin1(H(doc)->title));
  EXPECT_EQ(newScore.shownComposer, QString::fromLatin1(H(doc)->composer));
  EXPECT_FALSE(newScore.shownTitle.isEmpty());
  // A full score refuses the part with the model's message, before anything is touched: the parts
  // up to 32 are empty ones the model adds.
  ScoreHeader* h = H(doc);
  while (ScoreGetPartCount(h) < kMaxParts) ASSERT_TRUE(ScoreInsertPart(doc->GetStore(), h, kNextIndex, "", ""));
  // Adding parts through the model may move the rows, so row 0 is put back on a staff before the
  // command.
  ASSERT_TRUE(CursorSeekStaff(h, 0, 0, 0, 0, 0, 0, false));
  const int full = UndoEntryCount(doc->GetStore());
  ClearModalLog();
  doc->OnEditScorePartInsert(false);
  EXPECT_TRUE(LastMessage().contains("at most 32 score parts"));
  // The refusal comes before a journal entry is made, so the last entry is still that of the first
  // insertion.
  EXPECT_EQ(UndoEntryCount(doc->GetStore()), full);
  EXPECT_EQ(ScoreGetPartCount(H(doc)), kMaxParts);
  ASSERT_TRUE(DispatchCommand(*doc, kCmdEditUndo));
  // One undo is enough even though the model added many parts directly: it restores the state
  // recorded before the insertion, which had none of them.
  EXPECT_EQ(Bytes(doc), before);
}

TEST_F(ScoreWide, NewScoreRoadIndentsTheFirstSystem) {
  IndentedNewScore newScore;
  ScopedService<ScoreDialogsService> newScoreOn(SetScoreDialogsService, &newScore);
  // Gives -1.0 for a system that cannot be reached, which is none of the indents expected below.
  auto indentOf = [&](CEMFDoc* doc, int system) {
    return CursorSeekStaff(H(doc), 3, 0, 0, system, 0, 0, false) ? GetSystemIndent(*doc->GetScore(), 3) : -1.0;
  };
  // "Do not change": the systems keep the names' indent they were set up with.
  newScore.indent = 0;
  CEMFDoc* plain = New();
  ASSERT_NE(plain, nullptr);
  // The value is not fixed here; what counts is that both systems have the same one.
  const double kept = indentOf(plain, 0);
  EXPECT_EQ(indentOf(plain, 1), kept);
  docs.clear();
  // Choice 1 stands for no indent and choice 4 for (4 - 1) x 0.5 = 1.5 inches.
  for (const auto& [choice, inches] : {std::pair{1, 0.0}, std::pair{4, 1.5}}) {
    SCOPED_TRACE(choice);
    newScore.indent = choice;
    CEMFDoc* doc = New();
    ASSERT_NE(doc, nullptr);
    EXPECT_NEAR(indentOf(doc, 0), inches, 0.01);
    EXPECT_NEAR(indentOf(doc, 1), 0.0, 0.01) << "the later systems start at the margin";
    // Indenting belongs to making the score, so a new document offers nothing to undo.
    EXPECT_FALSE(StoreCanUndo(doc->GetStore()));
    docs.clear();
  }
}

}  // namespace
