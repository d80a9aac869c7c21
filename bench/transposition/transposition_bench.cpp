// Key mode over a 64-page score of eight dense piano systems a page: the transposer's walk with its
// key signature pass alone (target: under 300 ms), and Edit > Transpose as the program runs it (the
// tie pairing, the undo step and the playback rendering included). Each run takes the score as
// written: it is opened again, untimed, before it.
#include <benchmark/benchmark.h>

#include <QScrollBar>
#include <memory>

#include "app/services.h"
#include "bench/bench_app.h"
#include "bench/long_score.h"
#include "platform/ui/modal.h"
#include "score/engine/current_store.h"
#include "score/document/emf_doc.h"
#include "score/document/emf_score.h"
#include "score/document/structure_dialogs.h"
#include "score/document/transpose_sheet.h"
#include "score/engine/score_transposer.h"
#include "score/engine/staff_scanner.h"
#include "score/model/block_cursor.h"
#include "score/model/model_services.h"
#include "score/model/score_store.h"
#include "settings/settings_records.h"

namespace {

std::unique_ptr<CEMFDoc> Open(benchmark::State& state, const QString& path) {
  auto doc = std::make_unique<CEMFDoc>();
  if (!doc->OnOpenDocument(path)) {
    state.SkipWithError("score not opened");
    return nullptr;
  }
  SetCurrentScoreStore(doc->GetStore());
  CursorSeekStaff(doc->GetScore()->GetHeader(), 0, 0, 0, 0, 0, 0, false);
  return doc;
}

void KeyModeWalk(benchmark::State& state) {
  EnsureOffscreenApplication();
  InstallServices();
  const QString path = LongScore(state);
  int staves = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<CEMFDoc> doc = Open(state, path);
    if (!doc) break;
    CEMFScore& score = *doc->GetScore();
    CScoreCursor scan(&score, 0);
    staves = scan.CountPartStaves(0);
    const int key = scan.GetKeyAtMeasure(1, score.GetStaffId(0, 0));
    CScoreTransposer transposer(&score, 0, -1, -1, key, key + 2, CScoreTransposer::kAllStaves, -1, false, false, true,
                                CScoreTransposer::kKeyMode, 1, 1);
    // As the command does: the playback is rendered once afterwards, not at every change.
    const int rendering = PlaybackBridge().EnablePlaybackRendering(0);
    state.ResumeTiming();
    benchmark::DoNotOptimize(transposer.TransposeScore(2, 1, 0));
    state.PauseTiming();
    PlaybackBridge().EnablePlaybackRendering(rendering);
    doc.reset();
    state.ResumeTiming();
  }
  state.counters["staves"] = staves;
  RemoveServices();
}
BENCHMARK(KeyModeWalk)->Unit(benchmark::kMillisecond);

void EditTransposeCommand(benchmark::State& state) {
  EnsureOffscreenApplication();
  InstallServices();
  const QString path = LongScore(state);
  theTransposeSettings = TransposeSettings{};
  theTransposeSettings.flags = kTransposeUninitialised;
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<CEMFDoc> doc = Open(state, path);
    if (!doc) break;
    // The sheet answered at once: key mode, two fifths up, closest.
    PushModalScript([](QDialog& d) {
      CTransposeTypePage* type = static_cast<CTransposeSheet&>(d).TypePage();
      type->ScrollBar()->setSliderPosition(type->ScrollBar()->value() - 2);
      type->ScrollBar()->triggerAction(QAbstractSlider::SliderMove);
      d.accept();
    });
    state.ResumeTiming();
    doc->OnEditTranspose();
    state.PauseTiming();
    doc.reset();
    state.ResumeTiming();
  }
  RemoveServices();
}
BENCHMARK(EditTransposeCommand)->Unit(benchmark::kMillisecond);

}  // namespace
