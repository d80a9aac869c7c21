// Painting rectangles, row spans and quadrilaterals out of a page, sparing and repairing the staff
// lines, and re-encoding the run-length page from the painted image.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "recognition/page/run_length_page.h"
#include "recognition/page/staff_list.h"
#include "recognition/symbols/occupancy_map.h"
#include "recognition/symbols/tests/page_image.h"

namespace {

// Paints shapes out of a small bilevel image through the map and reads the pixels back. The map
// works on the image's own bits, where a clear bit is ink and a set bit is background, so painting
// sets bits. Staff lines given at Init are spared unless paintAll is set, and can be drawn again
// afterwards. The last test carries the painted image back into the run-length page.
struct MapOnImage {
  explicit MapOnImage(TestPageImage& image, const StaffList& staves = StaffList()) {
    // The image has to be in the job before Init, which is given the job's address; the two
    // members therefore stay together for the whole test.
    job.image = image.Page();
    map.Init(&job, staves, 3);
  }
  PageJobRecord job;
  COccupancyMap map;
};

TEST(OccupancyMap, RowSpanMasks) {
  struct Case {
    int x1, x2;
    std::vector<uint8_t> bytes;  // the first three bytes of the row after painting
  };
  // The end column is excluded and the leftmost pixel is the highest bit: 3 to 11 sets pixels 3..7
  // (0x1F) and 8..10 (0xE0).
  const Case cases[] = {
      {3, 11, {0x1F, 0xE0, 0x00}},
      {3, 16, {0x1F, 0xFF, 0x00}},   // ends on a byte boundary: the next byte stays
      {0, 24, {0xFF, 0xFF, 0xFF}},
      {-4, 2, {0xC0, 0x00, 0x00}},   // clipped at 0
      {5, 5, {0x00, 0x00, 0x00}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x1);
    TestPageImage image(64, 8, true);
    MapOnImage m(image);
    m.map.MarkRowSpan(2, c.x1, c.x2);
    EXPECT_EQ(std::vector<uint8_t>(image.row(2), image.row(2) + 3), c.bytes);
    EXPECT_EQ(image.row(1)[0], 0x00) << "other rows untouched";
  }
}

TEST(OccupancyMap, StaffLinePiecesAreSparedAndRepaired) {
  TestPageImage image(128, 80, true);
  const StaffList staves = OneTestStaff();
  MapOnImage m(image, staves);
  EXPECT_EQ(m.map.Spans().size(), 40u);  // (2 - 1) samples x 8 pieces x 5 lines
  m.map.MarkRect(RECT{0, 0, 128, 80});
  const struct {
    int x, y;
    // On the line at row 20, rows 19 to 21 survive and row 22 does not. Along the line, column 95
    // is kept, while 10 and 100 lie outside the staff's 16 to 96.
    bool ink;
  } after[] = {{50, 20, true}, {50, 19, true}, {50, 21, true}, {50, 22, false}, {50, 25, false},
               {10, 20, false}, {100, 60, false}, {95, 60, true}};
  for (const auto& p : after) EXPECT_EQ(image.Ink(p.x, p.y), p.ink) << p.x << "," << p.y;

  // The lines survived the first pass, so paintAll is needed to wipe them and give
  // RestoreStaffLines something to repair.
  m.map.paintAll = 1;
  m.map.MarkRect(RECT{0, 0, 128, 80});
  EXPECT_FALSE(image.Ink(50, 20));
  m.map.RestoreStaffLines();
  for (int x = 16; x < 96; ++x)
    for (int line = 0; line < 5; ++line) ASSERT_TRUE(image.Ink(x, 20 + 10 * line)) << x << " line " << line;
  EXPECT_FALSE(image.Ink(96, 20));
  EXPECT_FALSE(image.Ink(50, 23));

  const StaffList single = OneTestStaff(1);
  MapOnImage lone(image, single);
  EXPECT_TRUE(lone.map.Spans().empty()) << "a one-sample staff gives no piece";
}

TEST(OccupancyMap, EmptyRectsAndLevelQuads) {
  TestPageImage image(64, 40, true);
  MapOnImage m(image);
  m.map.MarkRect(RECT{10, 5, 10, 30});
  // Left is greater than right here; like the zero width above, it must paint nothing.
  m.map.MarkRect(RECT{20, 5, 12, 30});
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 64; ++x) ASSERT_TRUE(image.Ink(x, y));

