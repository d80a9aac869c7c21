#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "image_fixture.h"
#include "ocr/blobify.h"
#include "ocr/char_result.h"
#include "ocr/text_line.h"

using namespace ocr;

namespace {

void Fill(TestImage& image, int32_t x0, int32_t y0, int32_t w, int32_t h) {
  for (int32_t y = y0; y < y0 + h; ++y)
    for (int32_t x = x0; x < x0 + w; ++x) SetBlack(image.get(), x, y);
}

struct ListDeleter {
  void operator()(ShapeList* l) const { FreeShapeList(l); }
};
using OwnedList = std::unique_ptr<ShapeList, ListDeleter>;

int32_t CountBoxes(const ShapeList* list, int32_t minX, int32_t minY, int32_t maxX, int32_t maxY) {
  int32_t n = 0;
  for (int32_t i = 0; i < list->count; ++i) {
    const ShapeRecord* s = list->items[i];
    if (s->minX == minX && s->minY == minY && s->maxX == maxX && s->maxY == maxY) ++n;
  }
  return n;
}

// A zone of three lines of block letters (10 × 21, pitch 15) in a drawn frame: line 1 holds an
// "i" (dot over stem), a full stop and a descender touching a capital of line 2; two letters of
// line 3 have descenders touching an underline.
class ZoneTest : public ::testing::Test {
 protected:
  ZoneTest() : image_(420, 200) {
    Fill(image_, 4, 4, 412, 2);  // frame
    Fill(image_, 4, 194, 412, 2);
    Fill(image_, 4, 4, 2, 192);
    Fill(image_, 414, 4, 2, 192);
    for (int32_t k = 0; k < 14; ++k) {
      const int32_t x = 20 + 15 * k;
      if (k == 3) {
        Fill(image_, x + 3, 24, 4, 4);    // i dot
        Fill(image_, x + 3, 34, 4, 17);   // i stem
      } else if (k == 6) {
        Fill(image_, x, 30, 10, 21);
        Fill(image_, x + 2, 51, 5, 5);    // descender reaching line 2
      } else {
        Fill(image_, x, 30, 10, 21);
      }
      Fill(image_, x, 56, 10, 21);  // line 2
      Fill(image_, x, 110, 10, 21);
    }
    Fill(image_, 20 + 15 * 14, 47, 4, 4);  // full stop after line 1
    Fill(image_, 20 + 15 * 2 + 2, 131, 4, 8);  // descenders touching the underline
    Fill(image_, 20 + 15 * 5 + 2, 131, 4, 8);
    Fill(image_, 20, 138, 200, 3);             // underline
    shapes_.reset(Blobify(image_.get()));
  }

