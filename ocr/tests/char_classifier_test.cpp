/*
 * Checks how a shape becomes a character: the choice of aspect class, the reduction to a luminance
 * grid, the guide-line features and the rules that rescale the network's outputs. Except where
 * memory is made to fail, classification runs on a KnownOutputs network, so the expected scores
 * follow from the rules alone, and its destructor puts the former network back. Dictionary
 * language, italic mode, trace flag and allocation failures outlive a single call, so a test sets
 * what it relies on before ClassifyShape and switches modes and failures off again afterwards.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "char_fixture.h"
#include "image_fixture.h"
#include "ocr/char_classifier.h"
#include "ocr/char_result.h"
#include "ocr/library_report.h"
#include "ocr/ocr_memory.h"
#include "ocr/word_dictionary.h"
#include "report_capture.h"

using namespace ocr;

namespace {

// Top-left pixel and size, so a rectangle covers x to x + w - 1 and y to y + h - 1. It must lie
// inside the image when drawn, because the loops that paint it index the rows without a bounds
// check.
struct Rect {
  int32_t x, y, w, h;
};

// A w × h image with the rectangles black.
std::vector<std::string> Rows(int32_t w, int32_t h, std::initializer_list<Rect> blacks) {
  // Starts all white ('.'); overlapping rectangles simply paint the same pixels black again.
  std::vector<std::string> rows(h, std::string(w, '.'));
  for (const Rect& r : blacks)
    for (int32_t y = r.y; y < r.y + r.h; ++y)
      for (int32_t x = r.x; x < r.x + r.w; ++x) rows[y][x] = '#';
  return rows;
}

// Sets the dictionary language without a dictionary (for the rules that read it).
void UseLanguage(int32_t language) { LoadDictionaryBytes("", language); }

// One shape on one line, with the network outputs it meets and the scores expected back. `rest`
// and `outputs` are in thousandths as KnownOutputs takes them, while `scores` are fractions; a
// negative score marks a character that is not looked up. `aspect` has to match the class of the
// shape's size, or the known network would be installed where this shape does not read.
struct ClassifyCase {
  const char* name;
  Rect shape;
  double up, down;
  int fixedPitch, interspace;
  int aspect;
  int32_t rest;
  std::map<uint8_t, int32_t> outputs;
  char best;
  std::vector<std::pair<char, double>> scores;
};

}  // namespace

// Classes run from tall (0) to flat (3) by height over width. The sizes sit close to the limits on
// both sides: 19/10 = 1.9 is class 0 but 37/20 = 1.85 is class 1, 26/20 = 1.3 is class 1 but 25/20
// = 1.25 is class 2, and 17/20 = 0.85 is class 2 but 16/20 = 0.8 is class 3.
TEST(CharClassifier, AspectClassesAndTheirGrids) {
  const struct {
    int32_t w, h;
    int aspect;
  } cases[] = {{10, 19, 0}, {20, 37, 1}, {20, 26, 1}, {20, 25, 2}, {40, 50, 2}, {20, 17, 2}, {20, 16, 3}, {30, 2, 3}};
  for (const auto& c : cases) EXPECT_EQ(CharAspectClass(c.w, c.h), c.aspect) << c.w << " x " << c.h;
}

// The image size selects the path, and the paths differ in polarity: two give 1 for black, two
// give 1 for white. In the block path, one black pixel of four leaves 255 * 3 / 4 = 191 after
// integer division. In the area path a cell is 1.5 pixels wide, so the single pixel at (7, 1)
// straddles four cells and gives each 0.5 * 0.5 = 0.25 of an area of 2.25. In the general path, 10
// black pixels of 25 leave 15 white, which is 153 / 255.
TEST(CharClassifier, ImgToLumTakesFourPathsWithTheirPolarities) {
  const struct {
    const char* path;
    int32_t w, h;
    std::vector<Rect> blacks;
    double rest;                                          // every cell not listed
    std::vector<std::pair<int, double>> cells;            // index row * 8 + column
  } cases[] = {
      {"same size, black 1", 8, 8, {{2, 3, 1, 1}, {7, 7, 1, 1}}, 0.0, {{3 * 8 + 2, 1.0}, {63, 1.0}}},
      {"2 x 2 blocks, white 1", 16, 16, {{0, 0, 2, 2}, {4, 2, 1, 1}, {14, 14, 2, 1}}, 1.0,
       {{0, 0.0}, {8 + 2, 191 / 255.0}, {7 * 8 + 7, 127 / 255.0}}},
      {"area, black 1", 12, 12, {{0, 0, 6, 3}, {7, 1, 1, 1}}, 0.0,
       {{0, 1.0}, {1, 1.0}, {2, 1.0}, {3, 1.0}, {8, 1.0}, {9, 1.0}, {10, 1.0}, {11, 1.0}, {4, 0.25 / 2.25},
        {5, 0.25 / 2.25}, {8 + 4, 0.25 / 2.25}, {8 + 5, 0.25 / 2.25}}},
      {"general reduction, white 1", 40, 40, {{0, 0, 5, 5}, {35, 35, 5, 2}}, 1.0,
       {{0, 0.0}, {63, (255 * 15 / 25) / 255.0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    std::vector<std::string> rows(c.h, std::string(c.w, '.'));
    for (const Rect& r : c.blacks)
      for (int32_t y = r.y; y < r.y + r.h; ++y)
        for (int32_t x = r.x; x < r.x + r.w; ++x) rows[y][x] = '#';
    TestImage image(rows);
    // Filled with -1, a value no expected cell has, so a cell that was never written shows up as a
    // mismatch.
    std::vector<double> grid(64, -1);
    ASSERT_EQ(ImgToLum(2, image.get(), grid.data()), 0);
    // Every cell starts at the background value and only the listed ones are overwritten, so the
    // comparison also catches ink leaking into neighbouring cells.
    std::vector<double> expected(64, c.rest);
    for (auto [cell, value] : c.cells) expected[cell] = value;
    for (int i = 0; i < 64; ++i) EXPECT_NEAR(grid[i], expected[i], 1e-12) << "cell " << i;
  }
}

// Covers uneven cell widths, then a failed allocation, which must return -1 with one message and
// leave the caller's grid as it was.
TEST(CharClassifier, ShrinkToLumBoundsAndItsMemoryFailure) {
  // 13 columns into 6: bounds 0 2 4 6 8 10 13, the last cell 3 wide.
  TestImage image(Rows(13, 20, {{10, 0, 3, 2}}));
  std::vector<double> grid(60, -1);
  ASSERT_EQ(ShrinkToLum(grid.data(), image.get(), 6, 10), 0);
  // The black block covers columns 10 to 12 and rows 0 to 1, exactly the last cell of the first
  // row. Its neighbours to the left and below stay white, so neither bound is off by a column or a
  // row.
  EXPECT_DOUBLE_EQ(grid[5], 0.0);
  EXPECT_DOUBLE_EQ(grid[4], 1.0);
  EXPECT_DOUBLE_EQ(grid[6 + 5], 1.0);

  ReportCapture capture;
  std::vector<double> untouched(60, -1);
  OcrFailNextAllocations(1);
  EXPECT_EQ(ShrinkToLum(untouched.data(), image.get(), 6, 10), -1);
  // Zero cancels any failure still pending, so that later allocations succeed.
  OcrFailNextAllocations(0);
  EXPECT_THAT(capture.messages(), testing::ElementsAre("ShrinkToLum: Out of memory"));
  EXPECT_EQ(untouched, std::vector<double>(60, -1)) << "the grid stays unfilled";
}

// The last three inputs follow the grid cells: shape proportion, top offset and bottom offset.
// Offsets are measured in line heights: with a line from 100 to 120, a top of 105 gives 5 / 20 =
// 0.25 and a bottom of 112 gives -8 / 20 = -0.4. On a line of height 2 the raw values -50 and 49
// are held to -10 and 10. Heights of 0.5, 0 and -20 give 0 for both offsets.
TEST(CharClassifier, OffsetFeaturesAreClampedAndNeedALine) {
  TestImage image(Rows(8, 8, {{0, 0, 8, 8}}));
  const struct {
    double up, down;
    int32_t top, bottom;
    double topOffset, bottomOffset;
  } cases[] = {{100, 120, 105, 112, 0.25, -0.4},  {100, 102, 0, 200, -10, 10},
               {100, 100.5, 90, 110, 0, 0},        {100, 100, 90, 110, 0, 0},
               {100, 80, 90, 110, 0, 0}};
  for (const auto& c : cases) {
    double inputs[67];
    ASSERT_EQ(CharInputs(image.get(), c.top, c.bottom, c.up, c.down, inputs), 2);
    EXPECT_DOUBLE_EQ(inputs[64], 0.0) << "square shape";
    EXPECT_DOUBLE_EQ(inputs[65], c.topOffset) << c.up << " " << c.down;
    EXPECT_DOUBLE_EQ(inputs[66], c.bottomOffset) << c.up << " " << c.down;
  }
  TestImage wide(Rows(20, 5, {}));
  TestImage tall(Rows(5, 20, {}));
  double inputs[67];
  ASSERT_EQ(CharInputs(wide.get(), 0, 4, 0, 10, inputs), 3);
  // The proportion is signed: flat shapes give height / width - 1, here -0.75, and tall ones 1 -
  // width / height, here 0.75. It follows 60 cells in these two classes and 64 in the square one,
  // which is why the index differs.
  EXPECT_DOUBLE_EQ(inputs[60], 5.0 / 20 - 1);
  ASSERT_EQ(CharInputs(tall.get(), 0, 19, 0, 10, inputs), 0);
  EXPECT_DOUBLE_EQ(inputs[60], 1 - 5.0 / 20);
}

// Score rules, tested with networks of known outputs (500 = 0.5 for every listed character unless
// stated). The line runs from up to down; shapes are solid rectangles.
TEST(CharClassifier, ScoreRulesWithKnownOutputs) {
  // French keeps the accented classes at full weight; English would divide them by three and upset
  // the tie case.
  UseLanguage(kFrench);
  const ClassifyCase cases[] = {
      {"3 x 3 dot low in the line", {50, 26, 3, 3}, 0, 30, 0, 10, 2, 500, {}, '.',
       {{'.', (0.5 + 4) * 0.2}, {',', (0.5 + 2) / 3}, {'\'', 0.5}, {'a', 0.05}, {'A', 0.04}}},
      {"small mark high in the line", {50, 2, 3, 3}, 0, 30, 0, 10, 2, 500, {}, '\'',
       {{'\'', (0.5 + 2) / 3}, {',', 0.5}, {'.', 0.5}, {'a', 0.05}}},
      {"small mark by its size against the interspace", {50, 20, 5, 6}, 0, 30, 0, 20, 2, 500, {}, ',',
       {{'.', (0.5 + 2) / 3}, {',', (0.5 + 2) / 3}, {'\'', 0.5}, {'a', 0.05}}},
      {"hyphen: long, flat and low", {50, 14, 12, 2}, 0, 30, 0, 10, 3, 500, {}, '-',
       {{'-', (0.5 + 2) / 3}, {'.', 0.5}, {'a', 0.05}, {'A', 0.04}}},
      {"too short for a hyphen, and in the line's upper quarter", {50, 5, 7, 2}, 0, 30, 0, 10, 3, 500, {{'-', 900}}, '-',
       {{'-', (0.9 * 0.1 + 2) / 3}, {'.', 0.5}}},
      {"sung hyphen of small print: short, clear of the base line", {50, 6, 7, 4}, 0, 14, 0, 6, 3, 500, {{'.', 900}},
       '-', {{'-', (0.5 + 2) / 3}, {'.', 0.09}, {'a', 0.05}}},
      {"sung hyphen at a ninth of the line after a wide gap", {50, 9, 7, 2}, 0, 18, 0, 20, 3, 500, {{'.', 900}},
       '-', {{'-', (0.5 + 2) / 3}, {'.', 0.09}, {'a', 0.05}}},
      {"the same dash on the base line is no hyphen", {50, 10, 7, 4}, 0, 14, 0, 6, 3, 500, {{'.', 900}}, '.',
       {{'-', 0.05}, {'.', 0.9}}},
      {"the same dash in the line's upper quarter is no hyphen", {50, 2, 7, 4}, 0, 14, 0, 6, 3, 500, {{'.', 900}}, '.',
       {{'-', 0.05}, {'.', 0.9}}},
      {"short shape: capitals, digits, f l t halved", {50, 5, 10, 12}, 0, 30, 0, 10, 2, 500, {{',', 900}}, ',',
       {{'A', 0.25}, {'1', 0.25}, {'f', 0.25}, {'t', 0.25}, {'a', 0.5}, {',', (0.9 + 2) / 3}}},
      {"low top and a tall shape", {50, 15, 10, 20}, 0, 30, 0, 20, 0, 500, {}, '!',
       {{'I', 0.4}, {'1', 0.4}, {'l', 0.4}, {'b', 0.5}, {'.', 0.05}, {'\'', 0.05}}},
      {"wide shape of a proportional line", {50, 10, 40, 20}, 0, 30, 0, 10, 3, 500, {}, '%',
       {{'%', 0.5 / 16}, {'A', 0.4 / 16}}},
      {"wide shape of a fixed-pitch line", {50, 10, 30, 20}, 0, 30, 1, 10, 3, 500, {}, '%',
       {{'%', 0.5 / (400.0 * 400.0)}}},
      {"very flat shape", {50, 10, 40, 10}, 0, 15, 0, 20, 3, 500, {}, '%', {{'%', 0.5 / 2}}},
      {"ties go to the earlier class", {50, 2, 20, 24}, 0, 30, 0, 20, 2, 100,
       {{'\x9C', 900}, {'\xE0', 900}}, '\xE0', {{'\xE0', 0.9}, {'\x9C', 0.9}}},
      {"not listed scores 0", {50, 2, 20, 24}, 0, 30, 0, 20, 2, 500, {}, '#', {{'!', 0}, {'-', 0}, {'"', -1}}},
  };
  // In the first case every output is 0.5, so the rules alone decide: '.' gets (0.5 + 4) * 0.2 =
  // 0.9 and beats ',' at (0.5 + 2) / 3 = 0.83, while letters drop to a tenth and capitals to 0.04.
  // A rule can also beat a strong output: a '.' of 0.9 is cut to 0.09 where the shape passes as a
  // sung hyphen.
  for (const ClassifyCase& c : cases) {
    SCOPED_TRACE(c.name);
    KnownOutputs net(0, c.aspect, c.rest, c.outputs);
    ShapeRecord* shape = BlockShape(c.shape.x, c.shape.y, c.shape.w, c.shape.h);
    ASSERT_EQ(CharAspectClass(c.shape.w, c.shape.h), c.aspect);
    // ClassifyShape may move both guide lines, so it works on copies and the case keeps its own
    // values.
    double up = c.up, down = c.down;
    ClassifyShape(shape, up, down, c.fixedPitch, c.interspace, 0);
    const CharResult* r = GetCharResult(shape);
    ASSERT_NE(r, nullptr);
    // Compared as char on both sides, because codes such as 0xE0 can be negative in a plain char.
    EXPECT_EQ(static_cast<char>(r->character), c.best);
    EXPECT_DOUBLE_EQ(r->probability, ScoreOf(r, r->character));
    EXPECT_DOUBLE_EQ(r->correctedProbability, r->probability);
    // The negative entry for '"' must be skipped: that character has no class, so ScoreOf would
    // index the scores with kNoCharClass.
    for (auto [ch, score] : c.scores)
      if (score >= 0) {
        EXPECT_NEAR(ScoreOf(r, static_cast<uint8_t>(ch)), score, 1e-12) << ch;
      }
    FreeShape(shape);
  }
}

// Two bars with white between them, as short and as clear of the base line as a sung hyphen of
// small print, are an equals sign, not a dash.
TEST(CharClassifier, BarsWithWhiteBetweenThemAreNoShortDash) {
  UseLanguage(kFrench);
  KnownOutputs net(0, 3, 500, {{'=', 900}});
  ShapeRecord* upper = BlockShape(50, 6, 7, 1);
  ShapeRecord* lower = BlockShape(50, 9, 7, 1);
  // The joined shape spans rows 6 to 9, the same 7 x 4 box as the dash in the sung-hyphen case, so
  // only the white between the bars tells them apart. The '-' output of 0.5 then falls to a tenth
  // instead of being raised.
  ShapeRecord* equals = AddShapes(upper, lower);
  ASSERT_EQ(ShapeHeight(equals), 4);
  double up = 0, down = 14;
  ClassifyShape(equals, up, down, 0, 6, 0);
  const CharResult* r = GetCharResult(equals);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->character, '=');
  EXPECT_NEAR(ScoreOf(r, '-'), 0.05, 1e-12);
  for (ShapeRecord* s : {upper, lower, equals}) FreeShape(s);
}

TEST(CharClassifier, EnglishDividesTheAccentedClassesByThree) {
  // A 20 x 24 shape on a 30-high line meets no size or position rule, as 'e' keeping its 0.6
  // shows. Only the language can therefore change the accented scores, 0.6 / 3 = 0.2 in English.
  KnownOutputs net(0, 2, 600);
  for (const int32_t language : {kEnglish, kFrench, kDutch}) {
    UseLanguage(language);
    ShapeRecord* shape = BlockShape(0, 2, 20, 24);
    double up = 0, down = 30;
    ClassifyShape(shape, up, down, 0, 20, 0);
    const CharResult* r = GetCharResult(shape);
    const double accent = language == kEnglish ? 0.2 : 0.6;
    for (const char c : std::string("\xE0\xE2\xE7\xE8\xE9\xEA\xEB\xF4\xF6\xF9\xFB\xEE\xEF\x9C"))
      EXPECT_NEAR(ScoreOf(r, static_cast<uint8_t>(c)), accent, 1e-12) << language << " " << c;
    EXPECT_DOUBLE_EQ(ScoreOf(r, 'e'), 0.6);
    FreeShape(shape);
  }
}

// A score above 0.95 pulls the lines a quarter of the way towards the shape, which spans rows 12
// to 38. 'H' touches both lines: up becomes (30 + 12) / 4 = 10.5 and down (38 + 120) / 4 = 39.5.
// 'a' fixes only the base line, so up follows at 39.5 - 30 = 9.5. 'g' and '&' move nothing however
// sure the reading is.
TEST(CharClassifier, ConfidentResultsMoveTheGuideLines) {
  UseLanguage(kFrench);
  const struct {
    char character;
    int32_t score;
    double up, down;  // after
  } cases[] = {
      {'H', 950, 10, 40},                                       // exactly 0.95: no move
      {'H', 951, (3 * 10 + 12) / 4.0, (38 + 3 * 40) / 4.0},     // reaches both lines
      {'a', 990, (38 + 3 * 40) / 4.0 - 30, (38 + 3 * 40) / 4.0},  // base line, height kept
      {'g', 990, 10, 40},
      {'&', 990, 10, 40},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.character << " " << c.score);
    KnownOutputs net(0, 1, 100, {{static_cast<uint8_t>(c.character), c.score}});
    ShapeRecord* shape = BlockShape(0, 12, 18, 27);
    double up = 10, down = 40;
    ClassifyShape(shape, up, down, 0, 20, 0);
    const CharResult* r = GetCharResult(shape);
    EXPECT_EQ(r->character, static_cast<uint8_t>(c.character));
    EXPECT_DOUBLE_EQ(up, c.up);
    EXPECT_DOUBLE_EQ(down, c.down);
    EXPECT_DOUBLE_EQ(r->up, 10) << "the result keeps the lines it was read with";
    EXPECT_DOUBLE_EQ(r->down, 40);
    FreeShape(shape);
  }
}

TEST(CharClassifier, TraceTextsGoToTheMessages) {
  // The language is loaded before the capture starts, so anything loading reports cannot enter the
  // exact message list below.
  UseLanguage(kFrench);
  KnownOutputs net(0, 1, 100, {{'H', 980}});
  ReportCapture capture;
  SetOcrTrace(true);
  ShapeRecord* shape = BlockShape(0, 12, 18, 27);
  double up = 10, down = 40;
  ClassifyShape(shape, up, down, 0, 20, 0);
  SetOcrTrace(false);
  EXPECT_THAT(capture.messages(), testing::ElementsAre("ClassifyShape: Result: H (98.000000 %)\n",
                                                       "ClassifyShape: Adjust up=10.500000 down=39.500000\n"));
  ClassifyShape(shape, up, down, 0, 20, 0);
  EXPECT_EQ(capture.messages().size(), 2u) << "nothing without the trace";
  FreeShape(shape);
}

// The network is installed for mode 1, class 0, so the 0.7 outputs only reach the result if italic
// mode selects that network. The characters with a score above zero then show which ones an italic
// tall shape can be read as.
TEST(CharClassifier, ItalicModeUsesItsOwnListsAndHyphensComeFromFlatShapesOnly) {
  UseLanguage(kFrench);
  KnownOutputs net(1, 0, 700);
  SetItalicMode(1);
  ShapeRecord* shape = BlockShape(0, 0, 10, 30);
  double up = 0, down = 30;
  ClassifyShape(shape, up, down, 0, 20, 0);
  // Italic mode is global and would otherwise carry over into later tests.
  SetItalicMode(0);
  EXPECT_EQ(GetItalicMode(), 0);
  const CharResult* r = GetCharResult(shape);
  std::string nonZero;
  for (int c = 0; c < kCharClassCount; ++c)
    if (r->scores[c] > 0) nonZero += kCharClassAlphabet[c];
  EXPECT_EQ(nonZero, "!$'(),/12346:;?IJLbfijklqt\xE0\xE2\xE7\xE8\xE9\xEA\xEB\xF4\xEE\xEF");
  FreeShape(shape);

  const uint8_t hyphen = CharClassOf('-');
  for (int mode = 0; mode < 2; ++mode)
    for (int aspect = 0; aspect < 4; ++aspect) {
      bool listed = false;
      // The list ends with kNoCharClass rather than carrying a length.
      for (const uint8_t* c = CharClassList(mode, aspect); *c != kNoCharClass; ++c) listed |= *c == hyphen;
      EXPECT_EQ(listed, aspect == 3) << mode << " " << aspect;
    }
}

// Two failures with different outcomes: without the grid the shape still gets a result block,
// holding '?' and zero scores; without the block it has no result at all.
TEST(CharClassifier, AnUnfilledGridOrNoResultBlockLeavesTheShapeUnread) {
  UseLanguage(kFrench);
  ReportCapture capture;
  ShapeRecord* shape = BlockShape(0, 0, 40, 40);
  // Builds the shape's image beforehand, so that the allocation made to fail is the work array and
  // not the image.
  ASSERT_NE(GetShapeImg(shape), nullptr);
  double up = 0, down = 40;
  OcrFailNextAllocations(1);  // the reduction's work array
  ClassifyShape(shape, up, down, 0, 20, 0);
  const CharResult* r = GetCharResult(shape);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->character, '?');
  EXPECT_EQ(r->probability, 0);
  EXPECT_EQ(r->correctedProbability, 0);
  for (double s : r->scores) EXPECT_EQ(s, 0);
  // The guide lines must not move on a reading that never took place.
  EXPECT_EQ(up, 0);
  EXPECT_EQ(down, 40);
  EXPECT_EQ(capture.messages().size(), 2u);

  ShapeRecord* other = BlockShape(0, 0, 40, 40);
  ASSERT_NE(GetShapeImg(other), nullptr);
  // The second argument lets one allocation through first, so the work array succeeds and the
  // result block fails.
  OcrFailNextAllocations(1, 1);  // the result block, after the work array
  ClassifyShape(other, up, down, 0, 20, 0);
  OcrFailNextAllocations(0);
  EXPECT_EQ(GetCharResult(other), nullptr);
  EXPECT_THAT(capture.messages().back(), testing::HasSubstr("stays unread"));
  FreeShape(shape);
  FreeShape(other);
}
