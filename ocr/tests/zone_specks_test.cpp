// Specks out of a zone before its shapes: punctuation and the dots of i and j stay, loose specks go,
// a speckled line reads as the clean one, and degenerate zones end cleanly.
#include <QFont>
#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <tuple>
#include <string>
#include <vector>

#include "image/despeckle.h"
#include "ocr/blobify.h"
#include "ocr/char_result.h"
#include "ocr/word_dictionary.h"
#include "ocr/word_search.h"
#include "ocr/zone_ocr.h"
#include "ocr/zone_reading.h"
#include "ocr/zone_specks.h"

using namespace ocr;

namespace {

// Words of the seven of the test line read right under impulse noise of 2.5 % black and 2.5 % white
// pixels (ImageMagick's `-attenuate 0.5 +noise Impulse`), at least, in each of three noise seeds.
constexpr int kSpeckledLineWords = 7;

// A line of text drawn in a training font at `points` and `dpi`, made bilevel at the middle grey.
class Line {
 public:
  Line(const QString& text, double points, int dpi) {
    const int id = QFontDatabase::addApplicationFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    QFont font(id >= 0 ? QFontDatabase::applicationFontFamilies(id).first() : QString());
    font.setPixelSize(static_cast<int>(points * dpi / 72 + 0.5));
    const int height = font.pixelSize() * 3;
    QImage grey(font.pixelSize() * (text.size() + 2), height, QImage::Format_Grayscale8);
    grey.fill(255);
    {
      QPainter painter(&grey);
      painter.setRenderHint(QPainter::Antialiasing);
      painter.setFont(font);
      painter.setPen(Qt::black);
      painter.drawText(font.pixelSize(), font.pixelSize() * 2, text);
    }
    CreateImage(&image_, grey.height(), grey.width(), IMAGE_BILEVEL);
    SetImageXResolution(&image_, dpi);
    SetImageYResolution(&image_, dpi);
    for (int y = 0; y < grey.height(); ++y)
      for (int x = 0; x < grey.width(); ++x)
        if (grey.constScanLine(y)[x] < 128) SetBilevelPixel(GetImageRow(&image_, y), x);
  }
  ~Line() { FreeImageData(&image_); }
  Line(const Line&) = delete;
  Line& operator=(const Line&) = delete;

  ImageRecord* get() { return &image_; }
  int width() const { return GetImageWidth(&image_); }
  int height() const { return GetImageHeight(&image_); }
  bool black(int x, int y) const {
    return x >= 0 && y >= 0 && x < width() && y < height() && GetBilevelPixel(GetImageRow(&image_, y), x);
  }
  std::vector<uint8_t> Pixels() const {
    const uint8_t* bits = GetImageBits(&image_);
    return {bits, bits + static_cast<size_t>(GetImageStride(&image_)) * height()};
  }
  // Lone specks of one or two pixels, each at least three pixels from any ink.
  void AddLooseSpecks(int count, std::mt19937& random) {
    for (int added = 0, tries = 0; added < count && tries < 100000; ++tries) {
      const int x = static_cast<int>(random() % (width() - 4)) + 2, y = static_cast<int>(random() % (height() - 4)) + 2;
      bool clear = true;
      for (int dy = -3; dy <= 4 && clear; ++dy)
        for (int dx = -3; dx <= 4; ++dx) clear = clear && !black(x + dx, y + dy);
      if (!clear) continue;
      SetBilevelPixel(GetImageRow(&image_, y), x);
      if (added % 2) SetBilevelPixel(GetImageRow(&image_, y + 1), x + 1);
      ++added;
    }
  }
  // Impulse noise: a share of the pixels turned black, as many turned white.
  void AddImpulse(double share, std::mt19937& random) {
    std::uniform_real_distribution<double> u(0, 1);
    for (int y = 0; y < height(); ++y)
      for (int x = 0; x < width(); ++x) {
        const double a = u(random);
        if (a < share)
          SetBilevelPixel(GetImageRow(&image_, y), x);
        else if (a > 1 - share)
          ClearBilevelPixel(GetImageRow(&image_, y), x);
      }
  }

