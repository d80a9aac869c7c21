#include <gtest/gtest.h>

#include "score/engine/ending_hit_test.h"
#include "score/engine/tests/stream_builder.h"

TEST(EndingHitTest, HookAboveTheStaffRightOfTheBarline) {
  // Two systems; staff height 40, so hooks are 20 square above the staff top.
  StreamBuilder first(100, 200, 900, 240), second(100, 500, 900, 540);
  const int plain = first.Add("barl", 32, 200, 0, 202, 40);
  const int ending = second.Add("barl", 32, 300, 0, 302, 40);
  second.Record(ending)[barline::kEnding] = 1;
  first.Record(plain)[barline::kEnding] = 0;
  uint8_t* staves[] = {first.Data(), second.Data()};
  const struct {
    int x, y, result;
  } cases[] = {
      {405, 490, (1 << 16) | ending},  // just above the staff, right of the barline
      {402, 480, (1 << 16) | ending},  // hook corner
      {422, 490, 0},                   // past the hook
      {405, 500, 0},                   // on the staff top
      {405, 479, 0},
      {305, 190, 0},                   // the barline without an ending
  };
  for (const auto& c : cases) EXPECT_EQ(FindEndingAt(staves, c.x, c.y), c.result) << c.x << "," << c.y;
}
