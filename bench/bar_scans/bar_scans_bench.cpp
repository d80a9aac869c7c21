// The bar scans and stem candidates of every staff of a dense engraved 300-dpi page (eight piano
// systems): bar regions, the bar-region analyser over each bar, nested rectangles dropped. Target:
// under 40 ms a page on one core. The counters report the bars scanned and the candidates found.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "image/tiff_page.h"
#include "recognition/page/page_setup.h"
#include "recognition/symbols/bar_scans.h"
#include "recognition/symbols/page_localizer.h"

namespace {

void BM_BarScans(benchmark::State& state) {
  TiffPage image;
  std::string error;
  if (!LoadTiffPage(std::string(ORVANTA_SYMBOL_DATA) + "/dense_piano.tif", 0, image, error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  RecognitionPage page;
  if (SetUpPageStaves(page, image.bits.data(), image.width, image.height, image.dpi) <= 0) {
    state.SkipWithError("no staves");
    return;
  }
  const int length = image.width + image.height;
  std::vector<int16_t> store(size_t(kTrBufCount) * size_t(length));
  TrBufTable table;
  for (int i = 0; i < kTrBufCount; ++i) table.buffers[i] = store.data() + size_t(i) * size_t(length);
  table.length = length;
  CBarRegionAnalyser& analyser = thePageLocalizer.barRegionAnalyser;
  int bars = 0, candidates = 0;
  for (auto _ : state) {
    bars = candidates = 0;
    for (int j = 0; j < page.staffList->count; ++j) {
      analyser.Reset();
      BarRegions regions;
      const StaffContext context = StaffContextOf(page, j);
      BarlineEntry spare[3];
      const BarRow row = StemScanRow(page, j, spare);
      LinePoints points;
      for (int b = row.first; b <= row.count; ++b) {
        if (!GetBarRegions(b, context, points, regions, row)) break;
        LocScanBar(&context, &table, &regions, j);
        ++bars;
      }
      analyser.RemoveContained();
      candidates += analyser.FoundCount();
    }
    benchmark::DoNotOptimize(candidates);
  }
  state.counters["bars"] = bars;
  state.counters["candidates"] = candidates;
  LocReset();
}
BENCHMARK(BM_BarScans)->Unit(benchmark::kMillisecond);

}  // namespace