  TestImage image_;
  OwnedList shapes_;
};

TEST_F(ZoneTest, CleaningAndLinesOfAFramedZone) {
  ShapeList* shapes = shapes_.get();
  ASSERT_NE(shapes, nullptr);
  const int32_t before = shapes->count;
  RemoveFrames(shapes);
  EXPECT_EQ(shapes->count, before - 1);
  double w = 0, h = 0;
  ComputeStats(shapes, &w, &h, nullptr, nullptr);
  UnderlineTable underlines;
  EXPECT_EQ(RemoveRules(shapes, &underlines, w, h), 1);
  ASSERT_EQ(underlines.count, 1);
  EXPECT_EQ(underlines.entries[0].fromX, 20);
  EXPECT_EQ(underlines.entries[0].toX, 219);
  EXPECT_NEAR(underlines.entries[0].y, 139, 1);
  // The underlined letters are separate again, cut above the rule.
  EXPECT_EQ(CountBoxes(shapes, 50, 110, 59, 136), 1);
  EXPECT_EQ(CountBoxes(shapes, 95, 110, 104, 136), 1);
  EXPECT_EQ(CountBoxes(shapes, 20, 138, 219, 140), 0);
  ComputeStats(shapes, &w, &h, nullptr, nullptr);
  ASSERT_EQ(AssembleCharacters(shapes, w, h), 0);
  EXPECT_EQ(CountBoxes(shapes, 68, 24, 71, 50), 1);  // i dot merged with its stem
  EXPECT_EQ(CountBoxes(shapes, 230, 47, 233, 50), 1);  // the full stop stays apart

  std::vector<TextLine> lines;
  while (ShapeList* line = NextTextLine(shapes, std::trunc(h))) {
    lines.push_back(TextLine{});
    lines.back().shapes = line;
    LineMetrics(lines.back());
  }
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(shapes->count, 0);
  EXPECT_EQ(lines[0].shapes->count, 15);
  EXPECT_EQ(lines[1].shapes->count, 13);  // its capital under the descender went with line 1
  EXPECT_EQ(lines[0].startX, 20);
  for (const TextLine& l : lines)
    for (int32_t i = 1; i < l.shapes->count; ++i) EXPECT_LE(l.shapes->items[i - 1]->minX, l.shapes->items[i]->minX);
  GroupLineBlocks(lines.data(), 3);
  const auto cutRow = static_cast<int32_t>(lines[1].TopLineAt(110) + 0.5);
  EXPECT_GT(cutRow, 50);
  ASSERT_EQ(CutNeighbourLineShapes(lines.data(), 3), 0);
  // The descender of line 1 that touched the capital below is cut at line 2's top line.
  const ShapeRecord* cutUpper = lines[0].shapes->items[6];
  EXPECT_EQ(cutUpper->minX, 110);
  EXPECT_EQ(cutUpper->maxY, cutRow);
  ASSERT_EQ(lines[1].shapes->count, 14);
  EXPECT_EQ(CountBoxes(lines[1].shapes, 110, cutRow + 1, 119, 76), 1);
  EXPECT_EQ(lines[1].shapes->items[6]->minX, 110);  // in its place from the left
  for (TextLine& l : lines) FreeShapeList(l.shapes);
}

// Small print (9 points at 200 dpi): four x-height letters, four tall ones, then a mark after them.
// A comma hangs below the baseline and belongs to the line; a speck further down does not.
TEST(TextLines, MarksAfterSmallPrintJoinTheLineByTheirTop) {
  struct Case {
    const char* mark;
    int32_t top, width, height;
    bool inLine;
  };
  const Case cases[] = {
      {"comma", 32, 4, 5, true},
      {"full stop", 31, 3, 3, true},
      {"mark below the baseline", 35, 4, 4, false},
      {"speck well below", 43, 2, 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mark);
    TestImage image(200, 60);
    for (int32_t k = 0; k < 8; ++k) {
      if (k < 4)
        Fill(image, 20 + 14 * k, 23, 10, 11);
      else
        Fill(image, 20 + 14 * k, 17, 4, 17);
    }
    Fill(image, 20 + 14 * 8, c.top, c.width, c.height);
    OwnedList shapes(Blobify(image.get()));
    ASSERT_NE(shapes, nullptr);
    ASSERT_EQ(shapes->count, 9);
    OwnedList line(NextTextLine(shapes.get(), 13));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->count, c.inLine ? 9 : 8);
    EXPECT_EQ(shapes->count, c.inLine ? 0 : 1);
  }
}

TEST(ZoneCleaning, FramesAndLoneLines) {
  TestImage image(400, 100);
  Fill(image, 10, 10, 30, 30);   // filled block: not a frame
  Fill(image, 50, 10, 300, 3);   // lone line
  Fill(image, 50, 30, 90, 3);    // too short to be one
  Fill(image, 50, 50, 3, 3);
  OwnedList shapes(Blobify(image.get()));
  RemoveFrames(shapes.get());
  EXPECT_EQ(shapes->count, 4);
  RemoveLoneLines(shapes.get());
  EXPECT_EQ(shapes->count, 3);
  EXPECT_EQ(CountBoxes(shapes.get(), 50, 10, 349, 12), 0);
  OwnedList large(NewShapeList());
  ExtractLargeObjects(5, shapes.get(), large.get(), 5);
  EXPECT_EQ(large->count, 2);  // the block and the short line are large beside 5 × 5 print
  EXPECT_EQ(shapes->count, 1);
}

// Shapes of boxes (x, width) on one line of height h.
OwnedList BoxLine(const std::vector<std::pair<int32_t, int32_t>>& boxes, int32_t h = 21) {
  OwnedList list(NewShapeList());
  for (const auto& [x, w] : boxes) {
    ShapeRecord* s = NewShape();
    for (int32_t y = 0; y < h; ++y)
      for (int32_t dx = 0; dx < w; ++dx) AddPoint(s, x + dx, 100 + y);
    AddShape(list.get(), s);
  }
  return list;
}

