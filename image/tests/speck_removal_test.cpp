// Speck removal: the groups of set pixels no larger than the speck size go, whatever their shape,
// and every larger group stays whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "image/despeckle.h"

namespace {

// A bilevel image drawn as text, '#' set.
struct Drawn {
  explicit Drawn(const std::vector<std::string>& rows) {
    CreateImage(&image, static_cast<int>(rows.size()), static_cast<int>(rows[0].size()), IMAGE_BILEVEL);
    for (size_t y = 0; y < rows.size(); ++y)
      for (size_t x = 0; x < rows[y].size(); ++x)
        if (rows[y][x] == '#') SetBilevelPixel(GetImageRow(&image, static_cast<int>(y)), static_cast<int>(x));
  }
  ~Drawn() { FreeImageData(&image); }
  std::vector<std::string> Rows() const {
    std::vector<std::string> rows;
    for (int y = 0; y < GetImageHeight(&image); ++y) {
      std::string row;
      for (int x = 0; x < GetImageWidth(&image); ++x) row += GetBilevelPixel(GetImageRow(&image, y), x) ? '#' : '.';
      rows.push_back(row);
    }
    return rows;
  }
  ImageRecord image{};
};

TEST(SpeckRemoval, GroupsUpToTheSizeGoAndLargerOnesStayWhole) {
  const std::vector<std::string> page = {
      "#.........##.....",
      "..........#......",
      "..#..............",
      "...#......####...",
      "..........#..#...",
      "#.........####..#",
  };
  const std::string blank(17, '.');
  const std::vector<std::string> ringOnly = {blank, blank, blank, "..........####...", "..........#..#...",
                                             "..........####..."};
  const std::vector<std::string> none(6, blank);
  const struct {
    int size, removed;
    std::vector<std::string> left;
  } cases[] = {
      {0, 0, page},
      // The lone corner pixels go; the diagonal pair is one group of two.
      {1, 3,
       {"..........##.....", "..........#......", "..#..............", "...#......####...", "..........#..#...",
        "..........####..."}},
      {3, 5, ringOnly},
      // The ring is ten pixels: one more than the size keeps it.
      {9, 5, ringOnly},
      {10, 6, none},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    Drawn d(page);
    EXPECT_EQ(CountSpecks(&d.image, c.size), c.removed);
    EXPECT_EQ(CountSpecks(&d.image, c.size, 2), std::min(c.removed, 2)) << "the count stops at its limit";
    EXPECT_EQ(d.Rows(), page) << "counting leaves the image";
    EXPECT_EQ(RemoveSpecks(&d.image, c.size), c.removed);
    EXPECT_EQ(d.Rows(), c.left);
  }
}

// A mostly black page (the background pass of a noisy scan): specks in holes beside solid bytes,
// across a byte edge and far into rows passed over a word at a time go, and the black around them
// stays whole.
TEST(SpeckRemoval, SpecksBesideSolidBlackGoAndTheBlackStays) {
  std::vector<std::string> page(12, std::string(160, '#'));
  page[4].replace(7, 3, "...");  // a hole across the byte edge at 8, with a speck at 8
  page[5].replace(7, 3, ".#.");
  page[6].replace(7, 3, "...");
  page[7].replace(30, 5, ".....");  // a hole with a two-pixel speck, beside solid bytes
  page[8].replace(30, 5, ".##..");
  page[9].replace(30, 5, ".....");
  page[1].replace(20, 4, "....");  // a notch: the black around it is one group
  page[5].replace(134, 3, ".#.");  // a speck in a hole far into solid words
  page[4].replace(134, 3, "...");
  page[6].replace(134, 3, "...");
  const std::vector<std::string> cleared = [&] {
    std::vector<std::string> rows = page;
    rows[5][8] = '.';
    rows[8][31] = rows[8][32] = '.';
    rows[5][135] = '.';
    return rows;
  }();
  for (const int size : {3, 9, 71, 72}) {
    SCOPED_TRACE(size);
    Drawn d(page);
    EXPECT_EQ(CountSpecks(&d.image, size), 3);
    EXPECT_EQ(RemoveSpecks(&d.image, size), 3);
    EXPECT_EQ(d.Rows(), cleared);
  }
}

// Straight runs, which are passed over without following their group: a run of the size goes
// across and down, one pixel more stays, and specks just past a long run's end still go.
TEST(SpeckRemoval, StraightRunsGoUpToTheSize) {
  const std::vector<std::string> page = {
      "####..#####.#.#",  //
      "...............",  //
      "#.#............",  //
      "#.#...###......",  //
      "#.#.....#......",  //
      "#.#............",  //
      "..#............",
  };
  const std::vector<std::string> left = {
      "......#####....",  //
      "...............",  //
      "..#............",  //
      "..#............",  //
      "..#............",  //
      "..#............",  //
      "..#............",
  };
  Drawn d(page);
  EXPECT_EQ(CountSpecks(&d.image, 4), 5);
  EXPECT_EQ(RemoveSpecks(&d.image, 4), 5);
  EXPECT_EQ(d.Rows(), left);
}

// The rows with every 8-connected group of at most `size` set pixels cleared, found by labelling
// each group whole; `groups` counts them.
std::vector<std::string> Labelled(std::vector<std::string> rows, int size, int* groups) {
  const int h = static_cast<int>(rows.size()), w = static_cast<int>(rows[0].size());
  std::vector<std::vector<bool>> seen(h, std::vector<bool>(w));
  *groups = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if (rows[y][x] != '#' || seen[y][x]) continue;
      std::vector<std::pair<int, int>> group{{x, y}};
      seen[y][x] = true;
      for (size_t next = 0; next < group.size(); ++next)
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            const int nx = group[next].first + dx, ny = group[next].second + dy;
            if (nx < 0 || ny < 0 || nx >= w || ny >= h || rows[ny][nx] != '#' || seen[ny][nx]) continue;
            seen[ny][nx] = true;
            group.push_back({nx, ny});
          }
      if (static_cast<int>(group.size()) > size) continue;
      ++*groups;
      for (const auto& [gx, gy] : group) rows[gy][gx] = '.';
    }
  return rows;
}

