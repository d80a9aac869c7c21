// Labelling of a 300-dpi A4 page, dictionary questions and character classification of the text
// recogniser.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>

#include <random>
#include <string>
#include <vector>

#include "image/image_record.h"
#include "image/text_recognizer_service.h"
#include "ocr/blobify.h"
#include "ocr/char_classifier.h"
#include "ocr/text_recognizer.h"
#include "ocr/word_dictionary.h"
#include "ocr/word_search.h"
#include "ocr/zone_reading.h"

namespace {

// A page of letter-sized blobs (rings, bars and dots) in lines, like a page of text.
ImageRecord TextLikePage() {
  ImageRecord page{};
  // Height comes before width: 3,508 rows of 2,480 pixels, A4 at 300 dpi.
  CreateImage(&page, 3508, 2480, IMAGE_BILEVEL);
  // The fixed seed draws the same page in every run, so timings can be compared.
  std::mt19937 random(7);
  for (int32_t line = 200; line + 40 < 3300; line += 60)
    for (int32_t x = 150; x + 30 < 2330; x += 28) {
      if (random() % 6 == 0) continue;  // word gaps
      // Heights run from 20 to 34 and widths from 14 to 21. With a step of 28 across and 60 down,
      // at least 7 white columns and 26 white rows part two neighbours, so no two merge into one
      // shape.
      const int32_t h = 20 + static_cast<int32_t>(random() % 15), w = 14 + static_cast<int32_t>(random() % 8);
      // Blobs stand on row line + 34 and have strokes three pixels thick. One of 20 by 14 fills
      // rows line + 15 to line + 34 and keeps a white hole of 14 rows by 8 columns.
      for (int32_t y = line + 35 - h; y < line + 35; ++y)
        for (int32_t dx = 0; dx < w; ++dx)
          if (dx < 3 || dx >= w - 3 || y < line + 38 - h || y >= line + 32)
            SetBilevelPixel(GetImageRow(&page, y), x + dx);
    }
  return page;
}

void BM_BlobifyA4Page(benchmark::State& state) {
  ImageRecord page = TextLikePage();
  for (auto _ : state) {
    // The shape list is used (counted and freed), so the call cannot be left out.
    ocr::ShapeList* shapes = ocr::BlobifyBINARY(&page);
    state.counters["shapes"] = shapes->count;
    ocr::FreeShapeList(shapes);
  }
  FreeImageData(&page);
}
BENCHMARK(BM_BlobifyA4Page)->Unit(benchmark::kMillisecond);

void BM_LoadDutchDictionary(benchmark::State& state) {
  for (auto _ : state) {
    // The unload is timed with the load; it keeps a pass from starting with the words the previous
    // pass left.
    ocr::UnloadDictionary();
    benchmark::DoNotOptimize(ocr::LoadDictionary(ORVANTA_DICTIONARY_DIR, ocr::kDutch));
  }
}
BENCHMARK(BM_LoadDutchDictionary)->Unit(benchmark::kMillisecond);

void BM_IsInDictEnglish(benchmark::State& state) {
  ocr::LoadDictionary(ORVANTA_DICTIONARY_DIR, ocr::kEnglish);
  // A plain word, a possessive, one in punctuation, a compound, nonsense and a word broken at a
  // line end. One iteration asks all six, so the time is for six questions.
  const std::vector<std::string> words = {"house", "John's", "(Hello,", "rock-and-roll", "xqzzy", "incre-"};
  for (auto _ : state)
    for (const std::string& w : words) benchmark::DoNotOptimize(ocr::IsInDict(w, true));
}
BENCHMARK(BM_IsInDictEnglish);

void BM_SuggestApproxEnglish(benchmark::State& state) {
  ocr::LoadDictionary(ORVANTA_DICTIONARY_DIR, ocr::kEnglish);
  for (auto _ : state) {
    std::vector<std::string> results;
    // One letter is wrong, so the search has to look for near words. The result vector is new in
    // each pass and its allocation is timed.
    ocr::SuggestApprox("recagnition", results);
    benchmark::DoNotOptimize(results);
  }
}
BENCHMARK(BM_SuggestApproxEnglish)->Unit(benchmark::kMicrosecond);


// A 300-dpi page of 11-point text: every shape read by the character classifier against the guide
// lines of the line it was drawn on.
struct TextPage {
  ImageRecord image{};
  // In pixels and ascending; the classifier benchmark takes the first one that fits and relies on
  // that order.
  std::vector<double> baselines;
  double capHeight = 0;
};

// Fonts need a QGuiApplication. One that exists is kept; a new one is left alive to the end of the
// process, and its arguments are static because Qt holds on to them.
void EnsureGuiApplication() {
  static int argc = 1;
  static char name[] = "ocr_bench";
  static char* argv[] = {name, nullptr};
  if (!QGuiApplication::instance()) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    new QGuiApplication(argc, argv);
  }
}