TEST(LineMetricsTable, PitchBaselinesAndEdges) {
  {
    TextLine line;
    OwnedList one = BoxLine({{5, 10}});
    line.shapes = one.get();
    LineMetrics(line);
    EXPECT_EQ(line.slope, 0);
    EXPECT_EQ(line.topLine, 100);
    EXPECT_EQ(line.baseline, 120);
  }
  {
    std::vector<std::pair<int32_t, int32_t>> mono, prop;
    for (int32_t k = 0; k < 20; ++k) mono.push_back({20 * k, 12});
    const int32_t widths[] = {6, 14, 9, 4, 12, 8, 16, 5, 10, 7, 13, 6, 11, 4, 15, 9, 8, 12, 5, 10};
    int32_t x = 0;
    for (const int32_t w : widths) {
      prop.push_back({x, w});
      x += w + 2;
    }
    double pitch = 0, deviation = 0;
    OwnedList a = BoxLine(mono), b = BoxLine(prop);
    EXPECT_EQ(EstimatePitch(a.get(), 12, &pitch, &deviation), 1);
    EXPECT_LT(deviation, 1);
    EXPECT_NEAR(pitch, 20, 0.5);
    EXPECT_EQ(EstimatePitch(b.get(), 9, &pitch, &deviation), 0);
    OwnedList narrow = BoxLine({{0, 12}, {30, 2}, {40, 2}});
    EXPECT_EQ(EstimatePitch(narrow.get(), 12, &pitch, &deviation), 0);
    EXPECT_EQ(pitch, 12);
    EXPECT_EQ(deviation, 10000);
  }
  {
    OwnedList stop = BoxLine({{100, 4}}, 4);
    CharResult* r = AttachCharResult(stop->items[0]);
    r->character = '.';
    r->probability = 1;
    EXPECT_EQ(RightEdge(stop->items[0]), 103 + 2);
    r->probability = 0;
    EXPECT_EQ(RightEdge(stop->items[0]), 103);
    EXPECT_EQ(LeftEdge(stop->items[0]), 100);
  }
}

