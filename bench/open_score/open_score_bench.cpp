// Time to open a 64-page ENF file as a score document, render it whole into its MIDI partner and
// paint its first page at 100 % zoom into an image, the way File > Open shows a score.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include "bench/bench_app.h"
#include "platform/testing/scoped_service.h"
#include "playback/links/linked_rendering_shell.h"
#include "playback/links/paired_score_midi.h"
#include "playback/score_bridge.h"
#include "score/document/document_services.h"
#include "score/document/emf_doc.h"
#include "score/document/emf_score.h"
#include "score/document/testing/fixture_score.h"
#include "score/engine/music_font.h"
#include "score/engine/page_image.h"
#include "score/model/model_services.h"
#include "score/model/score_store.h"

namespace {

// The program's documents hear their partner on their store.
class PairedDocumentHost final : public ScoreDocumentHost {
 public:
  void AttachStore(ScoreStore* store) override { SetStorePartner(store, &PairedPlaybackBridge()); }
};

// A 64-page score of eight dense piano systems a page, written to `path`; empty, or what failed.
const char* WriteLongScore(const QString& path) {
  ScoreStore* store = ScoreStoreCreate();
  const char* failure = nullptr;
  {
    CEMFScore score(store);
    score.SetScoreHeader(ScoreStoreInit(store));
    if (!BuildDenseScore(score, 8, 64))
      failure = "64-page score not built";
    else if (score.WriteEnf(path) != 1)
      failure = "64-page score not written";
  }
  ScoreStoreDestroy(store);
  return failure;
}

void OpenScoreAndPaintFirstPage(benchmark::State& state) {
  EnsureOffscreenApplication();
  if (!LoadBenchMusicFont(state)) return;
  QTemporaryDir dir;
  const QString path = QDir(dir.path()).filePath("Long.enf");
  if (const char* failure = WriteLongScore(path)) {
    state.SkipWithError(failure);
    return;
  }
  // Opening renders the score into its partner, as in the program.
  ScopedService<ScorePlaybackBridge> bridge{SetScorePlaybackBridge, &PairedPlaybackBridge()};
  PairedDocumentHost documentHost;
  ScopedService<ScoreDocumentHost> hostSlot{SetScoreDocumentHost, &documentHost};
  ScopedService<ScoreMidiService> midi{SetScoreMidiService, &PairedScoreMidi()};
  LinkedRenderingShell shell;
  ScopedService<RenderingShellService> shellSlot{SetRenderingShellService, &shell};
  // The window's page image, painted over from one opening to the next.
  QImage page;
  for (auto _ : state) {
    CEMFDoc doc;
    if (!doc.OnOpenDocument(path)) {
      state.SkipWithError("score not opened");
      break;
    }
    if (!PaintPageImage(doc.GetStore(), doc.GetScore()->GetHeader(), 0, 0, 100, page)) {
      state.SkipWithError("page not painted");
      break;
    }
    benchmark::DoNotOptimize(page.constBits());
  }
}
BENCHMARK(OpenScoreAndPaintFirstPage)->Unit(benchmark::kMillisecond);

}  // namespace
