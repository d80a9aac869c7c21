// A NIFF or FFIN file imported into a new score, as File/Open does.
#include "fuzz/fuzz_support.h"
#include "interchange/niff_import/niff_importer.h"
#include "score/engine/current_store.h"
#include "score/document/emf_score.h"
#include "score/model/score_store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzStartUp();
  const QString input = FuzzInputFile(data, size, "input.nif");
  ScoreStore* store = ScoreStoreCreate();
  SetCurrentScoreStore(store);
  ScoreHeader* header = ScoreStoreInit(store);
  {
    CEMFScore score(store, header);
    CNiffImporter importer(score, input);
    importer.Import(nullptr);
  }
  SetCurrentScoreStore(nullptr);
  ScoreStoreDestroy(store);
  return 0;
}
