#include "score/model/undo_journal.h"

#include <QDir>
#include <QFile>

#include "platform/instance_files.h"
#include "platform/testing/scoped_service.h"
#include "score/model/score.h"
#include "score/model/tests/score_fixture.h"

namespace {

using Streams = std::vector<std::vector<uint8_t>>;

int JournalSnapshotFiles() {
  return static_cast<int>(QDir(CurrentInstanceFiles().Folder()).entryList({"OVU*.TMP"}, QDir::Files).size());
}

class UndoJournalTest : public ScoreFixture {
 protected:
  void SetUp() override {
    ScoreFixture::SetUp();
    // One part of 2 pages x 2 systems x 2 staves.
    ASSERT_NO_FATAL_FAILURE(BuildScore(1, 2, 2, 2));
    ASSERT_EQ(UndoStartHistory(store), 1);
  }

  // Every stream of the score, whole blocks, in tree order.
  Streams Dump() {
    Streams out;
    for (int pg = 0; pg < 2; ++pg)
      for (int sy = 0; sy < 2; ++sy)
        for (int st = 0; st < 2; ++st) {
          EXPECT_TRUE(CursorSeekStaff(header, 3, 0, pg, sy, st, 0, false));
          const HMEM h = header->rows[3].staffHandle;
          MemLockGuard lock(h);
          out.emplace_back(lock.data(), lock.data() + MemSize(h));
        }
    return out;
  }

  void Seek(int page, int system, int staff) { ASSERT_TRUE(CursorSeekStaff(header, 0, 0, page, system, staff, 0, false)); }

  // Appends `count` text records to a staff; enough of them grow its stream past one step.
  void Edit(int page, int system, int staff, int count, int x = 100) {
    ASSERT_NO_FATAL_FAILURE(Seek(page, system, staff));
    for (int i = 0; i < count; ++i)
      ASSERT_NE(PutRecord(StreamRecordsEnd(S()), kKindText, x + i), nullptr);
  }

  // One committed step at a level: row 0 starts on `at` and is back there when the step ends.
  void Step(int level, std::array<int, 3> at, const std::vector<std::array<int, 4>>& edits) {
    ASSERT_NO_FATAL_FAILURE(Seek(at[0], at[1], at[2]));
    CScore score(store, header);
    ASSERT_EQ(score.BeginUndoStep(level), level);
    for (const auto& e : edits) ASSERT_NO_FATAL_FAILURE(Edit(e[0], e[1], e[2], e[3]));
    ASSERT_NO_FATAL_FAILURE(Seek(at[0], at[1], at[2]));
    ASSERT_EQ(score.EndUndoStep(1), level);
  }

