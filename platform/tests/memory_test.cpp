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

TEST(Memory, ShrinkingAndGrowingAgainGivesZeroBytes) {
  HMEM h = MemAlloc(MEM_ZEROINIT, 8);
  static_cast<uint8_t*>(MemLock(h))[7] = 0x5A;
  MemUnlock(h);
  ASSERT_EQ(MemReAlloc(h, 4, 0), h);
  ASSERT_EQ(MemReAlloc(h, 8, MEM_ZEROINIT), h);
  EXPECT_EQ(MemLockGuard(h).data()[7], 0) << "bytes cut off by a shrink do not come back";
  MemFree(h);
}

// Small blocks and blocks big enough to be remapped keep their bytes through a resize, and the
// bytes a growth adds are zero.
TEST(Memory, ResizingKeepsTheBytesAndZeroesTheGrowth) {
  const struct {
    size_t size, resized;
  } cases[] = {{16, 24}, {1000, 1500}, {1 << 20, 3 << 20}, {3 << 20, 1 << 20}, {1 << 20, 0}, {0, 64}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.size << " -> " << c.resized);
    HMEM h = MemAlloc(MEM_ZEROINIT, c.size);
    ASSERT_NE(h, 0u);
    {
      MemLockGuard lock(h);
      for (size_t i = 0; i < c.size; ++i) lock.data()[i] = static_cast<uint8_t>(i * 7 + 1);
    }
    ASSERT_EQ(MemReAlloc(h, c.resized, MEM_ZEROINIT), h);
    ASSERT_EQ(MemSize(h), c.resized);
    size_t wrong = 0;
    {
      MemLockGuard lock(h);
      for (size_t i = 0; i < c.resized; ++i)
        wrong += lock.data()[i] != (i < c.size ? static_cast<uint8_t>(i * 7 + 1) : 0);
    }
    EXPECT_EQ(wrong, 0u);
    MemFree(h);
  }
}

#if defined(__SANITIZE_ADDRESS__)
// A block keeps no room beyond its size, before or after a resize, so the address sanitizer
// reports an access one byte past the end (or further) as an overflow.
TEST(MemoryDeathTest, AccessPastTheEndOfAResizedBlockIsReported) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const struct {
    size_t size, resized, at;
  } cases[] = {
      {3072, 3072, 3072},  // never resized
      {3072, 3073, 3073},  // a staff stream grown by one byte
      {3072, 3073, 4000},  // where a vector's spare capacity would have been
      {2048, 3072, 3072},  // grown by a whole step
      {4096, 100, 100},    // shrunk: the cut-off bytes are gone
  };
  for (const auto& c : cases) {
    HMEM h = MemAlloc(MEM_ZEROINIT, c.size);
    ASSERT_EQ(MemReAlloc(h, c.resized, MEM_ZEROINIT), h);
    volatile uint8_t* p = static_cast<uint8_t*>(MemLock(h));
    EXPECT_EQ(p[c.resized - 1], 0);
    EXPECT_DEATH(p[c.at] = 1, "heap-buffer-overflow") << c.size << " -> " << c.resized << ", byte " << c.at;
    MemUnlock(h);
    MemFree(h);
  }
}
#endif
