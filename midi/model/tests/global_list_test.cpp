/*
 * Exercises CGlobalList, a linked list whose positions are indexes from 1 up, with 0 standing for
 * no position and for a failed insert. The stored objects are addresses inside one static array,
 * so a walk over the links can be turned back into plain numbers and compared in both directions.
 * Each test builds its own list and checks its links against the block's bookkeeping: capacity,
 * top index, free slots and lock count.
 */
#include <gtest/gtest.h>

#include <vector>

#include "midi/model/global_list.h"

namespace {

// Only the addresses count, the values are not read. The size covers the highest number used,
// 69999.
int obj[70000];
void* O(int i) { return &obj[i]; }

std::vector<int> Walk(const CGlobalList& l, bool forward = true) {
  std::vector<int> out;
  ListPos p = forward ? l.GetHeadPosition() : l.GetTailPosition();
  while (p) out.push_back(static_cast<int*>(l.GetNext(p, forward)) - obj);
  return out;
}

TEST(GlobalList, FirstBlockGrowthAndLimit) {
  CGlobalList l;
  EXPECT_EQ(l.Block(), 0u);
  EXPECT_EQ(l.AddTail(O(1)), 1);
  EXPECT_EQ(l.Capacity(), 1000);
  // Index 0 is not handed out, so a capacity of 1000 holds indexes 1 to 999 and the 1000th add has
  // to grow the block.
  for (int i = 2; i <= 999; ++i) ASSERT_EQ(l.AddTail(O(i)), i);
  EXPECT_EQ(l.Capacity(), 1000) << "999 slots fit in the first block";
  EXPECT_EQ(l.AddTail(O(1000)), 1000);
  EXPECT_EQ(l.Capacity(), 1500);
  // An index cut to 16 bits would turn 65536 into 0, the value for no position.
  for (int i = 1001; i < 70000; ++i) ASSERT_EQ(l.AddTail(O(i)), ListPos(i));
  EXPECT_EQ(l.GetCount(), 69999u) << "past the 65,533 objects of 16-bit positions";
  EXPECT_EQ(l.GetTail(), O(69999));
  EXPECT_EQ(l.GetAt(65536), O(65536));
  EXPECT_EQ(l.PrevIndex(65536), 65535u);
  EXPECT_EQ(l.SetAtIndex(CGlobalList::kMaxCapacity, O(1)), 0u) << "no index beyond the largest";
  EXPECT_EQ(l.GetCount(), 69999u);
}

TEST(GlobalList, FreeSlotsAreReusedAndTopShrinks) {
  CGlobalList l;
  for (int i = 1; i <= 5; ++i) l.AddTail(O(i));
  l.RemoveAt(2);
  EXPECT_EQ(l.FreeCount(), 1);
  EXPECT_EQ(l.AddTail(O(6)), 2) << "a freed lower slot is reused first";
  l.RemoveAt(4);
  l.RemoveAt(5);
  EXPECT_EQ(l.Top(), 3) << "top falls past the free slot below it";
  EXPECT_EQ(l.FreeCount(), 0);
  EXPECT_EQ(l.AddTail(O(7)), 4);
  // Index 2 now holds object 6 but is linked at the tail, so the order follows the links and not
  // the indexes.
  EXPECT_EQ(Walk(l), (std::vector<int>{1, 3, 6, 7}));
  EXPECT_EQ(Walk(l, false), (std::vector<int>{7, 6, 3, 1}));
}

TEST(GlobalList, InsertMoveAndRemoveKeepLinks) {
  CGlobalList l;
  ListPos a = l.AddTail(O(1)), b = l.AddTail(O(2)), c = l.AddTail(O(3));
  EXPECT_EQ(l.InsertBefore(0, O(4)), 4) << "reference 0 inserts at the tail";
  EXPECT_EQ(l.InsertAfter(0, O(5)), 5) << "reference 0 inserts at the head";
  EXPECT_EQ(Walk(l), (std::vector<int>{5, 1, 2, 3, 4}));
  l.InsertBefore(b, O(6));
  l.InsertAfter(b, O(7));
  EXPECT_EQ(Walk(l), (std::vector<int>{5, 1, 6, 2, 7, 3, 4}));
  // Reference 0 means the same here as for inserts: MoveBefore goes to the tail, MoveAfter to the
  // head. The moved index is the second argument.
  l.MoveBefore(0, a);
  EXPECT_EQ(Walk(l), (std::vector<int>{5, 6, 2, 7, 3, 4, 1}));
  l.MoveAfter(0, c);
  EXPECT_EQ(Walk(l), (std::vector<int>{3, 5, 6, 2, 7, 4, 1}));
  l.MoveAfter(b, a);
  EXPECT_EQ(Walk(l), (std::vector<int>{3, 5, 6, 2, 1, 7, 4}));
  EXPECT_EQ(Walk(l, false), (std::vector<int>{4, 7, 1, 2, 6, 5, 3}));
  EXPECT_EQ(l.MoveBefore(0, 999), 0) << "an index above top is ignored";
  EXPECT_EQ(l.RemoveTail(), O(4));
  EXPECT_EQ(l.GetTail(), O(7));
}

TEST(GlobalList, GetNextEndsAndEmptying) {
  CGlobalList l;
  ListPos p = 1;
  EXPECT_EQ(l.GetNext(p, 1), nullptr);
  l.AddTail(O(1));
  ListPos t = l.GetTailPosition();
  EXPECT_EQ(l.GetNext(t, 1), O(1));
  EXPECT_EQ(t, 0);
  ListPos h = l.GetHeadPosition();
  EXPECT_EQ(l.GetNext(h, 0), O(1));
  EXPECT_EQ(h, 0);
  // The top is 1 here. Since p stays nonzero, a loop that tests only p would not end on such a
  // position.
  ListPos bad = 40;
  EXPECT_EQ(l.GetNext(bad, 1), nullptr);
  EXPECT_EQ(bad, 40) << "a position above top is left alone";
  EXPECT_EQ(l.RemoveTail(), O(1));
  EXPECT_EQ(l.GetHeadPosition(), 0);
  EXPECT_EQ(l.GetTailPosition(), 0);
  EXPECT_NE(l.Block(), 0u) << "emptying keeps the block";
  EXPECT_EQ(l.RemoveTail(), nullptr);
}

TEST(GlobalList, SetAtIndexPutsObjectsBack) {
  CGlobalList l;
  for (int i = 1; i <= 6; ++i) l.AddTail(O(i));
  l.RemoveAt(2);
  l.RemoveAt(4);
  EXPECT_EQ(l.SetAtIndex(4, O(40)), 4) << "a free index in the middle of the free list";
  EXPECT_EQ(l.FreeCount(), 1);
  EXPECT_EQ(Walk(l), (std::vector<int>{1, 3, 5, 6, 40}));
  EXPECT_EQ(l.SetAtIndex(3, O(30)), 3) << "a slot in use keeps its place";
  EXPECT_EQ(Walk(l), (std::vector<int>{1, 30, 5, 6, 40}));
  // The top jumps from 6 to 10, and the skipped 7, 8 and 9 join the still free 2.
  EXPECT_EQ(l.SetAtIndex(10, O(100)), 10);
  EXPECT_EQ(l.Top(), 10);
  EXPECT_EQ(l.FreeCount(), 4) << "indexes 2, 7, 8 and 9 are free";
  EXPECT_EQ(l.AddTail(O(11)), 9) << "the free head is reused first";
  EXPECT_EQ(l.SetAtIndex(1200, O(12)), 1200) << "beyond the capacity the block grows";
  EXPECT_EQ(l.Capacity(), 1500);
}

TEST(GlobalList, LockedWalkKeepsState) {
  CGlobalList l;
  EXPECT_EQ(l.Lock(), 0) << "no block yet";
  for (int i = 1; i <= 3; ++i) l.AddTail(O(i));
  EXPECT_FALSE(l.IsLocked());
  EXPECT_EQ(l.Lock(), 1);
  EXPECT_EQ(MemLockCount(l.Block()), 1u);
  EXPECT_EQ(Walk(l), (std::vector<int>{1, 2, 3}));
  // The 1000th add replaces the capacity of 1000, and the grown block must carry the same single
  // lock.
  for (int i = 4; i <= 1200; ++i) l.AddTail(O(i));  // grows while locked
  EXPECT_TRUE(l.IsLocked());
  EXPECT_EQ(MemLockCount(l.Block()), 1u);
  EXPECT_EQ(l.Unlock(), 0);
  EXPECT_FALSE(l.IsLocked());
  EXPECT_EQ(MemLockCount(l.Block()), 0u);
  EXPECT_EQ(l.Unlock(), 0) << "the count never goes below 0";
}

TEST(GlobalList, AllocationFailureLeavesListUnchanged) {
  CGlobalList l;
  // One failed add has to use up both failures, or the first add of the loop below would fail too
  // and the count would end at 998.
  MemFailNextAllocations(2);
  EXPECT_EQ(l.AddTail(O(1)), 0);
  EXPECT_EQ(l.Block(), 0u);
  for (int i = 1; i <= 999; ++i) l.AddTail(O(i));
  MemFailNextAllocations(2);
  EXPECT_EQ(l.AddTail(O(1000)), 0) << "growth fails twice";
  EXPECT_EQ(l.Capacity(), 1000);
  EXPECT_EQ(l.GetCount(), 999);
  EXPECT_EQ(l.GetTail(), O(999));
  EXPECT_EQ(l.AddTail(O(1000)), 1000);
}

}  // namespace
