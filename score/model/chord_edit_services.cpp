/*
 * Finds the chord editing service that a store carries, starting from the store itself, a header
 * or a score; the last two look up their store first. Without a store or an installed service,
 * callers get one shared object that does nothing, so they need no null test.
 */
#include "score/model/chord_edit_services.h"

#include "score/model/model_services.h"
#include "score/model/score_store.h"

namespace {

class NullChordEditService final : public ChordEditService {
 public:
  int RelayoutChord(ScoreHeader*, int columnOffset) override { return columnOffset; }
  int RelinkNoteTies(ScoreHeader*, int) override { return 0; }
  bool NewNoteMarkEnabled() override { return false; }
  void SetChordStemDirection(ScoreHeader*, int, int) override {}
  void UpdateLyricConnections(ScoreHeader*, int) override {}
  void CheckGlissandos(ScoreHeader*, int) override {}
  int ArticulationValue(int) override { return 0; }
  int RemoveArpeggioPartner(ScoreHeader*, int) override { return 0; }
  int MouseButtons() override { return 0; }
  bool StemMetrics(ScoreHeader*, int, int, bool, StemSymbolMetrics*) override { return false; }
};

// Keeps no value: stores on several threads share it.
NullChordEditService kNoChordEditing;

}  // namespace

ChordEditService& StoreChordEditing(const ScoreStore* store) {
  return store && store->chordEditing ? *store->chordEditing : kNoChordEditing;
}
ChordEditService& StoreChordEditing(const ScoreHeader* header) { return StoreChordEditing(HeaderStore(header)); }
ChordEditService& StoreChordEditing(const CScore* score) { return StoreChordEditing(ScoreStoreOf(score)); }

// Only the pointer is exchanged and nothing is deleted here; the returned pointer lets a caller
// put the earlier service back.
ChordEditService* SetStoreChordEditing(ScoreStore* store, ChordEditService* service) {
  if (!store) return nullptr;
  ChordEditService* previous = store->chordEditing;
  store->chordEditing = service;
  return previous;
}
