// The region driver over every staff band and gap of a dense 300-dpi page with the rest
// classifier, the stemless head classifier, the wavy-line test, the mark candidate and the pedal
// lists, and the pair pass. Target: under 50 ms a page on one core. The counters report the rests,
// stemless heads and pedal marks found.
#include <benchmark/benchmark.h>

#include <string>

#include "image/tiff_page.h"
#include "recognition/page/page_setup.h"
#include "recognition/page/recognition_page.h"
#include "recognition/page/staff_list.h"
#include "recognition/symbols/loc_exc.h"
#include "recognition/symbols/page_localizer.h"
#include "recognition/symbols/recognition_context.h"
#include "recognition/symbols/region_driver.h"

namespace {

class RcbHeadCounter final : public RegionClassifierFollower {
 public:
  void AddClassifierResult(int, CRegionClassifier& classifier) override { heads += classifier.noteCount; }
  int heads = 0;
};

void RcbRun(benchmark::State& state, const char* name) {
  TiffPage image;
  RecognitionPage page;
  std::string error;
  if (!LoadTiffPage(std::string(ORVANTA_SYMBOL_DATA) + "/" + name, 0, image, error) ||
      SetUpPageStaves(page, image.bits.data(), image.width, image.height, image.dpi) <= 0) {
    state.SkipWithError("the page could not be set up");
    return;
  }
  RecognitionOptions options;
  options.flags = recognition_flag::kPedals;
  RecognitionContext context(options);
  CPageLocalizer& loc = context.Localizer();
  using namespace region_flags;
  int rests = 0, pedals = 0, result = 0, heads = 0;
  // The staves stand set up, as the earlier passes leave them; each run starts with empty lists.
  for (int i = 0; i < page.staffList->count; ++i) {
    const StaffRecord& staff = page.staffList->staves[i];
    const int head = (13 * staff.spacing + 5) / 10;
    try {
      loc.GetStave(i)->params.Setup(staff, image.width, image.height, head, head);
    } catch (const CLocExc&) {
    }
  }
  for (auto _ : state) {
    loc.restList.Clear();
    loc.pedalDownList.Clear();
    loc.pedalReleaseList.Clear();
    loc.markLists.Clear();
    loc.arpeggioPieces.clear();
    RcbHeadCounter counter;
    result = RunRegionDriver(loc, page, kBands | kGaps | kRests | kRegions | kArpeggios | kMarks | kPairs, nullptr,
                             &counter);
    heads = counter.heads;
    rests = loc.restList.GetCount();
    pedals = loc.pedalDownList.GetCount() + loc.pedalReleaseList.GetCount();
  }
  state.counters["rests"] = rests;
  state.counters["pedals"] = pedals;
  state.counters["heads"] = heads;
  state.counters["result"] = result;
}

void BM_RestsDensePiano(benchmark::State& state) { RcbRun(state, "dense_piano.tif"); }
void BM_RestsEngravedRests(benchmark::State& state) { RcbRun(state, "rests_20.tif"); }
BENCHMARK(BM_RestsDensePiano)->Unit(benchmark::kMillisecond);
void BM_RestsWholeNotes(benchmark::State& state) { RcbRun(state, "whole_notes_20.tif"); }
BENCHMARK(BM_RestsEngravedRests)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RestsWholeNotes)->Unit(benchmark::kMillisecond);

}  // namespace
