// The engraved fixture pages (recognition/symbols/tests/data): loading one with its staves set up,
// and checking the marks found per kind against the rates held.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "image/tiff_page.h"
#include "recognition/page/page_setup.h"
#include "recognition/page/recognition_page.h"
#include "recognition/symbols/localizer_base.h"

inline testing::AssertionResult LoadEngravedPage(const std::string& name, TiffPage& image, RecognitionPage& page) {
  std::string error;
  if (!LoadTiffPage(std::string(ORVANTA_TEST_DATA) + "/" + name + ".tif", 0, image, error))
    return testing::AssertionFailure() << error;
  if (SetUpPageStaves(page, image.bits.data(), image.width, image.height, image.dpi) <= 0)
    return testing::AssertionFailure() << "no staves on " << name;
  return testing::AssertionSuccess();
}

// Work buffers for the passes over a page of the given size.
struct EngravedBuffers {
  EngravedBuffers(int width, int height) : space(size_t(kTrBufCount) * size_t(width + height)) {
    table.length = width + height;
    for (int i = 0; i < kTrBufCount; ++i) table.buffers[i] = space.data() + size_t(i) * size_t(table.length);
  }
  std::vector<int16_t> space;
  TrBufTable table;
};

struct EngravedTally {
  int found = 0, missed = 0;
  std::map<std::string, int> confused;  // taken as another kind
};

// Prints every kind's tally and expects at least its held count found, and at most `falsesAtMost`
// finds that match nothing.
inline void ExpectEngravedRates(const std::map<std::string, EngravedTally>& tallies,
                                const std::map<std::string, int>& atLeast, int falses, int falsesAtMost) {
  for (const auto& [what, t] : tallies) {
    std::string confusions;
    for (const auto& [other, n] : t.confused) confusions += " " + other + ":" + std::to_string(n);
    std::printf("%-14s found %d missed %d confused%s\n", what.c_str(), t.found, t.missed, confusions.c_str());
    const auto held = atLeast.find(what);
    EXPECT_TRUE(held != atLeast.end()) << what;
    if (held != atLeast.end()) {
      EXPECT_GE(t.found, held->second) << what;
    }
  }
  std::printf("false %d\n", falses);
  EXPECT_LE(falses, falsesAtMost);
}