// Draws the text at a baseline from x, glyph after glyph, repeating it up to maxX when `fill`.
void DrawText(QPainter& painter, const QRawFont& font, const QString& text, double x, double baseline, double maxX,
              bool fill) {
  const QList<quint32> glyphs = font.glyphIndexesForString(text);
  const QList<QPointF> advances = font.advancesForGlyphIndexes(glyphs);
  // The limit is tested before a glyph is drawn, so the last one may reach past maxX. With `fill`
  // only that limit ends the loop, which therefore needs glyphs that advance; text without glyphs
  // draws nothing.
  for (qsizetype i = 0; i < glyphs.size() && x < maxX;) {
    QPainterPath path = font.pathForGlyph(glyphs[i]);
    path.translate(x, baseline);
    painter.fillPath(path, Qt::black);
    x += advances[i].x();
    if (++i == glyphs.size() && fill) i = 0;
  }
}

// Expects one byte a pixel. Antialiased edges turn black below 128, white from there on. The
// caller frees the returned image.
ImageRecord ToBilevel(const QImage& grey) {
  ImageRecord image{};
  CreateImage(&image, grey.height(), grey.width(), IMAGE_BILEVEL);
  for (int32_t y = 0; y < grey.height(); ++y) {
    const uchar* row = grey.constScanLine(y);
    for (int32_t x = 0; x < grey.width(); ++x)
      if (row[x] < 128) SetBilevelPixel(GetImageRow(&image, y), x);
  }
  return image;
}

TextPage DrawTextPage() {
  EnsureGuiApplication();
  TextPage page;
  QImage grey(2480, 3508, QImage::Format_Grayscale8);
  grey.fill(255);
  // 11 points at 300 dpi are 11 * 300 / 72, about 45.8 pixels.
  QRawFont font(QStringLiteral("/usr/share/fonts/truetype/liberation/LiberationSerif-Regular.ttf"), 11 * 300 / 72.0);
  {
    // The inner scope ends the painter before the grey image is read.
    QPainter painter(&grey);
    painter.setRenderHint(QPainter::Antialiasing);
    const QString text = QStringLiteral(
        "The quick brown fox jumps over the lazy dog; 1234567890 (sing, verse 2): l'homme \u00e9t\u00e9 ");
    // 41 lines, the last at 3250.
    for (double baseline = 250; baseline < 3300; baseline += 75) {
      DrawText(painter, font, text, 200, baseline, 2250, true);
      page.baselines.push_back(baseline);
    }
  }
  page.capHeight = font.capHeight();
  page.image = ToBilevel(grey);
  return page;
}

void BM_ClassifyEveryShapeOfATextPage(benchmark::State& state) {
  TextPage page = DrawTextPage();
  ocr::ShapeList* shapes = ocr::BlobifyBINARY(&page.image);
  // Done ahead of the loop so that only classification is timed.
  for (int32_t i = 0; i < shapes->count; ++i) ocr::GetShapeImg(shapes->items[i]);
  for (auto _ : state) {
    for (int32_t i = 0; i < shapes->count; ++i) {
      ocr::ShapeRecord* shape = shapes->items[i];
      double down = page.baselines[0];
      // A shape belongs to the first baseline it hangs below by at most 20 pixels, which leaves
      // room for descenders. With baselines 250 and 325, a lowest row of 262 gives 250 and one of
      // 300 gives 325. A shape below them all keeps the first baseline.
      for (double b : page.baselines)
        if (b + 20 >= shape->maxY) {
          down = b;
          break;
        }
      double up = down - page.capHeight;
      ocr::ClassifyShape(shape, up, down, 0, 25, 0);
    }
  }
  state.counters["shapes"] = shapes->count;
  // The inverted rate is the time for one shape: 2,000 shapes in a 10 ms pass show as 5
  // microseconds.
  state.counters["per shape"] =
      benchmark::Counter(static_cast<double>(shapes->count), benchmark::Counter::kIsIterationInvariantRate |
                                                                  benchmark::Counter::kInvert);
  ocr::FreeShapeList(shapes);
  FreeImageData(&page.image);
}
BENCHMARK(BM_ClassifyEveryShapeOfATextPage)->Unit(benchmark::kMillisecond);

