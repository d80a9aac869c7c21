// Run-length encoding, staff finding and tracking of an engraved 300-dpi A4 page (eight staves in
// two systems). Target: under 50 ms a page on one core.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "recognition/page/page_setup.h"
#include "recognition/page/page_values.h"
#include "recognition/page/run_length_page.h"
#include "recognition/page/staff_list.h"
#include "tools/recognize/tiff_page.h"

namespace {

const TiffPage& Page() {
  static TiffPage page = [] {
    TiffPage p;
    std::string error;
    std::string path = ORVANTA_PAGE_DATA;
    path += "/choir.tif";
    if (!LoadTiffPage(path, 0, p, error)) std::fprintf(stderr, "%s\n", error.c_str());
    return p;
  }();
  return page;
}

void BM_EncodeRuns(benchmark::State& state) {
  const TiffPage& page = Page();
  for (auto _ : state) {
    SetPageValues(page.width, page.height, page.dpi);
    benchmark::DoNotOptimize(BuildRunBlocks(page.bits.data()));
    FreeRunLengthPage();
  }
}
BENCHMARK(BM_EncodeRuns)->Unit(benchmark::kMillisecond);

void BM_EncodeAndFindStaves(benchmark::State& state) {
  const TiffPage& page = Page();
  for (auto _ : state) {
    benchmark::DoNotOptimize(SetUpPageStaves(page.bits.data(), page.width, page.height, page.dpi));
    if (PageStaffList()->count != 8) state.SkipWithError("staves not found");
    FreePageBuffers();
  }
}
BENCHMARK(BM_EncodeAndFindStaves)->Unit(benchmark::kMillisecond);

}  // namespace
