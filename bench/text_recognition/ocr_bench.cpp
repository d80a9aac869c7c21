// Labelling of a 300-dpi A4 page and dictionary questions of the text recogniser.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "ocr/blobify.h"
#include "ocr/image_record.h"
#include "ocr/word_dictionary.h"

namespace {

// A page of letter-sized blobs (rings, bars and dots) in lines, like a page of text.
ocr::ImageRecord TextLikePage() {
  ocr::ImageRecord page;
  ocr::CreateImage(&page, 3508, 2480, ocr::kImageBilevel);
  std::mt19937 random(7);
  for (int32_t line = 200; line + 40 < 3300; line += 60)
    for (int32_t x = 150; x + 30 < 2330; x += 28) {
      if (random() % 6 == 0) continue;  // word gaps
      const int32_t h = 20 + static_cast<int32_t>(random() % 15), w = 14 + static_cast<int32_t>(random() % 8);
      for (int32_t y = line + 35 - h; y < line + 35; ++y)
        for (int32_t dx = 0; dx < w; ++dx)
          if (dx < 3 || dx >= w - 3 || y < line + 38 - h || y >= line + 32) ocr::SetBilevelPixel(&page, x + dx, y);
    }
  return page;
}

void BM_BlobifyA4Page(benchmark::State& state) {
  ocr::ImageRecord page = TextLikePage();
  for (auto _ : state) {
    ocr::ShapeList* shapes = ocr::BlobifyBINARY(&page);
    benchmark::DoNotOptimize(shapes);
    state.counters["shapes"] = shapes->count;
    ocr::FreeShapeList(shapes);
  }
  ocr::FreeImageData(&page);
}
BENCHMARK(BM_BlobifyA4Page)->Unit(benchmark::kMillisecond);

void BM_LoadDutchDictionary(benchmark::State& state) {
  for (auto _ : state) {
    ocr::UnloadDictionary();
    benchmark::DoNotOptimize(ocr::LoadDictionary(ORVANTA_DICTIONARY_DIR, ocr::kDutch));
  }
}
BENCHMARK(BM_LoadDutchDictionary)->Unit(benchmark::kMillisecond);

void BM_IsInDictEnglish(benchmark::State& state) {
  ocr::LoadDictionary(ORVANTA_DICTIONARY_DIR, ocr::kEnglish);
  const std::vector<std::string> words = {"house", "John's", "(Hello,", "rock-and-roll", "xqzzy", "incre-"};
  for (auto _ : state)
    for (const std::string& w : words) benchmark::DoNotOptimize(ocr::IsInDict(w, true));
}
BENCHMARK(BM_IsInDictEnglish);

void BM_SuggestApproxEnglish(benchmark::State& state) {
  ocr::LoadDictionary(ORVANTA_DICTIONARY_DIR, ocr::kEnglish);
  for (auto _ : state) {
    std::vector<std::string> results;
    ocr::SuggestApprox("recagnition", results);
    benchmark::DoNotOptimize(results);
  }
}
BENCHMARK(BM_SuggestApproxEnglish)->Unit(benchmark::kMicrosecond);

}  // namespace
