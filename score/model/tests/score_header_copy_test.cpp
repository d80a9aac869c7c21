/*
 * Checks that copying a header's data takes the score-wide values and a separate tempo block, but
 * none of the part tree. The target is a second header in the store's spare slot, so destroying
 * the store frees it and the fixture's leak check covers both headers.
 */
#include "score/model/score_header_copy.h"

#include <cstring>

#include "score/model/tests/score_fixture.h"

namespace {

class ScoreHeaderCopyTest : public ScoreFixture {
 protected:
  // A second header in the spare slot, freed by the store.
  ScoreHeader* Spare() {
    const HMEM h = ScoreHeaderAlloc();
    // The handle and the locked pointer are both entered at index kHeaderRingSlots, just behind
    // the ring's own slots.
    store->headerHandles[kHeaderRingSlots] = h;
    return store->headers[kHeaderRingSlots] = ScoreHeaderLock(h);
  }
};

TEST_F(ScoreHeaderCopyTest, CopiesScoreDataAndTheTempoTableAsItsOwnBlock) {
  ASSERT_NO_FATAL_FAILURE(BuildSingleStaff());
  std::strcpy(header->title, "Title");
  header->tempo = 96;
  header->channelUsage[511] = 7;
  std::strcpy(header->channelModes, "modes");
  const uint8_t table[6] = {1, 2, 3, 4, 5, 6};
  const HMEM source = MemAlloc(MEM_MOVEABLE, sizeof table);
  { MemLockGuard s(source); std::memcpy(s.data(), table, sizeof table); }
  ASSERT_EQ(StoreCopyGlobalBlock(&header->tempoDataHandle, &header->tempoData, source, nullptr, sizeof table), 1);
  MemFree(source);
  // The copy call is given no length field, so the length is set by hand. The source block can be
  // freed before this because the header holds its own.
  header->tempoDataLength = sizeof table;

  ScoreHeader* copy = Spare();
  ASSERT_EQ(ScoreCopyHeaderData(copy, header), 1);
  EXPECT_STREQ(copy->title, "Title");
  EXPECT_EQ(copy->tempo, 96);
  EXPECT_EQ(copy->channelUsage[511], 7);
  EXPECT_STREQ(copy->channelModes, "modes");
  EXPECT_EQ(0, std::memcmp(copy->pageFormat, header->pageFormat, sizeof copy->pageFormat));
  ASSERT_NE(copy->tempoDataHandle, 0u);
  EXPECT_NE(copy->tempoDataHandle, header->tempoDataHandle);
  EXPECT_EQ(0, std::memcmp(copy->tempoData, table, sizeof table));
  EXPECT_EQ(copy->partCount, 0);
  // Without parts there is nothing for a row to stand on, so every row must be at score depth with
  // part -1.
  for (int row = 0; row < kScoreRows; ++row) {
    EXPECT_EQ(copy->rows[row].depth, kDepthScore) << row;
    EXPECT_EQ(copy->rows[row].part, -1) << row;
  }
  // The source keeps its rows 0-2.
  EXPECT_EQ(header->rows[0].depth, kDepthStaff);
}

TEST_F(ScoreHeaderCopyTest, WithoutATempoTableTheCopyHasNone) {
  ScoreHeader* copy = Spare();
  copy->tempoDataHandle = MemAlloc(MEM_MOVEABLE, 4);  // freed by the copy (the fixture checks leaks)
  copy->tempoData = static_cast<uint8_t*>(MemLock(copy->tempoDataHandle));
  copy->tempoDataLength = 4;
  ASSERT_EQ(ScoreCopyHeaderData(copy, header), 1);
  // The stale block put into the target must be dropped, not kept, when the source has no table.
  EXPECT_EQ(copy->tempoDataHandle, 0u);
  EXPECT_EQ(copy->tempoDataLength, 0);
}

}  // namespace
