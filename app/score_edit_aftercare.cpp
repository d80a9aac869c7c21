/*
 * Repairs one row's beam groups and clears a score's selection, both on one stateless object.
 */
#include "app/score_edit_aftercare.h"

#include "score/document/document_services.h"
#include "score/document/emf_score.h"
#include "score/model/beam_cleanup.h"

namespace {

class EngineAftercare final : public ScoreEditAftercareService {
 public:
  bool NormalizeBeamGroups(CEMFScore& score, int row) override {
    ScoreHeader* header = score.Bind();
    if (!::NormalizeBeamGroups(header, row)) return false;
    // Runs on the same bound header, and only when the beam pass returned true.
    UpdateChordsOfMarkedStems(header, row);
    return true;
  }
  void ClearSelection(CEMFScore& score) override {
    // The filled rectangle is dropped, so callers learn no repaint area.
    RECT cleared{};
    score.ClearSelection(0, &cleared);
  }
};

EngineAftercare theAftercare;

}  // namespace

ScoreEditAftercareService& ProgramScoreEditAftercare() { return theAftercare; }
