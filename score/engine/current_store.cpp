/*
 * Keeps one program-wide pointer, null until set; the store is not owned here.
 */
#include "score/engine/current_store.h"

namespace {

ScoreStore* g_currentStore = nullptr;

}  // namespace

ScoreStore* SetCurrentScoreStore(ScoreStore* store) {
  g_currentStore = store;
  return store;
}

ScoreStore* GetCurrentScoreStore() { return g_currentStore; }
