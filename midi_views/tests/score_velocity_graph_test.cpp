#include <gtest/gtest.h>

#include <vector>

#include "midi_views/score_velocity_graph.h"
#include "playback/graph_data.h"
#include "score/model/record_fields.h"
#include "score/model/tests/score_fixture.h"

namespace {

class VelocityGraphTest : public ScoreFixture {
 protected:
  void SetUp() override {
    ScoreFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(BuildSingleStaff());
  }
  // A stem at x (its extent's left) followed by notes of these velocities.
  void Stem(int x, std::vector<int> velocities) {
    if (Append(kKindStem, RecordKindTable[kKindStem].length, {x, 0, x + 8, 40}) < 0) {
      ADD_FAILURE() << "no room for a stem";
      return;
    }
    for (int v : velocities) {
      const int n = Append(kKindNote, RecordKindTable[kKindNote].length);
      Rec(n)[note::kByte13] = static_cast<uint8_t>(v);
      Rec(n)[note::kVelocity] = static_cast<uint8_t>(v);
      notes_.push_back(n);
    }
  }
  std::vector<int> Velocities(size_t field = note::kByte13) {
    std::vector<int> v;
    for (int n : notes_) v.push_back(Rec(n)[field]);
    return v;
  }
  std::vector<std::pair<double, int>> Points(const CGrCtGraphData& list) {
    std::vector<std::pair<double, int>> p;
    for (int i = 0; i < list.GetCount(); ++i) p.emplace_back(list.XAt(i), list.GetPoint(i).value);
    return p;
  }
  std::vector<int> notes_;
};

// One point a stem group with the rounded mean; stems sharing an x are one group, a stem without
// notes gives none.
TEST_F(VelocityGraphTest, OnePointAStemGroupWithTheMeanVelocity) {
  Stem(100, {60, 81});
  Stem(100, {90});
  Stem(150, {});
  Stem(200, {40});
  Stem(250, {10, 11});
  CGrCtGraphData list;
  list.SetPoint(5, 5, 0);
  list.modified = 1;
  BuildVelocityGraph(S(), list);
  EXPECT_EQ(Points(list), (std::vector<std::pair<double, int>>{{100, 77}, {200, 40}, {250, 11}}));
  EXPECT_EQ(list.modified, 0);
}

// Each group moves to its point; the chord cases pin a note at the range's end (at 1, never at
// the note-off velocity 0) and give the others the rest of the mean.
TEST_F(VelocityGraphTest, ChordsFollowTheCurveWithinOneTo127) {
  struct Case {
    std::vector<int> before;
    int target;
    std::vector<int> after;
  } cases[] = {
      {{5, 100}, 10, {1, 19}},       {{10, 100}, 120, {113, 127}}, {{40, 60}, 70, {60, 80}},
      {{50}, 0, {1}},                {{50}, 127, {127}},           {{1, 2, 120}, 127, {126, 127, 127}},
  };
  for (const Case& c : cases) {
    Restart();
    notes_.clear();
    ASSERT_NO_FATAL_FAILURE(BuildSingleStaff());
    Stem(100, c.before);
    CGrCtGraphData list;
    list.SetPoint(100.3, c.target, 0);
    ApplyVelocityEdits(S(), list);
    EXPECT_EQ(Velocities(), c.after) << c.target;
    for (int v : Velocities(note::kVelocity)) EXPECT_TRUE(v >= 1 && v <= 127);
  }
}

// The second velocity byte moves by the first's difference; a group without a point keeps its notes.
TEST_F(VelocityGraphTest, SecondByteFollowsAndGroupsWithoutAPointStay) {
  Stem(100, {60});
  Stem(200, {70});
  Stem(300, {30});
  Rec(notes_[0])[note::kVelocity] = 120;
  CGrCtGraphData list;
  list.SetPoint(100, 70, 0);
  list.SetPoint(299.6, 2, 0);
  EXPECT_EQ(ApplyVelocityEdits(S(), list), 2);
  EXPECT_EQ(Velocities(), (std::vector<int>{70, 70, 2}));
  EXPECT_EQ(Velocities(note::kVelocity), (std::vector<int>{127, 70, 2}));
}

}  // namespace
