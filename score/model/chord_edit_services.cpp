#include "score/model/chord_edit_services.h"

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

NullChordEditService g_null;
ChordEditService* g_service = &g_null;

}  // namespace

ChordEditService& ChordEditing() { return *g_service; }

ChordEditService* SetChordEditService(ChordEditService* service) {
  ChordEditService* previous = g_service;
  g_service = service ? service : &g_null;
  return previous;
}
