/*
 * Draws small pages, encodes them into row and column run records, and compares what the readers
 * return with values worked out by hand or counted from the drawn pixels. Encoding comes first in
 * each test, because the record lookups, run searches, profiles and cursor read the run blocks and
 * geometry it leaves in the page. Most tests share one fixture page and the same six-row drawing,
 * so their expected numbers can be checked against that picture. Larger random pages then repeat
 * the comparison where a hand-made table would miss cases, and undersized or refused memory blocks
 * exercise growth and failure.
 */
#include <gtest/gtest.h>

#include <random>

#include "platform/memory.h"
#include "recognition/page/run_length_page.h"
#include "recognition/page/tests/test_page.h"

namespace {

using PairList = std::vector<std::pair<int, int>>;

// 40 pixels wide: the padded line length is 64.
TestPage SmallPage() {
  // Six rows of 40 pixels. Read downwards, column 0 has ink in rows 1 and 4 and column 39 in rows
  // 2 to 4, which the column tests rely on.
  TestPage image = TestPage::FromText({
      "........................................",
      "###.....................................",
      ".....####.............................##",
      "..............................##########",
      "########################################",
      "........#.#.#.#.........................",
  });
  // Row 3 already ends in ink at 39, so this stretches its run from 30..40 to 30..64. It shows
  // which readers see the padding and which stop at the page width.
  for (int x = 40; x < 64; ++x) image.Ink(x, 3);  // ink in the padding bits of row 3
  return image;
}

// The test framework builds a new fixture for each test, so no runs or geometry carry over from
// one test to the next.
class RunLengthPageTest : public ::testing::Test {
 protected:
  RecognitionPage page;
};

TEST_F(RunLengthPageTest, RowRecordsHoldRunsAndBlackCounts) {
  TestPage image = SmallPage();
  ASSERT_TRUE(image.Encode(page));
  // Pairs are half-open, start to end. A line that ends in background is closed by an empty pair
  // at the padded length, here {64, 64}, so even a blank row has one pair.
  const struct {
    int y;
    PairList pairs;
    int black;
  } cases[] = {
      {0, {{64, 64}}, 0},
      {1, {{0, 3}, {64, 64}}, 3},
      {2, {{5, 9}, {38, 40}, {64, 64}}, 6},
      {3, {{30, 64}}, 34},  // ends in ink at the padded end: no empty pair, padding counted
      {4, {{0, 40}, {64, 64}}, 40},
      {5, {{8, 9}, {10, 11}, {12, 13}, {14, 15}, {64, 64}}, 4},
  };
  for (const auto& c : cases) {
    const int16_t* record = GetRowRecord(page, c.y, page.rowRuns.words);
    ASSERT_NE(record, nullptr) << c.y;
    EXPECT_EQ(Pairs(record), c.pairs) << "row " << c.y;
    EXPECT_EQ(RecordBlack(record), c.black) << "row " << c.y;
    // Lengths are in 16-bit words: eight fixed words plus two for each pair, the closing pair
    // included. Row 2 has three pairs and so takes 14 words.
    EXPECT_EQ(RecordLength(record), 8 + 2 * static_cast<int>(c.pairs.size())) << "row " << c.y;
  }
  EXPECT_EQ(GetRowRecord(page, -1, page.rowRuns.words), nullptr);
  EXPECT_EQ(GetRowRecord(page, 6, page.rowRuns.words), nullptr);
  int16_t* row2 = GetRowRecord(page, 2, page.rowRuns.words);
  EXPECT_EQ(PreviousRecord(row2), GetRowRecord(page, 1, page.rowRuns.words)) << "word 1 steps back a row";
}

TEST_F(RunLengthPageTest, ColumnRecordsIncludePaddingColumns) {
  TestPage image = SmallPage();
  ASSERT_TRUE(image.Encode(page));
  // Columns close at the page height, 6, since the height is not padded as the width is.
  EXPECT_EQ(Pairs(GetColumnRecord(page, 0, page.columnRuns.words)), (PairList{{1, 2}, {4, 5}, {6, 6}}));
  EXPECT_EQ(Pairs(GetColumnRecord(page, 39, page.columnRuns.words)), (PairList{{2, 5}, {6, 6}}));
  EXPECT_EQ(RecordBlack(GetColumnRecord(page, 39, page.columnRuns.words)), 3);
  EXPECT_EQ(GetColumnRecord(page, 40, page.columnRuns.words), nullptr) << "padding columns are not handed out";
  // but they are encoded: the record after column 39 is column 40's.
  int16_t* padding = NextRecord(GetColumnRecord(page, 39, page.columnRuns.words));
  // Column 40 holds nothing but the padding ink of row 3, hence the single run 3..4.
  EXPECT_EQ(Pairs(padding), (PairList{{3, 4}, {6, 6}}));
  EXPECT_EQ(PreviousRecord(padding), GetColumnRecord(page, 39, page.columnRuns.words));
  // The index has an entry for each sixteenth line, so column 16 opens a new group. The step back
  // has to reach the last record of the group before it.
  int16_t* column16 = GetColumnRecord(page, 16, page.columnRuns.words);
  EXPECT_EQ(PreviousRecord(column16), GetColumnRecord(page, 15, page.columnRuns.words)) << "across a group";
}

TEST_F(RunLengthPageTest, RecordsReproduceEveryPixelOfARandomPage) {
  // 101 is not a multiple of 32, so this page has padding columns too, but without ink. The black
  // counts can therefore be compared directly with the drawn pixels.
  const int w = 101, h = 77;
  TestPage image(w, h);
  std::mt19937 random(7);
  std::vector<std::vector<bool>> ink(h, std::vector<bool>(w));
  // The chance of ink rises from 3 in 10 at the left edge to 8 in 10 at x = 100, which gives both
  // sparse and crowded records. The fixed seed keeps the page the same from run to run.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (static_cast<int>(random() % 10) < 3 + x / 20) ink[y][x] = true, image.Ink(x, y);
  ASSERT_TRUE(image.Encode(page));
  auto covered = [](const int16_t* record, int p) {
    for (auto [s, e] : Pairs(record))
      if (p >= s && p < e) return true;
    return false;
  };
  for (int y = 0; y < h; ++y) {
    int count = 0;
    for (int x = 0; x < w; ++x) {
      ASSERT_EQ(covered(GetRowRecord(page, y, page.rowRuns.words), x), ink[y][x]) << x << "," << y;
      ASSERT_EQ(covered(GetColumnRecord(page, x, page.columnRuns.words), y), ink[y][x]) << x << "," << y;
      count += ink[y][x];
    }
    EXPECT_EQ(RecordBlack(GetRowRecord(page, y, page.rowRuns.words)), count) << y;
  }
  // The offsets of every line and the walk from the index of every sixteenth find the same records.
  std::vector<int16_t*> looked, walked;
  const auto collect = [&](std::vector<int16_t*>& out) {
    for (int y = 0; y < h; ++y) out.push_back(GetRowRecord(page, y, page.rowRuns.words));
    for (int x = 0; x < w; ++x) out.push_back(GetColumnRecord(page, x, page.columnRuns.words));
  };
  collect(looked);
  // Swapping with empty vectors takes the per-line offsets away, so the second collection has to
  // walk from the sixteenth-line index. The record blocks themselves do not move, which is why the
  // two lists can be compared as pointers.
  std::vector<uint32_t> rowLines, columnLines;
  rowLines.swap(page.rowRuns.lines);
  columnLines.swap(page.columnRuns.lines);
  collect(walked);
  EXPECT_EQ(rowLines.size(), size_t(h));
  EXPECT_EQ(columnLines.size(), size_t(w));
  EXPECT_EQ(looked, walked);
  // The offsets go back so that the lookups below run on a complete page again.
  rowLines.swap(page.rowRuns.lines);
  columnLines.swap(page.columnRuns.lines);

  // Polarity 0: the same page with every byte inverted encodes the same.
  std::vector<uint8_t> inverted(image.bits(), image.bits() + page.geometry.size);
  // The padding bits are inverted along with the rest, so under polarity 0 they still count as
  // background and the pairs come out unchanged.
  for (uint8_t& b : inverted) b = static_cast<uint8_t>(~b);
  RunBlock rows, columns;
  // The encoders take the polarity from the page, not as an argument, so it is changed just around
  // these two calls and restored before the records are compared.
  page.geometry.polarity = 0;
  EXPECT_GT(EncodeRowRuns(page, inverted.data(), rows), 0u);
  EXPECT_GT(EncodeColumnRuns(page, inverted.data(), columns), 0u);
  page.geometry.polarity = 1;
  for (int y = 0; y < h; ++y)
    ASSERT_EQ(Pairs(GetRowRecord(page, y, rows.words)), Pairs(GetRowRecord(page, y, page.rowRuns.words))) << y;
  for (int x = 0; x < w; ++x)
    ASSERT_EQ(Pairs(GetColumnRecord(page, x, columns.words)), Pairs(GetColumnRecord(page, x, page.columnRuns.words)))
        << x;
  // These two blocks belong to the test and not to the page, so they are freed by hand.
  MemFree(rows.handle);
  MemFree(columns.handle);
}

TEST_F(RunLengthPageTest, ReencodingFollowsAChangedPage) {
  TestPage image = SmallPage();
  ASSERT_TRUE(image.Encode(page));
  // Row 0 goes from one pair to two, which makes its record two words longer and moves the records
  // behind it. In column 0 the new ink joins that of row 1, turning {1, 2} into {0, 2}.
  image.Fill(0, 0, 10, 1);
  EXPECT_EQ(ReencodeRunLengthPage(page, image.bits()), 1);
  EXPECT_EQ(Pairs(GetRowRecord(page, 0, page.rowRuns.words)), (PairList{{0, 10}, {64, 64}}));
  EXPECT_EQ(Pairs(GetColumnRecord(page, 0, page.columnRuns.words)), (PairList{{0, 2}, {4, 5}, {6, 6}}));
  EXPECT_EQ(Pairs(GetRowRecord(page, 5, page.rowRuns.words)).size(), 5u) << "later rows follow";
}

TEST_F(RunLengthPageTest, EncodersGrowTheirBlocksAndReportFailure) {
  // Every other pixel inked: the records outgrow a small block many times over.
  TestPage image(64, 3000);
  for (int y = 0; y < image.height(); ++y)
    for (int x = (y & 1); x < 64; x += 2) image.Ink(x, y);
  // Sets the page's dimensions without encoding, because the encoder is called directly below with
  // a block of the test's own.
  page.SetValues(image.width(), image.height(), 300);
  RunBlock rows;
  rows.handle = MemAlloc(MEM_MOVEABLE | MEM_ZEROINIT, 64);
  rows.words = static_cast<int16_t*>(MemLock(rows.handle));
  rows.bytes = 64;
  const uint32_t used = EncodeRowRuns(page, image.bits(), rows);
  // The count is in words. The index takes 2 * (187 + 2) = 378. Even rows have 32 runs and a
  // closing pair, 66 words; odd rows end in ink at 63 and need no closing pair, 64 words. With
  // eight more words for each record that makes 378 + 111000 + 108000 = 219378.
  EXPECT_EQ(used, 2u * ((3000 >> 4) + 2) + 1500u * (8 + 66) + 1500u * (8 + 64));
  // Twice the word count is the size in bytes, 438756, against the 64 the block started with.
  EXPECT_GE(rows.bytes, used * 2);
  EXPECT_EQ(Pairs(GetRowRecord(page, 2999, rows.words)).size(), 32u);
  EXPECT_EQ(RecordBlack(GetRowRecord(page, 2999, rows.words)), 32);

  MessageCatcher messages(page);
  RunBlock small;
  // The block starts without memory, so the encoder's first allocation is the one refused. Failure
  // is reported as 0 words used, together with a message.
  MemFailNextAllocations(1);
  EXPECT_EQ(EncodeRowRuns(page, image.bits(), small), 0u);
  MemFailNextAllocations(1);
  EXPECT_EQ(EncodeColumnRuns(page, image.bits(), small), 0u) << "work block refused";
  // Cancels any refusal still pending, so that later allocations succeed.
  MemFailNextAllocations(0);
  ASSERT_EQ(messages.shown.size(), 2u);
  // A search backwards from position 0 can match nowhere but at the start, so this is a prefix
  // test.
  EXPECT_EQ(messages.shown[0].rfind("ERROR: Not enought memory. Check whether", 0), 0u) << messages.shown[0];
  MemFree(rows.handle);
  MemFree(small.handle);
}

TEST_F(RunLengthPageTest, NextRunFindsTheRunOrTheGapAroundAPosition) {
  TestPage image = SmallPage();
  ASSERT_TRUE(image.Encode(page));
  // The result is 0 on ink and 1 on background, and x and end receive the bounds of the run or gap
  // around p. A line outside the page gives 1 with both bounds 0; a position past either end gives
  // an empty gap at that edge.
  const struct {
    bool column;
    int line, p;
    int result, x, end;
  } cases[] = {
      {false, 2, -1, 1, 0, 0},   // left of the page
      {false, 2, 40, 1, 40, 40}, // at the page width
      {false, 2, 0, 1, 0, 5},    // background before the first run
      {false, 2, 5, 0, 5, 9},
      {false, 2, 8, 0, 5, 9},
      {false, 2, 9, 1, 9, 38},   // between two runs
      {false, 2, 39, 0, 38, 40},
      {false, 3, 35, 0, 30, 40}, // a run into the padding ends at the width
      {false, 0, 17, 1, 0, 40},  // a row without ink
      {false, -1, 3, 1, 0, 0},
      {false, 6, 3, 1, 0, 0},
      {true, 0, 0, 1, 0, 1},
      {true, 0, 4, 0, 4, 5},
      {true, 0, 5, 1, 5, 6},
      {true, 0, 6, 1, 6, 6},     // at the page height
      {true, 40, 2, 1, 0, 0},    // a padding column
  };
  for (const auto& c : cases) {
    // x carries the position in and the start out. The -7 is no possible bound, so an end that was
    // never written would show.
    int x = c.p, end = -7;
    const int result = c.column ? NextColumnRun(page, x, end, c.line) : NextRowRun(page, x, end, c.line);
    EXPECT_EQ(result, c.result) << (c.column ? "column " : "row ") << c.line << " at " << c.p;
    EXPECT_EQ(x, c.x) << (c.column ? "column " : "row ") << c.line << " at " << c.p;
    EXPECT_EQ(end, c.end) << (c.column ? "column " : "row ") << c.line << " at " << c.p;
  }
}

TEST_F(RunLengthPageTest, BlackInSpanCountsTheOverlap) {
  TestPage image = SmallPage();
  ASSERT_TRUE(image.Encode(page));
  const int16_t* row2 = GetRowRecord(page, 2, page.rowRuns.words);  // (5,9) (38,40) (64,64)
  // Spans are half-open and partial overlaps count: 6..39 takes three pixels of (5,9) and one of
  // (38,40), which makes 4. Empty and reversed spans give 0.
  const struct {
    int a, b, black;
  } cases[] = {{0, 64, 6}, {5, 9, 4}, {6, 39, 4}, {9, 38, 0}, {0, 5, 0}, {39, 39, 0}, {40, 64, 0}, {70, 80, 0}, {8, 6, 0}};
  for (const auto& c : cases) EXPECT_EQ(BlackInSpan(c.a, c.b, row2), c.black) << c.a << ".." << c.b;
}

TEST_F(RunLengthPageTest, ProfilesOfRowsAndColumns) {
  TestPage image = SmallPage();
  ASSERT_TRUE(image.Encode(page));
  int16_t buffer[8];
  int mn, mx, mean;
  ShortRect all{0, 0, 40, 6};
  // The returned value is the largest count less the smallest: 40 - 0 here, and 3 - 2 for the
  // columns below.
  EXPECT_EQ(RowProfile(page, all, mn, mx, mean, buffer, page.rowRuns.words), 40);
  // Counts are clipped to the rectangle, so row 3 gives 10 although its record counts 34 with the
  // padding.
  EXPECT_EQ(std::vector<int16_t>(buffer, buffer + 6), (std::vector<int16_t>{0, 3, 6, 10, 40, 4}));
  EXPECT_EQ(mn, 0);
  EXPECT_EQ(mx, 40);
  // The mean is rounded by adding half the number of lines before dividing; plain division of 63
  // by 6 would give 10.
  EXPECT_EQ(mean, 11);  // (63 + 3) / 6

  ShortRect right{36, 1, 40, 5};
  EXPECT_EQ(ColumnProfile(page, right, mn, mx, mean, buffer, page.columnRuns.words), 1);
  EXPECT_EQ(std::vector<int16_t>(buffer, buffer + 4), (std::vector<int16_t>{2, 2, 3, 3}));
  EXPECT_EQ(mn, 2);
  EXPECT_EQ(mx, 3);

  buffer[0] = 99;
  // In turn: bottom past the height, right past the width, a negative left, no width and no
  // height.
  const ShortRect invalid[] = {{0, 0, 40, 7}, {0, 0, 41, 6}, {-1, 0, 4, 6}, {3, 3, 3, 5}, {0, 4, 4, 4}};
  for (const ShortRect& r : invalid) {
    // Starting from 5 proves that the call itself writes the zeros.
    mn = mx = mean = 5;
    EXPECT_EQ(RowProfile(page, r, mn, mx, mean, buffer, page.rowRuns.words), 0);
    EXPECT_EQ(mn + mx + mean, 0);
    EXPECT_EQ(buffer[0], 99) << "an invalid rectangle leaves the buffer alone";
  }
}

// Neighbouring lines of a profile share their run search; every count must still be the line's own.
TEST_F(RunLengthPageTest, ProfilesOfARandomPageMatchThePixels) {
  const int w = 120, h = 90;
  TestPage image(w, h);
  std::mt19937 random(11);
  std::vector<std::vector<bool>> ink(h, std::vector<bool>(w));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)  // denser towards the right and in bands, so the pair counts vary a lot
      if (static_cast<int>(random() % 12) < 1 + x / 15 + (y / 9 % 2) * 3) ink[y][x] = true, image.Ink(x, y);
  ASSERT_TRUE(image.Encode(page));
  // Holds a count for each line of the longer side, 120, with room to spare.
  std::vector<int16_t> buffer(200);
  for (int k = 0; k < 400; ++k) {
    const int x0 = random() % w, y0 = random() % h;
    // The right and bottom edges lie at least one past the left and top and at most at the page's
    // edge, so no rectangle is empty or invalid. With x0 = 119 the right edge can only be 120.
    const ShortRect r{int16_t(x0), int16_t(y0), int16_t(x0 + 1 + random() % (w - x0)),
                      int16_t(y0 + 1 + random() % (h - y0))};
    int mn = 0, mx = 0, mean = 0;
    RowProfile(page, r, mn, mx, mean, buffer.data(), page.rowRuns.words);
    for (int y = r.top; y < r.bottom; ++y) {
      int count = 0;
      for (int x = r.left; x < r.right; ++x) count += ink[y][x];
      ASSERT_EQ(buffer[size_t(y - r.top)], count) << "row " << y << " of rectangle " << k;
    }
    ColumnProfile(page, r, mn, mx, mean, buffer.data(), page.columnRuns.words);
    for (int x = r.left; x < r.right; ++x) {
      int count = 0;
      for (int y = r.top; y < r.bottom; ++y) count += ink[y][x];
      ASSERT_EQ(buffer[size_t(x - r.left)], count) << "column " << x << " of rectangle " << k;
    }
  }
}

