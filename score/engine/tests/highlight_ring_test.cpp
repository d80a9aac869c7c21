/*
 * Checks the bookkeeping of sounding notes and lyric syllables that are highlighted on the screen.
 * Notes go through AddOrRemove into a window from Begin to End, which may contain emptied slots;
 * Next takes them out again, oldest first. Entries pushed out of the ring, and syllable cells that
 * are replaced or passed by, are kept for the caller to fetch through TakeDroppedEntry and
 * TakeEvictedCell, so that their marks can be erased.
 */
#include "score/engine/highlight_ring.h"

#include <gtest/gtest.h>

#include <vector>

#include "score/model/block_cursor.h"

namespace {

// The arguments are ordered by how often the tests vary them, which is not the order of the key's
// fields.
HighlightKey RingNote(int item, int page = 0, int column = 10, int part = 0, int slot = 0) {
  return HighlightKey{static_cast<int16_t>(column), static_cast<int16_t>(item),
                      PackStaffAddress(part, page, 0, 0), static_cast<int16_t>(slot)};
}

std::vector<int> LiveItems(const HighlightRing& ring) {
  std::vector<int> items;
  // A removed entry keeps its place in the window with item 0, so tests must use nonzero items for
  // notes that should be seen here.
  for (int32_t i = ring.Begin(); i < ring.End(); ++i)
    if (ring.Slot(i).item) items.push_back(ring.Slot(i).item);
  return items;
}

}  // namespace

TEST(HighlightRing, AddAndRemoveFollowThePlayedNotes) {
  // Each step: add (true) or remove an item; the result and the live items afterwards.
  struct Step {
    bool add;
    int item;
    int result;
    std::vector<int> live;
    int begin, end;
  };
  // Begin and end move only when an outer entry goes. With 100, 200 and 300 held, removing 200
  // leaves a gap and the range stays 0 to 3; removing 100 then moves begin across the gap to 2,
  // while removing 300 instead moves end back to 1. A repeat is refused only directly after the
  // same note.
  const struct {
    const char* name;
    std::vector<Step> steps;
  } cases[] = {
      {"twice in a row is held once", {{true, 100, 1, {100}, 0, 1}, {true, 100, 0, {100}, 0, 1}}},
      {"again after another note", {{true, 100, 1, {100}, 0, 1}, {true, 200, 1, {100, 200}, 0, 2},
                                    {true, 100, 1, {100, 200, 100}, 0, 3}}},
      {"removing a note not held", {{true, 100, 1, {100}, 0, 1}, {false, 300, 0, {100}, 0, 1}}},
      {"removing from an empty ring", {{false, 100, 0, {}, 0, 0}}},
      {"removing the oldest skips earlier removals",
       {{true, 100, 1, {100}, 0, 1}, {true, 200, 1, {100, 200}, 0, 2}, {true, 300, 1, {100, 200, 300}, 0, 3},
        {false, 200, 1, {100, 300}, 0, 3}, {false, 100, 1, {300}, 2, 3}}},
      {"removing the newest moves the end back",
       {{true, 100, 1, {100}, 0, 1}, {true, 200, 1, {100, 200}, 0, 2}, {true, 300, 1, {100, 200, 300}, 0, 3},
        {false, 200, 1, {100, 300}, 0, 3}, {false, 300, 1, {100}, 0, 1}}},
  };
  for (const auto& c : cases) {
    HighlightRing ring;
    for (const Step& s : c.steps) {
      EXPECT_EQ(ring.AddOrRemove(RingNote(s.item), s.add), s.result) << c.name << " item " << s.item;
      EXPECT_EQ(LiveItems(ring), s.live) << c.name << " item " << s.item;
      EXPECT_EQ(ring.Begin(), s.begin) << c.name;
      EXPECT_EQ(ring.End(), s.end) << c.name;
    }
  }
}

TEST(HighlightRing, IdentityIsItemAndAddress) {
  HighlightRing ring;
  ring.AddOrRemove(RingNote(100, 0, 10, 0, 3), true);
  // Key built with a different column and slot on purpose; the lookup must still find the entry.
  EXPECT_EQ(ring.Contains(RingNote(100, 0, -1, 0, 9)), 1) << "column and slot take no part";
  EXPECT_EQ(ring.Contains(RingNote(100, 1)), 0) << "another page";
  EXPECT_EQ(ring.Contains(RingNote(101)), 0);
}

TEST(HighlightRing, SixtyFifthEntryGivesUpTheOldestAndHandsItOut) {
  HighlightRing ring;
  for (int i = 1; i <= 64; ++i) ring.AddOrRemove(RingNote(i), true);
  EXPECT_EQ(ring.TakeDroppedEntry(nullptr), 0);
  // The addition succeeds although the ring is full with 64 entries; item 1 makes room and waits
  // to be fetched.
  EXPECT_EQ(ring.AddOrRemove(RingNote(65), true), 1);
  EXPECT_EQ(ring.Contains(RingNote(1)), 0);
  EXPECT_EQ(ring.Contains(RingNote(2)), 1);
  EXPECT_EQ(ring.Contains(RingNote(65)), 1);
  EXPECT_EQ(ring.End() - ring.Begin(), 64);
  HighlightKey dropped;
  ASSERT_EQ(ring.TakeDroppedEntry(&dropped), 1) << "its mark is still on the screen";
  EXPECT_EQ(dropped.item, 1);
  EXPECT_EQ(ring.TakeDroppedEntry(&dropped), 0) << "taken once";
  // An entry removed before it is given up leaves nothing to erase.
  ring.AddOrRemove(RingNote(3), false);
  // The window now starts with 2, which is live and gets dropped. The next slot is the gap left by
  // 3, so adding 67 pushes out no live note and there is nothing to fetch.
  ring.AddOrRemove(RingNote(66), true);
  ASSERT_EQ(ring.TakeDroppedEntry(&dropped), 1);
  EXPECT_EQ(dropped.item, 2);
  ring.AddOrRemove(RingNote(67), true);
  EXPECT_EQ(ring.TakeDroppedEntry(&dropped), 0);
}

