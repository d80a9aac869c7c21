#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "recognition/page/page_setup.h"
#include "recognition/page/staff_finding.h"
#include "recognition/page/staff_list.h"
#include "recognition/page/staff_systems.h"
#include "recognition/page/staff_tracking.h"
#include "recognition/page/tests/test_page.h"

namespace {

// Encodes the page and finds its staves: one pass, `count` staves.
void FindStavesOf(TestPage& image, RecognitionPage& page, int count) {
  ASSERT_TRUE(image.Encode(page));
  ASSERT_TRUE(AllocateStaffList(page));
  ASSERT_EQ(FindStaves(page), 1);
  ASSERT_EQ(page.staffList->count, count);
}

TEST(LineFollowing, GapsUpToASixthInchAreCrossed) {
  // At 300 dpi S is 50.
  const struct {
    int gap;
    bool crossed;
  } cases[] = {{40, true}, {50, true}, {60, false}};
  for (const auto& c : cases) {
    TestPage image(1000, 100);
    RecognitionPage page;
    image.Fill(100, 50, 300, 52);
    image.Fill(300 + c.gap, 50, 800, 52);
    ASSERT_TRUE(image.Encode(page));
    TrackLine line;
    line.first = kLineInitial;
    line.end = kLineInitialEnd;
    const StaffPoint points[4] = {{100, 50}, {150, 50}, {250, 50}, {300, 50}};
    std::copy(points, points + 4, line.points + kLineInitial);
    int x = 0, y = 0;
    EXPECT_EQ(LineFollowStep(page, line, 1, x, y), c.crossed ? 1 : 0) << "gap " << c.gap;
    if (c.crossed) {
      EXPECT_EQ(x, 800) << "gap " << c.gap;
    }
  }
}

TEST(Systems, BraceLeftOfTwoStavesJoinsThem) {
  TestPage image(1200, 900);
  image.Staff(100, 1100, 200, 20, 3);
  image.Staff(100, 1100, 400, 20, 3);
  image.Fill(64, 190, 70, 493);  // a brace-like stroke a spacing and more left of both staves
  image.Staff(100, 1100, 700, 20, 3);  // a staff of its own
  RecognitionPage page;
  ASSERT_EQ(SetUpPageStaves(page, image.bits(), image.width(), image.height(), 300), 1);
  const StaffList& list = *page.staffList;
  ASSERT_EQ(list.count, 3);
  const struct {
    int links, bracket;
  } expected[] = {{4, 8}, {8, 4}, {0, 0}};
  for (int i = 0; i < 3; ++i) {
    const StaffRecord& s = list.staves[i];
    EXPECT_EQ(s.links & 12, expected[i].links) << i;
    EXPECT_EQ(s.bracket & 12, expected[i].bracket) << i;
  }
  for (int i = 0; i < 2; ++i) {
    EXPECT_GE(list.staves[i].leftX, 60) << "left end moved to the joint";
    EXPECT_LT(list.staves[i].leftX, 70);
    EXPECT_EQ(list.staves[i].sample(0)[0], list.staves[i].leftX);
  }
  EXPECT_GE(list.staves[2].leftX, 95);
}

TEST(Systems, BarlineThroughTwoStavesIsConfirmedByTheEndLineTest) {
  TestPage image(1200, 700);
  image.Staff(100, 1100, 200, 20, 3);
  image.Staff(100, 1100, 400, 20, 3);
  image.Fill(100, 200, 103, 483);   // start line
  image.Fill(1097, 200, 1100, 483); // end barline through both staves
  RecognitionPage page;
  // The systems pass alone: the barline finding after it cuts links its barlines do not confirm.
  ASSERT_NO_FATAL_FAILURE(FindStavesOf(image, page, 2));
  const StaffList& list = *page.staffList;
  EXPECT_EQ(list.staves[0].group, 2 | 4);
  EXPECT_EQ(list.staves[1].group, 2 | 8);
}

// Staves whose thin lines a blur washed away: the lines that stay, two or three spacings apart,
// still make a five-line staff, its lost lines in their places.
TEST(StaffTracking, StavesWithLostLinesKeepFiveLines) {
  const struct {
    const char* what;
    bool lost[5];
  } staves[] = {
      {"whole", {}},
      {"second and third lost", {false, true, true, false, false}},
      {"middle lost", {false, false, true, false, false}},
      {"third and fourth lost", {false, false, true, true, false}},
      {"second and fourth lost", {false, true, false, true, false}},
  };
  constexpr int kSpacing = 21, kTop = 150, kApart = 250;
  TestPage image(2000, kTop + 5 * kApart);
  for (int i = 0; i < 5; ++i)
    for (int k = 0; k < 5; ++k)
      if (!staves[i].lost[k]) image.Fill(100, kTop + i * kApart + k * kSpacing, 1900, kTop + i * kApart + k * kSpacing + 2);
  RecognitionPage page;
  ASSERT_NO_FATAL_FAILURE(FindStavesOf(image, page, 5));
  const StaffList& list = *page.staffList;
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(staves[i].what);
    const StaffRecord& s = list.staves[i];
    for (int k = 0; k < s.samples(); ++k)
      for (int j = 0; j < 5; ++j) EXPECT_NEAR(s.sample(k)[1 + j], kTop + i * kApart + j * kSpacing, 1) << "line " << j;
  }
}

