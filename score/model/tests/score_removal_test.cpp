/*
 * Builds small scores of known shape, deletes a system, page or part, and checks the memory freed,
 * the counts left and where the cursor rows end up. The delete calls take no position: row 0 of
 * the header names the block to remove, so row 0 has to be sought to a staff inside it first. The
 * other rows are shared state that a removal must renumber.
 */
#include "score/model/score_removal.h"

#include "score/model/tests/score_fixture.h"

namespace {

class ScoreRemovalTest : public ScoreFixture {};

TEST_F(ScoreRemovalTest, RemovesBlocksWithEverythingBelowThem) {
  // Two parts of 2 pages x 2 systems x 2 staves: a system holds 3 blocks, a page 7, a part 15.
  const struct {
    const char* name;
    int (*remove)(ScoreStore*, ScoreHeader*);
    int part, page, system;
    size_t blocksFreed;
    int parts, pagesOfPart, systemsOfPage;  // counts afterwards where row 0 stands
  } cases[] = {
      {"system", ScoreDeleteSystem, 0, 1, 0, 3, 2, 2, 1},
      {"page", ScoreDeletePage, 1, 0, 1, 7, 2, 1, 2},
      {"part", ScoreDeletePart, 0, 1, 1, 15, 1, 2, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    ASSERT_NO_FATAL_FAILURE(BuildScore(2, 2, 2, 2));
    ASSERT_TRUE(CursorSeekStaff(header, 0, c.part, c.page, c.system, 1, 0, false));
    // The expected figures are a block plus what it holds: a system is 1 + 2 staves = 3, a page 1
    // + 2 x 3 = 7, a part 1 + 2 x 7 = 15. Comparing the difference keeps other live blocks out of
    // the sum.
    const size_t live = MemLiveBlocks();
    ASSERT_EQ(c.remove(store, header), 1);
    EXPECT_EQ(MemLiveBlocks(), live - c.blocksFreed);
    EXPECT_EQ(ScoreGetPartCount(header), c.parts);
    EXPECT_EQ(CursorGetPageCount(header, 0), c.pagesOfPart);
    EXPECT_EQ(CursorGetSystemCount(header, 0), c.systemsOfPage);
    EXPECT_EQ(CursorGetDepth(header, 0), kDepthStaff);
  }
}

TEST_F(ScoreRemovalTest, RowsBesideTheRemovedBlockReenterByIndex) {
  ASSERT_NO_FATAL_FAILURE(BuildScore(1, 1, 3, 1));
  ASSERT_TRUE(CursorSeekStaff(header, 1, 0, 0, 2, 0, 0, false));  // the last system: moves up one
  ASSERT_TRUE(CursorSeekStaff(header, 2, 0, 0, 0, 0, 0, false));  // before the removed one: stays
  ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 1, 0, 0, false));
  // Saved before the deletion, so that row 2 is shown to keep its block and not just its index.
  const HMEM first = header->rows[2].systemHandle;
  ASSERT_EQ(ScoreDeleteSystem(store, header), 1);
  EXPECT_EQ(header->rows[0].system, 1);
  EXPECT_EQ(header->rows[1].system, 1);
  EXPECT_EQ(header->rows[2].system, 0);
  EXPECT_EQ(header->rows[2].systemHandle, first);
  EXPECT_EQ(header->rows[1].depth, kDepthStaff);
}

TEST_F(ScoreRemovalTest, RefusesAboveTheBlockDepthAndTheOnlyPart) {
  ASSERT_NO_FATAL_FAILURE(BuildScore(1, 1, 1, 1));
  ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 0, 0, false));
  EXPECT_EQ(ScoreDeletePart(store, header), 0);
  CursorLeavePage(header, 0);
  EXPECT_EQ(ScoreDeleteSystem(store, header), 0);
  EXPECT_EQ(ScoreDeletePage(store, header), 0);
  EXPECT_EQ(ScoreGetPartCount(header), 1);
}

TEST_F(ScoreRemovalTest, PageValuesOnlyAtPageDepth) {
  ASSERT_NO_FATAL_FAILURE(BuildScore(1, 2, 1, 1));
  ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 1, 0, 0, 0, false));
  EXPECT_EQ(PageSetNumberValue(header, 0, 7), 0);
  // The setter answers with the value it replaces: 0 at first, then 7.
  EXPECT_EQ(PageSetNumberValue(header, 0, 9), 7);
  EXPECT_EQ(PageGetNumberValue(header, 0), 9);
  EXPECT_NE(PageGetText(header, 0), nullptr);
  EXPECT_EQ(CursorAtFirstPage(header, 0), 0);
  EXPECT_EQ(CursorAtLastPage(header, 0), 1);
  CursorLeavePage(header, 0);
  EXPECT_EQ(PageGetNumberValue(header, 0), 0);
  EXPECT_EQ(PageSetNumberValue(header, 0, 3), 0);
  EXPECT_EQ(PageGetText(header, 0), nullptr);
  EXPECT_EQ(CursorAtLastPage(header, 0), 0);
  // Back on the page, the 9 shows that the 3 set from outside was not stored.
  ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 1, 0, 0, 0, false));
  EXPECT_EQ(PageGetNumberValue(header, 0), 9);
}

}  // namespace
