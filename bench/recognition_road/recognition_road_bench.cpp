// Four engraved 300-dpi pages (one staff, piano, choir, piano) through File ▸ Recognize...'s road
// on a score document without windows, each page a part: page set-up, recognition, the playback
// set-up and the clean-up passes, then the unify question and the System Report it posts. Targets:
// under 1 s a page ("page_ms": the road without the clean-up, a quarter of it) and under 50 ms
// for the finishing ("finishing_ms": the clean-up passes, the unification and the report).
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <memory>

#include "app/services.h"
#include "bench/bench_app.h"
#include "image/document/recognition_page_list.h"
#include "platform/testing/scoped_service.h"
#include "score/document/document_services.h"
#include "score/document/emf_doc.h"
#include "score/document/emf_score.h"
#include "score/document/unify_choices.h"
#include "settings/settings_records.h"

namespace {

constexpr unsigned kUnifyAfterRecognition = 61473, kSystemReport = 61479;
const char* const kPages[] = {"page_01.tif", "page_03.tif", "page_05.tif", "page_08.tif"};

class PostedCommands final : public ScoreDocumentHost {
 public:
  void PostMainCommand(unsigned id) override { posted.push_back(id); }
  std::vector<unsigned> posted;
};

// The clean-up passes timed.
class TimedFinishing final : public RecognitionFinishingService {
 public:
  explicit TimedFinishing(RecognitionFinishingService& program) : program_(program) {}
  void RunPass(CEMFDoc& doc, int pass, int tolerance) override {
    QElapsedTimer timer;
    timer.start();
    program_.RunPass(doc, pass, tolerance);
    nanoseconds += timer.nsecsElapsed();
  }
  qint64 nanoseconds = 0;

 private:
  RecognitionFinishingService& program_;
};

void RecognitionRoad(benchmark::State& state) {
  EnsureOffscreenApplication();
  InstallServices();
  theApplicationSettings.flags = (theApplicationSettings.flags & ~0x110000u) | 0x220000u;
  PostedCommands host;
  TimedFinishing finishing(RecognitionFinishing());
  int systems = 0;
  ScopedService<ScoreDocumentHost> hostInstalled(SetScoreDocumentHost, &host);
  ScopedService<RecognitionFinishingService> finishingInstalled(SetRecognitionFinishingService, &finishing);
  double pageMs = 0, finishingMs = 0;
  int runs = 0;
  for (auto _ : state) {
    auto pages = std::make_unique<CRecognitionPageList>();
    for (const char* page : kPages) {
      pages->Append(new RecognitionPageItem(QString::fromLatin1(page), 0, new CRecognitionPageList));
      pages->Append(new RecognitionPageItem(QStringLiteral(ORVANTA_SOURCE_DIR "/tools/recognize/page_set/") +
                                                QString::fromLatin1(page), 1, nullptr));
    }
    CEMFDoc::PagesToRecognize() = std::move(pages);
    host.posted.clear();
    finishing.nanoseconds = 0;
    QElapsedTimer road;
    road.start();
    host.AppModeBits() |= app_mode::kRecognition;
    CEMFDoc doc;
    if (!doc.OnNewDocument() || !doc.GetScore()) {
      state.SkipWithError("the road gave no score");
      break;
    }
    const qint64 roadNs = road.nsecsElapsed();
    QElapsedTimer after;
    after.start();
    for (unsigned id : host.posted) {
      if (id == kUnifyAfterRecognition) doc.UnifyAfterRecognition(nullptr);  // not asked
      if (id == kSystemReport) {
        // The report counted, shown and closed at once.
        systems = CountSystemReport(doc.GetScore()->GetHeader()).systems;
        doc.FollowSystemReport(kReportClosed, false);
      }
    }
    const qint64 afterNs = after.nsecsElapsed();
    pageMs += static_cast<double>(roadNs - finishing.nanoseconds) / 1e6 / 4;
    finishingMs += static_cast<double>(finishing.nanoseconds + afterNs) / 1e6;
    ++runs;
  }
  CEMFDoc::PagesToRecognize().reset();
  if (runs) {
    state.counters["page_ms"] = pageMs / runs;
    state.counters["finishing_ms"] = finishingMs / runs;
    state.counters["systems"] = systems;
  }
  RemoveServices();
}
BENCHMARK(RecognitionRoad)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