// Small proportional print whose letters broke into stems of even width: a pitch of about 7 pixels
// deviating by three quarters of a pixel is no fixed pitch (its quarter-pitch word space cut every
// word), while fixed-pitch print of 15 pixels deviating by two thirds of a pixel still is.
TEST(LineMetricsTable, FixedPitchNeedsAnEvenPitch) {
  struct Case {
    const char* name;
    std::vector<int32_t> steps;  // distance to the next box, cycled
    int32_t width, pitchFrom, pitchTo;
    int fixed;
  };
  const Case cases[] = {
      {"broken small print", {7, 6, 8, 7, 6, 7, 8, 9, 6}, 5, 6, 8, 0},
      {"fixed pitch", {15, 14, 16, 15, 13, 15, 17, 15, 14}, 9, 14, 16, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::pair<int32_t, int32_t>> boxes;
    int32_t x = 0;
    for (int32_t k = 0; k < 40; ++k) {
      boxes.push_back({x, c.width});
      x += c.steps[k % c.steps.size()];
    }
    OwnedList line = BoxLine(boxes, 12);
    double pitch = 0, deviation = 0;
    const int fixed = EstimatePitch(line.get(), c.width, &pitch, &deviation);
    EXPECT_EQ(fixed, c.fixed);
    EXPECT_GE(pitch, c.pitchFrom);
    EXPECT_LE(pitch, c.pitchTo);
  }
}

// The word space must fall between the line's letter gaps and its spaces: in clean print, and in
// blurred print whose letters broke into stems standing 3 to 5 pixels apart, some overlapping in x
// (as P052 Roman reads at 9 points, 200 dpi), also where the pieces are so narrow that the mean
// width is a third of the line's height and a letter gap reaches 6 pixels ("Choirs" read "Choi rs").
TEST(LineMetricsTable, WordSpaceFallsBetweenLetterGapsAndSpaces) {
  struct Case {
    const char* name;
    std::vector<int32_t> letterGaps;  // between neighbours' boxes, cycled through each word
    int32_t width, space;
    bool speckled;
    double reference = 16;
  };
  const Case cases[] = {
      {"clean", {1, 2, 1, 2, 1}, 8, 6, false},
      {"broken letters", {4, 1, 4, 3, -2, 5, 4, 2, 3, -1}, 6, 10, true},
      {"broken letters, clean zone", {4, 1, 4, 3, -2, 4, 2, 3, -1}, 6, 10, false},
      {"narrow broken letters", {2, 1, 6, 3, 0, 2, 1, 3, 2}, 4, 9, true, 17},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::pair<int32_t, int32_t>> boxes;
    int32_t x = 0;
    size_t k = 0;
    int32_t widest = 0;
    for (int32_t word = 0; word < 6; ++word) {
      for (int32_t piece = 0; piece < 6; ++piece) {
        boxes.push_back({x, c.width});
        const int32_t gap = piece == 5 ? c.space : c.letterGaps[k++ % c.letterGaps.size()];
        if (piece < 5) widest = std::max(widest, gap);
        // LeftEdge(next) - RightEdge(this): the next box starts `gap` past this one's last column.
        x += c.width - 1 + gap;
      }
    }
    OwnedList line = BoxLine(boxes, 12);
    double meanWidth = 0;
    ComputeStats(line.get(), &meanWidth, nullptr, nullptr, nullptr);
    const int32_t space = WordSpaceProportional(line.get(), meanWidth, c.reference, c.speckled);
    EXPECT_GT(space, widest);
    EXPECT_LE(space, c.space);
  }
}

TEST(LineMetricsTable, RecognitionRejectsAndMeasuresFontSize) {
  struct Case {
    double reference;
    int32_t dpi;
    int rejected;
    int32_t fontSize;
  };
  // Lines under 5.5 points (a dot of a music font read as a letter) are rejected before they are
  // measured; at 5.5 points they are text.
  const Case cases[] = {{7, 300, 1, 0},    {29, 300, 0, 10}, {29, 0, 0, 10},  {29, 150, 0, 20},
                        {15, 300, 1, 0},   {15, 0, 1, 0},    {10, 200, 1, 0}, {15.8, 300, 0, 6},
                        {10.5, 200, 0, 6}, {8, 150, 0, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.reference << " pixels at " << c.dpi << " dpi");
    OwnedList shapes = BoxLine({{0, 1}}, 1);  // one pixel: removed as noise before classification
    TextLine line;
    line.shapes = shapes.get();
    line.topLine = 100;
    line.baseline = 100 + c.reference;
    line.meanWidth = 10;
    line.meanHeight = 20;
    EXPECT_EQ(LineRecognition(line, c.dpi), 1);  // no shape left: rejected either way
    EXPECT_EQ(line.fontSize, c.fontSize);
  }
}

// The rows a line crosses hold every point on it: counting there answers as counting all points
// does, for sloping lines through shapes with points left of zero and above the line's ends, at the
// counts on either side of the answer.
TEST(ShapeRowsTable, AnswersAsCountingEveryPoint) {
  std::mt19937 random(7);
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    std::unique_ptr<ShapeRecord, void (*)(ShapeRecord*)> shape(NewShape(), FreeShape);
    ASSERT_NE(shape, nullptr);
    const int32_t x0 = static_cast<int32_t>(random() % 200) - 100, y0 = static_cast<int32_t>(random() % 50);
    const int32_t w = 5 + static_cast<int32_t>(random() % 300), h = 1 + static_cast<int32_t>(random() % 40);
    const int32_t points = 1 + static_cast<int32_t>(random() % 2000);
    for (int32_t i = 0; i < points; ++i)
      ASSERT_EQ(AddPoint(shape.get(), x0 + static_cast<int32_t>(random() % w), y0 + static_cast<int32_t>(random() % h)), 0);
    ShapeRows rows;
    rows.Assign(shape.get());
    for (int line = 0; line < 30; ++line) {
      const double slope = (static_cast<double>(random() % 2001) - 1000) / 5000;  // within +-0.2
      const double intercept = y0 - 20 + static_cast<double>(random() % 8000) / 100;
      int32_t on = 0;
      for (int32_t i = 0; i < shape->count; ++i)
        on += static_cast<int32_t>(slope * shape->points[i].x + intercept + 0.5) == shape->points[i].y;
      for (const int32_t n : {0, on - 1, on, on + 1})
        EXPECT_EQ(rows.CountOnLine(slope, intercept, n), CountPointsOnLine(slope, intercept, n, shape.get()))
            << "slope " << slope << " intercept " << intercept << " n " << n;
    }
  }
  // A shape without points has none on any line.
  std::unique_ptr<ShapeRecord, void (*)(ShapeRecord*)> empty(NewShape(), FreeShape);
  ShapeRows rows;
  rows.Assign(empty.get());
  EXPECT_FALSE(rows.CountOnLine(0, 0, 0));
}

}  // namespace