TEST_F(RunLengthPageTest, RunAtClampsTheRunToThePage) {
  TestPage image = SmallPage();
  ASSERT_TRUE(image.Encode(page));
  // This record is not const: RunAt may change it, as the check on the written-back end shows. The
  // stored run is 30..64, and it is cut to 30..40 for a length of 10.
  int16_t* row3 = GetRowRecord(page, 3, page.rowRuns.words);
  int end = 0;
  EXPECT_EQ(RunAt(page, row3, 35, end), 10);
  EXPECT_EQ(end, 40);
  EXPECT_EQ(row3[kRunRecordHeaderWords + 1], 40) << "the clamped end is written back";
  int16_t* row2 = GetRowRecord(page, 2, page.rowRuns.words);
  // On background the length is 0, so a caller tells ink from a gap by the return value and can
  // use end to move on to the next run.
  EXPECT_EQ(RunAt(page, row2, 20, end), 0);
  EXPECT_EQ(end, 38) << "background reports the next run's start";
  EXPECT_EQ(RunAt(page, row2, 6, end), 4);
  EXPECT_EQ(end, 9);
  EXPECT_EQ(RunAt(page, row2, 2, end), 0);
  EXPECT_EQ(RunAt(page, row2, 40, end), 0);
}

TEST_F(RunLengthPageTest, BridgedRunAtJoinsShortGapsAroundShortRuns) {
  // At 300 dpi the bridging distance d is 37.
  TestPage image(256, 1);
  image.Fill(0, 0, 50, 1);
  image.Fill(60, 0, 100, 1);
  image.Fill(110, 0, 118, 1);
  image.Fill(121, 0, 130, 1);
  image.Fill(135, 0, 200, 1);
  image.Fill(230, 0, 232, 1);
  ASSERT_TRUE(image.Encode(page));
  int16_t* row = GetRowRecord(page, 0, page.rowRuns.words);
  // At x 112 the run 110..118 is only 8 long, so it is joined across the gaps of 10, 10, 3 and 5
  // into 0..200. At 119 the gap 118..121 takes the span of its two neighbours, 110..130, which is
  // 20. At 231 just the closing pair follows, so the run keeps its own length of 2.
  const struct {
    int x, length, end;
  } cases[] = {
      {20, 50, 50},    // first run: plain
      {70, 40, 100},   // second run: plain
      {112, 200, 200}, // short run: joined with two runs on each side
      {150, 65, 200},  // a run longer than d stays as it is
      {119, 20, 130},  // a short gap between two runs counts as their span
      {55, 0, 60},     // the gap after the first run
      {210, 0, 230},   // a wide gap
      {231, 2, 232},   // fewer than two pairs follow: plain
  };
  for (const auto& c : cases) {
    int end = 0;
    EXPECT_EQ(BridgedRunAt(page, row, c.x, end), c.length) << "x " << c.x;
    EXPECT_EQ(end, c.end) << "x " << c.x;
  }
}

}  // namespace

