/*
 * Exercises undo and redo over a ring of header versions that share their staff streams. A
 * structural edit is made on a working copy in the spare slot and committed as a new version; a
 * staff step changes streams within a version. Leaving a version writes its slot file, from which
 * undo and redo restore the streams. Undo and Redo return the kind of step, 16 for a commit, 512
 * for a staff step and 32 for a whole-score step, or 0 when refused. The fixture's header must
 * follow each switch, because the helpers seek and write through it.
 */
#include "score/model/score_header_ring.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>
#include <map>
#include <tuple>

#include "platform/instance_files.h"
#include "platform/testing/scoped_service.h"
#include "score/model/score.h"
#include "score/model/score_header_copy.h"
#include "score/model/score_removal.h"
#include "score/model/score_staff_list.h"
#include "score/model/shared_streams.h"
#include "score/model/spare_header.h"
#include "score/model/tests/score_fixture.h"
#include "score/model/undo_journal.h"

namespace {

// Callers take a count first and check the difference from it.
int SnapshotFileCount() {
  return static_cast<int>(QDir(CurrentInstanceFiles().Folder()).entryList({"OVU*.TMP"}, QDir::Files).size());
}

// A header's tree as seen from outside: parts, pages and systems by count, and every stream's
// whole block with its address.
struct ScoreState {
  // Counts in tree order: parts, then for each part its pages followed by the systems of each
  // page. The 2 x 2 x 2 score of SetUp gives seven entries, all 2.
  std::vector<int> shape;
  // Holds part, page, system, staff and the bytes, but not the handle, so a stream restored into
  // another block still compares equal.
  std::vector<std::tuple<int, int, int, int, std::vector<uint8_t>>> streams;
  bool operator==(const ScoreState&) const = default;
};

ScoreState StateOf(const ScoreHeader* h) {
  ScoreState out;
  out.shape.push_back(h->partCount);
  for (int p = 0; p < h->partCount; ++p) {
    MemLockGuard part(h->parts[p]);
    const int pages = GetU16(part.data(), part_block::kPageCount);
    out.shape.push_back(pages);
    for (int pg = 0; pg < pages; ++pg) {
      MemLockGuard page(GetHandle(part.data(), part_block::kPages + 4 * static_cast<size_t>(pg)));
      out.shape.push_back(GetU16(page.data(), page_block::kSystemCount));
    }
  }
  for (const StaffAddress& a : ScoreListStaves(h)) {
    MemLockGuard s(a.stream);
    // The size of the block is used, not the end of the records, so a block that comes back with
    // another size is noticed.
    out.streams.emplace_back(a.part, a.page, a.system, a.staff,
                             std::vector<uint8_t>(s.data(), s.data() + MemSize(a.stream)));
  }
  return out;
}

std::vector<HMEM> StreamsOf(const ScoreHeader* h) {
  std::vector<HMEM> out;
  for (const StaffAddress& a : ScoreListStaves(h)) out.push_back(a.stream);
  return out;
}

// A failed ASSERT leaves only this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop
// as well.
void Seek(ScoreHeader* h, int part, int page, int system, int staff) {
  ASSERT_TRUE(CursorSeekStaff(h, 0, part, page, system, staff, 0, false));
}

class ScoreHeaderRingTest : public ScoreFixture {
 protected:
  void SetUp() override {
    ScoreFixture::SetUp();
    // Two parts of 2 pages x 2 systems x 2 staves.
    ASSERT_NO_FATAL_FAILURE(BuildScore(2, 2, 2, 2));
    // History starts after the score is built, which makes the built score the first version and
    // the furthest point undo can reach.
    ASSERT_EQ(UndoStartHistory(store), 1);
  }

  // Reads the header the store calls current, not the fixture's member, so it shows what a switch
  // really did.
  ScoreState State() { return StateOf(StoreGetCurrentHeader(store)); }

