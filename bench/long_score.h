// The 64-page score of the score benchmarks: eight dense piano systems a page, written once.
#pragma once

#include <benchmark/benchmark.h>

#include <QDir>
#include <QString>
#include <QTemporaryDir>

#include "score/document/emf_score.h"
#include "score/document/testing/fixture_score.h"
#include "score/model/score_store.h"

// Its path, empty (with the benchmark skipped) when it could not be written.
inline QString LongScore(benchmark::State& state) {
  static QTemporaryDir dir;
  static QString path;
  if (!path.isEmpty()) return path;
  const QString file = QDir(dir.path()).filePath("Long.enf");
  ScoreStore* store = ScoreStoreCreate();
  bool ok = false;
  {
    CEMFScore score(store);
    score.SetScoreHeader(ScoreStoreInit(store));
    ok = BuildDenseScore(score, 8, 64) && score.WriteEnf(file) == 1;
  }
  ScoreStoreDestroy(store);
  if (!ok) state.SkipWithError("64-page score not written");
  else path = file;
  return path;
}
