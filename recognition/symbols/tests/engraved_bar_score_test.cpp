// One engraved bar (make_stem_chord_pages.sh: a quarter, a half, beamed eighths, a dotted quarter, a
// three-note eighth chord with a sharp, a down stem and a half rest) recognised into a score as
// the program does it, at three staff sizes: the written stems read like the engraved ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "recognition/symbols/tests/page_score.h"

namespace {

struct EbStem {
  int duration, dots;
  std::vector<int> steps;        // high to low
  std::vector<int> accidentals;  // in the same order
  bool beamed;
};

TEST(EngravedBarScore, TheWrittenBarReadsLikeTheEngravedOne) {
  const std::vector<EbStem> want = {
      {4, 0, {130}, {0}, false},          {3, 0, {131}, {0}, false},
      {5, 0, {132}, {0}, true},           {5, 0, {130}, {0}, true},
      {4, 1, {129}, {0}, false},          {5, 0, {132, 130, 128}, {0, 0x80, 0}, false},
      {4, 0, {134}, {0}, false},
  };
  for (const char* name : {"one_bar_16", "one_bar_20", "one_bar_26"}) {
    SCOPED_TRACE(name);
    TestOnePartScore score;
    ASSERT_TRUE(score.ok);
    ASSERT_TRUE(score.Recognize(name));
    // The chord with its sharp is no barline: only the closing one is written.
    EXPECT_EQ(score.Count(kKindBarl), 1);
    int malformed = 0;
    std::vector<WrittenStem> stems;
    for (WrittenStem& s : ReadWrittenStems(score.header, &malformed))
      if (!s.steps.empty()) stems.push_back(s);  // a rest is a stem record without notes
    EXPECT_EQ(malformed, 0);
    ASSERT_EQ(stems.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
      SCOPED_TRACE(i);
      WrittenStem& s = stems[i];
      std::vector<std::pair<int, int>> notes;
      for (size_t k = 0; k < s.steps.size(); ++k) notes.push_back({s.steps[k], s.accidentals[k]});
      std::sort(notes.begin(), notes.end(), std::greater<>());
      std::vector<int> steps, accidentals;
      for (const auto& [step, accidental] : notes) {
        steps.push_back(step);
        accidentals.push_back(accidental);
      }
      EXPECT_EQ(s.duration, want[i].duration);
      EXPECT_EQ(s.dots, want[i].dots);
      EXPECT_EQ(steps, want[i].steps);
      EXPECT_EQ(accidentals, want[i].accidentals);
      EXPECT_EQ(s.group.second >= 0, want[i].beamed);
    }
    EXPECT_EQ(stems[2].group, stems[3].group);
  }
}

}  // namespace
