#include "score/model/chord_edit_services.h"

#include "platform/service_slot.h"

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

NullChordEditService g_nullChordEdit;
ServiceSlot<ChordEditService> g_chordEditService{g_nullChordEdit};

}  // namespace

ChordEditService& ChordEditing() { return g_chordEditService.Get(); }
ChordEditService* SetChordEditService(ChordEditService* service) { return g_chordEditService.Install(service); }
