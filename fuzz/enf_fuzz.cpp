// A score file: read, and when it reads, saved and read back. What the program saved it must
// read again.
#include <QFile>

#include "fuzz/fuzz_support.h"
#include "score/engine/current_store.h"
#include "score/document/emf_score.h"
#include "score/model/score_store.h"

namespace {

// Reads `path` into a fresh store; with `save`, saves what was read there. 1 when each step worked.
int ReadAndSave(const QString& path, const QString& save) {
  ScoreStore* store = ScoreStoreCreate();
  SetCurrentScoreStore(store);
  int ok = 0;
  {
    CEMFScore score(store);
    ok = score.ReadEnf(path) ? 1 : 0;
    if (ok && !save.isEmpty()) ok = score.WriteEnf(save) ? 1 : 0;
  }
  SetCurrentScoreStore(nullptr);
  ScoreStoreDestroy(store);
  return ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzStartUp();
  const QString input = FuzzInputFile(data, size, "input.enf");
  const QString saved = FuzzScratchPath("saved.enf");
  QFile::remove(saved);
  if (ReadAndSave(input, saved) && !ReadAndSave(saved, QString())) FuzzFailure("a saved score does not read back");
  return 0;
}
