// Apply to New of a score part mixed from two 16-page sources of different layouts (two dense
// piano systems a page, 128 measures, against three, 192 measures): the treble of each under one
// score part, rebuilt measure by measure into a new score. Playback rendering is left out (a
// windowless partner that renders nothing); the goal is under 300 ms. The new document is closed,
// untimed, after each run.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>
#include <memory>

#include "app/services.h"
#include "bench/bench_app.h"
#include "platform/docview/app_base.h"
#include "score/document/document_services.h"
#include "score/document/emf_doc.h"
#include "score/document/emf_score.h"
#include "score/document/testing/fixture_score.h"
#include "score/model/block_cursor.h"
#include "score/model/score_store.h"
#include "score/tools/structure_requests.h"

namespace {

QString WriteDense(benchmark::State& state, const QTemporaryDir& dir, const char* name, int systems, int pages) {
  const QString file = QDir(dir.path()).filePath(name);
  ScoreStore* store = ScoreStoreCreate();
  AttachProgramStore(store);
  bool ok = false;
  {
    CEMFScore score(store);
    score.SetScoreHeader(ScoreStoreInit(store));
    ok = BuildDenseScore(score, systems, pages) && score.WriteEnf(file) == 1;
  }
  ScoreStoreDestroy(store);
  if (!ok) state.SkipWithError("source not written");
  return file;
}

// File New as the application runs it, into a document the benchmark owns.
class NewDocumentHost : public ScoreDocumentHost {
 public:
  uint32_t& AppModeBits() override { return bits; }
  void RunMainCommand(unsigned id) override {
    if (id != ID_FILE_NEW) return;
    made = std::make_unique<CEMFDoc>();
    if (!made->OnNewDocument()) made.reset();
  }
  uint32_t bits = 0;
  std::unique_ptr<CEMFDoc> made;
};

class NoRendering : public ScoreMidiService {};

void MixedScorePart(benchmark::State& state) {
  EnsureOffscreenApplication();
  InstallServices();
  QTemporaryDir dir;
  const QString two = WriteDense(state, dir, "Two.enf", 2, 16), three = WriteDense(state, dir, "Three.enf", 3, 16);
  CEMFDoc a, b;
  if (!a.OnOpenDocument(two) || !b.OnOpenDocument(three)) {
    state.SkipWithError("sources not opened");
    RemoveServices();
    return;
  }
  NewDocumentHost host;
  ScoreDocumentHost* previousHost = SetScoreDocumentHost(&host);
  NoRendering quiet;
  ScoreMidiService* previousMidi = SetScoreMidiService(&quiet);
  NewScoreRequest request;
  request.name = "Mixed.enf";
  ScorePartRequest& part = request.scoreParts.emplace_back();
  part.position = 0;
  part.name = "Mixed";
  for (CEMFDoc* doc : {&a, &b}) {
    PartRequest& p = part.parts.emplace_back();
    p.position = static_cast<int>(part.parts.size()) - 1;
    p.sourceDocument = doc;
    p.sourcePart = p.sourceStaff = 0;
    VoiceRequest& v = p.voices.emplace_back();
    v.position = 0;
    v.sourceDocument = doc;
    v.sourcePart = v.sourceStaff = v.sourceVoice = 0;
  }
  int measures = 0;
  for (auto _ : state) {
    {
      ScoreAssembler assembler;
      assembler.CreateScores({request});
    }
    state.PauseTiming();
    if (!host.made) {
      state.SkipWithError("no score was built");
      break;
    }
    ScoreHeader* h = host.made->GetScore()->Bind();
    measures = 0;
    for (int g = 0; CursorSeekStaff(h, 3, 0, g, 0, 0, 0, false); ++g) measures += CursorGetSystemCount(h, 3);
    host.made.reset();
    state.ResumeTiming();
  }
  state.counters["systems"] = measures;
  SetScoreMidiService(previousMidi);
  SetScoreDocumentHost(previousHost);
  RemoveServices();
}
BENCHMARK(MixedScorePart)->Unit(benchmark::kMillisecond);

}  // namespace


