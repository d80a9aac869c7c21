#include <gtest/gtest.h>

#include <cstring>

#include "recognition/page/page_setup.h"
#include "recognition/page/staff_list.h"
#include "recognition/page/staff_tracking.h"
#include "recognition/page/tests/test_page.h"

namespace {

TEST(LineFollowing, GapsUpToASixthInchAreCrossed) {
  // At 300 dpi S is 50.
  const struct {
    int gap;
    bool crossed;
  } cases[] = {{40, true}, {50, true}, {60, false}};
  for (const auto& c : cases) {
    TestPage page(1000, 100);
    page.Fill(100, 50, 300, 52);
    page.Fill(300 + c.gap, 50, 800, 52);
    ASSERT_TRUE(page.Encode());
    int16_t line[kTrackSlotWords] = {};
    line[kLineFirst] = kLineInitial;
    line[kLineEnd] = kLineInitialEnd;
    const int16_t points[8] = {100, 50, 150, 50, 250, 50, 300, 50};
    std::memcpy(line + kLineInitial, points, sizeof points);
    int x = 0, y = 0;
    EXPECT_EQ(LineFollowStep(line, 1, x, y), c.crossed ? 1 : 0) << "gap " << c.gap;
    if (c.crossed) {
      EXPECT_EQ(x, 800) << "gap " << c.gap;
    }
    FreeRunLengthPage();
  }
}

TEST(Systems, BraceLeftOfTwoStavesJoinsThem) {
  TestPage page(1200, 900);
  page.Staff(100, 1100, 200, 20, 3);
  page.Staff(100, 1100, 400, 20, 3);
  page.Fill(64, 190, 70, 493);  // a brace-like stroke a spacing and more left of both staves
  page.Staff(100, 1100, 700, 20, 3);  // a staff of its own
  ASSERT_EQ(SetUpPageStaves(page.bits(), page.width(), page.height(), 300), 1);
  const StaffList& list = *PageStaffList();
  ASSERT_EQ(list.count, 3);
  const struct {
    int links, bracket;
  } expected[] = {{4, 8}, {8, 4}, {0, 0}};
  for (int i = 0; i < 3; ++i) {
    const StaffRecord& s = list.staves[i];
    EXPECT_EQ(s[kStaffLinks] & 12, expected[i].links) << i;
    EXPECT_EQ(s[kStaffBracket] & 12, expected[i].bracket) << i;
  }
  for (int i = 0; i < 2; ++i) {
    EXPECT_GE(list.staves[i][kStaffLeftX], 60) << "left end moved to the joint";
    EXPECT_LT(list.staves[i][kStaffLeftX], 70);
    EXPECT_EQ(list.staves[i].sample(0)[0], list.staves[i][kStaffLeftX]);
  }
  EXPECT_GE(list.staves[2][kStaffLeftX], 95);
  FreePageBuffers();
}

}  // namespace
