// The staff interval estimate right after a scan, on engraved A4 300-dpi pages (level and turned
// by one degree). Target: under 10 ms a page on one core.
#include <benchmark/benchmark.h>

#include <string>

#include "image/page/page_holder.h"
#include "image/scan/staff_interval.h"

namespace {

const char* const kPages[] = {"piano", "choir_rotated_ccw"};

PageHolder Page(int index) {
  static PageHolder pages[2] = {};
  if (!pages[index]) {
    const std::string path = std::string(ORVANTA_PAGE_DATA) + "/" + kPages[index] + ".tif";
    LoadPageFile(path.c_str(), 1, &pages[index]);
  }
  return pages[index];
}

void BM_EstimateStaffInterval(benchmark::State& state) {
  PageHolder page = Page(static_cast<int>(state.range(0)));
  state.SetLabel(kPages[state.range(0)]);
  int interval = 0;
  for (auto _ : state) benchmark::DoNotOptimize(EstimateStaffInterval(page, 1, &interval, 300));
  state.counters["interval"] = interval;
}
BENCHMARK(BM_EstimateStaffInterval)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
