#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "platform/small_blocks.h"

namespace {

struct Pooled : SmallBlockPooled {
  virtual ~Pooled() = default;
  uint64_t word = 0;
};
struct LargerPooled : Pooled {
  char bytes[100] = {};
};

}  // namespace

TEST(SmallBlocks, FreedBlocksServeTheNextRoundOfTheirSize) {
  // One round of blocks of every size class and a large one; the second round gets the same memory.
  const std::vector<size_t> sizes = {1, 16, 17, 40, 100, 255, 256};
  std::vector<void*> first;
  for (size_t size : sizes) {
    void* block = SmallBlockAllocate(size);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u) << size;
    std::memset(block, 0xA5, size);  // every byte is the caller's
    first.push_back(block);
  }
  EXPECT_EQ(std::set<void*>(first.begin(), first.end()).size(), sizes.size()) << "blocks alive are distinct";
  for (size_t i = sizes.size(); i-- > 0;) SmallBlockFree(first[i], sizes[i]);
  for (size_t i = 0; i < sizes.size(); ++i) EXPECT_EQ(SmallBlockAllocate(sizes[i]), first[i]) << "size " << sizes[i];
  for (size_t i = 0; i < sizes.size(); ++i) SmallBlockFree(first[i], sizes[i]);

  void* large = SmallBlockAllocate(kSmallBlockLargest + 1);
  std::memset(large, 0, kSmallBlockLargest + 1);
  SmallBlockFree(large, kSmallBlockLargest + 1);
  SmallBlockFree(nullptr, 8);
}

TEST(SmallBlocks, DerivedObjectsGoBackToTheirOwnSize) {
  // Deleting through the base returns the derived object's size, so its block is reused by the
  // next object of that size and not handed out for a smaller one.
  std::unique_ptr<Pooled> larger = std::make_unique<LargerPooled>();
  void* where = larger.get();
  larger.reset();
  auto small = std::make_unique<Pooled>();
  EXPECT_NE(static_cast<void*>(small.get()), where);
  auto again = std::make_unique<LargerPooled>();
  EXPECT_EQ(static_cast<void*>(again.get()), where);
}

TEST(SmallBlocks, ABlockFreedOnAnotherThreadStaysUsable) {
  std::vector<void*> made(1000);
  for (void*& block : made) block = SmallBlockAllocate(48);
  std::thread([&] {
    for (void* block : made) SmallBlockFree(block, 48);
    // The other thread's pool serves them now.
    void* reused = SmallBlockAllocate(48);
    EXPECT_EQ(reused, made.back());
    std::memset(reused, 1, 48);
    SmallBlockFree(reused, 48);
  }).join();
  // Thousands of objects across slabs, filled and freed.
  SmallBlockVector<uint64_t> values;
  for (uint64_t i = 0; i < 5000; ++i) values.push_back(i);
  uint64_t sum = 0;
  for (uint64_t v : values) sum += v;
  EXPECT_EQ(sum, 5000u * 4999u / 2);
}

#if defined(__SANITIZE_ADDRESS__)
TEST(SmallBlocksDeathTest, AWritePastABlocksEndIsReportedWhileTheNextBlockIsInUse) {
  // Two neighbouring blocks of one class: the byte after the first is not the second's.
  auto* first = static_cast<char*>(SmallBlockAllocate(32));
  auto* second = static_cast<char*>(SmallBlockAllocate(32));
  std::memset(second, 0, 32);
  EXPECT_DEATH(first[32] = 1, "use-after-poison");
  SmallBlockFree(second, 32);
  SmallBlockFree(first, 32);
}
#endif