 private:
  ImageRecord image_{};
};

// The line's words as the zone reading reads them.
std::vector<std::string> ReadWords(ImageRecord* zone) {
  ResetWordSearch();
  ZoneLines lines;
  std::vector<std::string> words;
  if (BuildZoneLines(zone, GetImageXResolution(zone), lines) != 0) return words;
  for (size_t l = 0; l < lines.lines.size(); ++l) {
    if (lines.rejected[l]) continue;
    ReadLineWords(lines.lines[l], [&](const LineWord& w) {
      std::string text;
      for (int32_t i = 0; i < w.shapes->count; ++i) text += static_cast<char>(ShapeChar(w.shapes->items[i]));
      words.push_back(text);
    });
  }
  return words;
}

// The boxes of a zone's shapes, left to right.
std::vector<std::vector<int32_t>> ShapeBoxes(const ImageRecord* zone) {
  std::vector<std::vector<int32_t>> boxes;
  if (ShapeList* shapes = Blobify(zone)) {
    for (int32_t i = 0; i < shapes->count; ++i) {
      const ShapeRecord* s = shapes->items[i];
      boxes.push_back({s->minX, s->minY, s->maxX, s->maxY});
    }
    FreeShapeList(shapes);
  }
  std::sort(boxes.begin(), boxes.end());
  return boxes;
}

TEST(ZoneSpecks, PunctuationAndDotsStayAndLooseSpecksGo) {
  const struct {
    double points;
    int dpi;
  } cases[] = {{9, 200}, {10, 200}, {9, 300}, {12, 300}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.points << " pt at " << c.dpi << " dpi");
    Line line(". , ; : ! ? i j", c.points, c.dpi);
    const std::vector<uint8_t> clean = line.Pixels();
    const std::vector<std::vector<int32_t>> marks = ShapeBoxes(line.get());
    ASSERT_EQ(marks.size(), 14u) << "one shape per mark, two for ; : ! ? i j";
    ImageRecord cleaned{};
    EXPECT_EQ(CountSpecks(line.get(), SpeckSizeFor(c.dpi)), 0) << "every mark is larger than a speck";
    bool speckled = true;
    EXPECT_EQ(ZoneWithoutSpecks(line.get(), cleaned, &speckled), line.get()) << "a clean zone is read as it is";
    EXPECT_FALSE(speckled);
    FreeImageData(&cleaned);
    // A few specks: they go and nothing else changes.
    std::mt19937 random(7);
    line.AddLooseSpecks(3, random);
    ASSERT_NE(line.Pixels(), clean);
    speckled = true;
    const ImageRecord* read = ZoneWithoutSpecks(line.get(), cleaned, &speckled);
    ASSERT_EQ(read, &cleaned);
    EXPECT_FALSE(speckled) << "a few specks do not make a speckled zone";
    const uint8_t* bits = GetImageBits(read);
    EXPECT_EQ(std::vector<uint8_t>(bits, bits + clean.size()), clean) << "the specks went, every mark stayed";
    EXPECT_NE(line.Pixels(), clean) << "the zone itself is left as it was";
    FreeImageData(&cleaned);
    // A speckled zone: every mark stays, its box within a pixel (a stray pixel on a mark's edge may
    // be cut as a speck stuck on it).
    line.AddLooseSpecks(60, random);
    read = ZoneWithoutSpecks(line.get(), cleaned, &speckled);
    ASSERT_EQ(read, &cleaned);
    EXPECT_TRUE(speckled);
    const std::vector<std::vector<int32_t>> kept = ShapeBoxes(read);
    ASSERT_EQ(kept.size(), marks.size());
    for (size_t m = 0; m < marks.size(); ++m)
      for (size_t k = 0; k < 4; ++k) EXPECT_LE(std::abs(kept[m][k] - marks[m][k]), 1) << "mark " << m;
    FreeImageData(&cleaned);
  }
}