namespace {

// The cursor steps from record to record across index groups (16 lines), up, down and by jumps,
// and gives what NextRowRun and NextColumnRun give, also outside the page.
TEST(RunCursorTest, AnswersAsTheLineReadsInEveryOrder) {
  TestPage image(70, 50);
  std::mt19937 random(7);
  for (int k = 0; k < 600; ++k) image.Ink(int(random() % 70), int(random() % 50));
  // Two neighbouring rows wholly in ink: each is a single run from edge to edge, and each column
  // gets at least one run.
  image.Fill(0, 20, 70, 22);
  RecognitionPage page;
  ASSERT_TRUE(image.Encode(page));
  for (const bool columns : {false, true}) {
    const int lines = columns ? 70 : 50, positions = columns ? 50 : 70;
    std::vector<int> order;
    // Starts and ends one line outside the page, so the cursor has to recover after a line that
    // has no record.
    for (int n = -1; n <= lines; ++n) order.push_back(n);      // down
    for (int n = lines; n >= -1; --n) order.push_back(n);      // up
    for (int k = 0; k < 200; ++k) order.push_back(int(random() % (lines + 4)) - 2);  // jumps
    // Every position of some lines, forward and back: the cursor starts from the run it found last.
    std::vector<int> along;
    for (int p = 0; p < positions; ++p) along.push_back(p);
    for (int p = positions - 1; p >= 0; --p) along.push_back(p);
    // One cursor serves all the queries of a direction. What it remembers from earlier lines and
    // positions is under test, so making a new one inside the loops would defeat the check.
    RunCursor cursor(page, columns);
    // Going from 3 to 20 crosses an index group, 20 to 21 is a single step, and the last line is a
    // long jump.
    for (const int n : {3, 20, 21, lines - 1})
      for (const int p : along) {
        // Both calls overwrite their position and end, so each works on its own copies.
        int p1 = p, e1 = -7, p2 = p, e2 = -7;
        const int expected = columns ? NextColumnRun(page, p1, e1, n) : NextRowRun(page, p1, e1, n);
        ASSERT_EQ(cursor.Next(p2, e2, n), expected) << columns << " " << n << " " << p;
        ASSERT_EQ(p2, p1) << columns << " " << n << " " << p;
        ASSERT_EQ(e2, e1) << columns << " " << n << " " << p;
      }
    // Here the line changes after seven positions, two of them outside the page, so a run
    // remembered from one line must not be used for the next.
    for (const int n : order)
      for (const int p : {-1, 0, 1, 17, positions / 2, positions - 1, positions}) {
        int p1 = p, e1 = -7, p2 = p, e2 = -7;
        const int expected = columns ? NextColumnRun(page, p1, e1, n) : NextRowRun(page, p1, e1, n);
        ASSERT_EQ(cursor.Next(p2, e2, n), expected) << columns << " " << n << " " << p;
        ASSERT_EQ(p2, p1) << columns << " " << n << " " << p;
        ASSERT_EQ(e2, e1) << columns << " " << n << " " << p;
      }
  }
}

}  // namespace
