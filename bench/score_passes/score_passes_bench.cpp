// The clean-up after a recognition over a 64-page score (every pass in the program's order, voices
// joined within a quarter of a head), and the Error Check over the same score to its end, each wrong
// measure ignored. Each run takes the score as written: it is opened again, untimed, before it.
#include <benchmark/benchmark.h>


#include "app/recognition_finishing_service.h"
#include "image/document/recognition_options.h"
#include "bench/bench_app.h"
#include "bench/long_score.h"
#include "platform/testing/scoped_service.h"
#include "score/document/document_services.h"
#include "score/document/emf_doc.h"
#include "score/document/emf_score.h"
#include "score/engine/error_check.h"
#include "settings/settings_records.h"

namespace {

void PostRecognitionPasses(benchmark::State& state) {
  EnsureOffscreenApplication();
  const QString path = LongScore(state);
  if (path.isEmpty()) return;
  ScopedService<RecognitionFinishingService> finishing{SetRecognitionFinishingService, &ProgramRecognitionFinishing()};
  reinterpret_cast<uint8_t*>(&theScoreDocumentSettings)[recognition_option_fields::kJoinOffsetVoices] = 2;  // 1/4 head
  for (auto _ : state) {
    state.PauseTiming();
    auto doc = std::make_unique<CEMFDoc>();
    if (!doc->OnOpenDocument(path)) {
      state.SkipWithError("score not opened");
      break;
    }
    doc->m_nRecognizedLineSpacing = RecognizedLineSpacing(doc->GetScore()->GetHeader());
    doc->TakeRecognizedHeadWidth(2 * doc->m_nRecognizedLineSpacing);
    state.ResumeTiming();
    benchmark::DoNotOptimize(doc->FinishRecognition());
    state.PauseTiming();
    doc.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(PostRecognitionPasses)->Unit(benchmark::kMillisecond);

void ErrorCheckToTheEnd(benchmark::State& state) {
  EnsureOffscreenApplication();
  const QString path = LongScore(state);
  if (path.isEmpty()) return;
  CEMFDoc doc;
  if (!doc.OnOpenDocument(path)) {
    state.SkipWithError("score not opened");
    return;
  }
  CEMFScore& score = *doc.GetScore();
  int wrong = 0;
  for (auto _ : state) {
    score.ViewState().ErrorMark().Reset();
    wrong = 0;
    MeasureError error;
    while (!FindNextMeasureError(score, &error)) {
      ++wrong;
      ++score.ViewState().ErrorMark().flag;
    }
  }
  state.counters["wrong measures"] = wrong;
}
BENCHMARK(ErrorCheckToTheEnd)->Unit(benchmark::kMillisecond);

}  // namespace