  m.map.MarkQuad(8, 10, 20, 40, 10, 20);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 64; ++x)
      ASSERT_EQ(image.Ink(x, y), !(x >= 8 && x < 40 && y >= 10 && y < 20)) << x << "," << y;
}

TEST(OccupancyMap, SlopedQuadFollowsItsEdges) {
  TestPageImage image(64, 40, true);
  MapOnImage m(image);
  m.map.MarkQuad(0, 10, 14, 32, 18, 22);  // falls 8 rows over 32 columns, 4 rows thick
  const struct {
    // The edges fall one row in four columns, so row y is painted from (y - 14) * 4 up to (y - 10)
    // * 4, clipped to 0..32. Row 16 gives 8 to 24; row 20 gives 24 to 40, cut to 32.
    int y, from, to;  // the painted columns of row y
  } rows[] = {{10, 0, 0}, {12, 0, 8}, {16, 8, 24}, {20, 24, 32}, {21, 28, 32}};
  for (const auto& r : rows)
    for (int x = 0; x < 40; ++x) ASSERT_EQ(image.Ink(x, r.y), !(x >= r.from && x < r.to)) << x << "," << r.y;
  EXPECT_TRUE(image.Ink(31, 10));
  EXPECT_FALSE(image.Ink(31, 20));
  EXPECT_TRUE(image.Ink(0, 20));
  EXPECT_TRUE(image.Ink(16, 9));
}

TEST(OccupancyMap, ReencodedPageEqualsAFreshEncoding) {
  TestPageImage image(96, 70, false);
  for (int y = 18; y < 64; ++y)
    for (int x = 30; x < 34; ++x) image.SetInk(x, y);  // a stem through the staff
  for (int x = 16; x < 96; ++x)
    for (int line = 0; line < 5; ++line) image.SetInk(x, 20 + 10 * line);
  RecognitionPage page;
  page.SetValues(image.width(), image.height(), 300);
  ASSERT_TRUE(BuildRunBlocks(page, image.bits()));
  const StaffList staves = OneTestStaff();
  MapOnImage m(image, staves);
  m.map.MarkRect(RECT{28, 16, 36, 66});
  // The page still holds the runs from before the painting until this call brings them up to date.
  EXPECT_EQ(m.map.Reencode(page), 1);

  RecognitionPage fresh;
  fresh.SetValues(image.width(), image.height(), 300);
  ASSERT_TRUE(BuildRunBlocks(fresh, image.bits()));
  for (int y = 0; y < image.height(); ++y) {
    const int16_t* a = GetRowRecord(page, y, page.rowRuns.words);
    const int16_t* b = GetRowRecord(fresh, y, fresh.rowRuns.words);
    ASSERT_EQ(RecordLength(a), RecordLength(b)) << y;
    // The first two words of each record are left out of the comparison. Equal lengths are
    // asserted first, so the compare stays inside both records.
    EXPECT_EQ(std::memcmp(a + 2, b + 2, (RecordLength(a) - 2) * sizeof(int16_t)), 0) << y;
  }
  // The staff lines stay whole across the wiped stem.
  for (int line = 0; line < 5; ++line) {
    // The search starts inside the line, and x moves back to the start of the run, 16.
    int x = 50, end = 0;
    ASSERT_EQ(NextRowRun(page, x, end, 20 + 10 * line), 0);
    EXPECT_EQ(x, 16);
    EXPECT_EQ(end, 96);
  }
  int x = 31, end = 0;
  EXPECT_EQ(NextRowRun(page, x, end, 25), 1) << "the stem is gone between the lines";
}

}  // namespace
