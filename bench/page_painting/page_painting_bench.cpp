// Time to paint one dense page (eight piano systems full of beamed sixteenths, chords, slurs and
// lyrics) at 100 % zoom into an image, the way the score window and enfdump --png paint it.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>

#include "bench/bench_app.h"
#include "score/document/emf_score.h"
#include "score/document/testing/fixture_score.h"
#include "score/engine/music_font.h"
#include "score/engine/page_image.h"
#include "score/model/score_store.h"

namespace {

void PaintDensePage(benchmark::State& state) {
  EnsureOffscreenApplication();
  if (!LoadBenchMusicFont(state)) return;
  ScoreStore* store = ScoreStoreCreate();
  {
    CEMFScore score(store);
    score.SetScoreHeader(ScoreStoreInit(store));
    if (!BuildDenseScore(score, 8)) {
      state.SkipWithError("dense score not built");
    } else {
      for (auto _ : state) {
        const QImage page = PaintPageImage(store, score.GetHeader(), 0, 0, 100);
        benchmark::DoNotOptimize(page.constBits());
      }
    }
  }
  ScoreStoreDestroy(store);
}
BENCHMARK(PaintDensePage)->Unit(benchmark::kMillisecond);

}  // namespace