TEST(HighlightRing, NextTakesTheLiveEntriesOldestFirst) {
  HighlightRing ring;
  for (int item : {10, 20, 30}) ring.AddOrRemove(RingNote(item), true);
  ring.AddOrRemove(RingNote(20), false);
  std::vector<int> taken;
  HighlightKey key;
  while (ring.Next(&key)) taken.push_back(key.item);
  EXPECT_EQ(taken, (std::vector<int>{10, 30}));
  EXPECT_EQ(ring.Begin(), ring.End());

  HighlightRing removed;
  removed.AddOrRemove(RingNote(10), true);
  removed.AddOrRemove(RingNote(20), true);
  removed.AddOrRemove(RingNote(20), false);
  removed.AddOrRemove(RingNote(10), false);
  // With nothing live left, Next reports 0 and the window is empty, so a caller's loop ends.
  EXPECT_EQ(removed.Next(&key), 0);
  EXPECT_EQ(removed.Begin(), removed.End());
}

TEST(HighlightRing, RemovePageKeepsTheOthersInOrder) {
  HighlightRing ring;
  for (const auto& [item, page] : {std::pair{1, 0}, {2, 1}, {3, 0}, {4, 1}, {5, 2}}) ring.AddOrRemove(RingNote(item, page), true);
  ring.RemovePage(7);
  EXPECT_EQ(LiveItems(ring), (std::vector<int>{1, 2, 3, 4, 5})) << "no entry of that page";
  ring.RemovePage(1);
  EXPECT_EQ(LiveItems(ring), (std::vector<int>{1, 3, 5}));
  // Three slots for three notes: unlike a single removal, RemovePage closes the gaps.
  EXPECT_EQ(ring.End() - ring.Begin(), 3);
}

TEST(HighlightRing, LyricCells) {
  HighlightRing ring;
  // Same staff and slot, but columns 40 and 80, so both compete for one cell.
  const HighlightKey first = RingNote(0, 0, 40, 2, 5), second = RingNote(0, 0, 80, 2, 5);
  EXPECT_EQ(ring.GetCellValue(first), -1) << "empty";
  // A cell answers only for its exact column and staff; other keys get -1, the value for no mark.
  EXPECT_EQ(ring.SetCell(first, 3), 1);
  EXPECT_EQ(ring.GetCellValue(first), 3);
  EXPECT_EQ(ring.GetCellValue(second), -1) << "the cell holds another column";
  EXPECT_EQ(ring.GetCellValue(RingNote(0, 0, 40, 2, 6)), -1) << "another staff slot";
  EXPECT_EQ(ring.TakeEvictedCell(nullptr), 0);

  ring.SetCell(second, 1);  // the staff's next syllable
  EXPECT_EQ(ring.TakeEvictedCell(nullptr), 1);
  // A null target merely asks, so the evicted cell can still be fetched afterwards.
  EXPECT_EQ(ring.TakeEvictedCell(nullptr), 1) << "a null target does not clear";
  HighlightCell cell;
  EXPECT_EQ(ring.TakeEvictedCell(&cell), 1);
  EXPECT_EQ(cell.column, 40);
  EXPECT_EQ(cell.value, 3);
  EXPECT_EQ(ring.TakeEvictedCell(&cell), 0);
  // When nothing is waiting, the target is overwritten with -1 rather than left with the old cell.
  EXPECT_EQ(cell.value, -1);

  // Notes of the staff: one of an earlier column leaves the mark, a later column or the release
  // of the syllable's own column evicts it.
  const struct {
    const char* name;
    HighlightKey key;
    bool add;
    bool evicts;
  } notes[] = {
      {"earlier column", RingNote(7, 0, 60, 2, 5), true, false},
      {"same column sounding", RingNote(7, 0, 80, 2, 5), true, false},
      {"another part's staff", RingNote(7, 0, 90, 3, 5), true, false},
      {"later column", RingNote(7, 0, 90, 2, 5), true, true},
      {"later address", RingNote(7, 1, 10, 2, 5), true, true},
      {"own column released", RingNote(7, 0, 80, 2, 5), false, true},
      {"earlier column released", RingNote(7, 0, 60, 2, 5), false, false},
  };
  for (const auto& n : notes) {
    // A new ring for each case, so that an eviction from one cannot show up in the next.
    HighlightRing r;
    r.SetCell(second, 1);
    r.AddOrRemove(n.key, n.add);
    EXPECT_EQ(r.TakeEvictedCell(nullptr), n.evicts ? 1 : 0) << n.name;
    EXPECT_EQ(r.GetCellValue(second), n.evicts ? -1 : 1) << n.name;
  }

  // Reset has to clear the syllable cells as well as the notes.
  ring.Reset();
  EXPECT_EQ(ring.GetCellValue(second), -1);
}
