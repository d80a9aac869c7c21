// Time to lay out every chord of one dense page again (eight piano systems of beamed sixteenths
// and three-note chords), staff by staff, as a staff-wide edit does.
#include <benchmark/benchmark.h>

#include "score/document/emf_score.h"
#include "score/document/testing/fixture_score.h"
#include "score/engine/score_engine.h"
#include "score/model/block_cursor.h"
#include "score/model/score_store.h"

namespace {

constexpr int kSystems = 8, kStaves = 2;

// Lays out every chord of every staff of the page; the number of chords, or -1 when one failed.
int RelayoutPage(CScoreEngine& engine, ScoreHeader* header) {
  int chords = 0;
  for (int system = 0; system < kSystems; ++system)
    for (int staff = 0; staff < kStaves; ++staff) {
      if (!CursorSeekStaff(header, 0, 0, 0, system, staff, 0, false)) return -1;
      const int result = engine.RelayoutStaffChords(true, 1, 0) & 0xFFFF;
      if (result == 0xFFFF) return -1;
      chords += result;
    }
  return chords;
}

void RelayoutDensePage(benchmark::State& state) {
  ScoreStore* store = ScoreStoreCreate();
  {
    CEMFScore score(store);
    score.SetScoreHeader(ScoreStoreInit(store));
    if (!BuildDenseScore(score, kSystems)) {
      state.SkipWithError("dense score not built");
    } else {
      CScoreEngine engine(store, score.GetHeader());
      int chords = 0;
      for (auto _ : state) {
        chords = RelayoutPage(engine, score.GetHeader());
        if (chords < 0) {
          state.SkipWithError("a chord could not be laid out");
          break;
        }
      }
      state.counters["chords"] = chords;
    }
  }
  ScoreStoreDestroy(store);
}
BENCHMARK(RelayoutDensePage)->Unit(benchmark::kMillisecond);

}  // namespace
