// Every damage of a small valid file: `check` gets the file cut at every length and with every
// byte changed (XOR) by one of the patterns, taken in turn, and says whether what the reader did with it was sound
// (read, or refused with a message: never a crash, a hang or a leak, which the sanitizers and the
// test's time limit catch). Stops at the first unsound case and names it.
//   EXPECT_TRUE(SweepDamage(bytes, {0x80, 0x01}, [](const QByteArray& damaged) { ... }));
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

inline testing::AssertionResult SweepDamage(const QByteArray& good, std::initializer_list<uint8_t> patterns,
                                            const std::function<testing::AssertionResult(const QByteArray&)>& check) {
  for (qsizetype cut = 0; cut < good.size(); ++cut) {
    testing::AssertionResult r = check(good.left(cut));
    if (!r) return r << " (cut at " << cut << " of " << good.size() << " bytes)";
  }
  const std::vector<uint8_t> turns(patterns);
  for (qsizetype at = 0; at < good.size(); ++at) {
    const uint8_t pattern = turns[static_cast<size_t>(at) % turns.size()];
    QByteArray damaged = good;
    damaged[at] = static_cast<char>(damaged[at] ^ pattern);
    testing::AssertionResult r = check(damaged);
    if (!r) return r << " (byte " << at << " ^ " << static_cast<int>(pattern) << ")";
  }
  return testing::AssertionSuccess();
}
