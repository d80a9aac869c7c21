// One 300-dpi A4 page recognised end to end, as `recognize --score` does it: a dense piano page
// (eight systems of two staves) and a choir page (three systems of four staves). Target: under
// 1 s a page on one core. The counters give the milliseconds of each stage, read from the page
// driver's progress steps: set-up (run-length page, staves, barlines), signs (start and bar signs,
// fretboards), stems (region driver, bar scans, stem passes), heads and lines, output.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "app/line_output_engine.h"
#include "image/packed_dib.h"
#include "image/tiff_page.h"
#include "recognition/page/page_job.h"
#include "recognition/symbols/localizer_base.h"
#include "recognition/symbols/page_driver.h"
#include "recognition/symbols/recognition_stages.h"
#include "recognition/symbols/region_driver.h"
#include "score/document/emf_score.h"
#include "score/model/block_cursor.h"
#include "score/model/score_blocks.h"
#include "score/model/score_store.h"

namespace {

using BenchClock = std::chrono::steady_clock;

// Notes the time of every progress step of one page.
class StageClock : public RecognitionProgress {
 public:
  int OffsetPos(int) override { return Mark(); }
  int SetPos(int) override { return Mark(); }
  int Mark() {
    marks.push_back(BenchClock::now());
    return 1;
  }
  std::vector<BenchClock::time_point> marks;
};

constexpr const char* kStages[] = {"setup_ms", "signs_ms", "stems_ms", "heads_lines_ms", "output_ms"};

void BM_PageRecognition(benchmark::State& state, const char* file) {
  TiffPage image;
  std::string error;
  if (!LoadTiffPage(std::string(ORVANTA_SOURCE_DIR) + "/" + file, 0, image, error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  const std::vector<uint8_t> packed = PackPageImage(image.width, image.height, image.dpi, image.bits.data());
  std::vector<uint8_t> work(packed.size());
  StageClock clock;
  RecognitionProgress* previousProgress = SetRecognitionProgress(&clock);
  LocalizerStages* previousStages = SetLocalizerStages(&TheRecognitionStages());
  LineOutputEngine* previousLines = SetLineOutputEngine(&TheScoreLineOutputEngine());
  double stage[5] = {};
  int pages = 0, failed = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(work.data(), packed.data(), packed.size());  // the head search wipes the image
    ScoreStore* store = ScoreStoreCreate();
    SetCurrentScoreStore(store);
    ScoreHeader* h = ScoreStoreInit(store);
    Put16(h->pageFormat, page_format::kSetMarker, 1);
    Put16(h->pageFormat, page_format::kDpi, 300);
    ScoreInsertPart(store, h, kNextIndex, "Part", "Pt.");
    PageJobRecord job;
    job.pageImage = work.data();
    job.pageNumber = 1;
    clock.marks.clear();
    state.ResumeTiming();
    const BenchClock::time_point start = BenchClock::now();
    {
      CEMFScore engine(store, h);
      failed += RecognizePage(store, h, &job) != 1;
    }
    const BenchClock::time_point end = BenchClock::now();
    state.PauseTiming();
    // Marks: page start, set-up done, signs done, stems done, heads and lines done.
    if (clock.marks.size() == 5) {
      const BenchClock::time_point at[6] = {start, clock.marks[1], clock.marks[2], clock.marks[3], clock.marks[4], end};
      for (int i = 0; i < 5; ++i) stage[i] += std::chrono::duration<double, std::milli>(at[i + 1] - at[i]).count();
      ++pages;
    }
    SetCurrentScoreStore(nullptr);
    ScoreStoreDestroy(store);
    state.ResumeTiming();
  }
  SetLineOutputEngine(previousLines);
  SetLocalizerStages(previousStages);
  SetRecognitionProgress(previousProgress);
  for (int i = 0; i < 5; ++i) state.counters[kStages[i]] = pages ? stage[i] / pages : 0.0;
  state.counters["failed"] = failed;
}
BENCHMARK_CAPTURE(BM_PageRecognition, dense_piano, "recognition/symbols/tests/data/dense_piano.tif")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PageRecognition, choir, "tools/recognize/page_set/page_05.tif")->Unit(benchmark::kMillisecond);

}  // namespace
