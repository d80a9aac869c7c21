// One 300-dpi A4 page recognised end to end, as `recognize --score` does it: a dense piano page
// (eight systems of two staves), a choir page (three systems of four staves) and a speckled scan
// (an engraved piano page with impulse noise, despeckled before its staves are found); then the
// choir page, a string quartet page and its turned copy with their words read in English as well,
// as the program's default recognition flags ask (the `_text` rows). Target: under 1 s a page on
// one core, and under 0.3 s for the pages with their words. The counters give the milliseconds of
// each stage, read from the page driver's progress steps: text (the page despeckled, then its
// words read and their areas marked), set-up (run-length page, staves, barlines), signs (staff set-up of the localizer,
// start and bar signs, fretboards), stems (region driver, bar scans, stem passes), heads and
// lines, output.
// The placement of a song page's words (four verses under one staff, title, tempo word, repeat
// words), timed alone while the page is recognised with its text. Target: under 20 ms.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/line_output_engine.h"
#include "image/packed_dib.h"
#include "image/text_recognizer_service.h"
#include "ocr/text_recognizer.h"
#include "recognition/symbols/symbol_driver.h"
#include "recognition/text_placement/text_placement.h"
#include "image/tiff_page.h"
#include "recognition/page/page_job.h"
#include "recognition/symbols/localizer_base.h"
#include "recognition/symbols/page_driver.h"
#include "recognition/symbols/recognition_context.h"
#include "score/engine/current_store.h"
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

// A TIFF page packed as the score document hands it to the page driver. False after skipping the
// benchmark.
bool PackedPage(benchmark::State& state, const std::string& path, std::vector<uint8_t>* packed) {
  TiffPage image;
  std::string error;
  if (!LoadTiffPage(path, 0, image, error)) {
    state.SkipWithError(error.c_str());
    return false;
  }
  *packed = PackPageImage(image.width, image.height, image.dpi, image.bits.data());
  return true;
}

// A new score of one part that one page is recognised into, with its score object; the words are
// read in English when asked.
class BenchScore {
 public:
  BenchScore(uint8_t* page, bool text) : store_(ScoreStoreCreate()) {
    SetCurrentScoreStore(store_);
    header_ = ScoreStoreInit(store_);
    Put16(header_->pageFormat, page_format::kSetMarker, 1);
    Put16(header_->pageFormat, page_format::kDpi, 300);
    ScoreInsertPart(store_, header_, kNextIndex, "Part", "Pt.");
    job_.image = BilevelPageImageOf(page);
    job_.pageNumber = 1;
    job_.text = text ? 1 : 0;
    job_.language = 1;
  }
  ~BenchScore() {
    SetCurrentScoreStore(nullptr);
    ScoreStoreDestroy(store_);
  }
  int Recognize(RecognitionContext& session) {
    CEMFScore engine(store_, header_);
    return RecognizePage(session, store_, header_, &job_);
  }

 private:
  ScoreStore* store_;
  ScoreHeader* header_ = nullptr;
  PageJobRecord job_;
};

constexpr const char* kStages[] = {"text_ms", "setup_ms", "signs_ms", "stems_ms", "heads_lines_ms", "output_ms"};
constexpr int kStageCount = 6;

void BM_PageRecognition(benchmark::State& state, const char* file, bool text) {
  std::vector<uint8_t> packed;
  if (!PackedPage(state, std::string(ORVANTA_SOURCE_DIR) + "/" + file, &packed)) return;
  std::vector<uint8_t> work(packed.size());
  StageClock clock;
  RecognitionContext context;
  context.SetProgress(&clock);
  context.SetLineOutput(&TheScoreLineOutputEngine());
  context.Text().SetDictionaryFolder(ORVANTA_SOURCE_DIR "/resources/dictionaries");
  TextRecognizerService* previousReader = SetTextRecognizer(&TheOcrTextRecognizer());
  double stage[kStageCount] = {};
  int pages = 0, failed = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(work.data(), packed.data(), packed.size());  // the head search wipes the image
    auto score = std::make_unique<BenchScore>(work.data(), text);
    clock.marks.clear();
    state.ResumeTiming();
    const BenchClock::time_point start = BenchClock::now();
    failed += score->Recognize(context) != 1;
    const BenchClock::time_point end = BenchClock::now();
    state.PauseTiming();
    // Marks: words read (page start), set-up done, signs done, stems done, heads and lines done.
    if (clock.marks.size() == 5) {
      const BenchClock::time_point at[kStageCount + 1] = {start,          clock.marks[0], clock.marks[1], clock.marks[2],
                                                          clock.marks[3], clock.marks[4], end};
      for (int i = 0; i < kStageCount; ++i)
        stage[i] += std::chrono::duration<double, std::milli>(at[i + 1] - at[i]).count();
      ++pages;
    }
    score.reset();
    state.ResumeTiming();
  }
  SetTextRecognizer(previousReader);
  for (int i = 0; i < kStageCount; ++i) state.counters[kStages[i]] = pages ? stage[i] / pages : 0.0;
  state.counters["failed"] = failed;
}
// The program's placement, timed as the page driver calls it.
class TimedPlacement final : public RecognizedTextPlacement {
 public:
  void PlaceRecognizedText(ScoreHeader* header, int row, const RecognitionPage& page,
                           RecognitionContext& session) override {
    words = static_cast<int>(session.Text().Words().size());
    const BenchClock::time_point start = BenchClock::now();
    ::PlaceRecognizedText(header, row, page, session);
    seconds = std::chrono::duration<double>(BenchClock::now() - start).count();
    left = static_cast<int>(session.Text().Words().size());
  }
  double seconds = 0;
  int words = 0, left = 0;
};

void BM_SongPagePlacement(benchmark::State& state) {
  std::vector<uint8_t> packed;
  if (!PackedPage(state, ORVANTA_SOURCE_DIR "/ocr/tests/data/song/song_06.tif", &packed)) return;
  std::vector<uint8_t> work(packed.size());
  RecognitionOptions options;
  options.flags = 0xC96;  // with the lyrics under the last staff
  RecognitionContext session(options);
  session.SetLineOutput(&TheScoreLineOutputEngine());
  session.Text().SetDictionaryFolder(ORVANTA_SOURCE_DIR "/resources/dictionaries");
  TimedPlacement timed;
  TextRecognizerService* previousReader = SetTextRecognizer(&TheOcrTextRecognizer());
  RecognizedTextPlacement* previousPlacement = SetRecognizedTextPlacement(&timed);
  int words = 0, placed = 0;
  for (auto _ : state) {
    std::memcpy(work.data(), packed.data(), packed.size());
    BenchScore(work.data(), true).Recognize(session);
    state.SetIterationTime(timed.seconds);
    words = timed.words;
    placed = timed.words - timed.left;
  }
  SetRecognizedTextPlacement(previousPlacement);
  SetTextRecognizer(previousReader);
  state.counters["words"] = words;
  state.counters["words_placed"] = placed;
}
BENCHMARK(BM_SongPagePlacement)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(BM_PageRecognition, dense_piano, "recognition/symbols/tests/data/dense_piano.tif", false)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PageRecognition, choir, "tools/recognize/page_set/page_05.tif", false)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PageRecognition, speckled, "tools/recognize/page_set/page_28_noise.tif", false)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PageRecognition, choir_text, "tools/recognize/page_set/page_05.tif", true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PageRecognition, quartet_text, "tools/recognize/page_set/page_39.tif", true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PageRecognition, turned_quartet_text, "tools/recognize/page_set/page_39_rot.tif", true)
    ->Unit(benchmark::kMillisecond);

}  // namespace