  // What the document does for a structural edit: a working copy sharing the streams, the edit on
  // it, the commit into a new ring slot; the copy's tree is taken over as it stands (no layout).
  void Commit(const std::function<void(ScoreHeader* copy)>& edit) {
    ASSERT_NE(StoreAllocSpareHeader(store), nullptr);
    ASSERT_EQ(StoreFillSpareHeader(store), 1);
    StoreFollowIntoSpare(store);
    ScoreHeader* spare = StoreGetSpareHeader(store);
    ASSERT_NO_FATAL_FAILURE(edit(spare));
    // The new ring slot is made only after the edit has succeeded. From here on fresh is the
    // current version, and it is still to be filled from the copy.
    ScoreHeader* fresh = UndoPushScoreSnapshot(store);
    ASSERT_NE(fresh, nullptr);
    ASSERT_EQ(StoreCopySpareHeaderData(store), 1);
    // Row 3 walks the copy's parts, so that rows 0 to 2 are not disturbed. Parts are appended one
    // after another, which keeps their order.
    CursorLeavePart(spare, 3);
    for (int i = 0; i < ScoreGetPartCount(spare); ++i) {
      ASSERT_TRUE(CursorEnterPart(spare, 3, i));
      ASSERT_TRUE(ScoreSharePartFrom(store, fresh, kNextIndex, spare));
    }
    // The copy may go only after its parts are shared with the new version: a stream added by the
    // edit is listed by the copy alone until then and would be freed with it.
    ASSERT_EQ(StoreFreeSpareHeader(store), 1);
    StoreFollowAfterCommit(store);
    header = fresh;
  }

  // Text records appended to a staff of the current header (a staff step is not recorded).
  void Write(int part, int page, int system, int staff, int count) {
    ASSERT_NO_FATAL_FAILURE(Seek(header, part, page, system, staff));
    // The stream and its end are looked up again for each record, since every insertion moves the
    // end.
    for (int i = 0; i < count; ++i) ASSERT_NE(PutRecord(StreamRecordsEnd(S()), kKindText, 100 + i), nullptr);
  }

  void StaffStep(int part, int page, int system, int staff, int count) {
    ASSERT_NO_FATAL_FAILURE(Seek(header, part, page, system, staff));
    CScore score(store, header);
    ASSERT_EQ(score.BeginUndoStep(512), 512);
    ASSERT_NO_FATAL_FAILURE(Write(part, page, system, staff, count));
    // Row 0 is put back on the written staff before the step is closed.
    ASSERT_NO_FATAL_FAILURE(Seek(header, part, page, system, staff));
    ASSERT_EQ(score.EndUndoStep(1), 512);
  }

  int Undo() {
    ScoreHeader* out = nullptr;
    const int kind = UndoStep(store, &out);
    // On a refusal the fixture stays on the header it had.
    if (kind) header = out;
    return kind;
  }
  int Redo() {
    ScoreHeader* out = nullptr;
    const int kind = UndoRedoStep(store, &out);
    if (kind) header = StoreGetCurrentHeader(store);
    return kind;
  }

