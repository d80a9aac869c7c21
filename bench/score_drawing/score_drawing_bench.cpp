// Time to draw the curves, barlines and lyric joins of one dense page at 100 % zoom into an image.
#include <benchmark/benchmark.h>

#include <QImage>

#include "bench/bench_app.h"

#include "platform/ui/draw_context.h"
#include "score/engine/barline_drawing.h"
#include "score/engine/bezier_curve.h"
#include "score/engine/lyric_links.h"

namespace {

// An A4 page at 96 dots per inch: 12 systems of two staves, 6 measures each, two slurs and two
// ties a measure, lyric joins under the lower staff.
void PaintDensePage(benchmark::State& state) {
  EnsureOffscreenApplication();
  QImage image(794, 1123, QImage::Format_RGB32);
  for (auto _ : state) {
    image.fill(Qt::white);
    DrawContext dc(&image);
    for (int system = 0; system < 12; ++system) {
      for (int staff = 0; staff < 2; ++staff) {
        BarlineParams p;
        p.origin = {40, 60 + system * 88 + staff * 40};
        p.staffWidth = 714;
        p.staffHeight = 24;
        p.lineSpacing = 6;
        p.lineThickness = 1;
        p.recordBottom = 24;
        p.firstStaff = staff == 0;
        p.dot = {3, 3};
        for (int measure = 1; measure <= 6; ++measure) {
          p.x = measure * 119;
          p.type = measure == 6 ? 0x84 : (measure == 3 ? 0x89 : 0x81);
          p.measure = system * 6 + measure;
          DrawBarlineShape(&dc, LayoutBarline(p), 0, p.lineSpacing);
          for (int k = 0; k < 4; ++k) {
            const int x = p.origin.x + (measure - 1) * 119 + 10 + k * 25;
            BezierCurve c{{x, p.origin.y - 4}, {}, {}, {x + 20 + k * 5, p.origin.y - 4}};
            ComputeCurveControlPoints(&c, k < 2);
            DrawThickBezier(&dc, &c, 2, true);
          }
        }
      }
      const int y = 60 + system * 88 + 70;
      for (int k = 0; k < 12; ++k) DrawHyphenDashes(&dc, 40 + k * 60, 70 + k * 60, y, true);
    }
    benchmark::DoNotOptimize(image.bits());
  }
}
BENCHMARK(PaintDensePage)->Unit(benchmark::kMillisecond);

}  // namespace
