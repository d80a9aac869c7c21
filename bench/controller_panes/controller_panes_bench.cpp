// The graphical controller's panes over the dense page (eight piano systems) in a score window at
// 100 %: the page painted in the background mode with every staff's picture cached (goal: under
// 15 ms), in the line view (each pane drawing its staff behind the graph), and one step of a
// stroke drawn in a velocity pane (goal: under 2 ms).
#include <benchmark/benchmark.h>

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <memory>

#include "app/notation_app.h"
#include "app/services.h"
#include "app/shell_windows.h"
#include "bench/bench_app.h"
#include "midi_views/score_graph_manager.h"
#include "platform/docview/doc_template.h"
#include "platform/ui/draw_context.h"
#include "score/document/emf_doc.h"
#include "score/document/emf_score.h"
#include "score/document/emf_view.h"
#include "score/document/testing/fixture_score.h"
#include "score/model/score_store.h"
#include "settings/settings_records.h"

namespace {

// The program's services, its application object and the dense page open in a score window.
struct DenseWindow {
  DenseWindow() {
    InstallServices();
    app = std::make_unique<CNotationApp>();
    ProgramShellWindows().RegisterDocTemplates(*app);
    const QString path = QDir(dir.path()).filePath("Dense.enf");
    ScoreStore* store = ScoreStoreCreate();
    AttachProgramStore(store);
    bool ok = false;
    {
      CEMFScore score(store);
      score.SetScoreHeader(ScoreStoreInit(store));
      ok = BuildDenseScore(score, 8) && score.WriteEnf(path) == 1;
    }
    ScoreStoreDestroy(store);
    auto* doc = ok ? qobject_cast<CEMFDoc*>(app->OpenDocumentFile(path)) : nullptr;
    view = doc ? qobject_cast<CEMFView*>(doc->FirstView()) : nullptr;
    if (!view) return;
    const SIZE extent = view->DocumentExtent();
    view->window()->resize(extent.cx + 40, extent.cy + 40);
    image = QImage(extent.cx, extent.cy, QImage::Format_RGB32);
  }
  void Paint() {
    DrawContext dc(&image);
    view->SetPaintRect(RECT{0, 0, image.width(), image.height()});
    view->OnDraw(dc);
  }
  CGrCtGraphManager& Manager() {
    return dynamic_cast<CGrCtGraphManager&>(view->GetScore()->Controllers().GraphManager());
  }
  QTemporaryDir dir;
  std::unique_ptr<CNotationApp> app;
  CEMFView* view = nullptr;
  QImage image;
};

DenseWindow* Window(benchmark::State& state, uint8_t mode) {
  EnsureOffscreenApplication();
  if (!LoadBenchMusicFont(state)) return nullptr;
  static DenseWindow* window = new DenseWindow;
  if (!window->view) {
    state.SkipWithError("dense score not opened");
    return nullptr;
  }
  theScoreViewSettings.controllerMode = mode;
  theScoreViewSettings.controllerHeights = 0x66;
  window->Paint();  // makes the panes or the cached pictures
  return window;
}

void PaintPage(benchmark::State& state, uint8_t mode) {
  DenseWindow* window = Window(state, mode);
  if (!window) return;
  for (auto _ : state) {
    window->Paint();
    benchmark::DoNotOptimize(window->image.constBits());
  }
}

void BackgroundPaintCached(benchmark::State& state) { PaintPage(state, 0x11); }
BENCHMARK(BackgroundPaintCached)->Unit(benchmark::kMillisecond);

void LineViewPaint(benchmark::State& state) { PaintPage(state, 0x13); }
BENCHMARK(LineViewPaint)->Unit(benchmark::kMillisecond);

// One mouse move of a straight-line stroke across a velocity pane: the points of the dragged range
// set and the pane's picture drawn again.
void VelocityStrokeStep(benchmark::State& state) {
  DenseWindow* window = Window(state, 0x12);
  if (!window) return;
  CGrCtScorePane* pane = window->Manager().PaneOf(uint32_t(window->view->Row()) << kPaneRowShift);
  if (!pane) {
    state.SkipWithError("no pane on the first staff");
    return;
  }
  const RECT plot = pane->PlotRect();
  const int mid = (plot.top + plot.bottom) / 2;
  pane->MouseDown(plot.left, mid, Qt::LeftButton, Qt::NoModifier);
  int step = 0;
  QImage target(pane->width(), pane->height(), QImage::Format_RGB32);
  for (auto _ : state) {
    const int x = plot.left + (step++ % 2 ? (plot.right - plot.left) / 2 : plot.right - plot.left - 1);
    pane->MouseMove(x, mid + (step % 7), Qt::NoModifier);
    DrawContext dc(&target);
    pane->Paint(dc, 0, 0, false);
  }
  // The release writes the stroke into the score, outside the timing.
  pane->MouseUp(plot.left, mid, Qt::NoModifier);
}
BENCHMARK(VelocityStrokeStep)->Unit(benchmark::kMicrosecond);

}  // namespace
