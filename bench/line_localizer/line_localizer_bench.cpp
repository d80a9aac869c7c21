// The line localizer over a dense engraved 300-dpi page (eight piano systems) with endings and
// triplets on: the band scans of every stave with every detector, the passes after the scan.
// Target: under 80 ms a page on one core. The counters report the seeds tried and what was found.
#include <benchmark/benchmark.h>

#include "bench/symbol_page.h"
#include "recognition/symbols/line_localizer.h"
#include "recognition/symbols/page_localizer.h"
#include "recognition/symbols/recognition_context.h"

namespace {

void BM_LineLocalizer(benchmark::State& state) {
  BenchSymbolPage fixture;
  if (const std::string error = LoadBenchSymbolPage("dense_piano.tif", fixture); !error.empty()) {
    state.SkipWithError(error.c_str());
    return;
  }
  RecognitionOptions options;
  options.flags = recognition_flag::kEndings | recognition_flag::kTriplets;
  RecognitionContext context(options);
  SetUpLocalizerStaves(context.Localizer(), fixture.page);
  CLineLocalizer& lines = context.Localizer().lineLocalizer;
  for (auto _ : state) {
    lines.Clear();
    lines.hairpinTries = 0;
    lines.Locate(nullptr, fixture.page, *fixture.page.staffList, &fixture.table);
    benchmark::DoNotOptimize(lines.curves.size());
  }
  state.counters["seeds"] = lines.hairpinTries;
  state.counters["hairpins"] = double(lines.curves.size());
  state.counters["tuplets"] = double(lines.tuplets.size());
  state.counters["voltas"] = double(lines.voltas.size());
}
BENCHMARK(BM_LineLocalizer)->Unit(benchmark::kMillisecond);

}  // namespace