// Random noise of light to heavy density on widths across byte edges and wide enough for rows passed
// over a word at a time: exactly the groups a plain labelling finds go, whatever their shape or
// place.
TEST(SpeckRemoval, NoiseGoesAsALabellingOfItsGroupsFindsIt) {
  std::mt19937 random(115);
  for (const int width : {3, 13, 40, 77, 203})
    for (const double density : {0.005, 0.03, 0.25, 0.5, 0.75, 0.97, 0.995})
      for (const int size : {1, 4, 9}) {
        SCOPED_TRACE(std::to_string(width) + " " + std::to_string(density) + " " + std::to_string(size));
        std::bernoulli_distribution set(density);
        std::vector<std::string> page(23, std::string(width, '.'));
        for (std::string& row : page)
          for (char& c : row) c = set(random) ? '#' : '.';
        int groups = 0;
        const std::vector<std::string> left = Labelled(page, size, &groups);
        Drawn d(page);
        EXPECT_EQ(CountSpecks(&d.image, size), groups);
        EXPECT_EQ(RemoveSpecks(&d.image, size), groups);
        EXPECT_EQ(d.Rows(), left);
      }
}

// Lone pixels are told 64 at a time: noise on widths at and across the 64-pixel edges, with lone
// pixels on both sides of each edge, goes as the labelling finds it; a count with a limit stops at
// the limit wherever it falls among a row's lone pixels.
TEST(SpeckRemoval, LonePixelsAcrossWordEdgesAndCountLimits) {
  std::mt19937 random(64);
  for (const int width : {63, 64, 65, 127, 128, 130, 191})
    for (const double density : {0.02, 0.1, 0.9})
      for (const int size : {1, 4}) {
        SCOPED_TRACE(std::to_string(width) + " " + std::to_string(density) + " " + std::to_string(size));
        std::bernoulli_distribution set(density);
        std::vector<std::string> page(9, std::string(width, '.'));
        for (std::string& row : page)
          for (char& c : row) c = set(random) ? '#' : '.';
        // A lone pixel each side of every word edge, and at the row's two ends.
        for (int x : {0, 63, 66, 128, 191, width - 1}) {
          if (x >= width) continue;
          for (int y = 3; y <= 5; ++y)
            for (int dx = -1; dx <= 1; ++dx)
              if (x + dx >= 0 && x + dx < width) page[y][x + dx] = '.';
          page[4][x] = '#';
        }
        int groups = 0;
        const std::vector<std::string> left = Labelled(page, size, &groups);
        Drawn d(page);
        for (const int limit : {1, 2, groups / 2, groups - 1, groups, groups + 1})
          if (limit > 0) {
            EXPECT_EQ(CountSpecks(&d.image, size, limit), std::min(groups, limit)) << "limit " << limit;
          }
        EXPECT_EQ(d.Rows(), page) << "counting leaves the image";
        EXPECT_EQ(RemoveSpecks(&d.image, size), groups);
        EXPECT_EQ(d.Rows(), left);
      }
}

TEST(SpeckRemoval, TheSizeFollowsTheResolutionAndNothingBreaksOnOddImages) {
  EXPECT_EQ(SpeckSizeFor(200), 3);
  EXPECT_EQ(SpeckSizeFor(300), 7);
  EXPECT_EQ(SpeckSizeFor(100), 1);
  EXPECT_EQ(SpeckSizeFor(0), 3) << "no resolution: as 200 dpi";
  EXPECT_EQ(RemoveSpecks(nullptr, 3), 0);
  Drawn one({"#"});
  EXPECT_EQ(RemoveSpecks(&one.image, 3), 1);
  EXPECT_EQ(one.Rows(), std::vector<std::string>{"."});
  Drawn black({"####", "####"});
  EXPECT_EQ(RemoveSpecks(&black.image, 7), 0) << "eight pixels, one more than the size";
  EXPECT_EQ(black.Rows(), (std::vector<std::string>{"####", "####"}));
}

}  // namespace