 private:
};

TEST_F(UndoJournalTest, FreshScoreHasNothingToUndoOrRedo) {
  EXPECT_EQ(StoreCanUndo(store), 0);
  EXPECT_EQ(StoreCanRedo(store), 0);
  EXPECT_EQ(UndoStep(store, nullptr), 0);
  EXPECT_EQ(UndoRedoStep(store, nullptr), 0);
}

TEST_F(UndoJournalTest, UndoRestoresEveryStreamAndRedoReproducesTheEdit) {
  // Each row edits what its level covers; 40 records grow a stream past its first 1,024 bytes, so
  // redo writes a copy larger than the block it finds.
  const struct {
    const char* name;
    int level;
    std::array<int, 3> at;
    std::vector<std::array<int, 4>> edits;
  } cases[] = {
      {"staff", 512, {0, 0, 1}, {{0, 0, 1, 40}}},
      {"system", 128, {0, 1, 0}, {{0, 1, 0, 3}, {0, 1, 1, 40}}},
      {"system and next on the next page", 256, {0, 1, 0}, {{0, 1, 1, 2}, {1, 0, 0, 40}}},
      {"page", 32, {1, 0, 0}, {{1, 0, 0, 5}, {1, 1, 1, 40}}},
      {"whole score", 32, {0, 0, 0}, {{0, 0, 0, 1}, {0, 1, 1, 2}, {1, 0, 1, 3}, {1, 1, 0, 40}}},
      {"staff again after a whole-score step", 512, {1, 1, 1}, {{1, 1, 1, 2}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Streams before = Dump();
    ASSERT_NO_FATAL_FAILURE(Step(c.level, c.at, c.edits));
    const Streams after = Dump();
    ASSERT_NE(before, after);
    EXPECT_EQ(StoreCanUndo(store), 1);
    ScoreHeader* out = nullptr;
    EXPECT_EQ(UndoStep(store, &out), c.level == 512 ? 512 : c.level);
    EXPECT_EQ(out, header);
    EXPECT_EQ(Dump(), before);
    EXPECT_EQ(StoreCanRedo(store), 1);
    EXPECT_NE(UndoRedoStep(store, nullptr), 0);
    EXPECT_EQ(Dump(), after);
    EXPECT_EQ(StoreCanRedo(store), 0);
    // Undo twice more and redo again: the indexes land where they were.
    ASSERT_NE(UndoStep(store, nullptr), 0);
    ASSERT_NE(UndoRedoStep(store, nullptr), 0);
    EXPECT_EQ(Dump(), after);
  }
}

TEST_F(UndoJournalTest, UndoWalksBackThroughSeveralSteps) {
  std::vector<Streams> states{Dump()};
  ASSERT_NO_FATAL_FAILURE(Step(512, {0, 0, 0}, {{0, 0, 0, 2}}));
  states.push_back(Dump());
  ASSERT_NO_FATAL_FAILURE(Step(32, {0, 0, 0}, {{1, 1, 1, 2}}));
  states.push_back(Dump());
  ASSERT_NO_FATAL_FAILURE(Step(128, {0, 0, 0}, {{0, 0, 1, 2}}));
  states.push_back(Dump());
  for (int i = 2; i >= 0; --i) {
    ASSERT_NE(UndoStep(store, nullptr), 0) << i;
    EXPECT_EQ(Dump(), states[static_cast<size_t>(i)]) << i;
  }
  EXPECT_EQ(UndoStep(store, nullptr), 0);
  EXPECT_EQ(StoreCanUndo(store), 0);
  for (int i = 1; i <= 3; ++i) {
    ASSERT_NE(UndoRedoStep(store, nullptr), 0) << i;
    EXPECT_EQ(Dump(), states[static_cast<size_t>(i)]) << i;
  }
}

TEST_F(UndoJournalTest, FullJournalDropsItsOldestStepsAndTheirMaterial) {
  // A staff step takes three entries; 80 steps wrap the 150-entry journal and the 128-copy ring.
  std::vector<Streams> states{Dump()};
  size_t liveAtFortySteps = 0;
  for (int i = 0; i < 80; ++i) {
    ASSERT_NO_FATAL_FAILURE(Step(512, {0, 0, 0}, {{0, 0, 0, 1}}));
    states.push_back(Dump());
    EXPECT_LE(UndoEntryCount(store), 149) << i;
    if (i == 39) liveAtFortySteps = MemLiveBlocks();
  }
  // The copy ring holds at most 128 blocks: from then on each step frees what it adds.
  EXPECT_LE(MemLiveBlocks(), liveAtFortySteps + 2 * 40);
  int undone = 0;
  while (UndoStep(store, nullptr)) {
    ++undone;
    ASSERT_EQ(Dump(), states[states.size() - 1 - static_cast<size_t>(undone)]) << undone;
  }
  EXPECT_GE(undone, 40);
  EXPECT_LT(undone, 80);
}

TEST_F(UndoJournalTest, NewStepAfterUndoDiscardsRedoFilesAndCopies) {
  const int filesAtStart = JournalSnapshotFiles();
  ASSERT_NO_FATAL_FAILURE(Step(32, {0, 0, 0}, {{0, 0, 0, 2}}));
  EXPECT_EQ(JournalSnapshotFiles(), filesAtStart + 2);
  ASSERT_EQ(UndoStep(store, nullptr), 32);
  ASSERT_NO_FATAL_FAILURE(Step(32, {0, 0, 0}, {{0, 1, 0, 2}}));
  EXPECT_EQ(JournalSnapshotFiles(), filesAtStart + 2);
  EXPECT_EQ(StoreCanRedo(store), 0);

  ASSERT_NO_FATAL_FAILURE(Step(128, {1, 0, 0}, {{1, 0, 1, 2}}));
  const size_t liveAfterStep = MemLiveBlocks();
  ASSERT_EQ(UndoStep(store, nullptr), 128);
  ASSERT_NO_FATAL_FAILURE(Step(128, {1, 0, 0}, {{1, 0, 0, 2}}));
  EXPECT_EQ(MemLiveBlocks(), liveAfterStep);

  // The redo material of both kinds goes when the whole-score step is undone too.
  ASSERT_EQ(UndoStep(store, nullptr), 128);
  ASSERT_EQ(UndoStep(store, nullptr), 32);
  ASSERT_NO_FATAL_FAILURE(Step(512, {0, 0, 0}, {{0, 0, 0, 1}}));
  EXPECT_EQ(JournalSnapshotFiles(), filesAtStart);
}

TEST_F(UndoJournalTest, StepEndedWithoutCommitLeavesNothingBehind) {
  for (int level : {32, 128, 256, 512}) {
    SCOPED_TRACE(level);
    const int files = JournalSnapshotFiles();
    const size_t live = MemLiveBlocks();
    const int entries = UndoEntryCount(store);
    ASSERT_NO_FATAL_FAILURE(Seek(0, 0, 0));
    CScore score(store, header);
    ASSERT_EQ(score.BeginUndoStep(level), level);
    EXPECT_GT(UndoEntryCount(store), entries);
    EXPECT_EQ(score.EndUndoStep(0), level);
    EXPECT_EQ(UndoEntryCount(store), entries);
    EXPECT_EQ(JournalSnapshotFiles(), files);
    EXPECT_EQ(MemLiveBlocks(), live);
  }
}

TEST_F(UndoJournalTest, AllocationFailureWhileRecordingCancelsTheStep) {
  const Streams initial = Dump();
  ASSERT_NO_FATAL_FAILURE(Step(512, {0, 0, 0}, {{0, 0, 0, 2}}));
  const Streams afterFirst = Dump();
  const int entries = UndoEntryCount(store);
  const size_t live = MemLiveBlocks();
  const int16_t copyNewest = store->copyNewest;

  // Failing at the begin of a system step: nothing is recorded.
  ASSERT_NO_FATAL_FAILURE(Seek(0, 1, 0));
  {
    CScore score(store, header);
    MemFailNextAllocations(1);
    score.BeginUndoStep(128);
    score.EndUndoStep(1);  // end copies without a begin are not recorded
  }
  // Failing at the end of a staff step: the begin records go too.
  ASSERT_NO_FATAL_FAILURE(Seek(0, 1, 0));
  {
    CScore score(store, header);
    ASSERT_EQ(score.BeginUndoStep(512), 512);
    PutRecord(0, kKindText, 50);
    MemFailNextAllocations(1);
    score.EndUndoStep(1);
  }
  EXPECT_EQ(UndoEntryCount(store), entries);
  EXPECT_EQ(store->copyNewest, copyNewest);
  EXPECT_EQ(MemLiveBlocks(), live);
  EXPECT_EQ(messages.shown.size(), 2);
  // Undo takes back the first step, not a half-recorded one; the cancelled edit (stream 2) stays.
  ASSERT_EQ(UndoStep(store, nullptr), 512);
  EXPECT_EQ(Dump()[0], initial[0]);
  EXPECT_NE(Dump()[2], initial[2]);
  ASSERT_EQ(UndoRedoStep(store, nullptr), 512);
  EXPECT_EQ(Dump()[0], afterFirst[0]);
}

TEST_F(UndoJournalTest, DamagedSnapshotFileIsRefusedWithoutChangingTheScore) {
  const struct {
    const char* name;
    void (*damage)(const QString& path);
  } cases[] = {
      {"missing", [](const QString& p) { QFile::remove(p); }},
      {"truncated", [](const QString& p) { QFile::resize(p, QFileInfo(p).size() - 7); }},
      {"byte changed", [](const QString& p) {
         QFile f(p);
         ASSERT_TRUE(f.open(QIODevice::ReadWrite));
         f.seek(40);
         f.write("\x5A", 1);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(Step(32, {0, 0, 0}, {{0, 1, 1, 3}}));
    const Streams after = Dump();
    const int16_t journal = store->journalCurrent, file = store->fileCurrent;
    ASSERT_NO_FATAL_FAILURE(c.damage(UndoFileName(store, store->fileCurrent - 1)));
    EXPECT_EQ(UndoStep(store, nullptr), 0);
    EXPECT_EQ(Dump(), after);
    EXPECT_EQ(store->journalCurrent, journal);
    EXPECT_EQ(store->fileCurrent, file);
    EXPECT_EQ(StoreCanUndo(store), 0);
  }
}

TEST_F(UndoJournalTest, DestroyingTheStoreDeletesItsSnapshotFiles) {
  const int files = JournalSnapshotFiles();
  ASSERT_NO_FATAL_FAILURE(Step(32, {0, 0, 0}, {{0, 0, 0, 1}}));
  ASSERT_GT(JournalSnapshotFiles(), files);
  Restart();
  EXPECT_EQ(JournalSnapshotFiles(), files - 2);  // the base pair of the old store goes too
}

}  // namespace
