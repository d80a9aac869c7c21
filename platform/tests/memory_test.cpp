#include <gtest/gtest.h>

#include "platform/memory.h"

TEST(Memory, AllocLockResizeFree) {
  HMEM h = MemAlloc(MEM_MOVEABLE | MEM_ZEROINIT, 16);
  ASSERT_NE(h, 0u);
  EXPECT_EQ(MemSize(h), 16u);
  auto* p = static_cast<uint8_t*>(MemLock(h));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(p[i], 0) << i;
  p[0] = 0xAB;
  p[15] = 0xCD;
  EXPECT_EQ(MemLock(h), p);
  EXPECT_EQ(MemLockCount(h), 2u);
  EXPECT_TRUE(MemUnlock(h));
  EXPECT_FALSE(MemUnlock(h));
  EXPECT_FALSE(MemUnlock(h)) << "unlocking an unlocked block stays at 0";

  EXPECT_EQ(MemReAlloc(h, 4096, MEM_ZEROINIT), h) << "resizing keeps the handle";
  {
    MemLockGuard g(h);
    EXPECT_EQ(g.data()[0], 0xAB);
    EXPECT_EQ(g.data()[15], 0xCD);
    EXPECT_EQ(g.data()[16], 0);
    EXPECT_EQ(g.data()[4095], 0);
    EXPECT_EQ(MemLockCount(h), 1u);
  }
  EXPECT_EQ(MemLockCount(h), 0u);
  EXPECT_EQ(MemReAlloc(h, 1, 0), h);
  EXPECT_EQ(MemSize(h), 1u);

  EXPECT_EQ(MemFree(h), 0u);
  EXPECT_FALSE(MemIsValid(h));
  EXPECT_EQ(MemLock(h), nullptr);
  EXPECT_EQ(MemFree(h), h) << "a freed handle is invalid";
  EXPECT_EQ(MemSize(h), 0u);
}

TEST(Memory, HandlesAreNotReused) {
  HMEM a = MemAlloc(0, 8);
  MemFree(a);
  HMEM b = MemAlloc(0, 8);
  EXPECT_NE(a, b);
  MemFree(b);
}

TEST(Memory, EmptyBlockLocksToNonNull) {
  HMEM h = MemAlloc(MEM_ZEROINIT, 0);
  ASSERT_NE(h, 0u);
  EXPECT_NE(MemLock(h), nullptr);
  MemUnlock(h);
  MemFree(h);
}

TEST(Memory, FailureHookFailsTheNextAllocations) {
  const size_t live = MemLiveBlocks();
  HMEM h = MemAlloc(0, 8);
  MemFailNextAllocations(2);
  EXPECT_EQ(MemAlloc(0, 8), 0u);
  EXPECT_EQ(MemReAlloc(h, 64, 0), 0u);
  EXPECT_EQ(MemSize(h), 8u) << "a failed resize leaves the block as it was";
  HMEM c = MemAlloc(0, 8);
  EXPECT_NE(c, 0u);
  MemFree(c);
  MemFree(h);
  EXPECT_EQ(MemLiveBlocks(), live);
}
