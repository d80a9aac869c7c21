/*
 * Exercises the tree of parts, pages, systems and staves inside a score store, and the cursor rows
 * that walk it. A row goes down level by level, its depth telling how far it has got, and moves,
 * insertions, format changes and copies act relative to that position. The tests build a tree,
 * move rows about and compare indexes, handles, lock counts and live memory blocks. A refused move
 * or insertion should leave position and tree as they were, which is why several tests read the
 * state again after a refusal.
 */
#include <set>

#include "platform/testing/scoped_service.h"
#include "score/model/staff_definitions.h"
#include "score/model/staff_stream.h"
#include "score_fixture.h"

namespace {

using ScoreStoreTest = ScoreFixture;
using BlockCursorTest = ScoreFixture;

TEST_F(ScoreStoreTest, NewStoreStartsAtScoreDepthWithEmptyTree) {
  EXPECT_EQ(store->ringCurrent, 1);
  EXPECT_EQ(StoreGetCurrentHeader(store), header);
  EXPECT_EQ(header->partCount, 0);
  EXPECT_EQ(header->tempoDataHandle, 0u);
  EXPECT_EQ(header->tempoDataLength, 0);
  for (int row = 0; row < kScoreRows; ++row) {
    SCOPED_TRACE(row);
    EXPECT_EQ(CursorGetDepth(header, row), kDepthScore);
    const BlockCursor& c = header->rows[row];
    // -1 stands for no block entered at that level.
    EXPECT_EQ(c.part, -1);
    EXPECT_EQ(c.page, -1);
    EXPECT_EQ(c.system, -1);
    EXPECT_EQ(c.staff, -1);
  }
  EXPECT_EQ(ScoreGetChannelMode(header, 0), 'P');
  EXPECT_EQ(ScoreGetChannelMode(header, 32), 'P');
}

TEST_F(ScoreStoreTest, TheRecognitionUnitIsTheScoresOwn) {
  // 300 dpi until a page is recognised into the score; another score keeps its own.
  EXPECT_EQ(ScoreRecognitionUnit(header), 4);
  // Changed before the other score exists, so a unit shared between scores would show up as 9
  // there.
  ScoreSetRecognitionUnit(header, 9);
  ScoreStore* other = ScoreStoreCreate();
  ASSERT_NE(other, nullptr);
  ScoreHeader* otherHeader = ScoreStoreInit(other);
  EXPECT_EQ(ScoreRecognitionUnit(otherHeader), 4);
  EXPECT_EQ(ScoreRecognitionUnit(header), 9);
  ScoreStoreDestroy(other);
}

TEST_F(ScoreStoreTest, PreviousHeaderWrapsRoundTheRing) {
  // The ring has 8 slots: one step back from slot 0 is slot 7, not -1.
  store->ringCurrent = 0;
  EXPECT_EQ(StoreGetPreviousHeader(store), store->headers[7]);
  store->ringCurrent = 1;
  EXPECT_EQ(StoreGetPreviousHeader(store), store->headers[0]);
  EXPECT_EQ(StoreGetCurrentHeader(nullptr), nullptr);
}

TEST_F(BlockCursorTest, WalksABuiltTreeByIndexNextAndStepsBack) {
  ASSERT_NO_FATAL_FAILURE(BuildScore(2, 3, 4, 5));
  for (int row = 0; row < kScoreRows; ++row) {
    SCOPED_TRACE(row);
    // A row may stand anywhere after building, and the walk has to start from score depth, where
    // the next index means the first part.
    CursorReset(header, row);
    ASSERT_EQ(ScoreGetPartCount(header), 2);
    int visited = 0;
    // Handles are gathered in a set: 120 different ones prove that no staff was visited twice.
    std::set<HMEM> streams;
    // Entering with kNextIndex goes to the first child from the parent depth and to the following
    // sibling otherwise; it returns 0 past the last, which ends the loop.
    for (int part = CursorEnterPart(header, row, kNextIndex); part; part = CursorEnterPart(header, row, kNextIndex)) {
      EXPECT_EQ(CursorGetPageCount(header, row), 3);
      for (int pg = 0; pg < 3; ++pg) {
        ASSERT_EQ(CursorEnterPage(header, row, pg), kDepthPage);
        ASSERT_EQ(CursorGetSystemCount(header, row), 4);
        for (int s = CursorEnterSystem(header, row, kNextIndex); s; s = CursorEnterSystem(header, row, kNextIndex)) {
          ASSERT_EQ(CursorGetStaffCount(header, row), 5);
          for (int st = CursorEnterStaff(header, row, kNextIndex); st; st = CursorEnterStaff(header, row, kNextIndex)) {
            ++visited;
            streams.insert(header->rows[row].staffHandle);
            // A higher count would mean that an earlier visit or row had not let go of the block.
            EXPECT_EQ(MemLockCount(header->rows[row].staffHandle), 1u);
          }
          EXPECT_EQ(CursorGetStaffIndex(header, row), 4) << "next past the last staff stays on it";
        }
      }
    }
    EXPECT_EQ(visited, 2 * 3 * 4 * 5);
    EXPECT_EQ(streams.size(), 120u);
    // The failed last step leaves the row in part 1, from where the steps back below begin.
    EXPECT_EQ(CursorGetPartIndex(header, row), 1);

    // Negative steps go back relative to the current block.
    ASSERT_EQ(CursorEnterPage(header, row, 2), kDepthPage);
    ASSERT_EQ(CursorEnterSystem(header, row, 3), kDepthSystem);
    // 3 - 2 = 1 works; a second -2 would give -1, so it is refused and the index stays 1.
    EXPECT_EQ(CursorEnterSystem(header, row, -2), kDepthSystem);
    EXPECT_EQ(CursorGetSystemIndex(header, row), 1);
    EXPECT_EQ(CursorEnterSystem(header, row, -2), 0) << "stepping before system 0";
    EXPECT_EQ(CursorGetSystemIndex(header, row), 1);
    EXPECT_EQ(CursorEnterPart(header, row, -1), kDepthPart);
    EXPECT_EQ(CursorGetPartIndex(header, row), 0);
    EXPECT_EQ(CursorGetDepth(header, row), kDepthPart) << "entering a part leaves the deeper levels";
    CursorReset(header, row);
    EXPECT_EQ(CursorGetDepth(header, row), kDepthScore);
  }
}

TEST_F(BlockCursorTest, EnteringFromTheParentDepth) {
  ASSERT_NO_FATAL_FAILURE(BuildScore(3, 1, 1, 1));
  CursorReset(header, 1);
  EXPECT_EQ(CursorEnterPart(header, 1, -1), 0) << "no current part to step back from";
  EXPECT_EQ(CursorEnterPart(header, 1, kNextIndex), kDepthPart);
  EXPECT_EQ(CursorGetPartIndex(header, 1), 0);
  ASSERT_EQ(CursorEnterPart(header, 1, 2), kDepthPart);
  EXPECT_EQ(CursorEnterPart(header, 1, kNextIndex), 0);
  EXPECT_EQ(CursorGetPartIndex(header, 1), 2) << "a refused move leaves the row where it was";
  EXPECT_EQ(CursorEnterPage(header, 1, 1), 0);
}

TEST_F(BlockCursorTest, LeavingReportsTheParentDepthAndClearsSlots) {
  ASSERT_NO_FATAL_FAILURE(BuildScore(1, 1, 1, 2));
  // Row 0 lets go of what it holds, so the lock count below concerns row 2 alone.
  CursorReset(header, 0);
  ASSERT_TRUE(CursorSeekStaff(header, 2, 0, 0, 0, 1, 0, false));
  // A nonzero slot value is planted so that clearing it can be seen.
  header->rows[2].staffSlots[1].current = 18;
  HMEM stream = header->rows[2].staffHandle;
  EXPECT_EQ(CursorLeaveSystem(header, 2), kDepthPage);
  EXPECT_EQ(header->rows[2].staffSlots[1].current, 0);
  EXPECT_EQ(MemLockCount(stream), 0u);
  EXPECT_EQ(CursorLeaveSystem(header, 2), kDepthPage) << "already at page depth";
  CursorLeavePage(header, 2);
  EXPECT_EQ(CursorLeaveSystem(header, 2), 0) << "above the parent depth";
}

TEST_F(BlockCursorTest, LimitsOfEachLevelAreRefused) {
  SetUpKindsAndFormat();
  // Inserting leaves row 0 on the new block, so the pages, systems and staves below pile up under
  // the last parent inserted.
  for (int i = 0; i < kMaxParts; ++i) ASSERT_TRUE(ScoreInsertPart(store, header, kNextIndex, "", ""));
  EXPECT_FALSE(ScoreInsertPart(store, header, kNextIndex, "", ""));
  EXPECT_EQ(ScoreGetPartCount(header), 32);
  for (int i = 0; i < 64; ++i) ASSERT_TRUE(ScoreInsertPage(store, header, kNextIndex));
  EXPECT_FALSE(ScoreInsertPage(store, header, kNextIndex));
  // With no staves listed for the part, a new system starts empty and the staff count begins at 0.
  SetPartStaves({});
  for (int i = 0; i < 36; ++i) ASSERT_TRUE(ScoreInsertSystem(store, header, kNextIndex, nullptr));
  EXPECT_FALSE(ScoreInsertSystem(store, header, kNextIndex, nullptr));
  for (int i = 0; i < 36; ++i) ASSERT_TRUE(CursorInsertStaff(header, kNextIndex, nullptr));
  EXPECT_FALSE(CursorInsertStaff(header, kNextIndex, nullptr));
  EXPECT_EQ(CursorGetStaffCount(header, 0), 36);
  // Reaching a limit is silent, unlike a failed allocation, which shows a message.
  EXPECT_TRUE(messages.shown.isEmpty());
}

TEST_F(BlockCursorTest, InsertionPositionsAtTheParentDepth) {
  ASSERT_NO_FATAL_FAILURE(BuildScore(1, 1, 1, 2));
  ASSERT_EQ(CursorLeaveStaff(header, 0), kDepthSystem);
  EXPECT_FALSE(CursorInsertStaff(header, 5, nullptr)) << "a position other than 0 with no staff entered";
  // Taken before the insertion; handles are 4 bytes each, so the old first staff must turn up one
  // slot, or 4 bytes, further on.
  const HMEM old0 = GetHandle(header->rows[0].systemBlock, system_block::kStaves);
  ASSERT_TRUE(CursorInsertStaff(header, 0, nullptr));
  EXPECT_EQ(CursorGetStaffIndex(header, 0), 0);
  EXPECT_EQ(CursorGetStaffCount(header, 0), 3);
  EXPECT_EQ(GetHandle(header->rows[0].systemBlock, system_block::kStaves + 4), old0);
  // Before (negative) and after (positive) the current staff.
  ASSERT_EQ(CursorEnterStaff(header, 0, 2), kDepthStaff);
  // The new staff takes index 2 itself and pushes the old one to 3.
  ASSERT_TRUE(CursorInsertStaff(header, -1, nullptr));
  EXPECT_EQ(CursorGetStaffIndex(header, 0), 2);
  // Counted from the staff just inserted at 2, so the new one becomes 3 and the total 5.
  ASSERT_TRUE(CursorInsertStaff(header, 1, nullptr));
  EXPECT_EQ(CursorGetStaffIndex(header, 0), 3);
  EXPECT_EQ(CursorGetStaffCount(header, 0), 5);
}

TEST_F(BlockCursorTest, StaffNumbersAreUniqueOnAPage) {
  ASSERT_NO_FATAL_FAILURE(BuildScore(1, 1, 4, 5));
  std::set<int> numbers;
  for (int s = 0; s < 4; ++s) {
    for (int st = 0; st < 5; ++st) {
      ASSERT_TRUE(CursorSeekStaff(header, 1, 0, 0, s, st, 0, false));
      const uint8_t* stream = header->rows[1].staffBlock;
      EXPECT_EQ(GetU16(stream, stream::kStaffNumber) % 1024, 0);
      numbers.insert(GetU16(stream, stream::kStaffNumber));
    }
  }
  // Twenty different multiples of 1024 with 19 * 1024 as the highest mean that 0 to 19 are used
  // without a gap.
  EXPECT_EQ(numbers.size(), 20u);
  EXPECT_EQ(*numbers.rbegin(), 19 * 1024);
}

TEST_F(BlockCursorTest, BuildStavesPlacesEachStaffBelowTheLast) {
  ASSERT_NO_FATAL_FAILURE(BuildScore(1, 1, 1, 3));
  // Staves are 40 high and 100 apart, so the bottom is 100 * staff + 40.
  const struct {
    int staff, bottom;
  } cases[] = {{0, 40}, {1, 140}, {2, 240}};
  for (const auto& c : cases) {
    ASSERT_TRUE(CursorSeekStaff(header, 1, 0, 0, 0, c.staff, 0, false));
    EXPECT_EQ(CursorGetStaffRect(header, 1)->bottom, c.bottom) << "staff " << c.staff;
    const uint8_t* table = CursorGetActiveStaffTable(header, 1);
    EXPECT_EQ(staff_table::Entry(const_cast<uint8_t*>(table), c.staff)[staff_table::kPosition], c.staff);
  }
}

TEST_F(BlockCursorTest, SyncStavesMergesByIdentifier) {
  SetUpKindsAndFormat();
  ASSERT_TRUE(ScoreInsertPart(store, header, 0, "Part", "P"));
  SetPartStaves({1, 3, 4});
  ASSERT_TRUE(ScoreInsertPage(store, header, 0));
  ASSERT_TRUE(ScoreInsertSystem(store, header, 0, nullptr));
  ASSERT_TRUE(SystemBuildStaves(header));
  // Synchronizing is done from system depth, so row 0 leaves the staff that building put it in.
  ASSERT_EQ(CursorLeaveStaff(header, 0), kDepthSystem);
  uint8_t* sys = header->rows[0].systemBlock + system_block::kStaffTable;
  Put16(staff_table::Entry(sys, 2), staff_table::kDistance, 77);  // space below the last staff
  HMEM before[3];
  for (int i = 0; i < 3; ++i) before[i] = GetHandle(header->rows[0].systemBlock, system_block::kStaves + 4 * i);

  // Zeroed, so its distances are 0 and the 77 set above survives only if the entry of identifier 4
  // is carried over.
  uint8_t fresh[staff_table::kSize] = {};
  Put16(fresh, staff_table::kSet, 8);
  Put16(fresh, staff_table::kCount, 3);
  const int ids[] = {1, 2, 4};
  for (int i = 0; i < 3; ++i) staff_table::Entry(fresh, i)[staff_table::kId] = static_cast<uint8_t>(ids[i]);
  // The system holds identifiers 1, 3, 4 and is told to hold 1, 2, 4. Staves 1 and 4 must keep
  // their streams, 3 must be freed and a new stream for 2 must take index 1.
  ASSERT_EQ(SystemSyncStaves(store, header, sys, fresh), 1);

  const uint8_t* system = header->rows[0].systemBlock;
  ASSERT_EQ(GetU16(system, system_block::kStaffCount), 3);
  EXPECT_EQ(GetHandle(system, system_block::kStaves), before[0]) << "identifier 1 kept";
  EXPECT_NE(GetHandle(system, system_block::kStaves + 4), before[1]) << "identifier 2 is a new staff";
  EXPECT_EQ(GetHandle(system, system_block::kStaves + 8), before[2]) << "identifier 4 kept";
  EXPECT_FALSE(MemIsValid(before[1])) << "the staff of identifier 3 is gone";
  for (int i = 0; i < 3; ++i) EXPECT_EQ(staff_table::Entry(sys, i)[staff_table::kId], ids[i]);
  EXPECT_EQ(Get16(staff_table::Entry(sys, 2), staff_table::kDistance), 77);
  EXPECT_EQ(CursorGetStaffIndex(header, 0), 0);
}

TEST_F(BlockCursorTest, PageFormatSpreadsDownFromItsLevel) {
  ASSERT_NO_FATAL_FAILURE(BuildScore(2, 2, 1, 1));
  ASSERT_TRUE(CursorSeekStaff(header, 1, 0, 0, 0, 0, 0, false));
  uint8_t format[page_format::kSize] = {};
  Put16(format, page_format::kSetMarker, 1);
  Put16(format, page_format::kSetup, 1);
  Put16(format, page_format::kWidth, 1234);
  CursorLeaveStaff(header, 1);
  EXPECT_EQ(CursorSetPageFormat(header, 1, format), 0) << "refused at system depth";

  CursorReset(header, 1);
  // From score depth the format reaches the parts and their pages, and the row ends up in part 0.
  EXPECT_EQ(CursorSetPageFormat(header, 1, format), kDepthPart);
  EXPECT_EQ(CursorGetPartIndex(header, 1), 0);
  for (int part = 0; part < 2; ++part) {
    for (int page = 0; page < 2; ++page) {
      ASSERT_TRUE(CursorSeekStaff(header, 1, part, page, 0, 0, 0, false));
      EXPECT_EQ(Get16(CursorGetPageFormat(header, 1), page_format::kWidth), 1234);
      CursorLeaveSystem(header, 1);
      EXPECT_EQ(Get16(CursorGetPageFormatSlot(header, 1), page_format::kWidth), 1234);
    }
  }
  Put16(format, page_format::kWidth, 99);
  ASSERT_TRUE(CursorSeekStaff(header, 1, 1, 1, 0, 0, 0, false));
  CursorLeaveSystem(header, 1);
  // At page depth the format applies to that page alone, and the result is 1 instead of a depth
  // constant.
  EXPECT_EQ(CursorSetPageFormat(header, 1, format), 1);
  ASSERT_TRUE(CursorSeekStaff(header, 1, 1, 0, 0, 0, 0, false));
  EXPECT_EQ(Get16(CursorGetPageFormat(header, 1), page_format::kWidth), 1234) << "other pages untouched";
  EXPECT_EQ(header->enteredPageWidth, 1234) << "the page entered gives its size to the score";
  ASSERT_TRUE(CursorSeekStaff(header, 1, 1, 1, 0, 0, 0, false));
  // The entered size follows the row from page to page: 1234 on page 0, 99 on page 1.
  EXPECT_EQ(header->enteredPageWidth, 99);
}

TEST_F(BlockCursorTest, SeekStepCopyAndRestorePositions) {
  ASSERT_NO_FATAL_FAILURE(BuildScore(2, 2, 2, 3));
  // Seek by identifier: staff identifiers are 1..3 at indexes 0..2.
  uint8_t* rec = CursorSeekStaff(header, 1, 1, 1, 0, 3, 18, true);
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(CursorGetStaffIndex(header, 1), 2);
  // The staff is empty, so after the 18-byte first record offset 18 is already the closing one; 19
  // in the next check lies past it.
  EXPECT_EQ(RecordGetKind(rec), kKindSend);
  EXPECT_EQ(CursorSeekStaff(header, 1, 1, 1, 0, 0, 19, false), nullptr) << "offset beyond send";
  EXPECT_EQ(CursorSeekStaff(header, 1, 1, 1, 0, -1, 0, false), nullptr);
  EXPECT_EQ(CursorSeekStaff(header, 1, 1, 5, 0, 0, 0, false), nullptr);

  // Stepping systems crosses page boundaries and lands on staff 0.
  ASSERT_TRUE(CursorSeekStaff(header, 1, 0, 0, 1, 2, 0, false));
  // 1 reports that the step crossed into another page; a step within the page returns
  // kDepthSystem.
  EXPECT_EQ(CursorStepSystem(header, 1, kNextIndex), 1);
  EXPECT_EQ(CursorGetPageIndex(header, 1), 1);
  EXPECT_EQ(CursorGetSystemIndex(header, 1), 0);
  EXPECT_EQ(CursorGetStaffIndex(header, 1), 0);
  EXPECT_EQ(CursorStepSystem(header, 1, kNextIndex), kDepthSystem);
  EXPECT_EQ(CursorStepSystem(header, 1, kNextIndex), 0) << "last system of the part";
  EXPECT_EQ(CursorStepSystem(header, 1, -1), kDepthSystem);
  EXPECT_EQ(CursorStepSystem(header, 1, -1), 1);
  EXPECT_EQ(CursorGetPageIndex(header, 1), 0);
  EXPECT_EQ(CursorGetSystemIndex(header, 1), 1);
  // Two systems follow in this part, fewer than the three asked for.
  EXPECT_EQ(CursorStepSystem(header, 1, 3), 0);

  // Gives the slot a value to carry, so copying and restoring are tested for the record as well as
  // the staff.
  header->rows[1].staffSlots[0].current = 18;
  CursorPosition saved;
  ASSERT_EQ(CursorSavePosition(header, 1, &saved), 1);
  ASSERT_EQ(CursorCopyPosition(header, 1, 2), 1);
  EXPECT_EQ(CursorGetSystemIndex(header, 2), 1);
  EXPECT_EQ(CursorSlot(header, 2)->current, 18);
  // Wipes the row, so that the position after restoring can come from saved alone.
  CursorReset(header, 1);
  ASSERT_EQ(CursorRestorePosition(header, 1, &saved), 1);
  EXPECT_EQ(CursorGetStaffIndex(header, 1), 0);
  EXPECT_EQ(CursorGetCurrentRecord(header, 1), header->rows[1].staffBlock + 44 + 18);
}

TEST_F(BlockCursorTest, CopiesBlocksFromAnotherScore) {
  ASSERT_NO_FATAL_FAILURE(BuildScore(1, 1, 1, 2));
  std::strcpy(header->title, "Title");
  ScoreStore* otherStore = ScoreStoreCreate();
  ScoreHeader* other = ScoreStoreInit(otherStore);
  ASSERT_NE(other, nullptr);
  SetUpKindsAndFormat();
  std::memcpy(other->staffKinds, header->staffKinds, sizeof other->staffKinds);
  ASSERT_TRUE(ScoreInsertPage(store, header, kNextIndex));  // a second page in this score

  // Row 3 of the source score marks what is copied. It goes down one level before each call, just
  // as row 0 of the other score does through the copies.
  ASSERT_TRUE(CursorEnterPart(header, 3, 0));
  ASSERT_TRUE(ScoreCopyPartFrom(otherStore, other, 0, header));
  EXPECT_STREQ(CursorGetPartName(other, 0), "Part");
  EXPECT_STREQ(other->title, "Title");
  EXPECT_EQ(staff_table::Count(CursorGetActiveStaffTable(other, 0)), 2);
  ASSERT_TRUE(CursorEnterPage(header, 3, 0));
  Put16(header->rows[3].pageBlock, page_block::kNumber, 7);
  ASSERT_TRUE(ScoreCopyPageFrom(otherStore, other, 0, header));
  EXPECT_EQ(Get16(other->rows[0].pageBlock, page_block::kNumber), 7);
  ASSERT_TRUE(CursorEnterSystem(header, 3, 0));
  ASSERT_TRUE(ScoreCopySystemFrom(otherStore, other, 0, header));
  EXPECT_EQ(staff_table::Count(CursorGetActiveStaffTable(other, 0)), 2);
  EXPECT_EQ(CursorGetStaffCount(other, 0), 0) << "a copied system has no streams yet";

  // Moving a stream hands the block itself over.
  ASSERT_TRUE(CursorEnterStaff(header, 3, 1));
  const HMEM moved = header->rows[3].staffHandle;
  ASSERT_TRUE(ScoreMoveStaffFrom(other, 0, header));
  EXPECT_EQ(other->rows[0].staffHandle, moved);
  // This score no longer refers to it.
  CursorLeaveStaff(header, 3);
  // The block now belongs to the other score. Cutting the count from 2 to 1 drops the entry of
  // staff 1, so that the two stores do not both free the same block.
  Put16(header->rows[3].systemBlock, system_block::kStaffCount, 1);
  CursorLeavePart(header, 3);
  ScoreStoreDestroy(otherStore);
}

TEST(PackStaffAddress, PacksOneByteALevel) {
  EXPECT_EQ(PackStaffAddress(1, 2, 3, 4), 0x01020304u);
  // Values are cut to their low byte: 0x1FF packs as 0xFF and 0x100 as 0.
  EXPECT_EQ(PackStaffAddress(0x1FF, 0, 0, 0x100), 0xFF000000u);
}

TEST_F(ScoreStoreTest, AllocationFailureShowsOneMessageAndLeavesTheTreeAlone) {
  ASSERT_NO_FATAL_FAILURE(BuildScore(1, 1, 1, 1));
  // Taken with the tree built, so that blocks left behind by a half-finished insertion show up as
  // a higher count.
  const size_t live = MemLiveBlocks();
  const struct {
    const char* what;
    int (*insert)(ScoreStore*, ScoreHeader*);
    int (*count)(ScoreHeader*);
  } cases[] = {
      {"part", [](ScoreStore* s, ScoreHeader* h) { return ScoreInsertPart(s, h, kNextIndex, "", ""); },
       [](ScoreHeader* h) { return ScoreGetPartCount(h); }},
      {"page", [](ScoreStore* s, ScoreHeader* h) { return ScoreInsertPage(s, h, kNextIndex); },
       [](ScoreHeader* h) { return CursorGetPageCount(h, 0); }},
      {"system", [](ScoreStore* s, ScoreHeader* h) { return ScoreInsertSystem(s, h, kNextIndex, nullptr); },
       [](ScoreHeader* h) { return CursorGetSystemCount(h, 0); }},
      {"staff", [](ScoreStore*, ScoreHeader* h) { return CursorInsertStaff(h, kNextIndex, nullptr); },
       [](ScoreHeader* h) { return CursorGetStaffCount(h, 0); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    messages.shown.clear();
    // Puts row 0 back at staff depth for each case, as the insertions and counts start from the
    // row's position.
    ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 0, 0, false));
    const int before = c.count(header);
    MemFailNextAllocations(1);
    EXPECT_EQ(c.insert(store, header), 0);
    // Cancels the failure in case the insertion did not use it up, so that it cannot hit later
    // code.
    MemFailNextAllocations(0);
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_EQ(messages.shown[0], "MESSAGE|Can't allocate memory for score header buffer");
    EXPECT_EQ(messages.lastButtons, ScoreMessageService::kOk);
    EXPECT_EQ(c.count(header), before);
    EXPECT_EQ(MemLiveBlocks(), live);
  }
}

TEST(ScoreStoreAlloc, FailedCreateAndInitReportAndReturnNull) {
  RecordingMessages messages;
  ScopedService installed(SetScoreMessageService, &messages);
  const size_t live = MemLiveBlocks();
  MemFailNextAllocations(1);
  EXPECT_EQ(ScoreStoreCreate(), nullptr);
  // Succeeds, because the single failure was used up by the call before.
  ScoreStore* store = ScoreStoreCreate();
  MemFailNextAllocations(1);
  EXPECT_EQ(ScoreStoreInit(store), nullptr);
  MemFailNextAllocations(0);
  EXPECT_EQ(messages.shown.size(), 2);
  // A failed init does not free the store; it remains the caller's to destroy.
  ScoreStoreDestroy(store);
  EXPECT_EQ(MemLiveBlocks(), live);
}

}  // namespace

TEST_F(ScoreStoreTest, InitOverAScoreFreesTheOldOne) {
  // Counted with an initialised but empty score, so that the same number can be expected after the
  // second init.
  const size_t empty = MemLiveBlocks();
  ASSERT_NO_FATAL_FAILURE(BuildScore(2, 2, 2, 2));
  ASSERT_GT(MemLiveBlocks(), empty);
  // The member is replaced because the old header goes away with the old score.
  header = ScoreStoreInit(store);
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->partCount, 0);
  EXPECT_EQ(MemLiveBlocks(), empty);
}
