// Pages recognised in separate page objects do not disturb each other: interleaved on one thread
// or at the same time on two threads, each page gives what it gives alone.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <thread>
#include <vector>

#include "platform/memory.h"
#include "recognition/page/page_setup.h"
#include "recognition/page/recognition_page.h"
#include "recognition/page/run_length_page.h"
#include "recognition/page/staff_list.h"
#include "recognition/page/tests/test_page.h"

namespace {

// Two staves joined by a brace, at 300 dpi.
TestPage BracedPair() {
  TestPage image(1200, 900);
  image.Staff(100, 1100, 200, 20, 3);
  image.Staff(100, 1100, 400, 20, 3);
  image.Fill(64, 190, 70, 493);
  return image;
}

// Three separate staves with twice the spacing, at 600 dpi: other units throughout.
TestPage ThreeStavesFine() {
  TestPage image(2000, 1700);
  for (int k = 0; k < 3; ++k) image.Staff(200, 1800, 300 + 450 * k, 40, 5);
  return image;
}

struct PageCase {
  TestPage image;
  int dpi;
};

// What the staff stages leave in the page: the result, the page values and the staff list.
struct Findings {
  int result = 0;
  int dpi = 0, unit = 0, sixthInch = 0, width = 0, height = 0;
  std::vector<int32_t> staves;  // count, skew, then every value of every staff record
  bool operator==(const Findings&) const = default;
};

Findings Read(const RecognitionPage& page, int result) {
  Findings f;
  f.result = result;
  f.dpi = page.dpi;
  f.unit = page.unit;
  f.sixthInch = page.sixthInch;
  f.width = page.geometry.width;
  f.height = page.geometry.height;
  if (const StaffList* list = page.staffList) {
    f.staves = {list->count, list->skew};
    for (const StaffRecord& s : list->staves) {
      int32_t values[sizeof(StaffRecord) / sizeof(int32_t)];
      std::memcpy(values, &s, sizeof values);
      f.staves.insert(f.staves.end(), std::begin(values), std::end(values));
    }
  }
  return f;
}

Findings Recognise(RecognitionPage& page, const PageCase& c) {
  return Read(page, SetUpPageStaves(page, c.image.bits(), c.image.width(), c.image.height(), c.dpi));
}

// Each page alone, in a page object of its own.
std::vector<Findings> Alone(const std::vector<PageCase>& cases) {
  std::vector<Findings> found;
  for (const PageCase& c : cases) {
    RecognitionPage page;
    found.push_back(Recognise(page, c));
  }
  return found;
}

const std::vector<PageCase>& Cases() {
  static const std::vector<PageCase> cases = {{BracedPair(), 300}, {ThreeStavesFine(), 600}};
  return cases;
}

TEST(RecognitionPages, InterleavedPagesKeepTheirOwnValuesRunsAndStaves) {
  const std::vector<Findings> alone = Alone(Cases());
  // The two pages differ in everything compared.
  ASSERT_EQ(alone[0].result, 1);
  ASSERT_EQ(alone[1].result, 1);
  EXPECT_EQ(alone[0].staves[0], 2);
  EXPECT_EQ(alone[1].staves[0], 3);
  EXPECT_EQ(alone[0].unit, 4);
  EXPECT_EQ(alone[1].unit, 9);

  RecognitionPage first, second;
  const int r0 = SetUpPageStaves(first, Cases()[0].image.bits(), 1200, 900, 300);
  const int r1 = SetUpPageStaves(second, Cases()[1].image.bits(), 2000, 1700, 600);
  EXPECT_EQ(Read(first, r0), alone[0]) << "the later page changed the earlier one";
  EXPECT_EQ(Read(second, r1), alone[1]);

  // The earlier page's runs still read as its own: row 201 is a staff line from 100 to 1100 there
  // and empty on the second page.
  int x = 500, end = 0;
  EXPECT_EQ(NextRowRun(first, x, end, 201), 0);
  EXPECT_EQ(x, 100);
  EXPECT_EQ(end, 1100);
  x = 500;
  EXPECT_EQ(NextRowRun(second, x, end, 201), 1);

  // Running the first page again after the second one gives the same again.
  EXPECT_EQ(Recognise(first, Cases()[0]), alone[0]);
}

TEST(RecognitionPages, PagesOnTwoThreadsGiveWhatTheyGiveAlone) {
  const std::vector<Findings> alone = Alone(Cases());
  const size_t before = MemLiveBlocks();
  constexpr int kRounds = 8;
  std::vector<Findings> found[2];
  std::vector<std::thread> threads;
  for (int t = 0; t < 2; ++t) {
    threads.emplace_back([t, &found] {
      for (int round = 0; round < kRounds; ++round) {
        RecognitionPage page;
        found[t].push_back(Recognise(page, Cases()[t]));
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < 2; ++t) {
    ASSERT_EQ(found[t].size(), static_cast<size_t>(kRounds));
    for (int round = 0; round < kRounds; ++round)
      EXPECT_EQ(found[t][round], alone[t]) << "page " << t << ", round " << round;
  }
  EXPECT_EQ(MemLiveBlocks(), before) << "every page freed its buffers at its end";
}

}  // namespace
