// The start clefs and the time-signature search with its vote over every system of a dense
// engraved 300-dpi page (eight piano systems of two staves). Target: under 20 ms a page on one
// core. The counters report the clefs and time signatures found.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "image/tiff_page.h"
#include "recognition/page/page_setup.h"
#include "recognition/symbols/clefs.h"
#include "recognition/symbols/localizer_base.h"
#include "recognition/symbols/time_signature_search.h"

namespace {

void BM_StartSigns(benchmark::State& state) {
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
  const int staves = page.staffList->count;
  std::vector<int> times(static_cast<size_t>(staves));
  int clefs = 0, signatures = 0;
  for (auto _ : state) {
    clefs = signatures = 0;
    for (int j = 0; j < staves; ++j) {
      const StaffRecord& staff = page.staffList->staves[j];
      ShortRect box{};
      clefs += RecognizeStaffStartClef(page, staff, j, table, box) != 0;
      times[size_t(j)] = FindTimeSignature(page, box, table.buffers[5], staff);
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
