// Time to open a 32-page A4 300 dpi CCITT Group 4 TIFF file in an image document and show its
// first page at 25 %. Goal: under 400 ms.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <vector>

#include "bench/bench_app.h"
#include "image/document/image_doc.h"
#include "image/document/page_bitmap.h"
#include "image/image_api.h"

namespace {

// A page of staves: five lines every 40 rows in groups, a few note-like blocks.
ImageRecord* StavePage(int width, int height, int seed) {
  ImageRecord* page = ImgNew(height, width);
  for (int top = 200; top + 200 < height; top += 300)
    for (int line = 0; line < 5; ++line)
      for (int t = 0; t < 3; ++t) {
        uint8_t* row = GetImageRow(page, top + line * 25 + t);
        for (int x = 150; x < width - 150; ++x) SetBilevelPixel(row, x);
      }
  for (int i = 0; i < 300; ++i) {
    const int x = 200 + (i * 97 + seed * 31) % (width - 400), y = 200 + (i * 53 + seed * 17) % (height - 400);
    for (int dy = 0; dy < 20; ++dy)
      for (int dx = 0; dx < 26; ++dx) SetBilevelPixel(GetImageRow(page, y + dy), x + dx);
  }
  return page;
}

void OpenAndShowFirstPage(benchmark::State& state) {
  EnsureOffscreenApplication();
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("pages.tif"));
  std::vector<ImageRecord*> pages;
  for (int i = 0; i < 32; ++i) pages.push_back(StavePage(2480, 3508, i));
  const int saved = ImgSaveMultipage(QFile::encodeName(path).constData(), pages.data(), 32, 4);
  for (ImageRecord* page : pages) ImgDelete(page);
  if (saved != 0) {
    state.SkipWithError("page file not written");
    return;
  }
  for (auto _ : state) {
    auto* doc = new CImageDoc;
    if (!doc->OnOpenDocument(path)) {
      state.SkipWithError("page file not opened");
      delete doc;
      return;
    }
    const ImageRecord* first = doc->GetCurrentPage();
    const QImage shown = StretchPage(first, QRect(0, 0, 2480, 3508), QSize(620, 877));
    benchmark::DoNotOptimize(shown.constBits());
    delete doc;
  }
}
BENCHMARK(OpenAndShowFirstPage)->Unit(benchmark::kMillisecond);

}  // namespace
