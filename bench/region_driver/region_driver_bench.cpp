// The region driver as the symbol driver runs it (the gaps between the staves, the mark
// candidate with the nine dynamics lists, the pair pass) over the dense page of eight piano
// systems. Target: under 60 ms a page on one core. The counters report the marks found.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "image/tiff_page.h"
#include "recognition/page/page_setup.h"
#include "recognition/page/recognition_page.h"
#include "recognition/symbols/page_localizer.h"
#include "recognition/symbols/recognition_context.h"
#include "recognition/symbols/region_driver.h"

namespace {

void BM_RegionDriverDensePiano(benchmark::State& state) {
  static TiffPage image;
  static RecognitionPage page;
  if (image.bits.empty()) {
    std::string error;
    if (!LoadTiffPage(std::string(ORVANTA_SYMBOL_DATA) + "/dense_piano.tif", 0, image, error) ||
        SetUpPageStaves(page, image.bits.data(), image.width, image.height, image.dpi) <= 0) {
      state.SkipWithError("the dense page could not be set up");
      return;
    }
  }
  int marks = 0, result = 0;
  RecognitionContext context;
  CPageLocalizer& loc = context.Localizer();
  for (auto _ : state) {
    loc.Reset();
    result = RunRegionDriver(loc, page);
    marks = 0;
    for (int i = 0; i < CMarkLists::kCount; ++i) marks += loc.markLists.List(i).GetCount();
  }
  state.counters["marks"] = marks;
  state.counters["result"] = result;
}
BENCHMARK(BM_RegionDriverDensePiano)->Unit(benchmark::kMillisecond);

}  // namespace
