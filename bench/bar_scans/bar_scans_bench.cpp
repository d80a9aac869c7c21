// The bar scans and stem candidates of every staff of a dense engraved 300-dpi page (eight piano
// systems): bar regions, the bar-region analyser over each bar, nested rectangles dropped. Target:
// under 40 ms a page on one core. The counters report the bars scanned and the candidates found.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/symbol_page.h"
#include "recognition/symbols/bar_scans.h"
#include "recognition/symbols/page_localizer.h"
#include "recognition/symbols/recognition_context.h"

namespace {

void BM_BarScans(benchmark::State& state) {
  BenchSymbolPage fixture;
  if (const std::string error = LoadBenchSymbolPage("dense_piano.tif", fixture); !error.empty()) {
    state.SkipWithError(error.c_str());
    return;
  }
  RecognitionPage& page = fixture.page;
  TrBufTable& table = fixture.table;
  RecognitionContext context;
  CPageLocalizer& loc = context.Localizer();
  CBarRegionAnalyser& analyser = loc.barRegionAnalyser;
  int bars = 0, candidates = 0;
  for (auto _ : state) {
    bars = candidates = 0;
    for (int j = 0; j < page.staffList->count; ++j) {
      analyser.Reset();
      BarRegions regions;
      const StaffContext staff = StaffContextOf(page, j);
      BarlineEntry spare[3];
      const BarRow row = StemScanRow(page, j, spare);
      LinePoints points;
      for (int b = row.first; b <= row.count; ++b) {
        if (!GetBarRegions(b, staff, points, regions, row)) break;
        LocScanBar(loc, &staff, &table, &regions, j);
        ++bars;
      }
      analyser.RemoveContained();
      candidates += analyser.FoundCount();
    }
    benchmark::DoNotOptimize(candidates);
  }
  state.counters["bars"] = bars;
  state.counters["candidates"] = candidates;
}
BENCHMARK(BM_BarScans)->Unit(benchmark::kMillisecond);

}  // namespace