// Lines of lyrics in 11-point serif at 300 dpi, 75 pixels apart, the first baseline at `top`.
ImageRecord DrawLyrics(int width, int height, int lines, double left, double top, double right) {
  EnsureGuiApplication();
  const QStringList verses = {
      QStringLiteral("When the morning light is on the hill"), QStringLiteral("and the river runs so cold and still,"),
      QStringLiteral("I will sing a song of days gone by,"), QStringLiteral("of the summer rain and open sky."),
      QStringLiteral("Come and walk with me along the shore,"), QStringLiteral("where the waves have broken long before;"),
      QStringLiteral("hear the bells that ring across the town"), QStringLiteral("as the evening sun is going down.")};
  QImage grey(width, height, QImage::Format_Grayscale8);
  grey.fill(255);
  QRawFont font(QStringLiteral("/usr/share/fonts/truetype/liberation/LiberationSerif-Regular.ttf"), 11 * 300 / 72.0);
  {
    QPainter painter(&grey);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int line = 0; line < lines; ++line)
      DrawText(painter, font, verses[line % verses.size()], left, top + 75.0 * line, right, false);
  }
  ImageRecord image = ToBilevel(grey);
  // The page benchmark passes no resolution to the recognizer, so the image has to carry it.
  SetImageXResolution(&image, 300);
  SetImageYResolution(&image, 300);
  return image;
}

// A lyric zone of 20 lines (160 words) at 300 dpi read from labelling to words.
void BM_ReadLyricZone(benchmark::State& state) {
  // The height is 1,620 rows; the last baseline, 90 + 19 * 75 = 1515, leaves 105 rows below it.
  ImageRecord zone = DrawLyrics(1900, 20 * 75 + 120, 20, 60, 90, 1880);
  ocr::LoadDictionary(ORVANTA_DICTIONARY_DIR, ocr::kEnglish);
  int32_t words = 0;
  for (auto _ : state) {
    ocr::ResetWordSearch();
    ocr::ZoneLines lines;
    ocr::BuildZoneLines(&zone, 300, lines);
    // Cleared in each pass, so the counter shows the words of one reading, not a sum.
    words = 0;
    for (ocr::TextLine& line : lines.lines) words += ocr::ReadLineWords(line, [](const ocr::LineWord&) {});
  }
  state.counters["words"] = words;
  FreeImageData(&zone);
}
BENCHMARK(BM_ReadLyricZone)->Unit(benchmark::kMillisecond);

// An A4 page at 300 dpi with 40 lines of lyrics read by the text recognizer into its word list:
// zones, lines, words and their ordering.
void BM_RecognizeLyricPage(benchmark::State& state) {
  ImageRecord page = DrawLyrics(2480, 3508, 40, 240, 250, 2240);
  // Installed before the recognizer runs and withdrawn after the loop.
  SetTextRecognizer(&TheOcrTextRecognizer());
  size_t words = 0;
  CTextRecognizer recognizer;
  recognizer.SetDictionaryFolder(ORVANTA_DICTIONARY_DIR);
  for (auto _ : state) {
    BeginTextRecognition(recognizer, page.dib, ocr::kEnglish, nullptr);
    recognizer.Run();
    // The words are counted before the recognition is ended.
    words = recognizer.Words().size();
    EndTextRecognition(recognizer);
  }
  SetTextRecognizer(nullptr);
  state.counters["words"] = static_cast<double>(words);
  FreeImageData(&page);
}
BENCHMARK(BM_RecognizeLyricPage)->Unit(benchmark::kMillisecond);

}  // namespace
