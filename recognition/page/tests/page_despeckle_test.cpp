// Speck removal of a music page before its staff stages: sized by the staff interval, so that the
// marks of a clean page stay as they are.
#include <gtest/gtest.h>

#include <vector>

#include "recognition/page/page_setup.h"
#include "recognition/page/tests/test_page.h"

namespace {

// Two staves 20 rows apart and the smallest marks a page has: a dot and a thin stem.
TestPage MarkedStaves() {
  TestPage image(1200, 900);
  image.Staff(100, 1100, 200, 20, 3);
  image.Staff(100, 1100, 400, 20, 3);
  image.Fill(300, 212, 306, 218);  // an augmentation dot, 36 pixels
  image.Fill(500, 150, 502, 210);  // a stem two pixels wide
  return image;
}

std::vector<uint8_t> Despeckled(const TestPage& image, int* side) {
  std::vector<uint8_t> bits(image.bits(), image.bits() + ((image.width() + 31) / 32) * 4 * image.height());
  *side = DespeckleMusicPage(bits.data(), image.width(), image.height());
  return bits;
}

std::vector<uint8_t> Bits(const TestPage& image) {
  return std::vector<uint8_t>(image.bits(), image.bits() + ((image.width() + 31) / 32) * 4 * image.height());
}

TEST(DespeckleMusicPage, ClearsSpecksBySizeOfTheStaffIntervalAndKeepsEveryMark) {
  const TestPage clean = MarkedStaves();
  int side = 0;
  EXPECT_EQ(Despeckled(clean, &side), Bits(clean)) << "a clean page stays as it is";
  EXPECT_EQ(side, 20 / 8);

  TestPage noisy = MarkedStaves();
  TestPage expected = MarkedStaves();
  for (const auto& [x, y] : {std::pair{150, 120}, {700, 300}, {900, 260}, {1150, 880}, {0, 0}}) noisy.Ink(x, y);
  noisy.Fill(640, 330, 642, 332);  // a group of four
  noisy.Ink(800, 330), noisy.Ink(801, 331), noisy.Ink(801, 332);  // three, diagonally joined
  noisy.Fill(600, 600, 603, 603);  // nine pixels: larger than a speck of this page
  expected.Fill(600, 600, 603, 603);
  EXPECT_EQ(Despeckled(noisy, &side), Bits(expected));

  // A blot with a white speck inside: kept on a clean page, filled on a noisy one.
  const auto blot = [](bool hole, bool noise) {
    TestPage page(1200, 900);
    page.Staff(100, 1100, 200, 20, 3);
    page.Fill(700, 600, 706, 603), page.Fill(700, 604, 706, 606);
    page.Fill(700, 603, 703, 604), page.Fill(hole ? 704 : 703, 603, 706, 604);
    for (int k = 0; noise && k < 200; ++k) page.Ink(20 + 5 * k, 880);  // 185 specks a million pixels
    return page;
  };
  EXPECT_EQ(Despeckled(blot(true, false), &side), Bits(blot(true, false)));
  EXPECT_EQ(Despeckled(blot(true, true), &side), Bits(blot(false, false)));

  TestPage blank(400, 300);
  blank.Ink(200, 150);
  EXPECT_EQ(Despeckled(blank, &side), Bits(blank)) << "no staff interval, no removal";
  EXPECT_EQ(side, 0);
}

// A short tune's staves may all stand in the page's top eighth, which the staff interval estimate
// does not look at first: the interval is found there all the same, and the noise goes.
TEST(DespeckleMusicPage, ClearsSpecksOfAShortPageWhoseStavesStandAtItsTop) {
  const auto page = [](int firstStaff, bool noise) {
    TestPage image(1200, 2400);
    image.Staff(100, 1100, firstStaff, 20, 3);
    image.Staff(100, 1100, firstStaff + 110, 20, 3);
    image.Fill(300, firstStaff + 12, 306, firstStaff + 18);  // an augmentation dot
    for (int k = 0; noise && k < 600; ++k) image.Ink(20 + 37 * (k % 31), 1500 + 29 * (k / 31));
    return image;
  };
  for (const int firstStaff : {80, 160, 1000}) {
    SCOPED_TRACE(firstStaff);
    int side = 0;
    EXPECT_EQ(Despeckled(page(firstStaff, true), &side), Bits(page(firstStaff, false)));
    EXPECT_EQ(side, 20 / 8);
  }
}

// The speck's side by the staff interval: an eighth of it, and at least two pixels from an
// interval of 12 on (a 14 pt page's 15 pixels gave one, and the noise's pairs stayed).
TEST(DespeckleMusicPage, SpeckSideFollowsTheStaffInterval) {
  const struct {
    int interval, side;
  } cases[] = {{10, 1}, {15, 2}, {20, 2}, {25, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.interval);
    const auto page = [&](bool noise) {
      TestPage image(1200, 900);
      image.Staff(100, 1100, 200, c.interval, 2);
      image.Staff(100, 1100, 500, c.interval, 2);
      image.Fill(300, 150, 305, 155);  // a dot of 25 pixels stays at every interval
      for (int k = 0; noise && k < 200; ++k) image.Ink(20 + 5 * k, 880);  // 185 specks a million pixels
      if (noise) image.Fill(640, 100, 640 + c.side, 100 + c.side);  // the largest speck goes
      return image;
    };
    int side = 0;
    EXPECT_EQ(Despeckled(page(true), &side), Bits(page(false)));
    EXPECT_EQ(side, c.side);
  }
}

// Impulse noise flips pixels on the edges of strokes too: a notch in a beam's top edge and a bump
// on it are smoothed on a noisy page, while corners, a one-pixel gap between two blocks and a
// stem's ends keep every pixel; a clean page keeps the notch and the bump.
TEST(DespeckleMusicPage, SmoothsOnePixelNotchesAndBumpsOfEdgesOnANoisyPageOnly) {
  const auto page = [](bool notch, bool bump, bool noise) {
    TestPage image = MarkedStaves();
    image.Fill(600, 500, 650, 501), image.Fill(notch ? 651 : 650, 500, 700, 501), image.Fill(600, 501, 700, 506);
    if (bump) image.Ink(680, 499);
    image.Fill(300, 600, 310, 610), image.Fill(311, 600, 320, 610);  // a one-pixel gap
    for (int k = 0; noise && k < 200; ++k) image.Ink(20 + 5 * k, 880);  // 185 specks a million pixels
    return image;
  };
  int side = 0;
  EXPECT_EQ(Despeckled(page(true, true, true), &side), Bits(page(false, false, false)));
  EXPECT_EQ(Despeckled(page(true, true, false), &side), Bits(page(true, true, false)));
}

// Two noise pixels on a diagonal through a line's two lower rows: the lower one is no notch until
// the one above it is filled, and is filled after it. Only notches in level edges are: where a
// slanted stroke leaves a line, the pixel beside the corner the smoothing filled stays white
// (filled again and again, such corners took a flag's count on a noisy page).
TEST(DespeckleMusicPage, FillsADiagonalPairOfNotchesButNoMoreOfACornerUnderALine) {
  const auto page = [](bool noise, bool before) {
    TestPage image = MarkedStaves();
    const auto row = [&image](int y, int x0, int x1, int hole) {
      image.Fill(x0, y, hole, y + 1), image.Fill(hole + 1, y, x1, y + 1);
    };
    row(500, 600, 700, 599);
    row(501, 600, 700, before ? 630 : 599);
    row(502, 600, 700, before ? 629 : 599);
    image.Fill(before ? 652 : 651, 503, 700, 504);  // (650, 503) stays white either way
    for (int k = 0; k < 8; ++k) image.Fill(650 - k, 504 + k, 700, 505 + k);
    image.Fill(643, 512, 700, 516);
    for (int k = 0; noise && k < 200; ++k) image.Ink(20 + 5 * k, 880);
    return image;
  };
  int side = 0;
  EXPECT_EQ(Despeckled(page(true, true), &side), Bits(page(false, false)));
  EXPECT_EQ(Despeckled(page(false, true), &side), Bits(page(false, true)));
}

// Two noise pixels on a diagonal inside a head's outline, the inner one touching the hollow at its
// corner: joined to the hollow they are no speck, and the inner one is no notch until the outer
// one is filled. Both are filled on a noisy page (at each corner of the hollow), and stay on a
// clean one; the hollow's own corners stay.
TEST(DespeckleMusicPage, FillsAPairOfNoisePixelsThatOpensIntoAHollowAtItsCorner) {
  const struct {
    int x, y, dx, dy;  // the inner pixel and the step out to the outer one
  } cases[] = {{609, 509, -1, -1}, {630, 509, 1, -1}, {609, 520, -1, 1}, {630, 520, 1, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    const auto page = [&](bool pair, bool noise) {
      TestPage image = MarkedStaves();
      // An outline ten pixels thick round a hollow of 20 by 10: (610, 510) to (630, 520).
      for (int y = 500; y < 530; ++y)
        for (int x = 600; x < 640; ++x) {
          const bool hollow = x >= 610 && x < 630 && y >= 510 && y < 520;
          const bool noisePixel = pair && ((x == c.x && y == c.y) || (x == c.x + c.dx && y == c.y + c.dy));
          if (!hollow && !noisePixel) image.Ink(x, y);
        }
      for (int k = 0; noise && k < 200; ++k) image.Ink(20 + 5 * k, 880);  // 185 specks a million pixels
      return image;
    };
    int side = 0;
    EXPECT_EQ(Despeckled(page(true, true), &side), Bits(page(false, false)));
    EXPECT_EQ(Despeckled(page(true, false), &side), Bits(page(true, false)));
  }
}

// The same pair outside a stroke: two noise pixels on a diagonal off a block's corner, the inner
// one touching it at the corner. The smoothing takes the outer one; the inner one, left hanging
// by the corner, goes too on a noisy page (at each corner), and both stay on a clean one. A
// block's own corners stay.
TEST(DespeckleMusicPage, ClearsAPairOfNoisePixelsHangingOffAStrokesCorner) {
  const struct {
    int x, y, dx, dy;  // the inner pixel and the step out to the outer one
  } cases[] = {{599, 499, -1, -1}, {640, 499, 1, -1}, {599, 510, -1, 1}, {640, 510, 1, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    const auto page = [&](bool pair, bool noise) {
      TestPage image = MarkedStaves();
      image.Fill(600, 500, 640, 510);  // a beam's piece, 40 by 10
      if (pair) image.Ink(c.x, c.y), image.Ink(c.x + c.dx, c.y + c.dy);
      for (int k = 0; noise && k < 200; ++k) image.Ink(20 + 5 * k, 880);  // 185 specks a million pixels
      return image;
    };
    int side = 0;
    EXPECT_EQ(Despeckled(page(true, true), &side), Bits(page(false, false)));
    EXPECT_EQ(Despeckled(page(true, false), &side), Bits(page(true, false)));
  }
}

}  // namespace
