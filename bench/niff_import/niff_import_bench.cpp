// NIFF import of a 64-page 6b file of our export (four piano systems a page, full measures),
// with the MIDI render that ends it. Goal: under 500 ms.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QString>

#include "app/services.h"
#include "interchange/niff/niff_exporter.h"
#include "interchange/niff_import/niff_importer.h"
#include "playback/midi_pair_registry.h"
#include "score/engine/current_store.h"
#include "score/document/emf_score.h"
#include "score/document/testing/fixture_score.h"
#include "score/model/score.h"

namespace {

// Exports a generated score to a temporary NIFF file once, then times reading that file back. Each
// iteration imports into a fresh store, which is attached and made current before the score object
// and importer are created on it.
void BM_ImportNiff6b64Pages(benchmark::State& state) {
  int argc = 1;
  char name[] = "bench";
  char* argv[] = {name, nullptr};
  ToolStartup startup(argc, argv);
  const QString path = QDir::tempPath() + "/niff_import_bench.nif";
  {
    ScoreStore* store = ScoreStoreCreate();
    AttachProgramStore(store);
    SetCurrentScoreStore(store);
    CEMFScore score(store, ScoreStoreInit(store));
    const bool built = BuildDenseScore(score, 4, 64);
    CNiffExporter exporter;
    // The export runs only if the score was built. Either failure leaves this false, and the setup
    // store is released before the benchmark is skipped.
    const bool written = built && exporter.ExportNiffParts(score, path, true, false, false, false) == kNiffExportDone;
    DestroyScoreMidDoc(store);
    ScoreStoreDestroy(store);
    SetCurrentScoreStore(nullptr);
    if (!written) {
      state.SkipWithError("the score could not be exported");
      return;
    }
  }
  for (auto _ : state) {
    ScoreStore* store = ScoreStoreCreate();
    AttachProgramStore(store);
    SetCurrentScoreStore(store);
    {
      CEMFScore score(store, ScoreStoreInit(store));
      CNiffImporter importer(score, path);
      if (!importer.Import()) state.SkipWithError("the import failed");
    }
    // The clock stops after the inner block closes, so destroying the importer and score is timed,
    // while tearing down the MIDI document and store is not.
    state.PauseTiming();
    DestroyScoreMidDoc(store);
    ScoreStoreDestroy(store);
    SetCurrentScoreStore(nullptr);
    state.ResumeTiming();
  }
  QDir().remove(path);
}
BENCHMARK(BM_ImportNiff6b64Pages)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
