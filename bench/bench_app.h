// The offscreen Qt application of a benchmark, and the music font the score benchmarks paint with.
#pragma once

#include <benchmark/benchmark.h>

#include <QApplication>

#include "score/engine/music_font.h"

namespace bench_app {

struct Arguments {
  Arguments() { qputenv("QT_QPA_PLATFORM", "offscreen"); }
  int argc = 1;
  char name[6] = "bench";
  char* argv[2] = {name, nullptr};
};

}  // namespace bench_app

class OffscreenApplication : private bench_app::Arguments, public QApplication {
 public:
  OffscreenApplication() : QApplication(argc, argv) {}
};

// The one application of the benchmark program. A benchmark function runs more than once, and Qt's
// font engines do not survive their application: a second one painted text through freed faces.
inline void EnsureOffscreenApplication() {
  static OffscreenApplication* const app = new OffscreenApplication;
  (void)app;
}

// Registers the music font; false, with the benchmark skipped, when it is missing.
inline bool LoadBenchMusicFont(benchmark::State& state) {
  CheckMusicFont();
  if (RegisterMusicFont()) return true;
  state.SkipWithError("music font missing");
  return false;
}
