// The occupancy map on an engraved 300-dpi piano page: 500 symbol rectangles painted out around
// the staves, the staff lines repaired and the run-length page encoded again. Target: under 20 ms
// on one core.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "image/packed_dib.h"
#include "image/tiff_page.h"
#include "recognition/page/page_job.h"
#include "recognition/page/page_setup.h"
#include "recognition/page/recognition_page.h"
#include "recognition/page/staff_list.h"
#include "recognition/symbols/occupancy_map.h"

namespace {

struct PreparedPage {
  TiffPage image;
  RecognitionPage page;
  std::vector<uint8_t> packed;  // header, colour table, bits
  std::vector<RECT> symbols;
};

PreparedPage& Prepared() {
  static PreparedPage p;
  if (!p.packed.empty()) return p;
  std::string error;
  if (!LoadTiffPage(std::string(ORVANTA_PAGE_DATA) + "/piano.tif", 0, p.image, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return p;
  }
  SetUpPageStaves(p.page, p.image.bits.data(), p.image.width, p.image.height, p.image.dpi);
  p.packed = PackPageImage(p.image.width, p.image.height, p.image.dpi, p.image.bits.data());
  // 500 symbol-sized boxes spread over the staves, each crossing some staff lines.
  const StaffList& list = *p.page.staffList;
  for (int i = 0; i < 500 && list.count > 0; ++i) {
    const StaffRecord& s = list.staves[i % list.count];
    const int S = s.spacing;
    const int x = s.leftX + (i / list.count) * (s.rightX - s.leftX - 2 * S) / (500 / list.count + 1);
    const int y = s.sample(0)[1] - S + (i % 5) * S;
    p.symbols.push_back(RECT{x, y, x + S + S / 2, y + 3 * S});
  }
  return p;
}

void BM_PaintRepairReencode(benchmark::State& state) {
  PreparedPage& p = Prepared();
  if (p.packed.empty()) {
    state.SkipWithError("page not loaded");
    return;
  }
  std::vector<uint8_t> work = p.packed;
  PageJobRecord job;
  job.image = BilevelPageImageOf(work.data());
  COccupancyMap map;
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(work.data(), p.packed.data(), work.size());
    state.ResumeTiming();
    map.Init(&job, *p.page.staffList, 3);
    for (const RECT& r : p.symbols) map.MarkRect(r);
    map.RestoreStaffLines();
    benchmark::DoNotOptimize(map.Reencode(p.page));
  }
  state.counters["symbols"] = static_cast<double>(p.symbols.size());
  state.counters["pieces"] = static_cast<double>(map.Spans().size());
}
BENCHMARK(BM_PaintRepairReencode)->Unit(benchmark::kMillisecond);

}  // namespace