// Staves of four lines whose fifth was lost (a thin line a 200 dpi scan or a blur washed away):
// the staff still reaches from its lines' start to their end, and its lost line lies where the
// barlines say, the top one when they give no sign (beams standing at its row do not count as
// its line, nor beams a line above the four lines, nor a wide clef reaching up to them).
TEST(StaffTracking, StavesWithALostOuterLineKeepTheirEnds) {
  const struct {
    const char* what;
    int lost;     // the line that is gone
    bool beams;   // short beams at its row
    bool bars;    // barlines from the top line to the bottom one
    bool above;   // beams a line above the top line and a clef from there down to the fourth line
  } staves[] = {
      {"top lost, beams at its row", 0, true, false, false},
      {"top lost", 0, false, false, false},
      {"top lost, barlines reach it", 0, false, true, false},
      {"bottom lost, barlines reach it", 4, false, true, false},
      {"bottom lost, barlines reach it, ink a line above", 4, false, true, true},
  };
  constexpr int kStaves = 5, kSpacing = 21, kTop = 150, kApart = 250, kLeft = 100, kRight = 1900;
  TestPage image(2000, kTop + kStaves * kApart);
  for (int i = 0; i < kStaves; ++i) {
    const int top = kTop + i * kApart;
    for (int k = 0; k < 5; ++k)
      if (k != staves[i].lost) image.Fill(kLeft, top + k * kSpacing, kRight, top + k * kSpacing + 2);
    if (staves[i].beams)
      for (const int x : {650, 1000, 1300}) image.Fill(x, top - 2, x + 60, top + 4);
    if (staves[i].bars)
      for (const int x : {500, 900, 1300, 1700}) image.Fill(x, top, x + 3, top + 4 * kSpacing + 2);
    if (staves[i].above) {
      for (const int x : {650, 1000}) image.Fill(x, top - kSpacing, x + 120, top - kSpacing + 4);
      image.Fill(130, top - kSpacing, 150, top + 3 * kSpacing + 2);
    }
  }
  RecognitionPage page;
  ASSERT_NO_FATAL_FAILURE(FindStavesOf(image, page, kStaves));
  const StaffList& list = *page.staffList;
  for (int i = 0; i < kStaves; ++i) {
    SCOPED_TRACE(staves[i].what);
    const StaffRecord& s = list.staves[i];
    EXPECT_NEAR(s.leftX, kLeft, 12);
    EXPECT_NEAR(s.rightX, kRight, 12);
    for (int k = 0; k < s.samples(); ++k)
      for (int j = 0; j < 5; ++j)
        EXPECT_NEAR(s.sample(k)[1 + j], kTop + i * kApart + j * kSpacing, j == staves[i].lost ? 3 : 1) << "line " << j;
  }
}

// Staves of which only two neighbouring lines kept their ink (a blur washed the thin ones away):
// the barlines, which run from the top line to the bottom one, place the staff and its three lost
// lines; a pair of lines without barlines is no staff. The last staff of the page is such a pair.
TEST(StaffTracking, StavesOfTwoLinesArePlacedByTheirBarlines) {
  const struct {
    const char* what;
    int kept;   // the upper of the two lines with ink
    bool bars;  // barlines from the top line to the bottom one
  } staves[] = {
      {"top two lines", 0, true},
      {"second and third", 1, true},
      {"without barlines", 1, false},
      {"third and fourth", 2, true},
      {"bottom two lines", 3, true},
  };
  constexpr int kStaves = 5, kSpacing = 21, kTop = 150, kApart = 250, kLeft = 100, kRight = 1900;
  TestPage image(2000, kTop + kStaves * kApart);
  for (int i = 0; i < kStaves; ++i) {
    const int top = kTop + i * kApart;
    for (const int k : {staves[i].kept, staves[i].kept + 1})
      image.Fill(kLeft, top + k * kSpacing, kRight, top + k * kSpacing + 2);
    if (staves[i].bars)
      for (const int x : {500, 900, 1300, 1700}) image.Fill(x, top, x + 3, top + 4 * kSpacing + 2);
  }
  RecognitionPage page;
  ASSERT_NO_FATAL_FAILURE(FindStavesOf(image, page, kStaves - 1));
  const StaffList& list = *page.staffList;
  int staff = 0;
  for (int i = 0; i < kStaves; ++i) {
    if (!staves[i].bars) continue;
    SCOPED_TRACE(staves[i].what);
    const StaffRecord& s = list.staves[staff++];
    for (int k = 0; k < s.samples(); ++k)
      for (int j = 0; j < 5; ++j) EXPECT_NEAR(s.sample(k)[1 + j], kTop + i * kApart + j * kSpacing, 1) << "line " << j;
  }
}

}  // namespace