TEST(ZoneSpecks, WhitePixelsCuttingOnePixelStrokesAreFilledOnASpeckledZone) {
  // An "n" of one-pixel strokes, its arch and its left stem each cut by one white pixel, on a
  // zone a lone speck marks as speckled.
  ImageRecord zone{};
  ASSERT_EQ(CreateImage(&zone, 40, 60, IMAGE_BILEVEL), 0);
  SetImageXResolution(&zone, 200);
  SetImageYResolution(&zone, 200);
  for (int y = 10; y <= 25; ++y) {
    SetBilevelPixel(GetImageRow(&zone, y), 10);
    SetBilevelPixel(GetImageRow(&zone, y), 18);
  }
  for (int x = 10; x <= 18; ++x) SetBilevelPixel(GetImageRow(&zone, 10), x);
  ClearBilevelPixel(GetImageRow(&zone, 10), 14);
  ClearBilevelPixel(GetImageRow(&zone, 20), 10);
  SetBilevelPixel(GetImageRow(&zone, 30), 45);
  ASSERT_EQ(ShapeBoxes(&zone).size(), 4u) << "three pieces of the letter and the speck";
  ImageRecord cleaned{};
  const ImageRecord* read = ZoneWithoutSpecks(&zone, cleaned);
  ASSERT_EQ(read, &cleaned);
  EXPECT_EQ(ShapeBoxes(read), (std::vector<std::vector<int32_t>>{{10, 10, 18, 25}})) << "one letter, no speck";
  FreeImageData(&cleaned);
  FreeImageData(&zone);
}

// A stem cut by one white pixel with nothing else in its row is filled wherever it stands: at the
// zone's sides and on either side of the byte and word edges of the row.
TEST(ZoneSpecks, AStemCutAloneInItsRowIsFilledAtEveryPlaceInTheRow) {
  for (const int x : {0, 7, 8, 63, 64, 71, 72, 150, 199}) {
    ImageRecord zone{};
    ASSERT_EQ(CreateImage(&zone, 40, 200, IMAGE_BILEVEL), 0);
    SetImageXResolution(&zone, 200);
    SetImageYResolution(&zone, 200);
    for (int y = 10; y <= 25; ++y)
      if (y != 18) SetBilevelPixel(GetImageRow(&zone, y), x);
    // Two lone specks make the zone speckled.
    SetBilevelPixel(GetImageRow(&zone, 35), (x + 50) % 200);
    SetBilevelPixel(GetImageRow(&zone, 35), (x + 120) % 200);
    ImageRecord cleaned{};
    bool speckled = false;
    const ImageRecord* read = ZoneWithoutSpecks(&zone, cleaned, &speckled);
    EXPECT_TRUE(speckled) << "stem at " << x;
    EXPECT_EQ(ShapeBoxes(read), (std::vector<std::vector<int32_t>>{{x, 10, x, 25}})) << "stem at " << x;
    FreeImageData(&cleaned);
    FreeImageData(&zone);
  }
}

TEST(ZoneSpecks, ASpeckledLineReadsAsTheCleanOne) {
  ASSERT_EQ(LoadDictionary(ORVANTA_DICTIONARY_DIR, kEnglish), 0);
  const QString text = "The garden was full of small roses";
  const std::vector<std::string> expected = {"The", "garden", "was", "full", "of", "small", "roses"};
  Line clean(text, 12, 300);
  ASSERT_EQ(ReadWords(clean.get()), expected);
  for (const unsigned seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    Line speckled(text, 12, 300);
    std::mt19937 random(seed);
    speckled.AddImpulse(0.025, random);
    const std::vector<std::string> words = ReadWords(speckled.get());
    int same = 0;
    for (size_t i = 0; i < words.size() && i < expected.size(); ++i) same += words[i] == expected[i];
    EXPECT_GE(same, kSpeckledLineWords) << testing::PrintToString(words);
  }
  ResetWordSearch();
  UnloadDictionary();
}

TEST(ZoneSpecks, TinyAndAllBlackZonesEndCleanly) {
  for (const auto& [w, h, black] : {std::tuple{1, 1, true}, std::tuple{1, 1, false}, std::tuple{300, 120, true}}) {
    SCOPED_TRACE(testing::Message() << w << " x " << h << (black ? " black" : " white"));
    ImageRecord zone{};
    ASSERT_EQ(CreateImage(&zone, h, w, IMAGE_BILEVEL), 0);
    SetImageXResolution(&zone, 200);
    if (black)
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) SetBilevelPixel(GetImageRow(&zone, y), x);
    EXPECT_TRUE(ReadWords(&zone).empty());
    AreaOcr(&zone, 0, 100);  // the driver with its default output: nothing to post, no crash
    FreeImageData(&zone);
  }
  ResetWordSearch();
}

}  // namespace
