// The start clefs and the time-signature search with its vote over every system of a dense
// engraved 300-dpi page (eight piano systems of two staves). Target: under 20 ms a page on one
// core. The counters report the clefs and time signatures found.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/symbol_page.h"
#include "recognition/symbols/clefs.h"
#include "recognition/symbols/localizer_base.h"
#include "recognition/symbols/time_signature_search.h"

namespace {

void BM_StartSigns(benchmark::State& state) {
  BenchSymbolPage fixture;
  if (const std::string error = LoadBenchSymbolPage("dense_piano.tif", fixture); !error.empty()) {
    state.SkipWithError(error.c_str());
    return;
  }
  RecognitionPage& page = fixture.page;
  TrBufTable& table = fixture.table;
  const int staves = page.staffList->count;
  std::vector<int> times(static_cast<size_t>(staves));
  int clefs = 0, signatures = 0;
  for (auto _ : state) {
    clefs = signatures = 0;
    for (int j = 0; j < staves; ++j) {
      const StaffRecord& staff = page.staffList->staves[j];
      ShortRect box{};
      clefs += RecognizeStaffStartClef(page, staff, j, table, box) != 0;
      times[size_t(j)] = FindTimeSignature(page, box, table.buffers[5], staff, true);
    }
    for (int j = 0; j + 1 < staves; j += 2) {
      TimeVote vote;
      signatures += TimeSignatureVote(times.data() + j, 2, vote);
    }
    benchmark::DoNotOptimize(signatures);
  }
  state.counters["clefs"] = clefs;
  state.counters["time_signatures"] = signatures;
}
BENCHMARK(BM_StartSigns)->Unit(benchmark::kMillisecond);

}  // namespace
