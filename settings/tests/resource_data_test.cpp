/*
 * Checks CResourceData against real resource records for a buffer larger than the record, one
 * smaller and a missing record, then compares the compiled-in new-score choices with the stored
 * defaults, so that the two copies cannot drift apart unnoticed.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "settings/resource_data.h"
#include "settings/settings_records.h"

namespace {

std::vector<uint8_t> Bytes(const void* p, size_t n) {
  auto* b = static_cast<const uint8_t*>(p);
  return {b, b + n};
}

}  // namespace

TEST(ResourceData, ZeroFillsAndCopiesTheSmallerSize) {
  uint8_t buffer[6];
  // The 0xAA fill exposes any byte that Load fails to zero.
  std::memset(buffer, 0xAA, sizeof buffer);
  CResourceData data(15, buffer, sizeof buffer);
  EXPECT_EQ(data.Size(), 2u);
  EXPECT_EQ(Bytes(buffer, 6), (std::vector<uint8_t>{0x01, 0x06, 0, 0, 0, 0}));
  EXPECT_EQ(data.Load(20, buffer, 3), 10u) << "the record's size, not what was copied";
  EXPECT_EQ(Bytes(buffer, 3), (std::vector<uint8_t>{0x97, 0x01, 0x5e}));
  std::memset(buffer, 0xAA, sizeof buffer);
  EXPECT_EQ(data.Load(64999, buffer, sizeof buffer), 0u);
  EXPECT_EQ(Bytes(buffer, 6), std::vector<uint8_t>(6, 0));
  EXPECT_EQ(data.Reset(), 0);
  EXPECT_EQ(data.Data(), nullptr);
}

TEST(ResourceData, TheBuiltInNewScoreChoicesAreThoseOfRecord3) {
  // What a program without a loaded profile offers (File > New in tests and tools) is the first run.
  ScoreDocumentSettings record{};
  ASSERT_EQ(CResourceData(setting::kScoreDocument, &record, sizeof record).Size(), sizeof record);
  const auto* builtIn = reinterpret_cast<const uint8_t*>(&theScoreDocumentSettings);
  const auto* stored = reinterpret_cast<const uint8_t*>(&record);
  // 27 bytes run from newSystemType at offset 9 to the end of pageMargins, 28 + 8 = 36.
  EXPECT_EQ(Bytes(builtIn + 9, 27), Bytes(stored + 9, 27)) << "offsets 9 to 35";
}
