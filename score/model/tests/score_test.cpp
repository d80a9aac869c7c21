/*
 * Exercises the score object and the record cursor on small scores built in memory. The object
 * tests seek cursor rows by packed staff address, step and compare from there, and read the
 * store's undo journal to see what a step recorded. The record cursor tests walk, insert and
 * delete records in one staff's stream, where an offset counts from the first record and the
 * "send" record closes the list. Rows and journal are shared by all calls on a score, so the order
 * of calls within a test matters.
 */
#include "platform/testing/scoped_service.h"
#include "score/model/record_cursor.h"
#include "score/model/score.h"
#include "score/model/staff_stream.h"
#include "score/model/undo_journal.h"
#include "score_fixture.h"

namespace {

class ScoreObjectTest : public ScoreFixture {
 protected:
  void SetUp() override {
    ScoreFixture::SetUp();
    // Two parts of two pages, with three systems to a page and two staves to a system; the
    // expected addresses and counts below rest on this shape.
    ASSERT_NO_FATAL_FAILURE(BuildScore(2, 2, 3, 2));
    CursorReset(header, 0);
  }
};

// The kinds of the store's journal entries, oldest first.
std::string JournalKinds(const ScoreStore* store) {
  std::string kinds;
  // The journal is a ring. The oldest index stands one before the first entry, so the loop steps
  // before it reads, wraps at the ring's size, and reads nothing when both indexes are equal.
  for (int i = store->journalOldest; i != store->journalNewest;) {
    i = (i + 1) % kUndoJournalEntries;
    kinds += std::to_string(store->journalKinds[i]) + " ";
  }
  return kinds;
}

TEST_F(ScoreObjectTest, StaffAddresses) {
  CScore score(store, header);
  // Part, page, system and staff take one byte each from the top down, so (0, 1, 2, 1) packs to
  // 0x00010201. The row form adds the row number shifted left by 30, which for row 1 is
  // 0x40000000.
  ASSERT_EQ(score.SeekAddress(PackStaffAddress(0, 1, 2, 1), 1), 1);
  EXPECT_EQ(score.GetStaffAddress(1), 0x00010201u);
  EXPECT_EQ(score.GetRowStaffAddress(1), 0x40010201u);
  int part, page, system, staff;
  ASSERT_EQ(score.DecodeStaffAddress(0x40010201u, -1, &part, &page, &system, &staff), 1);
  EXPECT_EQ(part, 0) << "the row bits are not part of the part";

  const struct {
    uint32_t address;
    // The result sums a bit for the first level that differs and for those below it: page 64,
    // system 128, staff 256. Address 0x00010101 differs in the system alone, yet gives 128 + 256 =
    // 384, since a staff in another system is another staff. A part other than the view's gives
    // 0x8000.
    int compare;
  } cases[] = {{0x00010201, 0}, {0x00010200, 256}, {0x00010101, 384}, {0x00000201, 448}, {0x01010201, 0x8000}};
  for (const auto& c : cases) EXPECT_EQ(score.CompareStaffAddress(1, c.address), c.compare) << std::hex << c.address;
  EXPECT_EQ(score.SeekStaffAddress(1, 0x00010201), 0);
  EXPECT_EQ(score.SeekStaffAddress(1, 0x01000000), 0x8000);
  EXPECT_EQ(score.GetPartIndex(1), 0) << "another part's address does not move the row";
  // A seek answers with the levels it had to enter again. The row stands at page 1, system 2,
  // staff 1, so a change of system brings the staff with it.
  EXPECT_EQ(score.SeekStaffAddress(1, 0x00010001), kDepthSystem + kDepthStaff);
  EXPECT_EQ(score.SeekStaffAddress(1, 0x00000000), kDepthPage + kDepthSystem + kDepthStaff);

  score.ViewState().SetCurrentPart(1);  // the active view shows the second part
  // The part is judged by the active view and not by the row: the address in part 1 is now
  // reachable, and 480 is the 448 of page, system and staff plus 32 for the part.
  EXPECT_EQ(score.CompareStaffAddress(1, 0x01000000), 480) << "the row stands in another part";
  EXPECT_EQ(score.CompareStaffAddress(1, 0x00000000), 0x8000);
  EXPECT_EQ(score.SeekStaffAddress(1, 0x00000000), 0x8000);
}

TEST_F(ScoreObjectTest, SystemStepsAcrossPages) {
  CScore score(store, header);
  ASSERT_EQ(score.SeekAddress(PackStaffAddress(0, 1, 0, 0), 2), 1);
  // Going back from the first system of page 1 lands on the last system of page 0, index 2 of
  // three.
  EXPECT_EQ(score.EnterPreviousSystem(2), kDepthSystem);
  EXPECT_EQ(score.GetPageIndex(2), 0);
  EXPECT_EQ(score.GetSystemIndex(2), 2);
  ASSERT_EQ(score.SeekAddress(PackStaffAddress(0, 0, 0, 0), 2), 1);
  EXPECT_EQ(score.EnterPreviousSystem(2), 0);
  ASSERT_EQ(score.SeekAddress(PackStaffAddress(0, 1, 2, 0), 2), 1);
  EXPECT_TRUE(score.IsAtLastSystem(2));
  EXPECT_EQ(score.EnterNextSystem(2), 0);
  EXPECT_EQ(score.CountPartSystems(2), 6);
  EXPECT_EQ(score.GetSystemIndex(2), 2) << "position kept";
  // System 4 is counted from the start of the part: page 0 uses up three, which leaves system 1 of
  // page 1.
  ASSERT_EQ(score.SeekByCounts(PackStaffAddress(1, 0, 4, 1), 2), 1);
  EXPECT_EQ(score.GetPartIndex(2), 1);
  EXPECT_EQ(score.GetPageIndex(2), 1) << "system counts run on over page ends";
  EXPECT_EQ(score.GetSystemIndex(2), 1);
  EXPECT_EQ(score.GetStaffIndex(2), 1);

  uint32_t found = 0;
  // The staff index is kept while the system changes, so staff 1 is looked for on the page before.
  EXPECT_EQ(score.FindStaffInPreviousSystem(PackStaffAddress(0, 1, 0, 1), &found, true, -1), 1);
  EXPECT_EQ(found, PackStaffAddress(0, 0, 2, 1));
  EXPECT_EQ(score.FindStaffInNextSystem(PackStaffAddress(0, 1, 2, 1), &found, false, 1), 0);
}

TEST_F(ScoreObjectTest, GuardsRestoreRows) {
  CScore score(store, header);
  ASSERT_EQ(score.SeekAddress(PackStaffAddress(1, 1, 2, 1), 0), 1);
  ASSERT_EQ(score.SeekAddress(PackStaffAddress(0, 1, 1, 0), 3), 1);
  {
    // The inner block matters: the guards put the rows back when they are destroyed, which must
    // happen before the checks below.
    CCursorGuardSet guards(&score);
    CursorReset(header, 0);
    CursorReset(header, 3);
  }
  EXPECT_EQ(score.GetStaffAddress(0), PackStaffAddress(1, 1, 2, 1));
  EXPECT_EQ(score.GetStaffAddress(3), PackStaffAddress(0, 1, 1, 0));
  {
    // Row 1 has not been sought yet, so restoring it means leaving the staff again and going back
    // to score depth.
    CCursorGuard guard(&score, 1, false);
    ASSERT_EQ(score.SeekAddress(PackStaffAddress(1, 0, 1, 1), 1), 1);
  }
  EXPECT_EQ(CursorGetDepth(header, 1), kDepthScore);
}

TEST_F(ScoreObjectTest, UndoStepsRecordTheirLevelsInTheJournal) {
  ASSERT_EQ(UndoStartHistory(store), 1);
  CScore score(store, header);
  ASSERT_EQ(score.SeekAddress(PackStaffAddress(0, 0, 1, 1), 0), 1);
  // Starting the history may itself leave entries, so later checks compare against this base.
  const std::string base = JournalKinds(store);
  EXPECT_EQ(score.BeginUndoStep(64), 0);
  EXPECT_EQ(score.EndUndoStep(1), 0) << "level 64 opens nothing";
  EXPECT_EQ(JournalKinds(store), base);

  score.BeginUndoStep(32);
  score.EndUndoStep(1);
  EXPECT_EQ(JournalKinds(store), base + "32 32 ") << "a whole-score step: a file before and after";
  score.BeginUndoStep(128);
  EXPECT_EQ(store->recordingMode, 0);
  score.EndUndoStep(1);
  // A 128 entry stands on both sides of the two 512 staff entries, and this group of four is
  // written once before and once after the 64 of the cursor image.
  EXPECT_EQ(JournalKinds(store), base + "32 32 128 512 512 128 64 128 512 512 128 ")
      << "the system's two staves before, the cursor image, the staves after";
  const std::string afterSystem = JournalKinds(store);
  score.BeginUndoStep(512);
  score.EndUndoStep(0);
  EXPECT_EQ(JournalKinds(store), afterSystem) << "a cancelled step leaves nothing";

  score.BeginUndoStep(128);
  // The system step's opening entries and cursor image stay in the journal, but no closing group
  // follows them; the staff step then adds its own 512 64 512.
  score.BeginUndoStep(512);  // forgets the open level
  score.EndUndoStep(1);
  EXPECT_EQ(JournalKinds(store), afterSystem + "128 512 512 128 64 512 64 512 ") << "only the staff step ends";
  EXPECT_EQ(store->recordingMode, 0);
  EXPECT_EQ(score.GetUndoLevel(), 0);
  header->firstMeasure = 4;
  EXPECT_EQ(score.FromDisplayMeasure(score.ToDisplayMeasure(7)), 7);
  // The first measure is added for display, 7 + 4 = 11, and taken off again on the way back.
  EXPECT_EQ(score.ToDisplayMeasure(7), 11);
}

// What is done to the staff while a step's end is held (the tidying after a palette tool) is
// part of the step: undo takes it back and redo gives it again.
TEST_F(ScoreObjectTest, HeldStepEndTakesWhatFollows) {
  ASSERT_EQ(UndoStartHistory(store), 1);
  CScore score(store, header);
  ASSERT_EQ(score.SeekAddress(PackStaffAddress(0, 0, 1, 1), 0), 1);
  // Copies the whole staff block, its length taken from its own size field. The stream is fetched
  // anew at each call, so the copy shows the staff as row 0 finds it then.
  const auto staff = [&] {
    uint8_t* s = CursorStream(header, 0);
    return std::string(reinterpret_cast<const char*>(s), GetU16(s, stream::kBlockSize));
  };
  // Flips one flag bit of the first record. Different bits before and after the held end let the
  // comparison notice if either change is lost.
  const auto change = [&](uint8_t bit) { StreamRecordAt(CursorStream(header, 0), 0)[record::kFlags] ^= bit; };
  const std::string before = staff();
  const std::string base = JournalKinds(store);
  score.HoldUndoEnd();
  score.BeginUndoStep(512);
  change(0x40);
  EXPECT_EQ(score.EndUndoStep(1), 512);
  EXPECT_EQ(JournalKinds(store), base + "512 64 ") << "the end waits";
  change(0x20);
  score.ReleaseUndoEnd();
  EXPECT_EQ(JournalKinds(store), base + "512 64 512 ");
  const std::string after = staff();
  ASSERT_NE(after, before);
  ASSERT_NE(UndoStep(store, nullptr), 0);
  EXPECT_TRUE(staff() == before);
  ASSERT_NE(UndoRedoStep(store, nullptr), 0);
  EXPECT_TRUE(staff() == after) << "redo gives the tidied staff";

  // A step begun while an end is held ends the held one first; a cancelled end cancels its step.
  const std::string redone = JournalKinds(store);
  score.HoldUndoEnd();
  score.BeginUndoStep(512);
  score.EndUndoStep(1);
  score.BeginUndoStep(512);
  score.EndUndoStep(0);
  // The first step was already closed by the second begin and gives 512 64 512; the second was
  // cancelled while held, so the release has nothing to add.
  score.ReleaseUndoEnd();
  EXPECT_EQ(JournalKinds(store), redone + "512 64 512 ");
  EXPECT_EQ(score.GetUndoLevel(), 0);
}

class RecordCursorTest : public SingleStaffScoreFixture {};

TEST_F(RecordCursorTest, DefaultAndDetachedCursors) {
  CRecordCursor empty;
  EXPECT_EQ(empty.GetRecord(), nullptr);
  EXPECT_EQ(empty.Next(), -1);
  EXPECT_EQ(empty.GetTag(), nullptr);
  EXPECT_EQ(empty.GetLength(), 0);
  // A length of zero is refused and leaves the cursor without a record.
  EXPECT_EQ(empty.CreateDetached("dyns", 0), 0);
  EXPECT_EQ(empty.GetRecord(), nullptr);
  ASSERT_EQ(empty.CreateDetached("dyns", 18), 1);
  EXPECT_EQ(std::memcmp(empty.GetRecord(), "dyns", 4), 0);
  EXPECT_EQ(empty.GetRecord()[4], 18);
  // The answer is the state before the toggle, hence 0 and then 1. Byte 4 of a record is its
  // length, byte 5 its flags.
  EXPECT_EQ(empty.SetHiddenFlag(2), 0);
  EXPECT_EQ(empty.SetHiddenFlag(2), 1);
  EXPECT_EQ(empty.GetRecord()[5], 0) << "toggled twice";
  EXPECT_EQ(empty.DeleteRecord(-1), 0) << "a private record is not in a stream";
  EXPECT_EQ(empty.Remove(), 1);
}

TEST_F(RecordCursorTest, WalksFindsInsertsAndDeletes) {
  // The cursor starts before the first record, so the first step reaches offset 0 and the next one
  // 18, which is "send".
  CRecordCursor cursor(score.get(), 0, -1);
  EXPECT_EQ(cursor.Next(), 0);
  EXPECT_EQ(cursor.Next(), 18);
  EXPECT_EQ(cursor.Next(), -1) << "past send";

  // An empty rectangle on a 40 high staff: 20 x 20 centred on the point, x offset 10.
  const int at = cursor.InsertAtRect(RECT{100, 20, 100, 20}, "dyns", 18);
  ASSERT_EQ(at, 18);
  RECT extent;
  EXPECT_EQ(cursor.GetExtent(&extent), 10);
  EXPECT_EQ(extent, (RECT{90, 10, 110, 30}));
  uint8_t* s = S();
  const int freeBefore = GetU16(s, stream::kFree);
  EXPECT_EQ(cursor.FindAtPoint(110, 30, "dyns"), 18) << "all four edges inclusive";
  EXPECT_EQ(cursor.FindAtPoint(111, 30, "dyns"), -1);
  // The point lies 2 to the right of the edge at 110, inside the tolerance of 3.
  EXPECT_EQ(cursor.FindNearPoint(112, 20, nullptr, 3, 0), 18);
  cursor.SetOffset(0);
  EXPECT_EQ(cursor.FindNext("send"), 36);
  // The search before had moved the cursor to 36, so nothing is left between it and the limit.
  EXPECT_EQ(cursor.FindLastBefore(36, "dyns"), -1) << "searches from the current offset";
  cursor.SetOffset(0);
  EXPECT_EQ(cursor.FindLastBefore(36, "dyns"), 18);

  EXPECT_EQ(cursor.DeleteRecord(-1), 1);
  EXPECT_EQ(StreamRecordsEnd(s), 36);
  EXPECT_EQ(StreamSendOffset(s), 18);
  EXPECT_EQ(GetU16(s, stream::kFree), freeBefore + 18);
  // A deletion leaves the cursor on no record; it needs a new offset before further use.
  EXPECT_EQ(cursor.offset(), -1);
  cursor.SetOffset(0);
  EXPECT_EQ(cursor.DeleteRecord(-1), 0) << "never the first record";
  cursor.SetOffset(18);
  EXPECT_EQ(cursor.DeleteRecord(-1), 0) << "never send";
}

TEST_F(RecordCursorTest, ContinuationRecordsHaveNoExtent) {
  CRecordCursor cursor(score.get(), 0, -1);
  PutRecord(18, kKindBeamCont, 0);
  const uint8_t* rec = S() + 44 + 18;
  // The point is taken from the bytes where other kinds keep their extent, so a search that read
  // them here would report a hit.
  const int x = record::Extent(rec)->left;
  EXPECT_EQ(cursor.FindAtPoint(x, 0, nullptr), -1);
  cursor.SetOffset(18);
  RECT r{};
  EXPECT_EQ(cursor.GetExtent(&r), 0);
  EXPECT_EQ(cursor.SetExtent(RECT{1, 2, 3, 4}, 0), 0);
}

TEST_F(RecordCursorTest, ZeroLengthRecordsEndWalks) {
  CRecordCursor cursor(score.get(), 0, -1);
  PutRecord(18, kKindDyns, 100);
  // Byte 4 is the length that a walk adds to reach the next record; with zero there it could not
  // move on.
  S()[44 + 18 + 4] = 0;
  cursor.SetOffset(0);
  EXPECT_EQ(cursor.Next(), -1);
  EXPECT_EQ(cursor.offset(), 18);
  cursor.SetOffset(0);
  EXPECT_EQ(cursor.FindNext("send"), 18) << "the search ends on the damaged record";
  EXPECT_EQ(cursor.FindAtPoint(100, 20, nullptr), -1);
}

}  // namespace