 private:
};

// Structural edits on the working copy.
void DeleteStaffOf(ScoreStore* s, ScoreHeader* h) {
  // The edits below seek fixed places in the 2 x 2 x 2 x 2 score, so a test that runs several on
  // one score needs an order in which each place still exists.
  ASSERT_NO_FATAL_FAILURE(Seek(h, 1, 0, 1, 1));
  ASSERT_TRUE(ScoreDeleteStaff(s, h));
}
void DeleteSystemOf(ScoreStore* s, ScoreHeader* h) {
  ASSERT_NO_FATAL_FAILURE(Seek(h, 0, 1, 0, 0));
  ASSERT_TRUE(ScoreDeleteSystem(s, h));
}
void DeletePageOf(ScoreStore* s, ScoreHeader* h) {
  ASSERT_NO_FATAL_FAILURE(Seek(h, 1, 0, 0, 0));
  ASSERT_TRUE(ScoreDeletePage(s, h));
}
void DeletePartOf(ScoreStore* s, ScoreHeader* h) {
  ASSERT_NO_FATAL_FAILURE(Seek(h, 0, 0, 0, 0));
  ASSERT_TRUE(ScoreDeletePart(s, h));
}
void AddPageTo(ScoreStore* s, ScoreHeader* h) {
  ASSERT_NO_FATAL_FAILURE(Seek(h, 0, 1, 1, 0));
  ASSERT_TRUE(ScoreInsertPage(s, h, kNextIndex));
  ShortRect rect{};
  rect.Assign(0, 0, 1800, 180);
  ASSERT_TRUE(ScoreInsertSystem(s, h, kNextIndex, &rect));
  ASSERT_TRUE(SystemBuildStaves(h));
  // Leaves row 0 on the first staff of the new page; the working copy test takes the handle of a
  // copy-owned stream from there.
  ASSERT_TRUE(CursorEnterStaff(h, 0, 0));
  uint8_t* stream = h->rows[0].staffBlock;
  // Makes the stream differ from a newly built one, so redo has to bring back its contents and not
  // just an empty staff.
  stream[stream::kFlags] = 0x5A;
}

TEST_F(ScoreHeaderRingTest, UndoOfACommitRestoresTheTreeAndEveryStreamAndRedoReproducesIt) {
  // Streams grown before the edit come back at their size.
  ASSERT_NO_FATAL_FAILURE(Write(0, 0, 0, 0, 40));
  // The cases run on one score without a restart, each on the result of the one before. The part
  // goes last: after it part 0 is the former part 1, with one page left.
  const struct {
    const char* name;
    void (*edit)(ScoreStore*, ScoreHeader*);
  } cases[] = {
      {"page added", AddPageTo},       {"staff removed", DeleteStaffOf}, {"system removed", DeleteSystemOf},
      {"page removed", DeletePageOf}, {"part removed", DeletePartOf},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScoreHeader* previous = header;
    const ScoreState before = State();
    ASSERT_NO_FATAL_FAILURE(Commit([&](ScoreHeader* copy) { ASSERT_NO_FATAL_FAILURE(c.edit(store, copy)); }));
    ASSERT_NE(header, previous);
    ASSERT_NO_FATAL_FAILURE(Write(0, 0, 0, 1, 3));  // the new version's streams are edited too
    // The written staff is shared with the previous version, and the three texts are not in the
    // journal. Undo therefore has to put the old bytes back from the slot file, and redo has to
    // bring the texts back the same way.
    const ScoreState after = State();
    ASSERT_NE(before, after);

    EXPECT_EQ(Undo(), 16);
    // Undo returns to the very same header object, not to a rebuilt one.
    EXPECT_EQ(header, previous);
    EXPECT_EQ(StoreGetCurrentHeader(store), previous);
    EXPECT_EQ(State(), before);
    EXPECT_EQ(StoreCanRedo(store), 1);
    EXPECT_EQ(Redo(), 16);
    EXPECT_EQ(State(), after);
    EXPECT_EQ(StoreCanRedo(store), 0);
    // Twice more: the slot files written on leaving a version are read back the same.
    ASSERT_EQ(Undo(), 16);
    ASSERT_EQ(Redo(), 16);
    EXPECT_EQ(State(), after);
  }
}

TEST_F(ScoreHeaderRingTest, RedoAfterUndoingAStaffStepOfAnEarlierVersionShowsThatVersionAsUndone) {
  ASSERT_NO_FATAL_FAILURE(Commit([&](ScoreHeader* copy) { ASSERT_NO_FATAL_FAILURE(DeleteSystemOf(store, copy)); }));
  const ScoreState committed = State();
  ASSERT_NO_FATAL_FAILURE(StaffStep(0, 0, 0, 0, 4));
  ASSERT_NO_FATAL_FAILURE(Commit([&](ScoreHeader* copy) { ASSERT_NO_FATAL_FAILURE(DeletePageOf(store, copy)); }));
  ASSERT_EQ(Undo(), 16);
  // The second commit left this version with the four texts in its streams, so its slot file held
  // them. Undoing the staff step takes them out, and the next undo must write the file again, or
  // the redo after it would show the texts.
  ASSERT_EQ(Undo(), 512);
  EXPECT_EQ(State(), committed);
  ASSERT_EQ(Undo(), 16);
  ASSERT_EQ(Redo(), 16);
  EXPECT_EQ(State(), committed) << "the version comes back as it was left, not as it was first saved";
  // The staff step and the second commit are still there to be redone after that.
  ASSERT_NE(Redo(), 0);
  ASSERT_EQ(Redo(), 16);
}

TEST_F(ScoreHeaderRingTest, DamagedSlotFileRefusesTheSwitchWithoutMovingAnything) {
  // The cases share one score: each commits a new page, so the version it came from gets a new,
  // whole slot file before that is damaged.
  const struct {
    const char* name;
    std::function<void(const QString&)> damage;
  } cases[] = {
      {"missing", [](const QString& p) { QFile::remove(p); }},
      {"truncated", [](const QString& p) { QFile::resize(p, QFileInfo(p).size() - 5); }},
      {"byte changed",
       [](const QString& p) {
         QFile f(p);
         ASSERT_TRUE(f.open(QIODevice::ReadWrite));
         // The size stays the same, so a check of the length alone would not find this.
         f.seek(60);
         f.write("\x33", 1);
       }},
      {"written from another tree",
       [this](const QString& p) {
         QFile::remove(p);
         // The file is whole in itself, but belongs to the version with the added page, so it has
         // to be matched against the tree it is loaded into.
         ASSERT_TRUE(QFile::copy(StoreSlotFile(store, store->ringCurrent), p));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(Commit([&](ScoreHeader* copy) { ASSERT_NO_FATAL_FAILURE(AddPageTo(store, copy)); }));
    ASSERT_NO_FATAL_FAILURE(Write(0, 0, 0, 0, 2));
    ASSERT_TRUE(StoreWriteSlotFile(store, store->ringCurrent));  // a file for the last case
    const ScoreState after = State();
    const int16_t ring = store->ringCurrent, journal = store->journalCurrent;
    // Adding 7 modulo 8 steps back one slot in the ring of eight: slot 1 gives 0, and slot 0 gives
    // 7.
    ASSERT_NO_FATAL_FAILURE(c.damage(StoreSlotFile(store, (ring + 7) % 8)));
    EXPECT_EQ(Undo(), 0);
    EXPECT_EQ(store->ringCurrent, ring);
    EXPECT_EQ(store->journalCurrent, journal);
    EXPECT_EQ(StoreGetCurrentHeader(store), header);
    EXPECT_EQ(State(), after);
    // After the refusal undo is no longer offered; the next case starts from here with a new
    // commit.
    EXPECT_EQ(StoreCanUndo(store), 0);
  }
}

TEST_F(ScoreHeaderRingTest, RingKeepsEightVersionsAndFreesStreamsWithTheirLastHeader) {
  // Each commit removes the first system of a page: its two streams stay listed by the versions
  // before the commit and go with the last of them.
  Restart();
  // Twelve commits spread over four pages take three systems from each, so a page needs four to
  // keep one.
  ASSERT_NO_FATAL_FAILURE(BuildScore(2, 2, 4, 2));
  ASSERT_EQ(UndoStartHistory(store), 1);
  std::vector<ScoreState> states{State()};
  std::vector<std::vector<HMEM>> removed;
  for (int i = 0; i < 12; ++i) {
    // Cycles through the pages as (0,0), (1,0), (0,1), (1,1): i = 5 gives part 1, page 0.
    const int part = i % 2, page = (i / 2) % 2;
    ASSERT_NO_FATAL_FAILURE(Seek(header, part, page, 0, 0));
    const std::vector<HMEM> all = StreamsOf(header);
    ASSERT_NO_FATAL_FAILURE(Commit([&](ScoreHeader* copy) {
      ASSERT_NO_FATAL_FAILURE(Seek(copy, part, page, 0, 0));
      ASSERT_TRUE(ScoreDeleteSystem(store, copy));
    }));
    std::vector<HMEM> gone;
    const std::vector<HMEM> now = StreamsOf(header);
    // Streams listed before the commit but not after it are those of the removed system, one for
    // each of its two staves.
    for (HMEM h : all)
      if (std::find(now.begin(), now.end(), h) == now.end()) gone.push_back(h);
    ASSERT_EQ(gone.size(), 2u) << i;
    removed.push_back(gone);
    states.push_back(State());
    EXPECT_LE(StoreHeaderCount(store), 8) << i;
  }
  EXPECT_EQ(StoreHeaderCount(store), 8);
  // Versions 5 to 12 are kept: streams removed by commits 1-5 were listed only by freed versions.
  for (size_t i = 0; i < removed.size(); ++i)
    for (HMEM h : removed[i]) {
      EXPECT_EQ(MemIsValid(h), i >= 5) << "commit " << i + 1;
      // Streams removed by commit i + 1 are listed by versions 0 to i, of which 5 to i are still
      // kept. That makes i - 4 users: 1 for i = 5 and 7 for i = 11.
      EXPECT_EQ(StoreCountStreamUsers(store, h), i >= 5 ? static_cast<int>(i) - 4 : 0) << "commit " << i + 1;
    }
  // Version 12 is current and 5 is the oldest kept, so there are seven undos, and the eighth is
  // refused although twelve commits were made.
  for (int v = 11; v >= 5; --v) {
    ASSERT_EQ(Undo(), 16) << v;
    EXPECT_EQ(State(), states[static_cast<size_t>(v)]) << v;
  }
  EXPECT_EQ(Undo(), 0) << "the oldest kept version is the end";
}

TEST_F(ScoreHeaderRingTest, NewStepAfterUndoFreesTheRedoVersionsWithTheirFilesAndStreams) {
  const int files = SnapshotFileCount();
  const size_t live = MemLiveBlocks();
  ASSERT_NO_FATAL_FAILURE(Commit([&](ScoreHeader* copy) { ASSERT_NO_FATAL_FAILURE(AddPageTo(store, copy)); }));
  std::vector<HMEM> added;
  // A single user means that only the new version lists the stream, which is true of just the two
  // staves of the added page.
  for (HMEM h : StreamsOf(header))
    if (StoreCountStreamUsers(store, h) == 1) added.push_back(h);
  ASSERT_EQ(added.size(), 2u);
  ASSERT_NO_FATAL_FAILURE(Commit([&](ScoreHeader* copy) { ASSERT_NO_FATAL_FAILURE(DeleteStaffOf(store, copy)); }));
  ASSERT_EQ(Undo(), 16);
  ASSERT_EQ(Undo(), 16);
  EXPECT_EQ(StoreHeaderCount(store), 3);
  EXPECT_EQ(SnapshotFileCount(), files + 3) << "one slot file per version";

  // A new step after an undo ends the redo branch: both later versions go, and with them the
  // streams that only they listed. The first version's slot file remains.
  ASSERT_NO_FATAL_FAILURE(StaffStep(0, 0, 0, 0, 1));
  EXPECT_EQ(StoreHeaderCount(store), 1);
  EXPECT_EQ(SnapshotFileCount(), files + 1);
  for (HMEM h : added) EXPECT_FALSE(MemIsValid(h));
  EXPECT_EQ(StoreCanRedo(store), 0);
  ASSERT_EQ(Undo(), 512);
  EXPECT_EQ(MemLiveBlocks(), live + 2) << "the step's two copies";
}

TEST_F(ScoreHeaderRingTest, FullJournalDropsItsOldestEntryForEachNewOne) {
  // A staff step pushes three entries, a commit one.
  while (UndoEntryCount(store) < 147) ASSERT_NO_FATAL_FAILURE(StaffStep(0, 0, 0, 0, 1));
  while (UndoEntryCount(store) < 149) ASSERT_NO_FATAL_FAILURE(Commit([](ScoreHeader*) {}));
  // Staff steps stop at 147 to 149 entries, and commits then fill up one at a time, so 149 is met
  // exactly.
  ASSERT_EQ(UndoEntryCount(store), 149);
  const struct {
    const char* name;
    int entries;
    bool commit;
  } cases[] = {{"commit", 1, true}, {"staff step", 3, false}, {"commit after a staff step", 1, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int16_t oldest = store->journalOldest;
    if (c.commit) {
      ASSERT_NO_FATAL_FAILURE(Commit([](ScoreHeader*) {}));
    } else {
      ASSERT_NO_FATAL_FAILURE(StaffStep(0, 0, 0, 0, 1));
    }
    EXPECT_EQ(UndoEntryCount(store), 149);
    // The journal is a ring of 150 places holding at most 149 entries, so each push moves the
    // oldest index on by one. From 148, a staff step's three entries lead to 151 % 150 = 1.
    EXPECT_EQ(store->journalOldest, (oldest + c.entries) % 150);
  }
  // Every kept step still undoes: back to where the first kept entry stands.
  int undone = 0;
  while (Undo()) ++undone;
  // The cases drop 1 + 3 + 1 = 5 entries, which is no multiple of three, so the oldest staff step
  // can lose just part of its entries. The check is therefore a lower bound.
  EXPECT_GE(undone, 45);
}

TEST_F(ScoreHeaderRingTest, FailedAllocationOfTheNewHeaderLeavesTheRingAsItWas) {
  ASSERT_NO_FATAL_FAILURE(Commit([](ScoreHeader*) {}));
  ASSERT_NE(StoreAllocSpareHeader(store), nullptr);
  ASSERT_EQ(StoreFillSpareHeader(store), 1);
  const int16_t ring = store->ringCurrent, newest = store->ringNewest;
  const int entries = UndoEntryCount(store);
  // Armed only now, so that the spare header is already allocated and filled and the failure hits
  // the new version.
  MemFailNextAllocations(1);
  EXPECT_EQ(UndoPushScoreSnapshot(store), nullptr);
  EXPECT_EQ(store->ringCurrent, ring);
  EXPECT_EQ(store->ringNewest, newest);
  EXPECT_EQ(UndoEntryCount(store), entries);
  EXPECT_EQ(messages.shown.size(), 1);
  EXPECT_EQ(StoreFreeSpareHeader(store), 1);
  // The commit made before the failure must still undo.
  EXPECT_EQ(Undo(), 16);
}

TEST_F(ScoreHeaderRingTest, CommitInsideAWholeScoreStepIsUndoneAndRedoneWithIt) {
  const int files = SnapshotFileCount();
  const ScoreState before = State();
  ScoreHeader* first = header;
  {
    ASSERT_NO_FATAL_FAILURE(Seek(header, 0, 0, 0, 0));
    CScore score(store, header);
    ASSERT_EQ(score.BeginUndoStep(32), 32);
    // The commit replaces the fixture's header while the step is open, and the step is still
    // closed through the score made for the first header.
    ASSERT_NO_FATAL_FAILURE(Commit([&](ScoreHeader* copy) { ASSERT_NO_FATAL_FAILURE(DeleteSystemOf(store, copy)); }));
    ASSERT_NO_FATAL_FAILURE(Write(1, 1, 1, 1, 5));
    ASSERT_EQ(score.EndUndoStep(1), 32);
  }
  const ScoreState after = State();
  // One undo takes back both the commit and the five texts; the commit inside gives no 16 of its
  // own.
  EXPECT_EQ(Undo(), 32);
  EXPECT_EQ(header, first);
  EXPECT_EQ(State(), before);
  EXPECT_EQ(Redo(), 32);
  EXPECT_EQ(State(), after);
  ASSERT_EQ(Undo(), 32);
  // Dropping the redo material takes the pair of files and the version between them.
  ASSERT_NO_FATAL_FAILURE(StaffStep(0, 0, 0, 0, 1));
  EXPECT_EQ(StoreHeaderCount(store), 1);
  EXPECT_EQ(SnapshotFileCount(), files + 1);
}

TEST_F(ScoreHeaderRingTest, WorkingCopySharesStreamsAndFreesOnlyItsOwn) {
  ASSERT_NO_FATAL_FAILURE(Seek(header, 1, 1, 0, 1));
  const size_t live = MemLiveBlocks();
  ScoreHeader* spare = StoreAllocSpareHeader(store);
  ASSERT_EQ(StoreFillSpareHeader(store), 1);
  EXPECT_EQ(StreamsOf(spare), StreamsOf(header));
  ASSERT_EQ(StoreFollowIntoSpare(store), 1);
  EXPECT_EQ(spare->rows[0].staffHandle, header->rows[0].staffHandle);
  // Row 2 of the copy is on the staff of row 0 too, not on the place of the old row 2.
  EXPECT_EQ(spare->rows[2].staffHandle, header->rows[0].staffHandle);
  // A staff removed from the copy stays, one added to it goes with it.
  const HMEM shared = header->rows[0].staffHandle;
  ASSERT_TRUE(ScoreDeleteStaff(store, spare));
  // The current header still lists the stream, so removing the staff from the copy must not free
  // it.
  EXPECT_TRUE(MemIsValid(shared));
  ASSERT_NO_FATAL_FAILURE(AddPageTo(store, spare));
  const HMEM own = spare->rows[0].staffHandle;
  ASSERT_EQ(StoreFreeSpareHeader(store), 1);
  EXPECT_FALSE(MemIsValid(own));
  EXPECT_EQ(StoreGetSpareHeader(store), nullptr);
  EXPECT_EQ(MemLiveBlocks(), live);
  EXPECT_EQ(State().streams.size(), 16u);
  // A staff of the only version goes at once.
  ASSERT_NO_FATAL_FAILURE(Seek(header, 0, 0, 0, 0));
  const HMEM only = header->rows[0].staffHandle;
  // The same call as on the copy, but now no other header lists the stream, so it is freed at
  // once.
  ASSERT_TRUE(ScoreDeleteStaff(store, header));
  EXPECT_FALSE(MemIsValid(only));
}

TEST_F(ScoreHeaderRingTest, CommitTakenBackAfterAFailedLayoutLeavesNothingToRedo) {
  ASSERT_NO_FATAL_FAILURE(Commit([&](ScoreHeader* copy) { ASSERT_NO_FATAL_FAILURE(DeleteStaffOf(store, copy)); }));
  const ScoreState committed = State();
  // Taken after the first commit, so the second one has to disappear without trace in the block
  // count.
  const size_t live = MemLiveBlocks();
  const int files = SnapshotFileCount();
  // The second commit's layout is refused: the document undoes it and drops its entry.
  ASSERT_NO_FATAL_FAILURE(Commit([&](ScoreHeader* copy) { ASSERT_NO_FATAL_FAILURE(AddPageTo(store, copy)); }));
  ASSERT_EQ(Undo(), 16);
  // The undo has to come first: it makes the first commit's version current again, and dropping
  // the undone entry then removes the other version and its own slot file.
  ASSERT_EQ(UndoDropNewest(store), 1);
  EXPECT_EQ(StoreCanRedo(store), 0);
  EXPECT_EQ(StoreCanUndo(store), 1);
  EXPECT_EQ(StoreHeaderCount(store), 2);
  EXPECT_EQ(State(), committed);
  EXPECT_EQ(MemLiveBlocks(), live) << "the new page's blocks and streams went with the version";
  EXPECT_EQ(SnapshotFileCount(), files + 1) << "only the slot file written when the version was left";
  EXPECT_EQ(Undo(), 16);
}

// The rows look for the stream they stood on, not for the old indices. With system 0 removed,
// {0,1,1,1} becomes {0,1,0,1}. If the staff itself is removed they take the next one: {1,0,1,1} is
// the last of its page, so they go to {1,1,0,0}.
TEST_F(ScoreHeaderRingTest, RowsFollowTheSharedStaffToItsNewPlace) {
  const struct {
    const char* name;
    std::array<int, 4> at;
    void (*edit)(ScoreStore*, ScoreHeader*);
    std::array<int, 4> expected;
  } cases[] = {
      {"system before it removed", {0, 1, 1, 1}, DeleteSystemOf, {0, 1, 0, 1}},
      {"own staff removed: the next one", {1, 0, 1, 1}, DeleteStaffOf, {1, 1, 0, 0}},
      {"part before it removed", {1, 1, 1, 1}, DeletePartOf, {0, 1, 1, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    ASSERT_NO_FATAL_FAILURE(BuildScore(2, 2, 2, 2));
    ASSERT_EQ(UndoStartHistory(store), 1);
    ASSERT_NO_FATAL_FAILURE(Seek(header, c.at[0], c.at[1], c.at[2], c.at[3]));
    ASSERT_NO_FATAL_FAILURE(Commit([&](ScoreHeader* copy) {
      // The edit seeks row 0 of the copy to the place it works on, so this position does not last
      // until the commit.
      ASSERT_TRUE(CursorSeekStaff(copy, 0, c.at[0], c.at[1], c.at[2], c.at[3], 0, false));
      ASSERT_NO_FATAL_FAILURE(c.edit(store, copy));
    }));
    // The old version's row 0 was moved by nothing; the new one follows it.
    for (int row = 0; row < 3; ++row) {
      const BlockCursor& r = header->rows[row];
      EXPECT_EQ((std::array<int, 4>{r.part, r.page, r.system, r.staff}), c.expected) << row;
    }
  }
}

}  // namespace
