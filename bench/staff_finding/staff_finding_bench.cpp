// Run-length encoding, staff finding and tracking of engraved 300-dpi A4 pages: eight staves in two
// systems, and eight smaller staves with speckle noise. Target: under 50 ms a page on one core.
// Barline finding of the piano and choir pages: target under 30 ms a page on one core.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "recognition/page/barlines.h"
#include "recognition/page/page_setup.h"
#include "recognition/page/staff_finding.h"
#include "recognition/page/recognition_page.h"
#include "recognition/page/run_length_page.h"
#include "recognition/page/staff_list.h"
#include "image/tiff_page.h"

namespace {

const char* const kPages[] = {"choir", "eight_staves_noisy", "piano"};

const TiffPage& Page(int index) {
  static TiffPage pages[3];
  TiffPage& page = pages[index];
  if (page.bits.empty()) {
    std::string error;
    std::string path = ORVANTA_PAGE_DATA;
    path += "/";
    path += kPages[index];
    path += ".tif";
    if (!LoadTiffPage(path, 0, page, error)) std::fprintf(stderr, "%s\n", error.c_str());
  }
  return page;
}

void BM_EncodeRuns(benchmark::State& state) {
  const TiffPage& page = Page(static_cast<int>(state.range(0)));
  state.SetLabel(kPages[state.range(0)]);
  RecognitionPage recognition;
  for (auto _ : state) {
    recognition.SetValues(page.width, page.height, page.dpi);
    benchmark::DoNotOptimize(BuildRunBlocks(recognition, page.bits.data()));
    FreeRunLengthPage(recognition);
  }
}
BENCHMARK(BM_EncodeRuns)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_EncodeAndFindStaves(benchmark::State& state) {
  const TiffPage& page = Page(static_cast<int>(state.range(0)));
  state.SetLabel(kPages[state.range(0)]);
  RecognitionPage recognition;
  for (auto _ : state) {
    benchmark::DoNotOptimize(SetUpPageStaves(recognition, page.bits.data(), page.width, page.height, page.dpi));
    if (recognition.staffList->count != 8) state.SkipWithError("staves not found");
    recognition.FreeBuffers();
  }
}
BENCHMARK(BM_EncodeAndFindStaves)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The staves are found once; every iteration starts from the staff list as the staff stages left it.
void BM_FindBarlines(benchmark::State& state) {
  const int index = static_cast<int>(state.range(0));
  const TiffPage& page = Page(index);
  state.SetLabel(kPages[index]);
  RecognitionPage recognition;
  recognition.SetValues(page.width, page.height, page.dpi);
  if (!BuildRunBlocks(recognition, page.bits.data()) || !AllocateStaffList(recognition) ||
      FindStaves(recognition) != 1 || !AllocateBarlineArrays(recognition)) {
    state.SkipWithError("staves not found");
    return;
  }
  static StaffList staves;
  staves = *recognition.staffList;
  for (auto _ : state) {
    *recognition.staffList = staves;
    benchmark::DoNotOptimize(GetBarlines(recognition));
  }
}
BENCHMARK(BM_FindBarlines)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
