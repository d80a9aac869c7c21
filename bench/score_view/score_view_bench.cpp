// Time of the score window's paths: the dense page painted whole at 100 % into a kept image, a
// 1920 x 1080 window at 100 % and 400 %, and a 64-page file opened through the score template
// with its first page shown.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include "platform/docview/doc_template.h"
#include "platform/ui/draw_context.h"
#include "score/document/emf_doc.h"
#include "score/document/emf_frame.h"
#include "score/document/emf_score.h"
#include "score/document/emf_view.h"
#include "score/document/testing/fixture_score.h"
#include "score/engine/music_font.h"
#include "score/model/score_store.h"

namespace {

QApplication& App() {
  static int argc = 1;
  static char name[] = "bench";
  static char* argv[] = {name, nullptr};
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // As the program starts (app/main.cpp); ORVANTA_BENCH_GLYPH_CACHE=0 measures without it.
  if (qgetenv("ORVANTA_BENCH_GLYPH_CACHE") != "0") qputenv("QT_MAX_CACHED_GLYPH_SIZE", "512");
  static QApplication* app = new QApplication(argc, argv);
  CheckMusicFont();
  RegisterMusicFont();
  return *app;
}

// A dense score of `pages` pages written to `path`; false when it failed.
bool WriteDenseScore(const QString& path, int pages) {
  ScoreStore* store = ScoreStoreCreate();
  bool ok = false;
  {
    CEMFScore score(store);
    score.SetScoreHeader(ScoreStoreInit(store));
    ok = BuildDenseScore(score, 8, pages) && score.WriteEnf(path) == 1;
  }
  ScoreStoreDestroy(store);
  return ok;
}

DocTemplate& Template() {
  static DocTemplate* docTemplate =
      new DocTemplate(129, [] { return new CEMFDoc; }, [] { return new CEMFFrame; }, [] { return new CEMFView; });
  return *docTemplate;
}

// Paints the view's surface region `region` into `image` the way the window's paint does.
void PaintRegion(CEMFView& view, QImage& image, const QRect& region) {
  DrawContext dc(&image);
  dc.SetViewportOrg(-region.left(), -region.top());
  view.SetPaintRect(RECT{region.left(), region.top(), region.right() + 1, region.bottom() + 1});
  view.OnDraw(dc);
}

void PaintThroughView(benchmark::State& state, int zoomIndex, QSize size, QPoint origin = QPoint()) {
  App();
  QTemporaryDir dir;
  const QString path = QDir(dir.path()).filePath("Dense.enf");
  if (!WriteDenseScore(path, 1)) {
    state.SkipWithError("dense score not written");
    return;
  }
  auto* doc = qobject_cast<CEMFDoc*>(Template().OpenDocumentFile(path));
  auto* view = doc ? qobject_cast<CEMFView*>(doc->FirstView()) : nullptr;
  if (!view) {
    state.SkipWithError("score not opened");
    return;
  }
  view->SetZoom(zoomIndex, nullptr, nullptr);
  if (size.isEmpty()) size = QSize(view->DocumentExtent().cx, view->DocumentExtent().cy);
  QImage image(size, QImage::Format_RGB32);
  const QRect region(origin, size);
  for (auto _ : state) {
    PaintRegion(*view, image, region);
    benchmark::DoNotOptimize(image.constBits());
  }
  Template().CloseAllDocuments();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void WholePageAt100(benchmark::State& state) { PaintThroughView(state, 9, QSize()); }
void WindowAt100(benchmark::State& state) { PaintThroughView(state, 9, QSize(1920, 1080)); }
// At 400 % the window stands over the first system's staves, not over the empty margin.
void WindowAt400(benchmark::State& state) { PaintThroughView(state, 11, QSize(1920, 1080), QPoint(1200, 2600)); }
BENCHMARK(WholePageAt100)->Unit(benchmark::kMillisecond);
BENCHMARK(WindowAt100)->Unit(benchmark::kMillisecond);
BENCHMARK(WindowAt400)->Unit(benchmark::kMillisecond);

// A 64-page file opened through the template, its first page painted in a 1920 x 1080 window.
void OpenLongScoreInWindow(benchmark::State& state) {
  App();
  QTemporaryDir dir;
  const QString path = QDir(dir.path()).filePath("Long.enf");
  if (!WriteDenseScore(path, 64)) {
    state.SkipWithError("64-page score not written");
    return;
  }
  QImage image(1920, 1080, QImage::Format_RGB32);
  for (auto _ : state) {
    auto* doc = qobject_cast<CEMFDoc*>(Template().OpenDocumentFile(path));
    auto* view = doc ? qobject_cast<CEMFView*>(doc->FirstView()) : nullptr;
    if (!view) {
      state.SkipWithError("score not opened");
      break;
    }
    view->GetParentFrame()->resize(1920, 1080);
    PaintRegion(*view, image, QRect(0, 0, 1920, 1080));
    benchmark::DoNotOptimize(image.constBits());
    state.PauseTiming();
    Template().CloseAllDocuments();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    state.ResumeTiming();
  }
}
BENCHMARK(OpenLongScoreInWindow)->Unit(benchmark::kMillisecond);

}  // namespace
