/*
 * Checks the labelling of black pixels into shapes against an independent flood fill, on small
 * drawn figures and on random noise. Further tests cover pixels outside the image width, the limit
 * on the number of shapes, grey and unsupported images, failing allocations, a page read from a
 * BMP file and a page of rendered text. Reports are captured where a test expects one, and
 * allocation failures are switched on just around the call under test.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QFont>
#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <random>

#include "image_fixture.h"
#include "ocr/blobify.h"
#include "ocr/image_list.h"
#include "ocr/ocr_memory.h"
#include "platform/testing/scratch_dir.h"
#include "report_capture.h"

using namespace ocr;

namespace {

// The set drops repeated points, so the caller compares the shape's count separately.
PointSet PointsOf(const ShapeRecord* s) {
  PointSet set;
  for (int32_t i = 0; i < s->count; ++i) set.insert({s->points[i].x, s->points[i].y});
  return set;
}

// The labelling agrees with a flood fill: same components, same order, exact boxes, trimmed arrays.
void ExpectMatchesFlood(TestImage& image, const std::string& name) {
  const int32_t w = GetImageWidth(image.get()), h = GetImageHeight(image.get());
  const std::vector<PointSet> expected = FloodComponents(image, w, h);
  ShapeList* list = BlobifyBINARY(image.get());
  ASSERT_NE(list, nullptr) << name;
  // A fatal check, because the loop below indexes expected by the list's positions. It leaves this
  // helper alone, which is why callers wrap it in ASSERT_NO_FATAL_FAILURE.
  ASSERT_EQ(list->count, static_cast<int32_t>(expected.size())) << name;
  for (int32_t i = 0; i < list->count; ++i) {
    const ShapeRecord* s = list->items[i];
    const PointSet points = PointsOf(s);
    EXPECT_EQ(points, expected[i]) << name << " shape " << i;
    EXPECT_EQ(s->count, static_cast<int32_t>(expected[i].size())) << name << " shape " << i << ": no point twice";
    // Equal capacity and count show that the point array was cut down to the points in use.
    EXPECT_EQ(s->capacity, s->count) << name << " shape " << i;
    // The list is the sole holder, so freeing it also frees its shapes.
    EXPECT_EQ(s->refCount, 1) << name;
    // An inside-out box, which the first point replaces on all four sides.
    int32_t minX = w, minY = h, maxX = -1, maxY = -1;
    for (auto [x, y] : expected[i]) {
      minX = std::min(minX, x);
      maxX = std::max(maxX, x);
      minY = std::min(minY, y);
      maxY = std::max(maxY, y);
    }
    EXPECT_EQ(std::vector<int32_t>({s->minX, s->minY, s->maxX, s->maxY}), std::vector<int32_t>({minX, minY, maxX, maxY}))
        << name << " shape " << i;
  }
  FreeShapeList(list);
}

}  // namespace

TEST(Blobify, FiguresMatchFloodFill) {
  // Pixels that touch at a corner belong together. The U, W and staircase figures have arms that
  // look separate until a lower row joins them, so shapes begun apart must be merged. In the
  // figure reaching down-left, the pixels at x 3 and 2 touch diagonally while the one at x 0
  // stands alone, giving 2.
  const struct {
    const char* name;
    std::vector<std::string> rows;
    int32_t shapes;
  } cases[] = {
      {"all white", {"....", "....", "...."}, 0},
      {"corner-touching diagonal is one shape", {"#...", ".#..", "..#.", "...."}, 1},
      {"anti-diagonal is one shape", {"...#", "..#.", ".#..", "#..."}, 1},
      {"4-connected plus", {".#.", "###", ".#."}, 1},
      {"U whose arms meet at the bottom", {"#...#", "#...#", "#...#", "#####"}, 1},
      {"W with three arms", {"#.#.#", "#.#.#", "#####"}, 1},
      {"ring with a hole", {".###.", "#...#", "#...#", ".###."}, 1},
      {"shapes touching every border", {"##..#", "#....", ".....", "....#", "#.###"}, 4},
      {"last column reaches down-left", {"...#", "..#.", "#..."}, 2},
      {"one pixel wide", {"#", "#", ".", "#", ".", ".", "#"}, 3},
      {"two pixels wide", {"#.", ".#", "..", ".#", "#."}, 2},
      {"one row", {"##.#..###.#"}, 4},
      {"spiral", {"#######", "#.....#", "#.###.#", "#.#.#.#", "#.#...#", "#.#####"}, 1},
      {"staircase merging late", {"#.#.#.#", "#.#.#.#", "#.#.#.#", "#######"}, 1},
  };
  for (const auto& c : cases) {
    TestImage image(c.rows);
    ASSERT_NO_FATAL_FAILURE(ExpectMatchesFlood(image, c.name));
    // The helper has freed its own list, so the image is labelled again. The count written by hand
    // does not depend on the flood fill.
    ShapeList* list = BlobifyBINARY(image.get());
    EXPECT_EQ(list->count, c.shapes) << c.name;
    FreeShapeList(list);
  }
}

TEST(Blobify, RandomNoiseMatchesFloodFill) {
  // The fixed seed and the direct use of the generator's numbers give the same images on each run;
  // the standard distributions may differ between libraries.
  std::mt19937 random(16);
  for (int round = 0; round < 40; ++round) {
    // Widths run from 1 to 70 and heights from 1 to 40, so many rows end in the middle of a byte.
    const int32_t w = 1 + static_cast<int32_t>(random() % 70), h = 1 + static_cast<int32_t>(random() % 40);
    // Gives 20 to 69 percent black, from scattered specks to large joined areas.
    const unsigned density = 20 + random() % 50;  // percent
    TestImage image(w, h);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x)
        if (random() % 100 < density) SetBlack(image.get(), x, y);
    // The name carries the round and the size, which is enough to find the failing image again.
    ASSERT_NO_FATAL_FAILURE(ExpectMatchesFlood(
        image, "noise " + std::to_string(round) + " " + std::to_string(w) + "x" + std::to_string(h)));
  }
}

TEST(Blobify, PaddingBitsAreNotPixels) {
  TestImage image({"#.#", "..."});
  // The three pixels take the top three bits of the byte, and 0x1F sets the other five.
  GetImageRow(image.get(), 0)[0] |= 0x1F;  // bits past the width
  GetImageRow(image.get(), 1)[1] = 0xFF;   // padding bytes
  ShapeList* list = BlobifyBINARY(image.get());
  ASSERT_NE(list, nullptr);
  // The pixels at x 0 and 2 have a white one between them and no black neighbour below, so they
  // stay two shapes.
  EXPECT_EQ(list->count, 2);
  FreeShapeList(list);
}

TEST(Blobify, StopsAtTheShapeLimit) {
  // Isolated pixels on every second row and column of a 9 x 9 image: 25 shapes, limit (81 + 3) / 4.
  std::vector<std::string> rows(9, std::string(9, '.'));
  // Even positions 0 to 8 give 5 x 5 dots. An odd side fits more isolated dots than a quarter of
  // the area, which is how the limit is passed.
  for (int y = 0; y < 9; y += 2)
    for (int x = 0; x < 9; x += 2) rows[y][x] = '#';
  TestImage image(rows);
  ReportCapture reports;
  ShapeList* list = BlobifyBINARY(image.get());
  ASSERT_NE(list, nullptr);
  // (81 + 3) / 4 is 21. Reaching the limit returns the shapes found so far, not null.
  ASSERT_EQ(list->count, 21);
  // Four full rows of five dots fill items 0 to 19, so item 20 opens the row at y = 8.
  EXPECT_EQ(list->items[20]->minX, 0) << "the first pixel of the fifth row of dots";
  EXPECT_EQ(list->items[20]->minY, 8);
  EXPECT_THAT(reports.messages(), ::testing::ElementsAre("BlobifyBINARY: To much shapes (21)"));
  FreeShapeList(list);
}

TEST(Blobify, GreyAndOtherTypes) {
  TestImage grey(5, 3, IMAGE_GRAY);
  // Fills whole strides, so the padding bytes are white as well.
  std::fill(GetImageBits(grey.get()), GetImageBits(grey.get()) + GetImageStride(grey.get()) * 3, 127);
  ShapeList* none = Blobify(grey.get());
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->count, 0) << "values at or above 127 are white";
  FreeShapeList(none);

  // 126 is the highest value that still counts as black. This pixel touches the one at (1, 1) by a
  // corner, and (4, 2) is apart from both, hence two shapes.
  GetImageRow(grey.get(), 0)[0] = 126;
  GetImageRow(grey.get(), 1)[1] = 0;
  GetImageRow(grey.get(), 2)[4] = 10;
  ShapeList* two = Blobify(grey.get());
  ASSERT_NE(two, nullptr);
  EXPECT_EQ(two->count, 2);
  FreeShapeList(two);

  ReportCapture reports;
  TestImage colour(4, 4, IMAGE_RGB24);
  EXPECT_EQ(Blobify(colour.get()), nullptr);
  EXPECT_THAT(reports.errors(), ::testing::ElementsAre("Blobify: Not supported for this image type"));
  // Stands after the check of the reports, so the test asks for the null result alone here.
  EXPECT_EQ(BlobifyBINARY(nullptr), nullptr);
}

TEST(Blobify, OutOfMemoryReturnsNull) {
  // Allocation order: label table (two rows), shape table, first shape record and its points, ...
  TestImage image({"#..#", "#..#", "####"});
  // after is the number of allocations that succeed before one fails. The image is 4 wide, so the
  // two-row label table has 8 elements; with 3 the first shape's record is made and its point
  // array fails.
  const struct {
    unsigned after;
    const char* report;
  } cases[] = {
      {0, "AllocTab: Out of memory while allocating 8 elements for shapes array"},
      {1, "BlobifyBINARY: Out of memory (1)"},
      {3, "BAllocShapestruct: Out of Memory"},
  };
  for (const auto& c : cases) {
    ReportCapture reports;
    OcrFailNextAllocations(1, c.after);
    EXPECT_EQ(BlobifyBINARY(image.get()), nullptr) << c.report;
    // Switches the failure off before the checks, so that one still pending cannot hit later code.
    OcrFailNextAllocations(0);
    EXPECT_THAT(reports.errors(), ::testing::ElementsAre(c.report));
  }
  // Past the pass, a failure to make the result list is reported too.
  for (unsigned after = 4; after < 40; ++after) {
    ReportCapture reports;
    OcrFailNextAllocations(1, after);
    ShapeList* list = BlobifyBINARY(image.get());
    OcrFailNextAllocations(0);
    // Both outcomes are allowed, since for a large after the call may finish before the failure is
    // due. A returned list must still hold the single U-shaped figure, and a null must come with a
    // report.
    if (list) {
      EXPECT_EQ(list->count, 1) << after;
      FreeShapeList(list);
    } else {
      EXPECT_FALSE(reports.errors().empty() && reports.messages().empty()) << "silent failure after " << after;
    }
  }
}

// A page written by another BMP writer (rows stored bottom-up, palette entry 0 black) is read
// with its top row first and its black pixels as shapes.
TEST(Blobify, BmpPageKeepsItsTopRowAndBlack) {
  QImage drawn(16, 8, QImage::Format_RGB32);
  drawn.fill(Qt::white);
  // The block of 3 x 2 pixels at the top and the single dot at the bottom differ in size and
  // place, so a page read upside down would give other boxes.
  for (int y = 0; y < 2; ++y)
    for (int x = 1; x < 4; ++x) drawn.setPixelColor(x, y, Qt::black);
  drawn.setPixelColor(14, 7, Qt::black);
  ScratchDir dir;
  const QString path = dir.file("page.bmp");
  // Threshold conversion keeps plain black and white without a dither pattern, which would add
  // stray pixels.
  ASSERT_TRUE(drawn.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither).save(path, "BMP"));

  uint16_t compression = 0;
  ItemList* pages = ReadImageFilePages(path.toLocal8Bit().constData(), &compression, nullptr);
  ASSERT_NE(pages, nullptr);
  ShapeList* list = Blobify(GetListItem(pages, 0));
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->count, 2);
  auto box = [](const ShapeRecord* s) { return std::vector<int32_t>({s->minX, s->minY, s->maxX, s->maxY}); };
  // Boxes are inclusive: columns 1 to 3 and rows 0 to 1 hold the 6 pixels drawn.
  EXPECT_EQ(box(list->items[0]), (std::vector<int32_t>{1, 0, 3, 1})) << "the block at the top";
  EXPECT_EQ(list->items[0]->count, 6);
  EXPECT_EQ(box(list->items[1]), (std::vector<int32_t>{14, 7, 14, 7})) << "the dot at the bottom";
  FreeShapeList(list);
  FreeImageList(pages);
}

// A page of text drawn here: one shape per letter, two for i and j.
TEST(Blobify, RenderedTextGivesOneShapePerLetter) {
  const int id = QFontDatabase::addApplicationFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  // addApplicationFont returns -1 when the file cannot be loaded, and the family lookup below
  // needs a valid id.
  ASSERT_GE(id, 0) << "fonts-dejavu-core is missing";
  QFont font(QFontDatabase::applicationFontFamilies(id).first());
  font.setPixelSize(40);
  // The extra 6 pixels keep neighbouring letters from touching, which would merge them into one
  // shape.
  font.setLetterSpacing(QFont::AbsoluteSpacing, 6);
  // Without smoothing there are no grey edge pixels for the threshold to judge.
  font.setStyleStrategy(QFont::NoAntialias);
  const QStringList lines = {"The quick brown fox", "jumps over the lazy dog", "Sing with joy in winter",
                             "PACK MY BOX WITH FIVE DOZEN", "LIQUOR JUGS 1234567890"};
  QImage page(900, 70 * lines.size() + 40, QImage::Format_Mono);
  page.fill(1);
  {
    // The inner scope ends the painter before the page is converted.
    QPainter painter(&page);
    painter.setFont(font);
    painter.setPen(Qt::black);
    for (int i = 0; i < lines.size(); ++i) painter.drawText(20, 60 + 70 * i, lines[i]);
  }
  const QImage grey = page.convertToFormat(QImage::Format_Grayscale8);
  TestImage image(grey.width(), grey.height());
  for (int y = 0; y < grey.height(); ++y)
    for (int x = 0; x < grey.width(); ++x)
      if (grey.constScanLine(y)[x] < 128) SetBlack(image.get(), x, y);

  int32_t expected = 0;
  // The sum relies on the lines having no punctuation or accents. "Sing with joy in winter" has 19
  // letters, four of them i and one j, so it adds 24.
  for (const QString& line : lines)
    for (QChar ch : line) expected += ch == ' ' ? 0 : (ch == 'i' || ch == 'j') ? 2 : 1;
  ShapeList* list = Blobify(image.get());
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->count, expected);
  FreeShapeList(list);
}
